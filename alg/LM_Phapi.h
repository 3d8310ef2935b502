// The board layer: one object (theLM_Phapi) with static members that every part of the
// module reaches. Inside the board layer a socket is addressed as a DUT: DUT mask bit i
// (i = 0..3) is DUT i+1 and socket number 4 - i.
#pragma once
#include "AlgorithmTypes.h"
#include "FlashProgAPI.h"
#include "Types.h"
#include "hw.h"

class BadBlockMgr;
class ZrAlgorithm;

#define MAX_SOCKET_NUM 4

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

    // Services.
    static void* AlignedBufGet(UINT size);
    static void AlignedBufFree(void* p);
    static void ExceptionThrow(UINT code, u16 line, const char* file, const char* msg);
    static void SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, UCHAR dutMask, u64 address);
    static void SocketFailStatusGet(int nDUT, AlgorithmTypes::DEV_OP_E& op, u64& address);
    static void SocketFailStatusClear();
    static u32 ClockMS();

    static FlashProgAPI* m_flashapi_p;
    static bool m_initialized;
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
