// Standard NAND algorithm: construction, the pool factories, Initialize (job settings,
// command engine, scheme) and destruction.
#include "StdNand.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"
#include "NANDHardwareAPI.h"

u16 default_BBmark_16bitsmallpage[33] = {2, 0, 0, 0, 0, 0, 15};
bool bDisable_TL = false;

namespace {

const char kFile[] = "StdNand.cpp";

// Socket adapters of the older board generation: on them the chip enables sit in the
// FPGA's control register and the control pins are fixed (WE 0xA6, OE 0xA7, ALE 0xA5,
// CLE 0xA4).
const u32 kLegacyAdapters[24] = {
    0x0200, 0x0201, 0x0202, 0x0203, 0x0204, 0x0205, 0x0206, 0x0207,
    0x0208, 0x0209, 0x020A, 0x020B, 0x0210, 0x0211, 0x0212, 0x0213,
    0x0214, 0x0215, 0x0216, 0x0217, 0x0220, 0x0221, 0x0222, 0x0223,
};
// The one legacy adapter that wires the spare-area enable and needs it on pin 0xA9.
const u32 kAdapterNeedsSE = 0x0217;
const char kAdapterNeedsSEName[] = "BGA63-N8-SE";

bool IsLegacyAdapter(u32 adapter) {
    for (u32 a : kLegacyAdapters)
        if (a == adapter) return true;
    return false;
}

// Why a parameter set cannot be used on its adapter, or NULL.
const char* ParamsRefused(const DEVPARMS* parms, bool withPins, PIN_NAME_E pinSE,
                          char* buf, size_t len) {
    if (parms == NULL) return NULL;
    if (!withPins) {
        if (!IsLegacyAdapter(parms->AdapterNum))
            return "Obsolete ctor used; please use Parameterset with Pins";
        return NULL;
    }
    if (parms->AdapterNum == kAdapterNeedsSE && pinSE != 0xA9) {
        std::snprintf(buf, len, "m_pinSE must be A9 on adapter %s", kAdapterNeedsSEName);
        return buf;
    }
    return NULL;
}

// Reports a refused parameter set: raises once a host API is registered, else prints.
bool CheckParams(const DEVPARMS* parms, bool withPins, PIN_NAME_E pinSE) {
    char buf[96];
    const char* why = ParamsRefused(parms, withPins, pinSE, buf, sizeof buf);
    if (why == NULL) return true;
    LM_Phapi::ExceptionThrow(ERR_BAD_DATA, __LINE__, kFile, why);
    return false;
}

}  // namespace

// ---- construction ----------------------------------------------------------------------

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* alg,
                 bool use8BitMarks)
    : FlashAlg64(parms, pins, sects) {
    StdNandParamsPins p = {};
    p.DevBlocks = alg->DevBlocks;
    p.ImgBlocks = alg->ImgBlocks;
    p.PagesPerBlock = alg->PagesPerBlock;
    p.BlkBadMax = alg->BlkBadMax;
    p.MainWords = alg->MainWords;
    p.SpareWords = alg->SpareWords;
    p.AleStyle = alg->AleStyle;
    p.ReadTimeout = alg->ReadTimeout;
    p.ResetTimeout = alg->ResetTimeout;
    p.PinCE = 8;
    m_bb_mgr_p = NULL;
    m_nand_api_p = NULL;
    m_AleStyle = p.AleStyle;
    m_DevBlocks = p.DevBlocks;
    m_ImgBlocks = p.ImgBlocks;
    m_BlkBadMax = p.BlkBadMax;
    m_DieAreaStart = m_DieImgStart = m_DevAreaSize = m_DieAreaEnd = m_DieImgEnd = 0;
    m_BlockOffset = 0;
    m_otp_info_p = NULL;
    m_DieInfo_p = NULL;
    m_BBSchemeKey = NULL;
    m_PagesPerBlock = p.PagesPerBlock;
    m_MainWords = p.MainWords;
    m_SpareWords = p.SpareWords;
    m_read_timeout = p.ReadTimeout;
    m_reset_timeout = p.ResetTimeout;
    m_WaitStates = 0;
    m_pinCE = 8;
    m_pinWE = m_pinOE = m_pinALE = m_pinCLE = m_pinSE = 31;
    m_bUse8BitBadBlockMarking = use8BitMarks;
    m_DataWidth = parms->DataWidth;
    CtorInit();
    if (m_bLegacyAdapter) {
        m_pinWE = 0xA6;
        m_pinOE = 0xA7;
        m_pinALE = 0xA5;
        m_pinCLE = 0xA4;
        m_pinSE = 0xA9;
    } else {
        CheckParams(parms, false, 0);
    }
}

namespace {
struct Ranges {
    u64 areaStart, imgStart, areaEnd, imgEnd, devSize;
};
}  // namespace

