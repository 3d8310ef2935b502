// XSR-style and Samsung file-system family: "XSR with ADI solution", the six-control-block
// layout of the ZEL scheme for devices whose first eight blocks hold a boot loader of B blocks
// ("BootCode SizeBlock"): logical 0 .. B-1 are skip-mapped inside blocks 0-7 (B .. 7 are
// padding, not programmed), every other data block keeps its number, with locked-area
// (8 .. U-1) and unlocked-area (U .. R-1) replacements from the RBA; no UBA. The locked
// control page names T2, the locked map leaves the boot area out, a kind-5 page (map header,
// then 0xFF) fills sectors 2-3 of the maps' 2048-byte pages, and the spare code of 1024- and
// 2048-word pages is the 3-byte XsrGetEcc3 at bytes 8-10. The partition page lists the
// partitions read. No source file name is fixed for this scheme; it registers its class name
// as its file.
//
// The control blocks are logical R .. R+5 in the translation and N .. N+5 (N = image blocks -
// RBA size) in the page data: the two must agree, so an image that does not end at the RBA's
// end is refused.
#include <cstdio>
#include <cstring>

#include "BadBlockMgr.h"
#include "EccXsr.h"
#include "ErrorCodes.h"
#include "GbbmSkeleton.h"
#include "Kernel.h"
#include "XsrPartitions.h"

class BBMgr_ADI_XSR : public BBGbbmMgr {
public:
    using BBGbbmMgr::BBGbbmMgr;
    BB_SCHEME_CONSTRUCT(BBMgr_ADI_XSR)
    ~BBMgr_ADI_XSR() override { dbgprintf("BBMgr_ADI_XSR: dtor\n"); }

    enum : ULONG { BOOT_AREA = 8 };
    static const ULONG kNoBlock = 0xFFFFFFFFu;

    void Initialize() override;
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    ULONG NumBlocksReadGet() override { return m_num_data_blocks + m_cb_count; }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    int PCBBufferGenerate() override;

    void InitializePartInfo();
    void GetECC(const UCHAR* data, UCHAR* ecc) const { XsrGetEcc3(data, ecc); }

    XsrPartitions m_parts = {};
    UCHAR m_partition_num = 0;
    ULONG m_dwBootLoaderBlks = 0;
};

namespace {

const GbbmSpareRule kSpare = {GBBM_S16_FE5_21, 0xFF};
const GbbmXsrRule kXsr = {kGbbmXsrPartSig, 0xFF, GBBM_CB_SECOND_UPCB, GBBM_CB_SECOND_LPCB,
                          BBMgr_ADI_XSR::BOOT_AREA, kGbbmMapHeader, true, XsrGetEcc3};

}  // namespace

void BBMgr_ADI_XSR::InitializePartInfo() {
    m_partition_num = UCHAR(XsrPartitionsRead(*this, m_parts, false));
    dbgprintf("m_partition_num = %d\n", int(m_partition_num));
}

