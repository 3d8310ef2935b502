// NAND command engine: the object in the pool, FPGA identification and capabilities, the
// register and block-RAM self tests, the engine's job settings and the hardware restore.
#include "NANDHardwareAPI.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"

namespace {
// Brings the NAND engine up on the board and puts the hardware back afterwards. Initialize turns
// the board addresses into register handles, lets the FPGA version and revision decide which
// features are switched on, runs the self tests if the state machine was accepted, and reads the
// per-sector error settings last, because they depend on the features found. The stored API
// pointer and m_bSpeedUpInstalled are the shared state: the restore, which the destructor also
// runs, uses them to decide which registers it may touch. Apart from a NULL API, Initialize
// reports failures through ExceptionThrow, which does not return.
const char kFile[] = "NANDHardwareAPI.cpp";

// FB-relative offsets and fixed board addresses of the engine's registers and RAMs.
constexpr u32 kOffSmCtrl = 0x80, kOffSmMode = 0x84, kOffSmCount = 0x88, kOffSmCompQ = 0x8C;
constexpr u32 kOffDataMask = 0x90, kOffCtrlMask1 = 0x94, kOffCtrlMask2 = 0x98;
constexpr u32 kOffPinSwitch = 0xA0, kOffBitErr = 0xA4, kOffExtPin = 0xA8, kOffBusyWait = 0xAC;
constexpr u32 kOffTlPageRamAddr = 0xB0, kOffMsBramAddr = 0x250;
constexpr u32 kOffPageRam = 0x10000, kOffAddrRam = 0x12000, kOffPageBuf2 = 0x14000;
// The two streaming page-RAM offsets must stay 0x2400 apart (0x1A400 - 0x18000), half of
// TL_PAGE_RAM_SIZE. Initialize checks this on Turbo-Lane FPGAs and raises an error if it does not
// hold.
constexpr u32 kOffErrRecords = 0x16000, kOffTlPageRam = 0x18000, kOffTlPageBuf2 = 0x1A400;
constexpr u32 kMassStorageCtrl = 0xFA800218u;

// One FPGA version the engine knows: what it is and what it offers. Versions with bits
// 15-12 clear are the standard FPGA (version 8 and up); anything else unlisted gets the
// CPU path only.
enum FpgaKind { kStandard, kX16Tsop, kAccelerated, kTurboLane };
struct FpgaVersionInfo {
    u16 version;
    FpgaKind kind;
    bool errorRecords;     // error-record RAM, per-sector error bits
    bool anyRevision;      // accepted at every revision
    bool busyPollDelay;    // busy-poll delay register at every revision
};
// Only versions with a non-zero top digit belong here, since Initialize sorts out the standard
// ones before it looks at the entry. With anyRevision clear the oldest-revision limit applies:
// 0xF110 at revision 2 is refused, while 0xF116 at revision 2 is accepted.
const FpgaVersionInfo kFpgaVersions[] = {
    {0xF019, kX16Tsop, false, true, false},
    {0xF110, kAccelerated, false, false, false},
    {0xF111, kAccelerated, false, false, false},
    {0xF116, kAccelerated, true, true, true},
    {0xF112, kTurboLane, false, false, false},
    {0xF117, kTurboLane, true, true, false},
};
// Returns NULL for a version that is not listed, so the result must be tested before its kind is
// read.
const FpgaVersionInfo* FpgaVersionFind(u16 version) {
    for (const FpgaVersionInfo& v : kFpgaVersions)
        if (v.version == version) return &v;
    return NULL;
}

// Patterns of the register test. They advance by one every pass and keep their values for
// the next test, so a second Initialize tests other values.
u16 s_RegTestPatterns[11] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA,
                             0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};

// One buffer serves every Fmt call. A returned text is valid only until the next call, so use it
// up first and never hold two results at once.
char s_msg[128];
const char* Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
const char* Fmt(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // Text beyond 127 characters is cut off, and the result is still terminated.
    vsnprintf(s_msg, sizeof s_msg, fmt, ap);
    va_end(ap);
    return s_msg;
}
}  // namespace

