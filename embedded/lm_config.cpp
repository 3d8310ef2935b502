// Load-module configuration block and algorithm metadata block. The kernel's loader and
// the host read them out of their sections; nothing in the module reads them.
#include <array>
#include <cstring>

#include "Kernel.h"
#include "LmSignals.h"

#define LM_IDENTITY "00A1AD08"

extern "C" {
__attribute__((section(".lmcon"), used)) const char lm_configuration[] =
    "OSE_LM_IDENTITY=" LM_IDENTITY "\n"
    "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
    "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
    "OSE_LM_POOL_SIZE=0x8000\n"
    "OSE_LM_SUPERVISOR_MODE=YES\n"
    "OSE_LM_MAIN_NAME=" LM_IDENTITY "\n"
    "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
    "OSE_LM_MAIN_PRIORITY=20\n";
}

namespace {

constexpr size_t kSigBytes = 1040;
constexpr size_t kBannerBytes = 40;

// __DATE__ is "Mmm dd yyyy"; the block wants the full month name.
constexpr const char* MonthName(const char* d) {
    const char* abbr[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* full[] = {"January", "February", "March",     "April",   "May",      "June",
                          "July",    "August",   "September", "October", "November", "December"};
    for (int i = 0; i < 12; ++i)
        if (d[0] == abbr[i][0] && d[1] == abbr[i][1] && d[2] == abbr[i][2]) return full[i];
    return "January";
}

struct Writer {
    std::array<char, kSigBytes> b{};
    size_t pos = 0;
    constexpr void Put(const char* s) {
        for (size_t i = 0; s[i] && pos < kSigBytes - 1; ++i) b[pos++] = s[i];
    }
    constexpr void PutN(const char* s, size_t n) {
        for (size_t i = 0; i < n && s[i] && pos < kSigBytes - 1; ++i) b[pos++] = s[i];
    }
};

constexpr std::array<char, kSigBytes> MakeSignature() {
    Writer w;
    w.Put("Veltrane Corporation Algorithm");
    w.pos = kBannerBytes;
    w.Put("OS=OSE 4.3.1\n");
    w.Put("Compiler=GNU C++ " __VERSION__ "\n");
    const char* date = __DATE__;
    w.Put("Builddate=");
    w.Put(MonthName(date));
    w.Put(" ");
    w.PutN(date + 4 + (date[4] == ' ' ? 1 : 0), date[4] == ' ' ? 1 : 2);
    w.Put(" ");
    w.PutN(date + 7, 4);
    w.Put(" " __TIME__ "\n");
    w.Put("Encryption=1\n");
    // The packaging step replaces these digits with the module's integrity value.
    w.Put("Signature=00000000000000000000000000000000000000000000");
    return w.b;
}

}  // namespace

extern "C" {
__attribute__((section(".algo_sig"), used)) const std::array<char, kSigBytes> algo_signature =
    MakeSignature();
}

// Start-up code of the module's run time: one prioritized process runs the entry routine.
kern::Pid LmStart() { return kern::CreateProcess("lm_alg_main", LmAlgInit, 13, 4000); }
