// Board layer: registers of the controller board and the FPGA bus, socket masks and modes,
// and the services every part of the module uses (pool, errors, event log, clock, tracking).
#include "LM_Phapi.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ErrorCodes.h"
#include "Kernel.h"

namespace {

const char kFile[] = "LM_Phapi.cpp";

// Socket-control register.
constexpr u16 SC_DUT_MASK = 0xF000;  // bits 15-12
constexpr int SC_DUT_SHIFT = 12;
constexpr u16 SC_BYTE_SWAP = 0x0800;
constexpr u16 SC_SINGLE_DUT = 0x0300;  // bits 9-8: DUT - 1
constexpr int SC_SINGLE_SHIFT = 8;
// Mode register.
constexpr u16 MODE_OSC_ON = 0x1000;
constexpr u16 MODE_SINGLE = 0x0200;
constexpr u16 MODE_GNG_WS = 0x0080;
// Address-mode register.
constexpr u16 AM_SHIFT32 = 0x0400;
constexpr u16 AM_LEGACY = 0x0010;
constexpr u16 AM_SHIFT = 0x0002;
// Oscillator registers.
constexpr u32 OSC_OFF = 0x80000000u;
constexpr u32 OSC_FREQ_MASK = 0x00FF0000u;
constexpr int OSC_FREQ_SHIFT = 16;
// Scope-pin register.
constexpr u16 SCOPE_PIN = 0x0080;

// Memory controller, relative to the internal memory map base.
constexpr u32 MC_BR0 = 0x100, MC_OR0 = 0x104, MC_BR3 = 0x118, MC_OR3 = 0x11C;
constexpr u32 MC_BASE_MASK = 0xFFF00000u;
constexpr u32 MC_FPGA_BASE = 0xFA400000u;
constexpr u32 MC_WS_MASK = 0x000000F0u;
constexpr int MC_WS_SHIFT = 4;
constexpr u32 MC_OR3_PATCH = 0x8000u;

constexpr int MAX_INIT_CALLBACKS = 10;
void (*InitializeCallBacks[MAX_INIT_CALLBACKS])();
int nNumInitCB = 0;

// Object pool.
alignas(8) unsigned char PsHeapBuff[LM_Phapi::POOL_BYTES];
unsigned char* pPsElements[LM_Phapi::POOL_MAX_ELEMENTS + 1];
int pPSCurPtrNum = 0;

// Clock.
u32 s_lastClockUs = 0;
u32 s_clockWrapMs = 0;

char s_fcBuf[1000];

void EnsureInitialized() {
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
}

inline hw::BusAddr Immr() { return hw::ReadSPR638() & 0xFFFF0000u; }

}  // namespace

FlashProgAPI* LM_Phapi::m_flashapi_p = NULL;
bool LM_Phapi::m_initialized = false;
BadBlockMgr* LM_Phapi::m_BBMgr_p = NULL;
ZrAlgorithm* LM_Phapi::m_ZrAlg_p = NULL;

// ---- allocation tracking (its list is emptied before theLM_Phapi is built) -----------------

namespace {

struct MallocRecord {
    void* pointer;
    int line;
    char file[100];
};

struct MallocInfoList {
    MallocRecord** records = NULL;
    u16 count = 0;
    MallocInfoList() { count = 0; }
    ~MallocInfoList() {
        for (u16 i = 0; i < count; ++i) delete records[i];
        delete[] records;
        records = NULL;
        count = 0;
    }
};

MallocInfoList MallocInfo;

}  // namespace

void AddMallocInfo(void* p, int line, const char* file) {
    MallocRecord* r = new MallocRecord;
    r->pointer = p;
    r->line = line;
    std::snprintf(r->file, sizeof r->file, "%s", file ? file : "");
    MallocRecord** grown = new MallocRecord*[MallocInfo.count + 1];
    for (u16 i = 0; i < MallocInfo.count; ++i) grown[i] = MallocInfo.records[i];
    grown[MallocInfo.count] = r;
    delete[] MallocInfo.records;
    MallocInfo.records = grown;
    ++MallocInfo.count;
}

