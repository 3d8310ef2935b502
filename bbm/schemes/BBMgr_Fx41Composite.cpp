// Composite frame of the FlashFX 4.1 composites (see the header).
#include "BBMgr_Fx41Composite.h"

#include <cstdio>
#include <cstring>

#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"

namespace {
const UCHAR kSpareTag[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
const char* const kNotBuilt = "Error, BBM not contructed";

[[noreturn]] void InnerRaise(FlashProgAPI* api, u16 line, const char* file, const char* msg) {
    if (file == NULL) file = __FILE_NAME__;
    if (api != NULL) api->ExceptionThrow(ERR_ALG_FAILED, line, file, msg);
    ExcErrorMsg(ERR_ALG_FAILED, line, file, msg);
}
}  // namespace

BadBlockMgr* BBMgr_Fx41Composite::Construct(BB_SCHEME_PARAMS* params, int id, const char* file) {
    FlashProgAPI* api = params != NULL ? params->flashapi_p : NULL;
    BB_QUERY_FUNC query = NULL;
    if (!GetBBSchemeCallBack(id, &query)) {
        char msg[48];
        std::snprintf(msg, sizeof msg, "%s ID=0x%2X", "Unsupported ", unsigned(id));
        InnerRaise(api, __LINE__, file, msg);
    }
    const char* name = NULL;
    if (!BBSchemeGetName(query, &name)) InnerRaise(api, __LINE__, file, kNotBuilt);
    char line[86];
    std::snprintf(line, sizeof line, "Bad blocking scheme = %s", name);
    if (api != NULL) api->EvtLogPost(line);
    BadBlockMgr* m = NULL;
    if (!BBSchemeContruct(query, params, &m) || m == NULL) InnerRaise(api, __LINE__, file, kNotBuilt);
    return m;
}

BadBlockMgr::BB_SCHEME_PARAMS BBMgr_Fx41Composite::Record(ULONG devBlocks, ULONG imgBlocks) const {
    BB_SCHEME_PARAMS p = {devBlocks,        imgBlocks,       m_pages_per_blk, m_blk_bad_max, m_main_words,
                          m_spare_words,    m_flashapi_p,    UCHAR(m_bus_width), m_die_area_start,
                          m_die_img_start,  m_die_area_end,  m_die_img_end,   m_dev_area_size};
    return p;
}

void BBMgr_Fx41Composite::InnersStart(ULONG fxBase, ULONG fxEnd, ULONG fxImage, ULONG lowEnd,
                                      ULONG dataOffset) {
    m_fxBase = fxBase;
    m_fxEnd = fxEnd;
    m_lowEnd = lowEnd;
    m_dataOffset = dataOffset;
    if (m_low_bbm == NULL) {
        BB_SCHEME_PARAMS low = Record(m_dev_blocks, m_img_blocks);
        m_low_bbm = Construct(&low, int(m_layout.lowId), UnitFile(__FILE_NAME__));
    }
    if (m_fx41_bbm == NULL) {
        BB_SCHEME_PARAMS fx = Record(fxEnd - fxBase, fxImage);
        m_fx41_bbm = Construct(&fx, 0xd2, UnitFile(__FILE_NAME__));
    }
    if (m_low_bbm == NULL) BB_RAISE(ERR_ALG_FAILED, m_layout.lowMissing);
    // The composite's own check covers the chip once; the inner ones would repeat it, the
    // FlashFX one taking chip block F for its block 0.
    m_low_bbm->AcceptanceByOwner();
    m_low_bbm->Initialize();
    m_low_bbm->NewImageDataNotify();
    if (m_fx41_bbm == NULL) BB_RAISE(ERR_ALG_FAILED, "FX41 not contructed");
    m_fx41_bbm->AcceptanceByOwner();
    m_fx41_bbm->Initialize();
    m_fx41_bbm->NewImageDataNotify();
    // The FlashFX scheme selected its map blocks in its own numbering: these are the chip's.
    const ULONG t = MapBlock();
    m_flashapi_p->BlockSelectSet(1, t, 1);
    m_flashapi_p->BlockSelectSet(1, t + 1, 1);
    m_flashapi_p->BlockSelectCommit();
}

ULONG BBMgr_Fx41Composite::MapBlock() {
    if (m_fx41_bbm == NULL) return 0;
    const ULONG fx = m_fx41_bbm->NumBlocksProgGet();  // its user blocks and the two map blocks
    return fx + m_fxBase - 2;
}

ULONG BBMgr_Fx41Composite::NumBlocksProgGet() {
    if (m_fx41_bbm == NULL) return 0;
    ULONG n = m_fx41_bbm->NumBlocksProgGet() + m_fxBase;
    if (n > m_dev_blocks) n = m_dev_blocks;
    if (n > m_img_blocks) n = m_img_blocks;
    return n;
}

int BBMgr_Fx41Composite::BlockNumTranslate(ULONG log, ULONG* phys) {
    BB_ASSERT_MSG(m_low_bbm != NULL && m_fx41_bbm != NULL, "inner schemes built");
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = log;
    if (log < m_lowEnd) return m_low_bbm->BlockNumTranslate(log, phys);
    if (log >= m_fxEnd) BB_RAISE(ERR_ALG_FAILED, "BlockNumTranslate() blk over range!");
    const ULONG t = MapBlock();
    const ULONG l = log < t ? log - m_dataOffset : log;
    m_fx41_bbm->BlockNumTranslate(l - m_fxBase, phys);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if (phys[i] != 0xFFFFFFFFu) phys[i] += m_fxBase;
    if (log >= t)
        dbgprintf("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n", int(log), int(phys[0]));
    return 0;
}

int BBMgr_Fx41Composite::GetPreProgBlock(ULONG index, ULONG* phys) {
    if (index > 1 || m_fx41_bbm == NULL) return -1;
    const ULONG logical = MapBlock() + index;
    BlockNumTranslate(logical, phys);
    return int(logical);
}

void BBMgr_Fx41Composite::PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                                      ImagePageInfo& info) {
    if (blk >= NumBlocksProgGet() || pg >= m_pages_per_blk) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    BB_ASSERT_MSG(m_low_bbm != NULL && m_fx41_bbm != NULL, "inner schemes built");
    mode = DATA_MODE_SAME;
    BadBlockMgr::PageDataGet(blk, pg, mode, data, info);  // the image page: raises outside the image
    const ULONG t = MapBlock();
    if (blk < t || pg != 0) {
        m_low_bbm->PageDataGet(blk, pg, mode, data, info);
        return;
    }
    if (blk >= m_fxEnd) BB_RAISE(ERR_ALG_FAILED, "PageDataGet() block_num over range!");
    m_fx41_bbm->PageDataGet(blk - m_fxBase, 0, mode, data, info);
    const int buffers = mode == DATA_MODE_SAME ? 1 : MAX_SOCKET_NUM;
    for (int i = 0; i < buffers; ++i)
        if (data[i] != NULL) std::memcpy(data[i] + m_main_bytes, kSpareTag, sizeof kSpareTag);
}

