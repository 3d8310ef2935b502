// The host programming API as the module sees it. The host owns the object and hands it
// over in signal 3; every operation is virtual and declared in the order the module's
// table uses. Address getters hand out 32-bit bus addresses (see hw.h), never host
// pointers, so the same code runs against the simulated board and a real one.
#pragma once
#include "AlgorithmTypes.h"
#include "Types.h"
#include "hw.h"

// The host takes event-log lines of at most this many characters.
constexpr size_t EVT_LOG_LINE_MAX = 85;

// Record handed to ImageBufGet: its first word is the destination buffer.
struct ImageBufDest {
    UCHAR* buf;
};

// Record returned by JobOpInfoGet: word 0 is the host's operation code
// (3 program, 10 program with its own verify step, 13 verify of the read range, ...).
struct JobOpInfo {
    u32 opCode;
    u32 reserved[7];
};

class ProgAPI {
public:
    virtual ~ProgAPI() {}
};

class FlashProgAPI : public ProgAPI {
public:
    // Programmer supplies; level 0 = off.
    virtual void Supply1LevelSet(u16 level, int flag) = 0;
    virtual void Supply2LevelSet(u16 level, int flag) = 0;
    virtual void Supply3LevelSet(u16 level, int flag) = 0;
    virtual void PinLevelSet(int pin, int level, int a, int b) = 0;
    // Non-zero = the host asks the running operation to stop (it then returns 1).
    virtual int SysEvtChk() = 0;
    virtual void PinModeSet(int pin, int mode, int flag) = 0;
    virtual void DelayWait(ULONG n) = 0;
    virtual void ShortDelayWait(ULONG n) = 0;
    virtual hw::BusAddr BoardBaseAddrGet() = 0;
    virtual hw::BusAddr GangSktBaseAddrGet() = 0;         // gang data port (16-bit)
    virtual hw::BusAddr GangCompareRegAddrGet() = 0;      // compare value (16-bit)
    virtual hw::BusAddr GangCompareMaskRegAddrGet() = 0;  // compare mask (16-bit)
    // Decimal text; id 0x12 = image bytes.
    virtual const char* JobInfoStrGet(int id) = 0;
    virtual int JobOptionGet(int id) = 0;
    virtual hw::BusAddr SingleSktBaseAddrGet() = 0;       // single-socket data port (16-bit)
    virtual void HWConfigSet(int code) = 0;
    // Returns 0 when the host wants the operation stopped.
    virtual int SocketFailReport(AlgorithmTypes::DEV_OP_E op, UCHAR dutMask, ULONG address,
                                 u16 data) = 0;
    // kind 0 = erase selection, 1 = program selection; 0 = not selected.
    virtual int BlockSelectGet(int kind, ULONG block) = 0;
    virtual void BlockSelectSet(int kind, ULONG block, int on) = 0;
    virtual void HWParamSet(int code) = 0;
    virtual void* MemAlloc(ULONG bytes) = 0;  // NULL on failure
    virtual void MemFree(void* p) = 0;
    // Non-zero = found; an absent setting leaves *value untouched.
    virtual int SpecialFeatureGet(const char* name, ULONG* value) = 0;
    // Byte/text settings; the caller frees *data with MemFree. Non-zero = found, and the
    // value is the setting's length in bytes (a text counts its closing NUL), so a caller never
    // reads past what the host gave; 0 = absent (or empty), *data untouched.
    virtual int SpecialFeatureDataGet(const char* name, UCHAR** data) = 0;
    virtual void EvtLogPost(const char* line) = 0;  // one line, at most EVT_LOG_LINE_MAX
    virtual int PinAvailGet(int pin) = 0;
    // Never returns.
    [[noreturn]] virtual void ExceptionThrow(UINT code, u16 line, const char* file,
                                             const char* msg) = 0;
    virtual void SocketStateSet(int state, int socket) = 0;  // state 4 out, 1 back in
    virtual JobOpInfo* JobOpInfoGet() = 0;
    virtual int SocketActiveGet(int socket) = 0;  // socket 1-4; 1 = in the job
    virtual ULONG WorkSpaceGet(void** buffer) = 0;
    // Copies up to length image bytes from offset into dst->buf; returns the count.
    virtual ULONG ImageBufGet(ULONG offset, ImageBufDest* dst, ULONG length) = 0;
    virtual void ReadPhaseSet(int phase) = 0;  // 1 before, 2 after a device read
    virtual hw::BusAddr HWRegAddrGet(int id) = 0;
    virtual void HWSwitchSet(int on) = 0;
    virtual void DUTConnectSet(int on) = 0;
    virtual void BlockSelectCommit() = 0;
    virtual int JobTypeGet() = 0;  // 1 = program job
    // Image stream of the accelerated mode: cmd 1 query, 2 advance, 3 seek.
    virtual int MassStorageCtrl(int cmd, u64* a, u64* position, u64* c) = 0;
};