// ---- construction ---------------------------------------------------------------------

NANDHardwareAPI* NANDHardwareAPI::CreateObj() {
    // The storage comes from the board layer's aligned buffers, so the object has to be released
    // through DeleteObj. The class's own operator delete frees nothing.
    void* p = LM_Phapi::AlignedBufGet(sizeof(NANDHardwareAPI));
    return new (p) NANDHardwareAPI();
}

void NANDHardwareAPI::DeleteObj() {
    // The destructor must run before the buffer is given back, because it still reads members to
    // restore the hardware.
    this->~NANDHardwareAPI();
    LM_Phapi::AlignedBufFree(this);
}

// The defaults describe an object that owns no hardware yet: the NULL API pointer turns the
// restore into a no-op, and version 0x000C with the speed-up flag clear makes the capability
// queries answer false.
NANDHardwareAPI::NANDHardwareAPI()
    : m_TL_Buffer1Addr(0), m_DataSwitchMask(0), m_CtrlSwitchMask1(0), m_CtrlSwitchMask2(0),
      m_ALE_Bits(0), m_CLE_Bits(0), m_Buffer1Offset(0), m_flashapi_p(NULL), m_pinCE(0),
      m_pinWE(0), m_pinOE(0), m_pinALE(0), m_pinCLE(0), m_FPGAVersion(0x000C),
      m_FPGARevision(0), m_TLRevision(0), m_DataWidth(8), m_bLegacyAdapter(false),
      m_bSpeedUpInstalled(false), m_ErrBitsAllowedPerSector(0), m_SectorStructure(0) {}

NANDHardwareAPI::~NANDHardwareAPI() {
    // An error raised here would leave the destructor by an exception and end the program;
    // the restore therefore only reports what it could not do.
    RestoreHWDefaults(false);
}

// ---- errors ---------------------------------------------------------------------------

void NANDHardwareAPI::ExceptionThrow(UINT code, USHORT line, const char* file, const char* msg) {
    // Without an API, which is the state before Initialize, the error goes out through
    // ExcErrorMsg. The method is declared noreturn, so control must not come back from that call.
    if (m_flashapi_p != NULL) m_flashapi_p->ExceptionThrow(code, line, file, msg);
    ExcErrorMsg(code, line, file, msg);
}

// With raise set this does not return and the print is never reached. With raise clear the caller
// carries on after the message, so it must be able to continue with the failed step left undone.
void NANDHardwareAPI::Fail(UINT code, USHORT line, const char* msg, bool raise) {
    if (raise) ExceptionThrow(code, line, kFile, msg);
    dbgprintf("NANDHardwareAPI: %s (error %u at line %u, not raised)\n", msg ? msg : "",
              unsigned(code), unsigned(line));
}

// ---- identification ---------------------------------------------------------------------

