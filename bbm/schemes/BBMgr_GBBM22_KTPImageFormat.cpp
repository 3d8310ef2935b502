// Samsung GBBM family: GBBM 2.2 for the KTP image format (see the header).
#include "BBMgr_GBBM22_KTPImageFormat.h"

#include <cstdio>
#include <cstring>

#include "ErrorCodes.h"
#include "Kernel.h"

namespace {

const char* const kNumPartKey = "NumOfPartEntry";
const ULONG kBuiltPages = GBBM_KINDS22 * MAX_SOCKET_NUM;  // 28
const GbbmSpareRule kSpare = {GBBM_S16_FE5_21, GBBM_K_INFO};

#define K(KIND) GBBM_P_K(KIND)
#define FF GBBM_P_FF
// Map page p of a four-sector map: map sectors 2p and 2p+1, each twice; the map's chunk with
// each sector's code. OVER: only when the socket lists more than 254 blocks.
#define MAP_PAGE(BLOCK, PAGE, KIND)                                                                \
    {BLOCK, PAGE, PAGE, GPH_ASSEMBLE, 0,                                                           \
     {GBBM_P_KS(KIND, 0), GBBM_P_KS(KIND, 0), GBBM_P_KS(KIND, 1), GBBM_P_KS(KIND, 1)},             \
     {K(KIND), K(KIND), K(KIND), K(KIND)}, 0x0F}
#define MAP_OVER(BLOCK, KIND)                                                                      \
    {BLOCK, 2, 2, GPH_ASSEMBLE, 0,                                                                 \
     {GBBM_P_OVER(KIND, 2), GBBM_P_OVER(KIND, 2), GBBM_P_OVER(KIND, 3), GBBM_P_OVER(KIND, 3)},     \
     {GBBM_P_OVER(KIND, 0), GBBM_P_OVER(KIND, 0), GBBM_P_OVER(KIND, 0), GBBM_P_OVER(KIND, 0)}, 0x0F}
#define LPCB_PAGE0                                                                                 \
    {GBBM_CB_FIRST_LPCB, 0, 0, GPH_ASSEMBLE, 0,                                                    \
     {K(GBBM_K_LPCB), K(GBBM_K_LPCB), K(GBBM_K_PART), K(GBBM_K_PART)},                             \
     {K(GBBM_K_LPCB), K(GBBM_K_LPCB), K(GBBM_K_PART), K(GBBM_K_PART)}, 0x0F}

// 1024 main words (16-bit bus, 2048-byte pages).
const GbbmPageRow kPages1024[] = {
    {GBBM_CB_FIRST_UPCB, 0, 0, GPH_ASSEMBLE, 0, {K(GBBM_K_UPCB), K(GBBM_K_UPCB), FF, FF},
     {K(GBBM_K_UPCB), K(GBBM_K_UPCB), FF, FF}, 0x0F},
    MAP_PAGE(GBBM_CB_FIRST_UPCB, 1, GBBM_K_UMAP),
    LPCB_PAGE0,
    MAP_PAGE(GBBM_CB_FIRST_LPCB, 1, GBBM_K_LMAP),
};
// 2048 main words (8-bit bus, 2048-byte pages): the information page in both UPCBs.
const GbbmPageRow kPages2048[] = {
    {GBBM_CB_FIRST_UPCB, 0, 0, GPH_ASSEMBLE, 0, {K(GBBM_K_UPCB), K(GBBM_K_UPCB), K(GBBM_K_INFO), K(GBBM_K_INFO)},
     {K(GBBM_K_UPCB), K(GBBM_K_UPCB), K(GBBM_K_UPCB), K(GBBM_K_UPCB)}, 0x0F},
    MAP_PAGE(GBBM_CB_FIRST_UPCB, 1, GBBM_K_UMAP),
    MAP_OVER(GBBM_CB_FIRST_UPCB, GBBM_K_UMAP),
    {GBBM_CB_SECOND_UPCB, 0, 0, GPH_ASSEMBLE, 0,
     {K(GBBM_K_UPCB2), K(GBBM_K_UPCB2), K(GBBM_K_INFO), K(GBBM_K_INFO)},
     {K(GBBM_K_UPCB2), K(GBBM_K_UPCB2), K(GBBM_K_UPCB2), K(GBBM_K_UPCB2)}, 0x0F},
    MAP_PAGE(GBBM_CB_SECOND_UPCB, 1, GBBM_K_UMAP),
    MAP_OVER(GBBM_CB_SECOND_UPCB, GBBM_K_UMAP),
    LPCB_PAGE0,
    MAP_PAGE(GBBM_CB_FIRST_LPCB, 1, GBBM_K_LMAP),
    MAP_OVER(GBBM_CB_FIRST_LPCB, GBBM_K_LMAP),
};
#undef K
#undef FF
#undef MAP_PAGE
#undef MAP_OVER
#undef LPCB_PAGE0

const GbbmPageTable kTable1024 = GBBM_TABLE(kPages1024);
const GbbmPageTable kTable2048 = GBBM_TABLE(kPages2048);

}  // namespace