void BBMgr_ADI_XSR::Initialize() {
    dbgprintf("BBMgr_ADI_XSR::Initialize\n");
    InitializePartInfo();
    GbbmReadBadMax(GBBM_CB_MAX);
    BadBlockMgr::Initialize();
    GbbmAllocPages(GBBM_KINDS2 + 1);
    m_no_replace_below = BOOT_AREA;
    m_usUBAStartNo = 0;
    BB_SETTING(m_spec_func_RBA_start, &m_usRBAStartNo);
    BB_SETTING(m_spec_func_RBA_size, &m_usRBABlkAmount);
    BB_SETTING("BootCode SizeBlock", &m_dwBootLoaderBlks);
    char line[96];
    std::snprintf(line, sizeof line, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d m_dwBootLoaderBlks = %d",
                  int(m_usRBAStartNo), int(m_usRBABlkAmount), int(m_dwBootLoaderBlks));
    m_flashapi_p->EvtLogPost(line);
    GbbmLogUnlocked();

    const u64 R = m_usRBAStartNo, S = m_usRBABlkAmount, U = m_UnlockedAreaStartBlk;
    if (m_img_blocks > m_dev_blocks) BB_RAISE(ERR_ALG_FAILED, "Image blks exceed device blks");
    if (R + S > m_dev_blocks) BB_RAISE(ERR_ALG_FAILED, "RBA area exceeds device size.");
    if (U < BOOT_AREA) BB_RAISE(ERR_ALG_FAILED, "Start of second partition is below UBA start");
    if (U >= R) BB_RAISE(ERR_ALG_FAILED, "Start of second partition overlaps with RBA area");
    if (m_dwBootLoaderBlks >= BOOT_AREA) BB_RAISE(ERR_ALG_FAILED, "bootloader block size overlaps with XSR area");
    if (u64(m_img_blocks) != R + S)
        BB_RAISEF(ERR_ALG_FAILED, "XSR with ADI solution: image of %u blocks does not end at the RBA end %u (%s + %s)",
                  unsigned(m_img_blocks), unsigned(R + S), m_spec_func_RBA_start, m_spec_func_RBA_size);
    m_num_data_blocks = m_img_blocks - m_usRBABlkAmount;
    GbbmControlBlocksBeyondImage();

    for (ULONG b = m_dwBootLoaderBlks; b < BOOT_AREA; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
    for (ULONG b = m_usRBAStartNo; b < m_usRBAStartNo + GBBM_CB_MAX; ++b) m_flashapi_p->BlockSelectSet(1, b, 1);
    for (ULONG b = m_usRBAStartNo + GBBM_CB_MAX; b < m_dev_blocks; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
    m_flashapi_p->BlockSelectCommit();
}

int BBMgr_ADI_XSR::BlockNumTranslate(ULONG logical, ULONG* phys) {
    if (logical > NumBlocksProgGet()) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    if (logical >= m_usRBAStartNo) {
        const ULONG k = logical - m_usRBAStartNo;
        if (k >= GBBM_CB_MAX) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
        for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) phys[d] = m_cb_blk[k][d];
        return 0;
    }
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (logical >= BOOT_AREA) {
            ULONG r = 0;
            phys[d] = GbbmListed(d, logical, &r) ? r : logical;
            continue;
        }
        // Boot area: skip the listed blocks (block 0 aside) up to the block reached. The walk
        // stays inside the boot area: a boot block pushed past block 7 (the socket has been
        // reported for it) gets no block rather than one of the locked area's.
        const BadBlkTable* L = m_bad_list[d];
        const ULONG n = m_bad_listed[d] < m_list_capacity ? m_bad_listed[d] : m_list_capacity;
        ULONG P = logical, from = 0;
        for (;;) {
            ULONG add = 0;
            for (ULONG i = 0; i < n; ++i) add += L[i].block != 0 && L[i].block >= from && L[i].block <= P;
            if (add == 0) break;
            from = P + 1;
            P += add;
            if (P >= BOOT_AREA) break;
        }
        phys[d] = P < BOOT_AREA ? P : kNoBlock;
    }
    return 0;
}

int BBMgr_ADI_XSR::BadBlocksReadNotify() {
    dbgprintf("BBMgr_ADI_XSR::Initialize\n");
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result) return result;
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        ULONG boot = 0;
        for (ULONG i = 0; i < m_bad_listed[d]; ++i) boot += m_bad_list[d][i].block < BOOT_AREA;
        if (boot <= BOOT_AREA - m_dwBootLoaderBlks) continue;
        char line[128];
        const int len = std::snprintf(line, sizeof line,
                                      "There are too many bad blocks in BootLoader Area on the device need:%d blocks of padding on DUT%d \n",
                                      2, int(SocketNumChange(d + 1)));
        MgrLogMsg(line, len);  // longer than an event-log line: posted in pieces
        if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << d), 0, 1) == 0) result = 1;
    }
    return result ? result : PCBBufferGenerate();
}

int BBMgr_ADI_XSR::PCBBufferGenerate() {
    XSR_PARTITIONS_TABLE(m_parts, m_partition_num);
    return GbbmBuildXsrPages(kSpare, kXsr, m_partition_num, m_parts.table);
}

void BBMgr_ADI_XSR::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) {
    if (!GbbmDataPageGet(blk, page, mode, data, info))
        GbbmServeXsr(blk, page, mode, data, info, kGbbmXsrTables6Kind5);
}

BB_SCHEME_REGISTER(BBMgr_ADI_XSR, 0xac, "XSR with ADI solution", "BBMgr_ADI_XSR")
