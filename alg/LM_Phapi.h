// The board layer: one object (theLM_Phapi) with static members that every part of the
// module reaches. Inside the board layer a socket is addressed as a DUT: DUT mask bit i
// (i = 0..3) is DUT i+1 and socket number 4 - i.
//
// Errors go to the host through its ExceptionThrow, which does not return. Before a host API
// is registered there is nobody to tell: the error is printed on the debug console and the
// process ends (kern::Fatal, Kernel.h), so a failed step never carries on as if it had succeeded.
// Initialising the layer without a host API is refused the same way.
#pragma once
#include "AlgorithmTypes.h"
#include "FlashProgAPI.h"
#include "Types.h"
#include "hw.h"

class BadBlockMgr;
class ZrAlgorithm;

class LM_Phapi {
public:
    LM_Phapi();

    static void LMRegisterAPI(FlashProgAPI* api);
    static void InitCallbackSet(void (*cb)());
    void Initialize();

    u16 ActiveDUTMaskGet();
    u16 ActiveSocketMaskGet();
    bool ActiveReadDUTGet(u16* dut);
    bool ActiveReadSocketGet(u16* socket);
    void SetGangSktMode(u16 dutMask);
    void SetSingleSktMode(u16 dut);
    void SetNandLegacyMode(bool on);
    u16 FPGAVerGet();
    void EnableHWByteSwap(bool on);
    void EnableAddressShift(bool on);
    void Set32BitAddressShift(int mode);
    void SetGNGWSBit(bool on);
    void OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E f);
    void ScopePinSet(bool on);
    hw::BusAddr SingleSktBaseAddrGet();
    hw::BusAddr GangSktBaseAddrGet();
    void SetFPGAAccessWS(int ws);

    // Object pool for the few large objects (the algorithm, the NAND command engine, the
    // scheme and the inner scheme of a composite), released last in, first out. The pool is
    // 14336 bytes on the 32-bit target. On a 64-bit build (the host test build) pointers and
    // vtable slots double and nothing else grows, so an object is at most twice its target
    // size there: that build's pool is twice as large, a property of the host build only.
    static constexpr UINT POOL_BYTES = sizeof(void*) == 4 ? 14336u : 2u * 14336u;
    static constexpr int POOL_MAX_ELEMENTS = 14;
    static constexpr UINT POOL_BYTES_TARGET = 14336u;

    // Services.
    static void* AlignedBufGet(UINT size);
    // Releases the most recent block. A release when nothing is live, or of any other block,
    // changes nothing and leaves a line on the debug console (it runs from destructors).
    static void AlignedBufFree(void* p);
    static int AlignedBufLive();      // live blocks
    static UINT AlignedBufUsed();     // bytes from the pool start to the end of the top block
    [[noreturn]] static void ExceptionThrow(UINT code, u16 line, const char* file,
                                            const char* msg);
    static void SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, UCHAR dutMask, u64 address);
    static void SocketFailStatusGet(int nDUT, AlgorithmTypes::DEV_OP_E& op, u64& address);
    static void SocketFailStatusClear();
    static u32 ClockMS();

    static FlashProgAPI* m_flashapi_p;
    static bool m_initialized;
    // The scheme that initialised last (BadBlockMgr::Initialize); cleared when it is
    // destroyed. Under a composite scheme it may be an inner one: the algorithm's own
    // scheme is the algorithm's to name.
    static BadBlockMgr* m_BBMgr_p;
    static ZrAlgorithm* m_ZrAlg_p;

    int m_nSavedFPGAWS;
    int m_nBoardType;
    hw::Ptr<u16> m_pSocketCtrlReg;
    hw::Ptr<u16> m_pModeReg;
    hw::Ptr<u32> m_pOscEnableReg;
    hw::Ptr<u32> m_pOscReg;
    hw::Ptr<u16> m_pAddrModeReg;
    hw::Ptr<u32> m_pFPGAVerReg;
    hw::Ptr<u16> m_pScopePinReg;
    hw::Ptr<u16> m_pSingleSktPort;
    hw::Ptr<u16> m_pGangSktPort;
    hw::Ptr<u16> m_pGangCompareReg;
    hw::Ptr<u16> m_pGangCompareMaskReg;
    bool m_bDebugToEvtLog;
    struct FailStatus {
        AlgorithmTypes::DEV_OP_E op;
        u64 address;
    } m_SocketFailStatus[MAX_SOCKET_NUM];
};

extern LM_Phapi theLM_Phapi;

// Free functions: initialise the layer when needed, then act on theLM_Phapi.
u16 ActiveDUTMaskGet();
u16 ActiveSocketMaskGet();
void ScopePinSet(bool on);
hw::BusAddr SingleSktBaseAddrGet();
hw::BusAddr GangSktBaseAddrGet();

[[noreturn]] void ExcErrorMsg(UINT code, u16 line, const char* file, const char* msg);
int SysEvtChk();
void Post2EvtLog(const char* text);
int fc_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

void AddMallocInfo(void* p, int line, const char* file);
void RemoveMallocInfo(void* p);
void DumpMallocInfo();