BBMgr_GBBM22_KTPImageFormat::BBMgr_GBBM22_KTPImageFormat(const BB_SCHEME_PARAMS& p, ULONG markOffset,
                                                         const char* name)
    : BBGbbmMgr(p, markOffset), m_name(name) {
    dbgprintf("%s::ctor\n", m_name);
}

BBMgr_GBBM22_KTPImageFormat::~BBMgr_GBBM22_KTPImageFormat() { dbgprintf("%s: dtor\n", m_name); }

void BBMgr_GBBM22_KTPImageFormat::InitializePartInfo() {
    BB_SETTING(kNumPartKey, &m_num_part_entry);
    if (m_num_part_entry > GBBM_PART_ENTRIES)
        BB_RAISEF(ERR_ALG_FAILED, "%s = %u exceeds the %u partition entries", kNumPartKey,
                  unsigned(m_num_part_entry), unsigned(GBBM_PART_ENTRIES));
    char key[40];
    for (ULONG j = 0; j < m_num_part_entry; ++j) {
        const int n = int(j + 1);
        snprintf(key, sizeof key, "Partition %d ID", n);
        BB_SETTING(key, &m_part_id[j]);
        snprintf(key, sizeof key, "Partition %d Attribute", n);
        BB_SETTING(key, &m_part_attr[j]);
        snprintf(key, sizeof key, "Partition %d Start", n);
        BB_SETTING(key, &m_part_start[j]);
        snprintf(key, sizeof key, "Partition %d Length", n);
        BB_SETTING(key, &m_part_length[j]);
    }
}

void BBMgr_GBBM22_KTPImageFormat::Initialize() {
    InitializePartInfo();
    GbbmReadBadMax(GBBM_CB_MAX);
    BadBlockMgr::Initialize();
    void* ws = NULL;
    const ULONG wsBytes = m_flashapi_p->WorkSpaceGet(&ws);
    const u64 pageBytes = u64(m_main_words + m_spare_words) * m_dev_word_size;
    if (ws == NULL || u64(wsBytes) < kBuiltPages * pageBytes)
        BB_RAISEF(ERR_WORKSPACE, "Work space of %u bytes holds fewer than %u pages of %u bytes",
                  unsigned(wsBytes), unsigned(kBuiltPages), unsigned(pageBytes));
    GbbmAllocPages(GBBM_KINDS22, static_cast<UCHAR*>(ws));
    memset(m_partition_table, 0xFF, sizeof m_partition_table);
    GbbmReadAreas();
    GbbmLogUnlocked();
    BB_SETTING("EPIAID", &m_epia_id);
    BB_SETTING("EPIASize", &m_epia_size);
    memset(m_epia_inf, 0xFF, sizeof m_epia_inf);
    SFDataCopy("EPIAInf1", m_epia_inf, GBBM_INFO_FIELD);
    SFDataCopy("EPIAInf2", m_epia_inf + GBBM_INFO_FIELD, GBBM_INFO_FIELD);
    GbbmCheckLayout();
    GbbmControlBlocksBeyondImage();
    // The six control blocks as the translation names them (logical N .. N+5).
    GbbmSelectBlocks(m_num_data_blocks, GBBM_CB_MAX);
}

