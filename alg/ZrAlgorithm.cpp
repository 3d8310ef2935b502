#include "ZrAlgorithm.h"

#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"

ZrAlgorithm::ZrAlgorithm(DEVPARMS* parms, DEVPINS* pins)
    : ZrAlgorithm(parms, pins, AlgorithmTypes::ALGO_TYPE_BASE, PROG_API_TYPE_BASE) {}

ZrAlgorithm::ZrAlgorithm(DEVPARMS* parms, DEVPINS* pins, AlgorithmTypes::ALGO_TYPE_E type,
                         PROG_API_TYPE_E apiType)
    : m_pProgApi(NULL),
      m_pDevParms(parms),
      m_pDevPins(pins),
      m_dwAlgoType(type),
      m_eApiType(apiType),
      m_dwBoardBase1(0), m_dwGangPort1(0), m_dwBoardBase2(0), m_dwGangPort2(0),
      m_dwBoardBase3(0), m_dwGangPort3(0), m_dwGangCompareReg(0), m_dwGangCompareMaskReg(0) {
    dbgprintf("ZrAlgorithm Constructed\n");
}

void ZrAlgorithm::ProgApiPtrSet(ProgAPI* api) {
    m_pProgApi = api;
    if (APITypeGet() == PROG_API_TYPE_FLASH)
        LM_Phapi::LMRegisterAPI(static_cast<FlashProgAPI*>(api));
}

void ZrAlgorithm::Initialize() {
    if (m_pProgApi == NULL) return;
    FlashProgAPI* api = static_cast<FlashProgAPI*>(m_pProgApi);
    m_dwBoardBase1 = m_dwBoardBase2 = m_dwBoardBase3 = api->BoardBaseAddrGet();
    m_dwGangPort1 = m_dwGangPort2 = m_dwGangPort3 = api->GangSktBaseAddrGet();
    m_dwGangCompareReg = api->GangCompareRegAddrGet();
    m_dwGangCompareMaskReg = api->GangCompareMaskRegAddrGet();
    dbgprintf("ZrAlgorithm Initialized\n");
}

DEVPARMS* ZrAlgorithm::GetDevParms() { return m_pDevParms; }
DEVPINS* ZrAlgorithm::GetDevPins() { return m_pDevPins; }
AlgorithmTypes::ALGO_TYPE_E ZrAlgorithm::AlgoTypeGet() {
    return static_cast<AlgorithmTypes::ALGO_TYPE_E>(m_dwAlgoType);
}
PROG_API_TYPE_E ZrAlgorithm::APITypeGet() { return m_eApiType; }

void ZrAlgorithm::PowerUp() {
    FlashProgAPI* api = static_cast<FlashProgAPI*>(m_pProgApi);
    api->Supply1LevelSet(m_pDevParms->Supply1Level, 1);
    api->Supply2LevelSet(m_pDevParms->Supply2Level, 1);
    api->Supply3LevelSet(m_pDevParms->Supply3Level, 1);
}

void ZrAlgorithm::PowerDown() {
    FlashProgAPI* api = static_cast<FlashProgAPI*>(m_pProgApi);
    api->Supply1LevelSet(0, 1);
    api->Supply2LevelSet(0, 1);
    api->Supply3LevelSet(0, 1);
}

void ZrAlgorithm::AlgorithmDestruct(ZrAlgorithm* alg) {
    if (alg == NULL) return;
    // Types 3, 4, 6, 8 and 9 belong to algorithm classes this module does not contain.
    if ((alg->AlgoTypeGet() & 0xFFFF) != AlgorithmTypes::ALGO_TYPE_NAND) return;
    FlashAlg64* full = FlashAlg64::FromZr(alg);
    if (alg->m_dwAlgoType & AlgorithmTypes::ALGO_TYPE_POOL_FLAG) {
        dbgprintf("ZrAlg Destruct: manual delete from LM_Phapi buffer\n");
        full->~FlashAlg64();
        LM_Phapi::AlignedBufFree(full);
    } else {
        delete full;
    }
}

// ---- FlashAlg -------------------------------------------------------------------------

FlashAlg::FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects)
    : ZrAlgorithm(parms, pins, AlgorithmTypes::ALGO_TYPE_FLASH, PROG_API_TYPE_FLASH),
      m_pFlashApi(NULL),
      m_pDevSectors(sects) {}