void RemoveMallocInfo(void* p) {
    for (u16 i = 0; i < MallocInfo.count; ++i) {
        if (MallocInfo.records[i]->pointer != p) continue;
        MallocRecord* r = MallocInfo.records[i];
        for (u16 j = i; j + 1 < MallocInfo.count; ++j) MallocInfo.records[j] = MallocInfo.records[j + 1];
        MallocInfo.records[MallocInfo.count - 1] = NULL;
        --MallocInfo.count;
        delete r;
        return;
    }
}

void DumpMallocInfo() {
    dbgprintf("DumpMallocInfo:\n");
    for (u16 i = 0; i < MallocInfo.count; ++i) {
        const MallocRecord* r = MallocInfo.records[i];
        char line[160];
        std::snprintf(line, sizeof line, "MALLOC: p=0x%X, %s line %d\n",
                      unsigned(reinterpret_cast<uintptr_t>(r->pointer)), r->file, r->line);
        dbgprintf("%s", line);
    }
}

// ---- the object ---------------------------------------------------------------------------

LM_Phapi theLM_Phapi;

LM_Phapi::LM_Phapi() : m_nSavedFPGAWS(8), m_nBoardType(0), m_bDebugToEvtLog(false) {
    for (auto& e : m_SocketFailStatus) e = {AlgorithmTypes::NO_OP, 0};
}

void LM_Phapi::LMRegisterAPI(FlashProgAPI* api) {
    if (api == NULL) return;
    m_flashapi_p = api;
    if (!m_initialized) theLM_Phapi.Initialize();
}

void LM_Phapi::InitCallbackSet(void (*cb)()) {
    if (nNumInitCB >= MAX_INIT_CALLBACKS) {
        dbgprintf("LM_Phapi::InitCallbackSet: Max exceeded\n");
        return;
    }
    InitializeCallBacks[nNumInitCB++] = cb;
}

void LM_Phapi::Initialize() {
    FlashProgAPI* api = m_flashapi_p;
    if (api == NULL) ExceptionThrow(ERR_INTERNAL, __LINE__, kFile, "no host API registered");

    m_pSocketCtrlReg = hw::Ptr<u16>(api->HWRegAddrGet(6));
    m_pModeReg = hw::Ptr<u16>(api->HWRegAddrGet(5));
    m_pAddrModeReg = hw::Ptr<u16>(api->HWRegAddrGet(0x1a));
    m_pFPGAVerReg = hw::Ptr<u32>(api->HWRegAddrGet(0xc));
    m_pScopePinReg = hw::Ptr<u16>((m_pSocketCtrlReg.addr() & 0xFFFF0000u) + 0xc);
    m_pSingleSktPort = hw::Ptr<u16>(api->SingleSktBaseAddrGet());
    m_pGangSktPort = hw::Ptr<u16>(api->GangSktBaseAddrGet());
    m_pGangCompareReg = hw::Ptr<u16>(api->GangCompareRegAddrGet());
    m_pGangCompareMaskReg = hw::Ptr<u16>(api->GangCompareMaskRegAddrGet());
    m_pOscEnableReg = hw::Ptr<u32>(api->HWRegAddrGet(8));
    m_pOscReg = hw::Ptr<u32>(api->HWRegAddrGet(0x15));

    const hw::BusAddr immr = Immr();
    if ((hw::BusRead<u32>(immr + MC_BR3) & MC_BASE_MASK) == MC_FPGA_BASE) {
        m_nBoardType = 1;
        m_nSavedFPGAWS = int((hw::BusRead<u32>(immr + MC_OR3) & MC_WS_MASK) >> MC_WS_SHIFT);
    } else if ((hw::BusRead<u32>(immr + MC_BR0) & MC_BASE_MASK) == MC_FPGA_BASE) {
        m_nBoardType = 2;
        m_nSavedFPGAWS = int((hw::BusRead<u32>(immr + MC_OR0) & MC_WS_MASK) >> MC_WS_SHIFT);
    } else {
        m_nBoardType = 0;
        ExceptionThrow(ERR_BOARD_TYPE, __LINE__, kFile, "unable to determine Controller Board type");
    }

    ULONG debugToLog = 0;
    if (api->SpecialFeatureGet("Debug Messages in Eventlog", &debugToLog))
        m_bDebugToEvtLog = debugToLog != 0;

    SocketFailStatusClear();
    m_initialized = true;

    for (int i = 0; i < nNumInitCB; ++i) {
        dbgprintf("LM_Phapi: InitializeCallBack_%i\n", i);
        if (InitializeCallBacks[i] != NULL) InitializeCallBacks[i]();
    }
}