#define STDNAND_COMMON_INIT(ALG, OTP, DIES, R)                   \
    m_bb_mgr_p = NULL;                                          \
    m_nand_api_p = NULL;                                        \
    m_AleStyle = (ALG)->AleStyle;                               \
    m_DevBlocks = (ALG)->DevBlocks;                             \
    m_ImgBlocks = (ALG)->ImgBlocks;                             \
    m_BlkBadMax = (ALG)->BlkBadMax;                             \
    m_DieAreaStart = (R).areaStart;                             \
    m_DieImgStart = (R).imgStart;                               \
    m_DevAreaSize = (R).devSize;                                \
    m_DieAreaEnd = (R).areaEnd;                                 \
    m_DieImgEnd = (R).imgEnd;                                   \
    m_BlockOffset = (ALG)->BlockOffset;                         \
    m_otp_info_p = (OTP);                                       \
    m_DieInfo_p = (DIES);                                       \
    m_PagesPerBlock = (ALG)->PagesPerBlock;                     \
    m_MainWords = (ALG)->MainWords;                             \
    m_SpareWords = (ALG)->SpareWords;                           \
    m_read_timeout = (ALG)->ReadTimeout;                        \
    m_reset_timeout = (ALG)->ResetTimeout;                      \
    m_WaitStates = (ALG)->FPGAWaitStates;                       \
    m_pinCE = (ALG)->PinCE;                                     \
    m_pinWE = (ALG)->PinWE;                                     \
    m_pinOE = (ALG)->PinOE;                                     \
    m_pinALE = (ALG)->PinALE;                                   \
    m_pinCLE = (ALG)->PinCLE;                                   \
    m_pinSE = (ALG)->PinSE;                                     \
    m_BBSchemeKey = (ALG)->BBSchemeKey;                         \
    m_bUse8BitBadBlockMarking = use8BitMarks;                   \
    m_DataWidth = parms->DataWidth;                             \
    CtorInit();                                                 \
    CheckParams(parms, true, m_pinSE)

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* alg,
                 ULONG dieAreaStart, ULONG dieImgStart, ULONG dieAreaEnd, ULONG dieImgEnd,
                 ULONG devAreaSize, bool use8BitMarks)
    : FlashAlg64(parms, pins, sects) {
    Ranges r = {dieAreaStart, dieImgStart, dieAreaEnd, dieImgEnd, devAreaSize};
    STDNAND_COMMON_INIT(alg, NULL, NULL, r);
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* alg,
                 NAND_OTP_Info* otp, ULONG dieAreaStart, ULONG dieImgStart, ULONG dieAreaEnd,
                 ULONG dieImgEnd, ULONG devAreaSize, bool use8BitMarks)
    : FlashAlg64(parms, pins, sects) {
    Ranges r = {dieAreaStart, dieImgStart, dieAreaEnd, dieImgEnd, devAreaSize};
    STDNAND_COMMON_INIT(alg, otp, NULL, r);
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* alg,
                 NAND_OTP_Info* otp, NandDieInfo* dies, ULONG dieAreaStart, ULONG dieImgStart,
                 ULONG dieAreaEnd, ULONG dieImgEnd, ULONG devAreaSize, bool use8BitMarks)
    : FlashAlg64(parms, pins, sects) {
    Ranges r = {dieAreaStart, dieImgStart, dieAreaEnd, dieImgEnd, devAreaSize};
    STDNAND_COMMON_INIT(alg, otp, dies, r);
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups,
                 StdNandParamsPins* alg, NAND_OTP_Info* otp, NandDieInfo* dies,
                 DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E type, u64 dieAreaStart,
                 u64 dieImgStart, u64 dieAreaEnd, u64 dieImgEnd, u64 devAreaSize,
                 bool use8BitMarks)
    : FlashAlg64(parms, pins, NULL) {
    (void)type;  // the host reads the algorithm type through AlgoTypeGet, always NAND here
    m_pDevSectorGroups = groups;
    m_pDevParms64 = parms64;
    Ranges r = {dieAreaStart, dieImgStart, dieAreaEnd, dieImgEnd, devAreaSize};
    STDNAND_COMMON_INIT(alg, otp, dies, r);
}

#undef STDNAND_COMMON_INIT