void FlashAlg::ProgApiPtrSet(ProgAPI* api) {
    ZrAlgorithm::ProgApiPtrSet(api);
    m_pFlashApi = static_cast<FlashProgAPI*>(api);
}

void FlashAlg::NotSupported(u16 line, const char* source) {
    if (m_pFlashApi != NULL) m_pFlashApi->ExceptionThrow(ERR_NOT_SUPPORTED, line, source, NULL);
    ExcErrorMsg(ERR_NOT_SUPPORTED, line, source, NULL);
}

#define FLASHALG_NS() NotSupported(__LINE__, "FlashAlg")
void FlashAlg::PowerUp() { FLASHALG_NS(); }
void FlashAlg::PowerDown() { FLASHALG_NS(); }
int FlashAlg::IDCheck() { FLASHALG_NS(); }
int FlashAlg::BlankCheck() { FLASHALG_NS(); }
int FlashAlg::Erase() { FLASHALG_NS(); }
int FlashAlg::Program() { FLASHALG_NS(); }
int FlashAlg::Protect() { FLASHALG_NS(); }
int FlashAlg::Verify() { FLASHALG_NS(); }
DEVSECTORS* FlashAlg::GetDevSectors() { return m_pDevSectors; }
ULONG FlashAlg::GetNumSectors() { return m_pDevParms->NumBlocks; }
int FlashAlg::Read() { FLASHALG_NS(); }
int FlashAlg::Function1(void*, int) { FLASHALG_NS(); }
int FlashAlg::Function2(void*, int) { FLASHALG_NS(); }
int FlashAlg::Function3(void*, int) { FLASHALG_NS(); }
int FlashAlg::Op1(void*, int) { FLASHALG_NS(); }
int FlashAlg::Op2(void*, int) { FLASHALG_NS(); }
int FlashAlg::Op3(void*, int) { FLASHALG_NS(); }
int FlashAlg::EraseBlock(int) { FLASHALG_NS(); }
int FlashAlg::ProgramBlock(int) { FLASHALG_NS(); }
int FlashAlg::ProtectBlock(int) { FLASHALG_NS(); }

// ---- AlgImagePaging / FlashAlg64 --------------------------------------------------------

bool AlgImagePaging::IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E q, void** out) {
    if (out != NULL) *out = NULL;
    return q == AlgorithmTypes::ALG_SUPPORT_BASIC;
}

FlashAlg64::FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects)
    : FlashAlg(parms, pins, sects) {}

#define FLASHALG64_NS() NotSupported(__LINE__, "FlashAlg64")
void FlashAlg64::PowerUp() { FLASHALG64_NS(); }
void FlashAlg64::PowerDown() { FLASHALG64_NS(); }
int FlashAlg64::IDCheck() { FLASHALG64_NS(); }
int FlashAlg64::BlankCheck() { FLASHALG64_NS(); }
int FlashAlg64::Erase() { FLASHALG64_NS(); }
int FlashAlg64::Protect() { FLASHALG64_NS(); }
int FlashAlg64::Function1(void*, int) { FLASHALG64_NS(); }
int FlashAlg64::Function2(void*, int) { FLASHALG64_NS(); }
int FlashAlg64::Function3(void*, int) { FLASHALG64_NS(); }
int FlashAlg64::Op1(void*, int) { FLASHALG64_NS(); }
int FlashAlg64::Op2(void*, int) { FLASHALG64_NS(); }
int FlashAlg64::Op3(void*, int) { FLASHALG64_NS(); }
int FlashAlg64::EraseBlock(int) { FLASHALG64_NS(); }
int FlashAlg64::ProgramBlock(int) { FLASHALG64_NS(); }
int FlashAlg64::ProtectBlock(int) { FLASHALG64_NS(); }
int FlashAlg64::Program(ImagePageInfo&) { FLASHALG64_NS(); }
int FlashAlg64::Verify(ImagePageInfo&) { FLASHALG64_NS(); }
int FlashAlg64::VerifySecProt() { FLASHALG64_NS(); }
int FlashAlg64::Read(ImagePageInfo&) { FLASHALG64_NS(); }
int FlashAlg64::ReadSecProt() { FLASHALG64_NS(); }