int NANDHardwareAPI::Initialize(FlashProgAPI* api, bool legacyAdapter) {
    // Both members are stored before the NULL test. After a return of 1 the API pointer is
    // therefore NULL, and a later restore leaves the registers alone.
    m_bLegacyAdapter = legacyAdapter;
    m_flashapi_p = api;
    if (api == NULL) return 1;

    m_SingleSktPort = hw::Ptr<u16>(api->SingleSktBaseAddrGet());
    m_GangSktPort = hw::Ptr<u16>(api->GangSktBaseAddrGet());
    m_GangCompareReg = hw::Ptr<u16>(api->GangCompareRegAddrGet());
    m_NandCtrlReg = hw::Ptr<u32>(api->HWRegAddrGet(4));
    for (int i = 0; i < 4; ++i) m_DutValueReg[i] = hw::Ptr<u16>(api->HWRegAddrGet(i));
    for (int i = 0; i < 4; ++i) m_DutReadReg[i] = hw::Ptr<u16>(api->HWRegAddrGet(13 + i));
    m_DutSelectReg = hw::Ptr<u16>(api->HWRegAddrGet(7));
    m_BusModeReg = hw::Ptr<u16>(api->HWRegAddrGet(0x1a));
    m_PinRoutingReg = hw::Ptr<u16>(api->HWRegAddrGet(0x15));
    m_LegacyPinReg = hw::Ptr<u32>(api->HWRegAddrGet(8));
    m_AuxReg = hw::Ptr<u16>(api->HWRegAddrGet(9));
    m_PinStateReg = hw::Ptr<u16>(api->HWRegAddrGet(5));

    // Everything inside the FPGA is placed relative to the control register with its low 16 bits
    // cleared. If that register were at 0x50000010, the base would be 0x50000000 and the page RAM
    // 0x50010000.
    const hw::BusAddr fb = m_NandCtrlReg.addr() & 0xFFFF0000u;
    m_ExtPinReg = hw::Ptr<u32>(fb + kOffExtPin);
    m_FPGA_BRAM_p = hw::Ptr<u32>(fb + kOffPageRam);
    m_FPGA_BRAM2_p = hw::Ptr<u32>(fb + kOffAddrRam);
    m_FPGA_BRAM3_p = hw::Ptr<u32>(fb + kOffPageBuf2);
    m_SM_CTRL_REG = hw::Ptr<u32>(fb + kOffSmCtrl);
    m_SM_MODE_REG = hw::Ptr<u32>(fb + kOffSmMode);
    m_SM_START_ADDR_REG = hw::Ptr<u32>(fb + kOffSmCount);
    m_SM_DATA_SWITCH_MASK_REG = hw::Ptr<u32>(fb + kOffDataMask);
    m_SM_CTRL_SWITCH_MASK1_REG = hw::Ptr<u32>(fb + kOffCtrlMask1);
    m_SM_CTRL_SWITCH_MASK2_REG = hw::Ptr<u32>(fb + kOffCtrlMask2);
    m_SM_PIN_SWITCH_REG = hw::Ptr<u32>(fb + kOffPinSwitch);
    SM_COMP_Q_REG = hw::Ptr<u32>(fb + kOffSmCompQ);
    m_SM_BITERR_REG = hw::Ptr<u32>(fb + kOffBitErr);
    // A null handle means "no error records", and HasErrorRecords tests exactly that. Clearing it
    // here keeps a repeated Initialize from inheriting the handle of an earlier run.
    m_SM_ERR_RECORD_p = hw::Ptr<u32>();
    m_SM_BUSYWAIT_REG = hw::Ptr<u32>(fb + kOffBusyWait);
    m_MS_CTRL_REG = hw::Ptr<u32>(kMassStorageCtrl);
    m_MS_224_REG = hw::Ptr<u32>(0xFA800224u);
    m_MS_BYTECNT_A_REG = hw::Ptr<u32>(0xFA800228u);
    m_MS_230_REG = hw::Ptr<u32>(0xFA800230u);
    m_MS_234_REG = hw::Ptr<u32>(0xFA800234u);
    m_MS_23C_REG = hw::Ptr<u32>(0xFA80023Cu);
    m_MS_BYTECNT_B_REG = hw::Ptr<u32>(0xFA800240u);
    m_MS_248_REG = hw::Ptr<u32>(0xFA800248u);
    m_MS_24C_REG = hw::Ptr<u32>(0xFA80024Cu);
    m_MS_BRAM_ADDR_REG = hw::Ptr<u32>(fb + kOffMsBramAddr);
    m_TL_PAGE_RAM_ADDR_REG = hw::Ptr<u32>(fb + kOffTlPageRamAddr);

    // Capabilities are decided afresh by every Initialize.
    m_bSpeedUpInstalled = false;
    m_TLRevision = 0;

    const u32 verReg = *hw::Ptr<u32>(api->HWRegAddrGet(0x0c));
    // The version is the low half of the word and the revision its top byte; bits 23-16 are
    // ignored. For example, 0x0500F116 gives version 0xF116, revision 5.
    m_FPGAVersion = u16(verReg & 0xFFFF);
    m_FPGARevision = UCHAR(verReg >> 24);
    dbgprintf("FPGA version (0x%X; revision %d)\n", unsigned(m_FPGAVersion), int(m_FPGARevision));
    Post2EvtLog(Fmt("FPGA version (0x%X; revision %d)\n", unsigned(m_FPGAVersion),
                    int(m_FPGARevision)));

    const FpgaVersionInfo* info = FpgaVersionFind(m_FPGAVersion);
    // The state machine is taken from a kind's oldest working revision on (from any, where
    // the table says so), with the kind's error records where it has them.
    auto SpeedUpTake = [&](u32 revision, u32 oldest) {
        // Must only be called with info non-NULL, which the branches below ensure. On a refused
        // revision the flag is cleared again before the throw, so that a restore after the error
        // does not drive the state machine.
        m_bSpeedUpInstalled = true;
        if (revision < oldest && !info->anyRevision) {
            m_bSpeedUpInstalled = false;
            const char* msg = Fmt("obsolete FPGA revision 0x%X", unsigned(revision));
            dbgprintf("%s", msg);
            ExceptionThrow(ERR_INTERNAL, __LINE__, kFile, msg);
        }
        if (info->errorRecords) m_SM_ERR_RECORD_p = hw::Ptr<u32>(fb + kOffErrRecords);
    };
    // The top digit is tested first: 0x0007 raises an error and 0x0008 is accepted. An unlisted
    // version with a non-zero top digit matches no branch and goes on without the state machine.
    if ((m_FPGAVersion & 0xF000) == 0) {
        if (m_FPGAVersion < 8) {
            Post2EvtLog(Fmt("I expect to see a standard FPGA version 8 or higher, but this is "
                            "version 0x%X\n", unsigned(m_FPGAVersion)));
            ExceptionThrow(ERR_ALG_FAILED, __LINE__, kFile, "wrong FPGA version");
        }
        Post2EvtLog(Fmt("Using standard FPGA (0x%X)\n", unsigned(m_FPGAVersion)));
    } else if (info != NULL && info->kind == kX16Tsop) {
        Post2EvtLog(Fmt("Using Nandx16 TSOP FPGA (0x%X)\n", unsigned(m_FPGAVersion)));
    } else if (info != NULL && info->kind == kAccelerated) {
        Post2EvtLog(Fmt("Using Nand accelerated FPGA (0x%X; revision %d)\n",
                        unsigned(m_FPGAVersion), int(m_FPGARevision)));
        SpeedUpTake(m_FPGARevision, 3);
    } else if (info != NULL && info->kind == kTurboLane) {
        // The revision moves to its own member and m_FPGARevision becomes 0, so tests written for
        // the other FPGAs' revisions, such as the one in IsDUTSpecificCESupported, fail here. The
        // limit must therefore be checked against m_TLRevision.
        m_TLRevision = m_FPGARevision;
        m_FPGARevision = 0;
        Post2EvtLog(Fmt("Using Nand-TL FPGA (0x%X; revision %d)\n", unsigned(m_FPGAVersion),
                        int(m_TLRevision)));
        SpeedUpTake(m_TLRevision, 2);
        // From here on the two page-buffer handles point into the streaming RAM, while the address
        // RAM handle keeps its place. This has to happen before the self tests, which reach the
        // RAM through these handles.
        m_FPGA_BRAM_p = hw::Ptr<u32>(fb + kOffTlPageRam);
        m_FPGA_BRAM3_p = hw::Ptr<u32>(fb + kOffTlPageBuf2);
        if (m_FPGA_BRAM3_p.addr() - m_FPGA_BRAM_p.addr() != TL_PAGE_RAM_SIZE / 2)
            ExceptionThrow(ERR_INTERNAL, __LINE__, kFile,
                           "assert failed: (DWORD)m_FPGA_BRAM3_p - (DWORD)m_FPGA_BRAM_p == "
                           "TL_PAGE_RAM_SIZE/2");
    }
    // Before revision 4 the second buffer is the upper half of the page RAM.
    if (!IsTurboLaneFPGA() && m_FPGARevision < 4) m_FPGA_BRAM3_p = m_FPGA_BRAM_p + 0x1000 / 4;

    // The board layer is shared, so it is initialised only if nobody has done so yet, and before
    // its first use on the next line.
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
    theLM_Phapi.SetFPGAAccessWS(-1);

    if (m_bSpeedUpInstalled) FPGARegisterTest();

    ULONG value = 0;
    api->SpecialFeatureGet("Error bits allowed per sector", &value);
    // Only the low byte is kept: 0x104 is taken as 4, and 0x100 as 0, which switches the check
    // off.
    m_ErrBitsAllowedPerSector = UCHAR(value & 0xFF);
    // Counting per sector needs the error-record RAM. The setting is cleared before the throw, so
    // an object that outlives the error has the check off.
    if (m_ErrBitsAllowedPerSector != 0 && !HasErrorRecords()) {
        m_ErrBitsAllowedPerSector = 0;
        ExceptionThrow(ERR_ALG_FAILED, __LINE__, kFile,
                       "!!!!!System or FPGA or 16bits can't support Error Bits for Sector, "
                       "DISABLED IT!!!!!\n");
    }
    if (m_ErrBitsAllowedPerSector != 0)
        dbgprintf("ErrBitsAllowedPerSector = #%d \n", int(m_ErrBitsAllowedPerSector));
    else
        dbgprintf("Error Bits Checking for Sector Disabled\n");

    // value still holds the error-bit count; without this reset, a call that leaves it untouched
    // would pass that count off as the structure.
    value = 0;
    api->SpecialFeatureGet("sector structure for error bits", &value);
    m_SectorStructure = UCHAR(value & 0xFF);
    if (m_ErrBitsAllowedPerSector != 0) {
        // Any other structure would charge no sector at all, so every page would pass.
        if (value > 1) {
            // The test above looks at the full value rather than the stored byte, so 0x100 is
            // rejected although its low byte is 0.
            m_ErrBitsAllowedPerSector = 0;
            ExceptionThrow(ERR_ALG_FAILED, __LINE__, kFile,
                           "Unexpected setting for sector structure for error bits");
        }
        if (m_SectorStructure == 0)
            dbgprintf("Sector Structre for Error Bits: 528B (continuous from main area to spare "
                      "area)\n");
        else
            dbgprintf("Sector Structre for Error Bits:  528B (512B of main area + 16 of spare "
                      "area)\n");
    }
    return 0;
}