u16 LM_Phapi::ActiveDUTMaskGet() { return u16((*m_pSocketCtrlReg & SC_DUT_MASK) >> SC_DUT_SHIFT); }

u16 LM_Phapi::ActiveSocketMaskGet() {
    const u16 dut = ActiveDUTMaskGet();
    return u16(((dut & 1) << 3) | ((dut & 2) << 1) | ((dut & 4) >> 1) | ((dut & 8) >> 3));
}

bool LM_Phapi::ActiveReadDUTGet(u16* dut) {
    const u16 sc = *m_pSocketCtrlReg;
    if (dut != NULL) *dut = u16(((sc & SC_SINGLE_DUT) >> SC_SINGLE_SHIFT) + 1);
    return (*m_pModeReg & MODE_SINGLE) != 0;
}

bool LM_Phapi::ActiveReadSocketGet(u16* socket) {
    u16 dut = 0;
    const bool single = ActiveReadDUTGet(&dut);
    if (socket != NULL) *socket = u16(5 - dut);
    return single;
}

void LM_Phapi::SetGangSktMode(u16 dutMask) {
    if (dutMask > 15) ExceptionThrow(ERR_BAD_ARGUMENT, __LINE__, kFile, NULL);
    *m_pModeReg &= u16(~MODE_SINGLE);
    *m_pSocketCtrlReg = u16((*m_pSocketCtrlReg & ~SC_DUT_MASK) | (dutMask << SC_DUT_SHIFT));
}

void LM_Phapi::SetSingleSktMode(u16 dut) {
    if (dut > 4) ExceptionThrow(ERR_BAD_ARGUMENT, __LINE__, kFile, NULL);
    *m_pModeReg |= MODE_SINGLE;
    u16 sc = u16(*m_pSocketCtrlReg & ~(SC_DUT_MASK | SC_SINGLE_DUT));
    if (dut >= 1) sc = u16(sc | ((dut - 1) << SC_SINGLE_SHIFT) | (1u << (SC_DUT_SHIFT + dut - 1)));
    *m_pSocketCtrlReg = sc;
}

void LM_Phapi::SetNandLegacyMode(bool on) {
    if (on)
        *m_pAddrModeReg |= AM_LEGACY;
    else
        *m_pAddrModeReg &= u16(~AM_LEGACY);
}

u16 LM_Phapi::FPGAVerGet() { return u16(*m_pFPGAVerReg & 0xFFFFu); }

void LM_Phapi::EnableHWByteSwap(bool on) {
    if (on)
        *m_pSocketCtrlReg |= SC_BYTE_SWAP;
    else
        *m_pSocketCtrlReg &= u16(~SC_BYTE_SWAP);
}

void LM_Phapi::EnableAddressShift(bool on) {
    const bool swapped = (*m_pSocketCtrlReg & SC_BYTE_SWAP) != 0;
    const bool bit = swapped ? on : !on;
    if (bit)
        *m_pAddrModeReg |= AM_SHIFT;
    else
        *m_pAddrModeReg &= u16(~AM_SHIFT);
}

void LM_Phapi::Set32BitAddressShift(int mode) {
    u16 am = u16(*m_pAddrModeReg & ~(AM_SHIFT32 | AM_SHIFT));
    if (mode == 1) am |= AM_SHIFT32;
    if (mode == 0) am |= AM_SHIFT;
    *m_pAddrModeReg = am;
}

void LM_Phapi::SetGNGWSBit(bool on) {
    if (on)
        *m_pModeReg |= MODE_GNG_WS;
    else
        *m_pModeReg &= u16(~MODE_GNG_WS);
}

void LM_Phapi::OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E f) {
    if (on) {
        *m_pOscEnableReg &= ~OSC_OFF;
        *m_pOscReg = (*m_pOscReg & ~OSC_FREQ_MASK) | (u32(f) << OSC_FREQ_SHIFT);
        *m_pModeReg |= MODE_OSC_ON;
    } else {
        *m_pModeReg &= u16(~MODE_OSC_ON);
        *m_pOscEnableReg |= OSC_OFF;
    }
}

