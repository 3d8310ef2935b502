// NAND command engine: construction (first cut; bodies follow).
#include "NANDHardwareAPI.h"

#include "ErrorCodes.h"
#include "LM_Phapi.h"

NANDHardwareAPI* NANDHardwareAPI::CreateObj() {
    void* p = LM_Phapi::AlignedBufGet(sizeof(NANDHardwareAPI));
    return new (p) NANDHardwareAPI();
}
void NANDHardwareAPI::DeleteObj() {
    this->~NANDHardwareAPI();
    LM_Phapi::AlignedBufFree(this);
}
NANDHardwareAPI::NANDHardwareAPI()
    : m_TL_Buffer1Addr(0), m_DataSwitchMask(0), m_CtrlSwitchMask1(0), m_CtrlSwitchMask2(0),
      m_ALE_Bits(0), m_CLE_Bits(0), m_Buffer1Offset(0), m_flashapi_p(nullptr), m_pinCE(0),
      m_pinWE(0), m_pinOE(0), m_pinALE(0), m_pinCLE(0), m_FPGAVersion(0x000C),
      m_FPGARevision(0), m_TLRevision(0), m_DataWidth(8), m_bLegacyAdapter(false),
      m_bSpeedUpInstalled(false), m_ErrBitsAllowedPerSector(0), m_SectorStructure(0) {}
NANDHardwareAPI::~NANDHardwareAPI() {}
int NANDHardwareAPI::Initialize(FlashProgAPI* api, bool legacyAdapter) {
    m_bLegacyAdapter = legacyAdapter;
    m_flashapi_p = api;
    return api == nullptr ? 1 : 0;
}
void NANDHardwareAPI::RestoreHWDefaults() {}
void NANDHardwareAPI::RestoreHWDefaults(bool) {}
bool NANDHardwareAPI::SpeedUpInstalled() { return m_bSpeedUpInstalled; }
bool NANDHardwareAPI::IsDUTSpecificCESupported() { return false; }
bool NANDHardwareAPI::IsTLSupported() { return false; }
void NANDHardwareAPI::ExceptionThrow(UINT code, USHORT line, const char* file, const char* msg) {
    ExcErrorMsg(code, line, file, msg);
}
void NANDHardwareAPI::Fail(UINT, USHORT, const char*, bool) {}
void NANDHardwareAPI::FPGARegisterTest() {}
void NANDHardwareAPI::FPGATest_BRAM() {}
void NANDHardwareAPI::InitPins(PIN_NAME_E, PIN_NAME_E, PIN_NAME_E, PIN_NAME_E, PIN_NAME_E) {}
void NANDHardwareAPI::PinSet(PIN_NAME_E, int) {}
void NANDHardwareAPI::ExtPinSet(PIN_NAME_E, int, UCHAR) {}
void NANDHardwareAPI::ExtPinEnable(bool) {}
void NANDHardwareAPI::SetDataPins(USHORT, bool) {}
void NANDHardwareAPI::SetCLE(bool) {}
void NANDHardwareAPI::SetALE(bool) {}
void NANDHardwareAPI::AddrWriteSet(const USHORT[4]) {}
void NANDHardwareAPI::DataWriteBuff8(const UCHAR*, ULONG) {}
void NANDHardwareAPI::DataWriteBuff16(const USHORT*, ULONG) {}
USHORT NANDHardwareAPI::DataCompareBuff8(const UCHAR*, ULONG) { return 0; }
USHORT NANDHardwareAPI::DataCompareBuff16(const USHORT*, ULONG) { return 0; }
USHORT NANDHardwareAPI::DataCompareBuff8(const UCHAR*, ULONG, int, ULONG[4]) { return 0; }
USHORT NANDHardwareAPI::DataCompareBuff16(const USHORT*, ULONG, int, ULONG[4]) { return 0; }
void NANDHardwareAPI::SM_InitNandParameters(NAND_API_PARMS*) {}
void NANDHardwareAPI::SetFPGADefaults() {}
void NANDHardwareAPI::SM_Clear() {}
void NANDHardwareAPI::SM_Clear(bool) {}
void NANDHardwareAPI::SM_SetSwitchMask(int, int) {}
void NANDHardwareAPI::SM_ResetSwitchMask() {}
void NANDHardwareAPI::SM_SetNandAddr(const ULONG[5], bool) {}
void NANDHardwareAPI::CopyData2BRAM(const UCHAR*, bool, ULONG) {}
void NANDHardwareAPI::SM_DataWriteBuff8(ULONG, bool) {}
int NANDHardwareAPI::SM_DataCompareBuff8(ULONG, bool, bool) { return 0; }
void NANDHardwareAPI::SM_SetInterleavedVerify(bool) {}
UCHAR NANDHardwareAPI::SM_ProgData_GetResult() { return 0; }
UCHAR NANDHardwareAPI::SM_VerData_GetResult() { return 0; }
ULONG NANDHardwareAPI::GetBitErrStatus(UCHAR[][4], USHORT) { return 0; }
void NANDHardwareAPI::TL_StartOp(AlgorithmTypes::DEV_OP_E, ULONG, ULONG, bool, bool, bool) {}
void NANDHardwareAPI::TL_CopyBRAMBuffer(UCHAR*, ULONG, ULONG, bool) {}
void NANDHardwareAPI::SD_MassStorageLoad(int) {}
void NANDHardwareAPI::SD_MassStorageLoad(bool) {}
void NANDHardwareAPI::SD_MassStorageSetNumPages(int) {}
void NANDHardwareAPI::SD_MassStorageWaitDone() {}
void NANDHardwareAPI::TL_MassStorageSetBRAMAddr(ULONG) {}
void NANDHardwareAPI::TL_MassStorageSetAddrWrapMode(bool) {}
int NANDHardwareAPI::TL_MassStorageGetCurrentBRAMBuffer() { return 0; }
void NANDHardwareAPI::TL_SetBRAM_Mux(int) {}
void NANDHardwareAPI::TL_DataInputSel(int) {}
void NANDHardwareAPI::TL_Reset() {}