bool NANDHardwareAPI::SpeedUpInstalled() { return m_bSpeedUpInstalled; }

bool NANDHardwareAPI::IsDUTSpecificCESupported() {
    return m_bSpeedUpInstalled && m_FPGARevision >= 5;
}

// Stricter than IsTurboLaneFPGA: 0xF112 at revision 1 is a Turbo-Lane FPGA but is not supported,
// whereas 0xF117 counts at any revision.
bool NANDHardwareAPI::IsTLSupported() {
    return (m_FPGAVersion == 0xF112 && m_TLRevision >= 2) || m_FPGAVersion == 0xF117;
}

bool NANDHardwareAPI::IsTurboLaneFPGA() const {
    return m_FPGAVersion == 0xF112 || m_FPGAVersion == 0xF117;
}

// 0xF110 and 0xF111 have the register from revision 6 on; the Turbo-Lane versions fall through to
// false.
bool NANDHardwareAPI::HasBusyPollDelay() const {
    if (!m_bSpeedUpInstalled) return false;
    if (m_FPGAVersion == 0xF116) return true;
    return (m_FPGAVersion == 0xF110 || m_FPGAVersion == 0xF111) && m_FPGARevision >= 6;
}

// ---- self tests ---------------------------------------------------------------------------

void NANDHardwareAPI::FPGARegisterTest() {
    dbgprintf("FPGARegisterTest\n");
    // The position in this list plus one is the reported error code, so a failing m_DutSelectReg
    // gives 6. m_AuxReg must stay at index 6, because the comparison treats that index specially.
    hw::Ptr<u16> regs[7] = {m_GangCompareReg, m_DutValueReg[0], m_DutValueReg[1],
                            m_DutValueReg[2], m_DutValueReg[3], m_DutSelectReg, m_AuxReg};
    u16 saved[7];
    for (int i = 0; i < 7; ++i) saved[i] = *regs[i];

    int code = 0;
    for (int pass = 0; pass < 1000; ++pass) {
        for (int set = 0; set < 4; ++set) {
            // All seven registers are written before the first is read back. The values in one
            // window differ from each other, so a write that also lands in another register shows
            // up as a mismatch.
            for (int i = 0; i < 7; ++i) *regs[i] = s_RegTestPatterns[set + i];
            for (int i = 0; i < 7; ++i) {
                const u16 got = *regs[i];
                const u16 want = s_RegTestPatterns[set + i];
                // Only the low byte of the last register is compared: reading 0x12FF where 0x00FF
                // was written passes.
                const bool bad = (i == 6) ? ((got ^ want) & 0xFF) != 0 : got != want;
                // The loops do not stop at a mismatch, so a later one overwrites the code and the
                // last failure is the one reported.
                if (bad) code = i + 1;
            }
        }
        // The same step for all patterns keeps them distinct. After the 1000 passes of one test,
        // 0x1234 has become 0x161C.
        for (u16& p : s_RegTestPatterns) p = u16(p + 1);
    }
    // The saved values go back before any error is raised, so a failed test also leaves the
    // registers as it found them.
    for (int i = 0; i < 7; ++i) *regs[i] = saved[i];
    if (code != 0)
        ExceptionThrow(ERR_INTERNAL, __LINE__, kFile,
                       Fmt("FPGARegisterTest failed - code %d\n", code));
    FPGATest_BRAM();
}