namespace {
template <class Build>
StdNand* PoolConstruct(Build build) {
    void* mem = LM_Phapi::AlignedBufGet(sizeof(StdNand));
    if (mem == NULL) return NULL;
    return build(mem);
}
}  // namespace

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                            StdNandParams* alg, bool use8BitMarks) {
    if (!CheckParams(parms, false, 0)) return NULL;
    return PoolConstruct([&](void* m) {
        return new (m) StdNand(parms, pins, sects, alg, use8BitMarks);
    });
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                            StdNandParamsPins* alg, ULONG a, ULONG b, ULONG c, ULONG d,
                            ULONG e, bool use8BitMarks) {
    if (!CheckParams(parms, true, alg->PinSE)) return NULL;
    return PoolConstruct([&](void* m) {
        return new (m) StdNand(parms, pins, sects, alg, a, b, c, d, e, use8BitMarks);
    });
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                            StdNandParamsPins* alg, NAND_OTP_Info* otp, ULONG a, ULONG b,
                            ULONG c, ULONG d, ULONG e, bool use8BitMarks) {
    if (!CheckParams(parms, true, alg->PinSE)) return NULL;
    return PoolConstruct([&](void* m) {
        return new (m) StdNand(parms, pins, sects, alg, otp, a, b, c, d, e, use8BitMarks);
    });
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                            StdNandParamsPins* alg, NAND_OTP_Info* otp, NandDieInfo* dies,
                            ULONG a, ULONG b, ULONG c, ULONG d, ULONG e, bool use8BitMarks) {
    if (!CheckParams(parms, true, alg->PinSE)) return NULL;
    return PoolConstruct([&](void* m) {
        return new (m) StdNand(parms, pins, sects, alg, otp, dies, a, b, c, d, e, use8BitMarks);
    });
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups,
                            StdNandParamsPins* alg, NAND_OTP_Info* otp, NandDieInfo* dies,
                            DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E type, u64 a,
                            u64 b, u64 c, u64 d, u64 e, bool use8BitMarks) {
    if (!CheckParams(parms, true, alg->PinSE)) return NULL;
    return PoolConstruct([&](void* m) {
        return new (m) StdNand(parms, pins, groups, alg, otp, dies, parms64, type, a, b, c, d, e,
                               use8BitMarks);
    });
}

void StdNand::CtorInit() {
    dbgprintf("StdNand CtorInit\n");
    m_dwAlgoType = AlgorithmTypes::ALGO_TYPE_NAND | AlgorithmTypes::ALGO_TYPE_POOL_FLAG;

    m_BBHandlingType = 0;
    m_bFill00InitialBB = false;
    m_pPageFreeStatus = NULL;
    m_pBlockLastFreeSpaceBgnPage = NULL;
    m_bSkipFreePages = m_bSkipLastFreeSpace = false;
    m_BBMarkStyle = 0;
    m_BBDetection = 0;
    m_pPreProgFlags = NULL;
    m_PreProgFlagsCount = 0;
    m_bPreProgAgain = false;
    m_bNoSafetyIDCheck = false;
    m_ChipECCState = 0xF0;

    const DEVPARMS& dp = *m_pDevParms;
    if (dp.BBMarkDefault & 0x8000u) {
        m_DefaultBBMarkCompMask = dp.DataWidth == 8 ? 0xFF00 : 0;
        m_BadBlkmarkOffset = dp.BBMarkDefault & 0x7FFFu;
    } else if (dp.DataWidth == 8) {
        m_DefaultBBMarkCompMask = 0xFF00;
        m_BadBlkmarkOffset = 5;
    } else if (m_bUse8BitBadBlockMarking) {
        m_DefaultBBMarkCompMask = 0;
        m_BadBlkmarkOffset = 2;
    } else {
        m_DefaultBBMarkCompMask = 0;
        m_BadBlkmarkOffset = 0;
    }
    m_BBMarkCompMask = m_DefaultBBMarkCompMask;
    m_CtorMarkOffset = m_BadBlkmarkOffset;
    m_TableBlkBadMax = m_BlkBadMax;

    m_bResetBeforeProg = (dp.CmdFlags & CF_RESET_BEFORE_PROG) != 0;
    m_bResetBeforeRead = (dp.CmdFlags & CF_RESET_BEFORE_READ) != 0;
    m_bLegacyAdapter = IsLegacyAdapter(dp.AdapterNum);

    m_PrimaryBadBlockInfo_p = m_SecondaryBadBlockInfo_p = m_pOwnMarkDuts = NULL;
    m_PageErrorBitsAllowed = m_PageErrorBitsSetting = 0;
    m_ChipErrorBitsAllowed = 0x0FFFFFFF;
    for (int i = 0; i < 4; ++i) {
        m_NewBadBlockCounts[i] = 0;
        m_NewBadBlockLists[i] = NULL;
        m_pdwErrorBitsAllowLeftInBlock[i] = 0xFFFFFFFFu;
        m_pErrorBitsAllowLeftPerChip[i] = s32(m_ChipErrorBitsAllowed);
        m_IVErrorBitsLeftPerChip[i] = s32(m_ChipErrorBitsAllowed);
    }
    m_PageWords = m_MainWords + m_SpareWords;
    m_PageBytes = m_PageWords * dp.DataWidth / 8;
    m_bReadDone = false;
    m_pBBInfoBeforeMark = NULL;
    m_uSdelayBusyPoll = 0;
    m_ExtraIDCount = 0;
    for (u16& id : m_ExtraIDs) id = 0xFFFF;

    // Per-job state not named above starts cleared.
    m_StreamPos = ~0ull;
    m_ReadyBitMask = 0x40;
    m_VerifyLevel = 1;
    m_bCheckBBMarkInDataFile = true;
    m_bInitialized = false;
    m_bVerifyAfterProg = false;
    m_bForceOTPBlankCheck = false;
    m_bProgDone = false;
    m_MarkBadResult = 2;
    m_pMarkPageImage = NULL;
    m_NewBadBlockPages = 0;
    m_DutsOffMask = 0;
    m_FirstJobAfterPowerUp = 0;
    m_bHardwareECC = false;
    m_DieDutsMask = 0xF;
    std::memset(&m_OwnDieInfo, 0, sizeof m_OwnDieInfo);
    m_MarkPageCount = 0;
    for (int& p : m_MarkPageList) p = 0;
}