void LM_Phapi::ScopePinSet(bool on) {
    if (on)
        *m_pScopePinReg |= SCOPE_PIN;
    else
        *m_pScopePinReg &= u16(~SCOPE_PIN);
}

hw::BusAddr LM_Phapi::SingleSktBaseAddrGet() { return m_pSingleSktPort.addr(); }
hw::BusAddr LM_Phapi::GangSktBaseAddrGet() { return m_pGangSktPort.addr(); }

void LM_Phapi::SetFPGAAccessWS(int ws) {
    if (m_nBoardType == 0) ExceptionThrow(ERR_BOARD_TYPE, __LINE__, kFile, "unknown Controller Board type");
    const int value = ws == -1 ? m_nSavedFPGAWS : ws;
    if (value < 0 || value > 15) ExceptionThrow(ERR_BAD_ARGUMENT, __LINE__, kFile, NULL);
    const hw::BusAddr immr = Immr();
    hw::Ref<u32> opt(immr + (m_nBoardType == 1 ? MC_OR3 : MC_OR0));
    opt = (opt & ~MC_WS_MASK) | (u32(value) << MC_WS_SHIFT);
    if (m_nBoardType == 1 && (opt & MC_OR3_PATCH) != 0) {
        dbgprintf("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
        opt &= ~MC_OR3_PATCH;
    }
}

// ---- free functions on theLM_Phapi ------------------------------------------------------------

u16 ActiveDUTMaskGet() {
    EnsureInitialized();
    return theLM_Phapi.ActiveDUTMaskGet();
}

u16 ActiveSocketMaskGet() {
    EnsureInitialized();
    return theLM_Phapi.ActiveSocketMaskGet();
}

void ScopePinSet(bool on) {
    EnsureInitialized();
    theLM_Phapi.ScopePinSet(on);
}

hw::BusAddr SingleSktBaseAddrGet() {
    EnsureInitialized();
    return theLM_Phapi.SingleSktBaseAddrGet();
}

hw::BusAddr GangSktBaseAddrGet() {
    EnsureInitialized();
    return theLM_Phapi.GangSktBaseAddrGet();
}

// ---- object pool ------------------------------------------------------------------------------

void* LM_Phapi::AlignedBufGet(UINT size) {
    if (pPSCurPtrNum == 0) {
        const uintptr_t start = (reinterpret_cast<uintptr_t>(PsHeapBuff) + 3u) & ~uintptr_t(3);
        pPsElements[0] = reinterpret_cast<unsigned char*>(start);
    }
    if (pPSCurPtrNum >= POOL_MAX_ELEMENTS)
        ExceptionThrow(ERR_POOL_EXHAUSTED, __LINE__, kFile, "too many elements allocated");
    if (size == 0) size = 1;
    unsigned char* start = pPsElements[pPSCurPtrNum];
    // Measured from the top, so a size near 2^32 cannot wrap past the end.
    const UINT room = UINT((PsHeapBuff + POOL_BYTES) - start);
    if (size > room || ((size + 3u) & ~3u) > room) {
        char msg[48];
        std::snprintf(msg, sizeof msg, "unable to alloc %d bytes", int(size));
        ExceptionThrow(ERR_POOL_EXHAUSTED, __LINE__, kFile, msg);
    }
    pPsElements[++pPSCurPtrNum] = start + ((size + 3u) & ~3u);
    return start;
}

void LM_Phapi::AlignedBufFree(void* p) {
    if (pPSCurPtrNum == 0) {
        dbgprintf("LM_Phapi::AlignedBufFree: nothing allocated\n");
        return;
    }
    if (p != pPsElements[pPSCurPtrNum - 1]) {
        dbgprintf("LM_Phapi::AlignedBufFree: 0x%X is not the most recent block\n",
                  unsigned(reinterpret_cast<uintptr_t>(p)));
        return;
    }
    --pPSCurPtrNum;
}

int LM_Phapi::AlignedBufLive() { return pPSCurPtrNum; }

UINT LM_Phapi::AlignedBufUsed() {
    if (pPSCurPtrNum == 0) return 0;
    return UINT(pPsElements[pPSCurPtrNum] - PsHeapBuff);
}

// ---- errors -----------------------------------------------------------------------------------

void LM_Phapi::ExceptionThrow(UINT code, u16 line, const char* file, const char* msg) {
    if (m_flashapi_p != NULL) m_flashapi_p->ExceptionThrow(code, line, file, msg);
    if (msg != NULL)
        dbgprintf("Error at %s line %d: %s\n", file, line, msg);
    else
        dbgprintf("Error at %s line %d\n", file, line);
    kern::Fatal(code);
}

void ExcErrorMsg(UINT code, u16 line, const char* file, const char* msg) {
    if (LM_Phapi::m_flashapi_p != NULL) EnsureInitialized();
    LM_Phapi::ExceptionThrow(code, line, file, msg);
}

int SysEvtChk() {
    EnsureInitialized();
    return LM_Phapi::m_flashapi_p->SysEvtChk();
}

// ---- event log and printing -------------------------------------------------------------------

namespace {

void PostPieces(const char* line) {
    size_t left = std::strlen(line);
    char piece[EVT_LOG_LINE_MAX + 1];
    while (left > EVT_LOG_LINE_MAX) {
        std::memcpy(piece, line, EVT_LOG_LINE_MAX);
        piece[EVT_LOG_LINE_MAX] = '\0';
        EnsureInitialized();
        LM_Phapi::m_flashapi_p->EvtLogPost(piece);
        line += EVT_LOG_LINE_MAX;
        left -= EVT_LOG_LINE_MAX;
    }
    EnsureInitialized();
    LM_Phapi::m_flashapi_p->EvtLogPost(line);
}

}  // namespace

void Post2EvtLog(const char* text) {
    if (text == NULL) return;
    const size_t n = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy == NULL) return;
    std::memcpy(copy, text, n + 1);
    char* cur = copy;
    char* const end = copy + n;
    try {
        while (cur < end) {
            char* brk = std::strchr(cur, '\n');
            if (brk == NULL) brk = std::strchr(cur, '\r');
            char* next = end;
            if (brk != NULL) {
                next = brk;
                while (next < end && (*next == '\n' || *next == '\r')) *next++ = '\0';
                // The CR of a CR LF pair belongs to the line end, not to the line.
                while (brk > cur && brk[-1] == '\r') *--brk = '\0';
            }
            if (*cur != '\0') PostPieces(cur);
            cur = next;
        }
    } catch (...) {
        std::free(copy);
        throw;
    }
    std::free(copy);
}