void NANDHardwareAPI::FPGATest_BRAM() {
    dbgprintf("FPGATest_BRAM\n");
    const bool tl = IsTurboLaneFPGA();
    // Below revision 4 the second-buffer handle points into the upper half of the page RAM, which
    // the first buffer's 2048 words already cover. Testing it separately would overwrite words
    // still to be checked.
    const bool buf2 = !tl && m_FPGARevision >= 4;
    // Turbo-Lane needs 4608 words (0x4800 bytes) for one continuous RAM. Otherwise 4096 words are
    // used: the first 2048 for the page RAM and the rest for the second buffer.
    const ULONG bufBytes = tl ? 0x4800 : 0x4000;
    const ULONG ramWords = tl ? 4608 : 2048;

    u32* pattern = static_cast<u32*>(m_flashapi_p->MemAlloc(bufBytes));
    if (pattern == NULL)
        ExceptionThrow(ERR_ALG_FAILED, __LINE__, kFile, "FPGATest_BRAM: no memory for patterns");
    static const u32 kPattern[8] = {0x12345678, 0x00000000, 0xFFFFFFFF, 0x55555555,
                                    0xAAAAAAAA, 0x55AA55AA, 0x00FF00FF, 0xFF00FF00};
    for (ULONG j = 0; j < bufBytes / 4; ++j) pattern[j] = j < 4096 ? kPattern[j & 7] : 0;

    int code = 0;
    // Counting phase.
    for (u32 r = 0; r < 1000 && code == 0; ++r) {
        // The second buffer uses r + 1 so that the two hold different data: in round 0, word 5 is
        // 0 in the first and 5 in the second. Both are filled before either is read, which exposes
        // buffers that share storage.
        for (u32 j = 0; j < ramWords; ++j) m_FPGA_BRAM_p[j] = j * r;
        if (buf2)
            for (u32 j = 0; j < 2048; ++j) m_FPGA_BRAM3_p[j] = j * (r + 1);
        // Checking stops at the first mismatch, so the code names the earliest failure. Code 2
        // means the streaming RAM on Turbo-Lane and the second buffer elsewhere; the two cannot
        // mix, because buf2 is false on Turbo-Lane.
        for (u32 j = 0; j < ramWords && code == 0; ++j)
            if (u32(m_FPGA_BRAM_p[j]) != j * r) code = tl ? 2 : 1;
        if (buf2)
            for (u32 j = 0; j < 2048 && code == 0; ++j)
                if (u32(m_FPGA_BRAM3_p[j]) != j * (r + 1)) code = 2;
    }
    // Pattern phase.
    for (int pass = 0; pass < 100 && code == 0; ++pass) {
        if (tl) {
            for (u32 j = 0; j < 4608; ++j) m_FPGA_BRAM_p[j] = pattern[j];
            for (u32 j = 0; j < 4608 && code == 0; ++j)
                if (u32(m_FPGA_BRAM_p[j]) != pattern[j]) code = 3;
        } else {
            for (u32 j = 0; j < 2048; ++j) m_FPGA_BRAM_p[j] = pattern[j];
            // Sixteen words cover both address sets, which start at words 0 and 8.
            for (u32 j = 0; j < 16; ++j) m_FPGA_BRAM2_p[j] = pattern[j];
            if (buf2)
                for (u32 j = 0; j < 2048; ++j) m_FPGA_BRAM3_p[j] = pattern[2048 + j];
            for (u32 j = 0; j < 2048 && code == 0; ++j)
                if (u32(m_FPGA_BRAM_p[j]) != pattern[j]) code = 50;
            for (u32 j = 0; j < 16 && code == 0; ++j)
                if (u32(m_FPGA_BRAM2_p[j]) != pattern[j]) code = 51;
            if (buf2)
                for (u32 j = 0; j < 2048 && code == 0; ++j)
                    if (u32(m_FPGA_BRAM3_p[j]) != pattern[2048 + j]) code = 52;
        }
        // Each word grows by its own random amount, so the eight-word repetition of the first pass
        // gives way to changing data. Unsigned wrap-around does no harm, since the same buffer is
        // both written and compared.
        for (u32 j = 0; j < 4096; ++j) pattern[j] += u32(rand());
    }
    // Leave the RAMs clear.
    for (u32 j = 0; j < ramWords; ++j) m_FPGA_BRAM_p[j] = 0;
    for (u32 j = 0; j < 16; ++j) m_FPGA_BRAM2_p[j] = 0;
    if (buf2)
        for (u32 j = 0; j < 2048; ++j) m_FPGA_BRAM3_p[j] = 0;
    // Freed before the throw below, which does not return and would otherwise leak the buffer.
    m_flashapi_p->MemFree(pattern);
    if (code != 0)
        ExceptionThrow(ERR_INTERNAL, __LINE__, kFile,
                       Fmt("Reset to solve: BRAM failed - code %d", code));
}

// ---- restore ------------------------------------------------------------------------------

void NANDHardwareAPI::RestoreHWDefaults() { RestoreHWDefaults(true); }

// The public form passes true; the destructor passes false, which skips board-layer calls that
// lack their precondition and asks SM_Clear not to raise.
void NANDHardwareAPI::RestoreHWDefaults(bool raise) {
    if (m_flashapi_p == NULL) return;  // never initialised: no register is known
    if (raise || LM_Phapi::m_initialized) theLM_Phapi.SetNandLegacyMode(false);
    // Without a known board type the timing cannot be restored; only a raising caller
    // hears about it from the board layer.
    if (raise || theLM_Phapi.m_nBoardType != 0) theLM_Phapi.SetFPGAAccessWS(-1);
    m_flashapi_p->HWParamSet(0);
    *m_BusModeReg &= u16(~0x100u);
    // The flag is also false after a refused revision, so the state-machine registers are touched
    // only on an FPGA whose state machine was accepted.
    if (m_bSpeedUpInstalled) {
        SM_ResetSwitchMask();
        SM_Clear(raise);
    }
}