// ---- small interface operations ---------------------------------------------------------

AlgorithmTypes::ALGO_TYPE_E StdNand::AlgoTypeGet() {
    return AlgorithmTypes::ALGO_TYPE_E(m_dwAlgoType & 0xFFFF);
}

bool StdNand::IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E q, void** out) {
    if (out != NULL) *out = NULL;
    if (q == AlgorithmTypes::ALG_SUPPORT_BASIC) return true;
    if (q == AlgorithmTypes::ALG_SUPPORT_TL) {
        if (m_nand_api_p == NULL) Fail(ERR_BAD_DATA, __LINE__, NULL);
        return m_nand_api_p->IsTLSupported() && !bDisable_TL;
    }
    return false;
}

void StdNand::Fail(UINT code, u16 line, const char* msg) {
    if (m_pFlashApi != NULL) m_pFlashApi->ExceptionThrow(code, line, kFile, msg);
    ExcErrorMsg(code, line, kFile, msg);
}

void StdNand::InitAPIParams(NAND_API_PARMS* p) {
    std::memset(p, 0, sizeof *p);
    p->PageSize = m_PageWords;
    switch (m_AleStyle) {
        case 0: p->NumAddrBytes = 3; break;
        case 1: case 2: case 4: p->NumAddrBytes = 4; break;
        case 3: case 5: case 6: case 7: p->NumAddrBytes = 5; break;
        default: Fail(ERR_BAD_DATA, __LINE__, "m_AleStyle invalid");
    }
    p->TwoByteReadCmd = (ParmsReadFlags() & RF_TWO_CYCLE_READ) != 0;
    p->DataWidth = m_DataWidth;
    p->WaitStates = m_WaitStates;
    p->uSdelayBusyPoll = m_uSdelayBusyPoll;
}

// Initialize and every power-up leave the bus the same way: the state machine's defaults
// and page parameters (where there is one), then the pins.
void StdNand::BusSetUp() {
    if (m_nand_api_p->SpeedUpInstalled()) {
        NAND_API_PARMS p;
        InitAPIParams(&p);
        m_nand_api_p->SetFPGADefaults();
        m_nand_api_p->SM_InitNandParameters(&p);
    }
    m_nand_api_p->InitPins(m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE);
}

bool StdNand::UseStateMachine() {
    return (ParmsAlgFlags() & AF_FORCE_CPU_PATH) == 0 && m_nand_api_p != NULL &&
           m_nand_api_p->SpeedUpInstalled();
}

// ---- Initialize ---------------------------------------------------------------------------