int fc_printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(s_fcBuf, sizeof s_fcBuf, fmt, ap);
    va_end(ap);
    if (LM_Phapi::m_initialized && theLM_Phapi.m_bDebugToEvtLog)
        Post2EvtLog(s_fcBuf);
    else
        dbgprintf("%s", s_fcBuf);
    return n;
}

// ---- socket fail status -----------------------------------------------------------------------

void LM_Phapi::SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, UCHAR dutMask, u64 address) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (dutMask & (1u << i)) {
            theLM_Phapi.m_SocketFailStatus[i].op = op;
            theLM_Phapi.m_SocketFailStatus[i].address = address;
        }
    }
}

void LM_Phapi::SocketFailStatusGet(int nDUT, AlgorithmTypes::DEV_OP_E& op, u64& address) {
    if (nDUT < 0) ExcErrorMsg(ERR_INTERNAL, __LINE__, kFile, "assert failed: nDUT>=0");
    if (nDUT >= MAX_SOCKET_NUM)
        ExcErrorMsg(ERR_INTERNAL, __LINE__, kFile, "assert failed: nDUT<MAX_SOCKET_NUM");
    op = theLM_Phapi.m_SocketFailStatus[nDUT].op;
    address = theLM_Phapi.m_SocketFailStatus[nDUT].address;
}

void LM_Phapi::SocketFailStatusClear() {
    for (auto& e : theLM_Phapi.m_SocketFailStatus) e = {AlgorithmTypes::NO_OP, 0};
}

// ---- clock ------------------------------------------------------------------------------------

u32 LM_Phapi::ClockMS() {
    const u32 us = u32(kern::GetTicks() * kern::SystemTick());
    if (us < s_lastClockUs) s_clockWrapMs += 4294967u;
    s_lastClockUs = us;
    return us / 1000u + s_clockWrapMs;
}