void BBMgr_Fx41Composite::PageDataGetRead(ULONG blk, ULONG pg, UCHAR*& data, ImagePageInfo& info) {
    DATA_MODE_E mode = DATA_MODE_SAME;
    UCHAR* d[MAX_SOCKET_NUM] = {};
    BadBlockMgr::PageDataGet(blk, pg, mode, d, info);
    data = d[0];
}

int BBMgr_Fx41Composite::ReportBadBlock(USHORT mask, ULONG blk) {
    int r = BadBlockMgr::ReportBadBlock(mask, blk);
    if (r != 0) return r;
    BB_ASSERT_MSG(m_low_bbm != NULL && m_fx41_bbm != NULL, "inner schemes built");
    if (m_layout.lowSeesAll || blk < m_fxBase) r = m_low_bbm->ReportBadBlock(mask, blk);
    if (blk >= m_fxBase && blk < m_fxEnd) r = m_fx41_bbm->ReportBadBlock(mask, blk - m_fxBase);
    return r;
}

void BBMgr_Fx41Composite::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    BB_ASSERT_MSG(m_low_bbm != NULL && m_fx41_bbm != NULL, "inner schemes built");
    m_low_bbm->NewDevicesNotify();
    m_fx41_bbm->NewDevicesNotify();
}

int BBMgr_Fx41Composite::BadBlocksReadNotify() {
    int r = BadBlockMgr::BadBlocksReadNotify();
    BB_ASSERT_MSG(m_low_bbm != NULL && m_fx41_bbm != NULL, "inner schemes built");
    if (r == 0) r = m_low_bbm->BadBlocksReadNotify();
    if (r == 0) r = m_fx41_bbm->BadBlocksReadNotify();
    return r;
}

BBMgr_Fx41Composite::~BBMgr_Fx41Composite() {
    dbgprintf("%s: dtor\n", m_layout.name);
    // Last in, first out: the FlashFX scheme was placed after the lower one.
    if (m_fx41_bbm != NULL) m_fx41_bbm->DeleteObj();
    if (m_low_bbm != NULL) m_low_bbm->DeleteObj();
    m_fx41_bbm = m_low_bbm = NULL;
}