namespace {

// Event-log line built with printf formatting.
void EvtLogf(FlashProgAPI* api, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void EvtLogf(FlashProgAPI* api, const char* fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    (void)api;
    Post2EvtLog(buf);
}

}  // namespace

void StdNand::Initialize() {
    FlashProgAPI* api = m_pFlashApi;
    dbgprintf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
    if (api == NULL) return;  // nothing can be set up before the host API is known

    if (m_PrimaryBadBlockInfo_p == NULL) {
        m_PrimaryBadBlockInfo_p = static_cast<UCHAR*>(api->MemAlloc(m_DevBlocks));
        if (m_PrimaryBadBlockInfo_p == NULL)
            Fail(ERR_ALG_FAILED, __LINE__, "No enough memory m_PrimaryBadBlockInfo_p");
        std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    }
    if (m_SecondaryBadBlockInfo_p == NULL) {
        m_SecondaryBadBlockInfo_p = static_cast<UCHAR*>(api->MemAlloc(m_DevBlocks));
        if (m_SecondaryBadBlockInfo_p == NULL)
            Fail(ERR_ALG_FAILED, __LINE__, "No enough memory m_SecondaryBadBlockInfo_p");
        std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    }
    if (m_pOwnMarkDuts == NULL) {
        m_pOwnMarkDuts = static_cast<UCHAR*>(api->MemAlloc(m_DevBlocks));
        if (m_pOwnMarkDuts == NULL) Fail(ERR_ALG_FAILED, __LINE__, "No enough memory m_pOwnMarkDuts");
        std::memset(m_pOwnMarkDuts, 0, m_DevBlocks);
    }

    ZrAlgorithm::Initialize();

    if (m_nand_api_p == NULL) m_nand_api_p = NANDHardwareAPI::CreateObj();
    if (m_nand_api_p->Initialize(api, m_bLegacyAdapter) != 0)
        Fail(ERR_BAD_DATA, __LINE__, "NandAPI initialize failed");

    // Bad-block limits and the mark position.
    ULONG v = m_TableBlkBadMax;
    m_BlkBadMax = m_TableBlkBadMax;
    if (api->SpecialFeatureGet("BB: max allowed", &v) && v < m_DevBlocks) m_BlkBadMax = v;

    const bool smallPage16 = m_DataWidth > 8 && m_MainWords < 1024;
    m_BadBlkmarkOffset = m_CtorMarkOffset;
    v = m_CtorMarkOffset;
    if (api->SpecialFeatureGet("BB: mark position", &v) && v < m_SpareWords) {
        m_BadBlkmarkOffset = v;
        if (smallPage16 && v < 32) {
            for (int i = 0; i < 32; ++i) default_BBmark_16bitsmallpage[i] = BBMC_NONE;
            default_BBmark_16bitsmallpage[32] = BBMC_END;
            default_BBmark_16bitsmallpage[v] = BBMC_ANY_WORD;
        }
    }
    m_BBMarkCompMask = m_DefaultBBMarkCompMask;
    v = m_DefaultBBMarkCompMask;
    if (api->SpecialFeatureGet("BB: mark mask", &v) && (v & 0xFFFF) != 0xFFFF &&
        m_DataWidth > 8 && !m_bUse8BitBadBlockMarking) {
        m_BBMarkCompMask = u16(v);
        if (smallPage16) {
            for (u16& c : default_BBmark_16bitsmallpage) {
                if (c == BBMC_END) break;
                const bool any = c == BBMC_ANY_WORD || c == BBMC_ANY_LOW || c == BBMC_ANY_HIGH;
                const bool all = c == BBMC_ALL_WORD || c == BBMC_ALL_LOW || c == BBMC_ALL_HIGH;
                if (!any && !all) continue;
                if (m_BBMarkCompMask == 0) c = any ? BBMC_ANY_WORD : BBMC_ALL_WORD;
                else if (m_BBMarkCompMask == 0xFF00) c = any ? BBMC_ANY_LOW : BBMC_ALL_LOW;
                else if (m_BBMarkCompMask == 0x00FF) c = any ? BBMC_ANY_HIGH : BBMC_ALL_HIGH;
            }
        }
    }
    dbgprintf("m_BlkBadMax = #%d, m_BadBlkmarkOffset = #%d, m_BBMarkCompMask = 0x%X\n",
              int(m_BlkBadMax), int(m_BadBlkmarkOffset), unsigned(m_BBMarkCompMask));

    const u32 n = (ParmsCmdFlags() >> 8) & 0xF;
    m_uSdelayBusyPoll = 50u * ((1u << n) - 1u);
    dbgprintf("m_uSdelayBusyPoll = #%d(uS)\n", int(m_uSdelayBusyPoll));

    BusSetUp();

    // The scheme.
    BadBlockMgr::GetAllBBSchemes();
    if (m_bb_mgr_p == NULL) {
        BadBlockMgr::BB_SCHEME_PARAMS sp;
        sp.dev_blocks = m_DevBlocks;
        sp.img_blocks = m_ImgBlocks;
        sp.pages_per_blk = m_PagesPerBlock;
        sp.blk_bad_max = m_BlkBadMax;
        sp.main_words = m_MainWords;
        sp.spare_words = m_SpareWords;
        sp.flashapi_p = api;
        sp.bus_width = m_DataWidth;
        sp.die_area_start = ULONG(m_DieAreaStart);
        sp.die_img_start = ULONG(m_DieImgStart);
        sp.die_area_end = ULONG(m_DieAreaEnd);
        sp.die_img_end = ULONG(m_DieImgEnd);
        sp.dev_area_size = ULONG(m_DevAreaSize);
        m_bb_mgr_p = BadBlockMgr::Construct(&sp, m_BBSchemeKey);
    }
    if (m_bb_mgr_p != NULL) {
        const ULONG off = m_bb_mgr_p->GetBadBlockMarkOffset();
        if (off != 0) m_BadBlkmarkOffset = off & 0xFF;
        m_bb_mgr_p->Initialize();
        m_bb_mgr_p->NewImageDataNotify();
        m_bInitialized = true;
    }
    if (!m_bInitialized) Fail(ERR_ALG_FAILED, __LINE__, "Initialization failed");

    // Job settings of the device operations.
    (void)api->JobInfoStrGet(0x13);
    v = 1;
    api->SpecialFeatureGet("Check BB Marker In DataFile", &v);
    m_bCheckBBMarkInDataFile = v != 0;

    v = 0;
    api->SpecialFeatureGet("Error bits allowed in one page", &v);
    if (v > 14) {
        const u16 ver = theLM_Phapi.FPGAVerGet();
        if (ver != 0xF116 && ver != 0xF117)
            Fail(ERR_ALG_FAILED, __LINE__, "Error bits allowed per page exceeds maximum of 14");
    }
    if (v > 254) {
        if (m_nand_api_p->m_ErrBitsAllowedPerSector == 0)
            Fail(ERR_ALG_FAILED, __LINE__, "Error bits allowed per page exceeds maximum of 254");
        EvtLogf(api, "We don't check SF <Error bits allowed in one page>");
    }
    m_PageErrorBitsAllowed = m_PageErrorBitsSetting = v;
    EvtLogf(api, "Error bits allowed in one page=#%d", int(v));

    v = 0x0FFFFFFF;
    m_ChipErrorBitsAllowed = 0x0FFFFFFF;
    if (api->SpecialFeatureGet("Error bits allowed per chip", &v) && v != 0) {
        m_ChipErrorBitsAllowed = v;
        EvtLogf(api, "Error bits allowed per chip=#%d", int(v));
    }

    v = 0;
    api->SpecialFeatureGet("Force OTP Blank Check", &v);
    m_bForceOTPBlankCheck = v != 0;
    if (m_bForceOTPBlankCheck) dbgprintf("Force OTP Blank Check Enabled \n");

    v = 1;
    api->SpecialFeatureGet(BadBlockMgr::m_spec_func_BB_type, &v);
    m_BBHandlingType = v;
    if (v == 0)
        dbgprintf("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n");

    v = 0;
    api->SpecialFeatureGet("Fill00 to Initial BB", &v);
    m_bFill00InitialBB = false;
    if (v != 0) {
        if (api->JobTypeGet() != 1)
            Fail(ERR_ALG_FAILED, __LINE__,
                 "\"Fill00 to Initial BB\" can only be used in Program Job");
        m_bFill00InitialBB = true;
        dbgprintf("For intial bad blocks, Fill main area of the pages which exist BB mark to "
                  "0x00\n");
    }

    for (int i = 0; i < 4; ++i) m_DutDataReg[i] = hw::Ptr<u16>(api->HWRegAddrGet(13 + i));
    m_ReadyBitMask = 0x40;
    if (ParmsReadFlags() & RF_READY_BIT_GIVEN) {
        m_ReadyBitMask = u16(1u << ((ParmsReadFlags() >> 20) & 7));
        dbgprintf("Ready Bit status is 0x%X\n", unsigned(m_ReadyBitMask));
    }

    static const char kVerifyAfter[] = "Verify After Programming";
    v = 0;
    api->SpecialFeatureGet(kVerifyAfter, &v);
    if (v > 1) {
        char msg[80];
        std::snprintf(msg, sizeof msg, "Unexpected setting for %s", kVerifyAfter);
        Fail(ERR_ALG_FAILED, __LINE__, msg);
    }
    m_bVerifyAfterProg = v == 1;
    EvtLogf(api, "%s=%d", kVerifyAfter, int(v));

    static const char kVerifyLevel[] = "Verify Level";
    v = 100;
    api->SpecialFeatureGet(kVerifyLevel, &v);
    switch (v) {
        case 100: m_VerifyLevel = 1; break;
        case 50: m_VerifyLevel = 2; break;
        case 25: m_VerifyLevel = 4; break;
        case 10: m_VerifyLevel = 10; break;
        default: {
            char msg[80];
            std::snprintf(msg, sizeof msg, "Unexpected setting for %s", kVerifyLevel);
            Fail(ERR_ALG_FAILED, __LINE__, msg);
        }
    }
    EvtLogf(api, "%s=%d", kVerifyLevel, int(v));

    // The page image for new bad-block marks.
    if (m_pMarkPageImage == NULL) {
        m_pMarkPageImage = static_cast<UCHAR*>(api->MemAlloc(m_PageBytes));
        if (m_pMarkPageImage == NULL)
            Fail(ERR_ALG_FAILED, __LINE__, "No enough memory m_pMarkPageImage");
    }
    std::memset(m_pMarkPageImage, 0xFF, m_PageBytes);

    v = 0;
    api->SpecialFeatureGet("Skip Free Pages", &v);
    m_bSkipFreePages = v != 0;
    if (m_bSkipFreePages)
        dbgprintf("Within a block, Free Pages which is filled with all 0xFF will skip "
                  "programming\n");
    v = 0;
    api->SpecialFeatureGet("Skip Last Free Space", &v);
    m_bSkipLastFreeSpace = v != 0;
    if (m_bSkipLastFreeSpace)
        dbgprintf("Within a block, The last Free spaces which all pages are filled with all "
                  "0xFF will skip programming\n");
    if (m_bSkipFreePages || m_bSkipLastFreeSpace) {
        if (m_pPageFreeStatus == NULL) {
            const ULONG bytes = (m_ImgBlocks * m_PagesPerBlock + 7) / 8;
            m_pPageFreeStatus = static_cast<UCHAR*>(api->MemAlloc(bytes));
            if (m_pPageFreeStatus == NULL)
                Fail(ERR_ALG_FAILED, __LINE__, "No enough space for m_pPageFreeStatus");
            std::memset(m_pPageFreeStatus, 0, bytes);
        }
        if (m_pBlockLastFreeSpaceBgnPage == NULL) {
            m_pBlockLastFreeSpaceBgnPage =
                static_cast<u16*>(api->MemAlloc(m_ImgBlocks * sizeof(u16)));
            if (m_pBlockLastFreeSpaceBgnPage == NULL)
                Fail(ERR_ALG_FAILED, __LINE__, "No enough space for m_pBlockLastFreeSpaceBgnPage");
            std::memset(m_pBlockLastFreeSpaceBgnPage, 0xFF, m_ImgBlocks * sizeof(u16));
        }
    }

    v = 0;
    api->SpecialFeatureGet("bad block detection", &v);
    m_BBDetection = v;
    m_BBMarkStyle = 0;
    if (v != 0) {
        m_BBMarkStyle = u32(m_bb_mgr_p->BB_QueryStyle());
        Post2EvtLog("WARNNING! Use BBM specified BB mark style, this should normally only be for "
                    "RE-PROGRAMMING!\n");
        Post2EvtLog("Please NOT insert programmed chips and blank chips together!\n");
        switch (m_BBMarkStyle) {
            case BadBlockMgr::BBMARK_TABLE: Post2EvtLog("BBM Use BBMARK_TABLE BB mark style\n"); break;
            case BadBlockMgr::BBMARK_PAGECHECK:
                Post2EvtLog("BBM Use BBMARK_PAGECHECK BB mark style\n");
                break;
            case BadBlockMgr::BBMARK_DEFAULT:
                Post2EvtLog("BBM Use BBMARK_DEFAULT BB mark style\n");
                if (ParmsAlgFlags() & AF_MARK_00_IS_BAD)
                    Post2EvtLog("value 0x00 of BB mark means bad block, otherwise good block\n");
                break;
            default: Fail(ERR_ALG_FAILED, __LINE__, "Error: Unknown BB MARK STYLE");
        }
    }

    // Die table.
    if (m_DieInfo_p == NULL) {
        if (Dies() > 1)
            Fail(ERR_ALG_FAILED, __LINE__, "Error: No die info while die numbers > 1");
        std::memset(&m_OwnDieInfo, 0, sizeof m_OwnDieInfo);
        m_OwnDieInfo.DeviceCode = m_pDevParms->DeviceCode;
        m_OwnDieInfo.ChipEnablePin = m_pinCE;
        m_OwnDieInfo.FirstBlock = 0;
        m_OwnDieInfo.LastBlock = m_DevBlocks - 1;
        m_DieInfo_p = &m_OwnDieInfo;
    }
    dbgprintf("bad block detection is #%d\n", int(m_BBDetection));
    dbgprintf("StdNand::Initialize DieNumber = #%d\n", Dies());
    if (ParmsAlgFlags() & AF_SUBTRACT_STARTBLK)
        dbgprintf("SUBTRACT_STARTBLK for die block translate = true\n");
    if (ParmsAlgFlags() & AF_FORCE_CPU_PATH) dbgprintf("Force VGII to use std mode\n");
    if (m_PageBytes % 4 != 0)
        dbgprintf("Warnning, pagesize = #%dB not 4bytes aligned!\n", int(m_PageBytes));
    if (m_bb_mgr_p->BBMDisturbBlankCheck())
        dbgprintf("BBMDisturbBlankCheck return true, Please note it might not work properly "
                  "while multi-die supportted!\n");

    const ULONG pre = m_bb_mgr_p->GetNumBlocksPreProg();
    if (pre > 0 && pre < 0x10000000u) {
        // A new job's scheme starts with no block taken out of the selection.
        if (m_pPreProgFlags != NULL) api->MemFree(m_pPreProgFlags);
        m_pPreProgFlags = NULL;
        m_PreProgFlagsCount = 0;
        PreProgFlagsEnsure(pre);
        dbgprintf("#%d blocks needs to be pre-programmed!\n", int(pre));
    }

    Post2EvtLog("While an addressed error report, The address is formatted as:\n");
    Post2EvtLog("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n");
    v = 0;
    api->SpecialFeatureGet("forcely close safety ID check", &v);
    m_bNoSafetyIDCheck = v != 0;
    if (m_bNoSafetyIDCheck)
        Post2EvtLog("safety ID check(what is designed to make sure the chip is properly working "
                    "while detect BB) had been forcely closed, NOT recommend!\n");
    v = 0;
    api->SpecialFeatureGet("Hardware ECC", &v);
    m_bHardwareECC = v == 1;

    // Turbo-Lane gate: every reason switches the path off for the life of the module.
    if (m_bSkipFreePages || m_bSkipLastFreeSpace) {
        bDisable_TL = true;
        Post2EvtLog("Disable TL as Skip Free Pages enabled.\n");
    }
    const ULONG progBlocks = m_bb_mgr_p->NumBlocksProgGet();
    for (ULONG b = 0; b < progBlocks; ++b) {
        if (api->BlockSelectGet(1, ULONG(b + m_BlockOffset)) && QueryExpOnChipECCState(int(b))) {
            bDisable_TL = true;
            Post2EvtLog("Disable TL as On-Chip ECC enabled.\n");
            break;
        }
    }
    if (Dies() > 1) {
        bDisable_TL = true;
        Post2EvtLog("Disable TL as Multi-Dies not supported yet\n");
    }
    v = 0;
    if (api->SpecialFeatureGet("Disable Turbo-Lane", &v) && v != 0) {
        bDisable_TL = true;
        Post2EvtLog("Disable TL as special feature disabled it\n");
    }
    if (IsSupported(AlgorithmTypes::ALG_SUPPORT_TL, NULL)) {
        Post2EvtLog("WARNNING: Turbo-Lane can't fully support checking BB mark within data "
                    "file\n");
        Post2EvtLog("Turbo-Lane can be disabled via speical feature [Disable Turbo-Lane]\n");
    }

    // Extra IDs.
    v = 0;
    api->SpecialFeatureGet("extra ID: check extra IDs", &v);
    m_ExtraIDCount = (v >= 1 && v <= ULONG(MAX_EXTRA_IDS)) ? int(v) : 0;
    for (int i = 0; i < MAX_EXTRA_IDS; ++i) m_ExtraIDs[i] = 0xFFFF;
    for (int i = 0; i < m_ExtraIDCount; ++i) {
        char key[48];
        std::snprintf(key, sizeof key, "extra ID: %dth ID value", i + 1);
        v = 0xFFFF;
        api->SpecialFeatureGet(key, &v);
        m_ExtraIDs[i] = u16(v);
    }
    if (m_ExtraIDCount > 0) {
        char line[160];
        int len = std::snprintf(line, sizeof line, "check #%d extra IDs: ", m_ExtraIDCount);
        for (int i = 0; i < m_ExtraIDCount && len > 0 && size_t(len) < sizeof line; ++i)
            len += std::snprintf(line + len, sizeof line - size_t(len), "_0x%X",
                                 unsigned(m_ExtraIDs[i]));
        Post2EvtLog(line);
    }
}

// ---- destruction ------------------------------------------------------------------------

StdNand::~StdNand() {
    dbgprintf("StdNand dtor\n");
    // The pool releases last-in first-out: the scheme was built after the engine.
    if (m_bb_mgr_p != NULL) {
        m_bb_mgr_p->DeleteObj();
        m_bb_mgr_p = NULL;
    }
    if (m_nand_api_p != NULL) {
        m_nand_api_p->DeleteObj();
        m_nand_api_p = NULL;
    }
    FlashProgAPI* api = m_pFlashApi;
    if (api != NULL) {
        UCHAR* host[] = {m_PrimaryBadBlockInfo_p, m_SecondaryBadBlockInfo_p, m_pOwnMarkDuts, m_pMarkPageImage,
                         m_pPageFreeStatus, reinterpret_cast<UCHAR*>(m_pBlockLastFreeSpaceBgnPage),
                         m_pPreProgFlags};
        for (UCHAR* p : host)
            if (p != NULL) api->MemFree(p);
    }
    m_PrimaryBadBlockInfo_p = m_SecondaryBadBlockInfo_p = m_pMarkPageImage = NULL;
    m_pOwnMarkDuts = NULL;
    m_pPageFreeStatus = NULL;
    m_pBlockLastFreeSpaceBgnPage = NULL;
    m_pPreProgFlags = NULL;
    m_PreProgFlagsCount = 0;
    delete[] m_pBBInfoBeforeMark;
    m_pBBInfoBeforeMark = NULL;
}

void StdNand::RequireInitialized(u16 line) {
    if (!m_bInitialized || m_bb_mgr_p == NULL || m_DieInfo_p == NULL)
        Fail(ERR_INTERNAL, line, "assert failed: m_bInitialized");
}