int BBMgr_GBBM22_KTPImageFormat::PCBBufferGenerate() {
    for (ULONG j = 0; j < m_num_part_entry; ++j) {
        m_partition_table[j][0] = m_part_id[j];
        m_partition_table[j][1] = m_part_attr[j];
        m_partition_table[j][2] = m_part_start[j];
        m_partition_table[j][3] = m_part_length[j];
    }
    const int r = CalculateReplacementBlks();
    if (r != 0) return r;
    // One map sector on 512-word pages: a socket is failed once its list outgrows it.
    const ULONG mapSectors = m_main_words == 512 ? 1 : (m_main_bytes / GBBM_SECTOR < GBBM_MAP_SECTORS22
                                                            ? m_main_bytes / GBBM_SECTOR
                                                            : ULONG(GBBM_MAP_SECTORS22));
    const ULONG limit = m_main_words == 512 ? ULONG(GBBM_MAP_ENTRIES) : 254u;
    int result = 0;
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        static const UCHAR kRefilled[] = {GBBM_K_UMAP, GBBM_K_LMAP, GBBM_K_PART, GBBM_K_INFO};
        for (UCHAR k : kRefilled) memset(m_built_page[k][d], 0xFF, m_page_bytes_buf);
        if (m_bad_listed[d] > limit) {
            result |= GbbmMapFail(d);
            continue;
        }
        for (UCHAR kind = 0; kind < GBBM_KINDS22; ++kind) {
            UCHAR* p = m_built_page[kind][d];
            memset(p, 0xFF, m_page_bytes_buf);
            switch (kind) {
            case GBBM_K_UPCB: GbbmControlPage(p, false, m_cb_blk[GBBM_CB_SECOND_UPCB][d]); break;
            case GBBM_K_PART: GbbmPartitionPage(p, kGbbmXsrPartSig, m_num_part_entry, m_partition_table); break;
            case GBBM_K_LPCB: GbbmControlPage(p, true, m_cb_blk[GBBM_CB_SECOND_LPCB][d]); break;
            case GBBM_K_UMAP:
                GbbmMapWrite(p, mapSectors, kGbbmMapHeader, m_bad_list[d], m_bad_listed[d],
                             m_UnlockedAreaStartBlk, m_usRBAStartNo, m_usRBAStartNo);
                break;
            case GBBM_K_LMAP:
                GbbmMapWrite(p, mapSectors, kGbbmMapHeader, m_bad_list[d], m_bad_listed[d], 0,
                             m_UnlockedAreaStartBlk, m_usRBAStartNo);
                break;
            case GBBM_K_UPCB2: GbbmControlPage(p, false, m_cb_blk[GBBM_CB_FIRST_UPCB][d]); break;
            case GBBM_K_INFO: GbbmInfoPage(p, m_epia_id, m_epia_size, m_epia_inf); break;
            default: break;
            }
            GbbmSpareWrite(p, kind, kSpare);
            GbbmLaneSwapIfSet(p);
        }
    }
    return result;
}

void BBMgr_GBBM22_KTPImageFormat::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                              ImagePageInfo& info) {
    if (GbbmDataPageGet(blk, page, mode, data, info)) return;
    if (blk == 511) dbgprintf("block_num = 511, blk_num = %d\n", int(blk - m_num_data_blocks));
    switch (m_main_words) {
    case 512: GbbmServeXsr(blk, page, mode, data, info, kGbbmXsrTables6); return;
    case 1024: GbbmServe(blk, page, mode, data, info, kTable1024); return;
    case 2048: GbbmServe(blk, page, mode, data, info, kTable2048); return;
    default: GbbmPageSizeRefuse();
    }
}

BB_SCHEME_REGISTER(BBMgr_GBBM22_KTPImageFormat, 0x5f, "GBBM v2.2 for KTP Image Format",
                   "..\\BBMgr_GBBM22_KTPImageFormat")
