// MediaTek file-transfer family core: "MTK File Trans format" (BBMgr_MTK) and its FDM 4.5
// revision (BBMgr_MTK_FDM45) are this class with their own settings and identity.
//
// Sixteen partitions from job settings ("MTK Partition N Start", "... Size",
// "... CodeFlag" and "... MFlag"; FDM 4.5: "... MRFlag" and "... Max blocks", then
// "Version" and "Feature set"). The partitions before the first CodeFlag-0 one hold code;
// that partition is the file-system area F .. of Size >> 8 regions (MtkLayout.h) holding
// L = MFlag (FDM 4.5: Max blocks) logical blocks, then one region block per region
// (logical F + L + k), then the image block with the region table (logical F + L + R),
// which is read and never programmed.
//
// Code area: logical blocks below F skip-mapped from block 0 (file-transfer style). FOTA
// style (FDM 4.5, "Feature set" bit 0 clear): from the first code partition of index 2 on
// with a Max blocks, partitions are placed contiguously, each from its predecessor's last
// block + 1 or its predecessor's first block + Max blocks.
//
// Built pages (per socket, a copy of the image page; little-endian fields; spare bytes of
// EccMtk.h, version 2 when "Version" is 2):
//   block 0 page 0       eight copies of six 16-bit entries at 64c + 50: logical block k's
//                        physical block for k below partition 1's Size, else 0
//   partition page       Start of partition 2, last page: ten records for partitions 2-11
//                        (MtkLayout.h list records), the count at 160: Codepart_num - 1,
//                        16-bit (FDM 4.5: 32-bit)
//   FOTA pages           Start of partition 2, pages 0-2: header (image spare bytes kept),
//                        space page of partitions 3-16, list of partitions 3-12, count
//                        Codepart_num - 2
//   block lists          first block of a flagged code partition: 32-bit physical blocks
//                        of its logical blocks Start + 1 .. Start + Size - 1, main words / 4
//                        a page; a page past the list is the image page
//   region pages         page 0 of region block k: bad_k + 12 at 0x40 and 0x140, region
//                        spare layout
// Each is the image's page with fields, so the image must reach every block that carries
// one: the host's windows end with the image, and a shorter image is refused (553).
// The state-machine path programs them (pages per socket).
#pragma once
#include "BBMgr_Qualcomm.h"
#include "MtkLayout.h"

class BBMgr_MtkFileTrans : public BBMgr_Qualcomm {
public:
    enum { PARTS = 16 };

    BBMgr_MtkFileTrans(const BB_SCHEME_PARAMS& p, ULONG markOffset, bool fdm45);

    void Initialize() override;
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    using BBMgr_Skip::BlockNumTranslate;
    // 3: m_dev_blocks - m_blk_bad_max.
    ULONG NumBlocksProgGet() override;
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    ~BBMgr_MtkFileTrans() override;

    // Builds m_BlockMap and m_BadBlksInRegion of every socket; 1 when a socket failure
    // was answered 0.
    int MapBlocks(const bool* failed);

    ULONG m_Part_Start[PARTS];
    ULONG m_Part_Size[PARTS];
    ULONG m_Part_CodeFlag[PARTS];
    ULONG m_Part_MFlag[PARTS];      // MRFlag in FDM 4.5
    ULONG m_Part_MaxBlocks[PARTS];  // FDM 4.5 only
    ULONG m_Version;                // 2: version-2 spare bytes
    ULONG m_FeatureSet;             // bit 0: file-transfer style, else FOTA style
    ULONG* m_BlockMap[MAX_SOCKET_NUM];
    UCHAR* m_PageBuf[MAX_SOCKET_NUM];
    ULONG m_Codepart_num;
    ULONG m_FS_Start;
    ULONG m_region_num;
    ULONG m_logical_blk_num;
    ULONG* m_BadBlksInRegion[MAX_SOCKET_NUM];
    UCHAR m_bFSArea;

protected:
    bool Fdm45() const { return m_fdm45; }

private:
    bool Used(ULONG k) const { return m_Part_Start[k] != mtkfs::kNoBlock; }
    bool FotaStyle() const { return (m_FeatureSet & 1) == 0; }
    bool InCodePartition(ULONG logical) const;
    ULONG Phys(ULONG dut, ULONG logical) const;
    mtkfs::Tag TagOf(ULONG k) const;
    void CheckLayout();
    void CheckImageReach();
    void ReadRegionTable();
    int MapCode(ULONG dut, char* why, ULONG whyBytes);
    int SkipCode(ULONG dut, ULONG below, char* why, ULONG whyBytes);
    UCHAR* PageCopy(ULONG dut, const UCHAR* image);
    void SpareSet(UCHAR* page, bool region, ULONG value);
    void CodeBlockList(UCHAR* page, ULONG dut);
    void PartitionPage(UCHAR* page, ULONG dut, ULONG first, ULONG count);
    void SpacePage(UCHAR* page, ULONG dut);
    bool BlockListPage(UCHAR* page, ULONG dut, ULONG k, ULONG pg);
    static ULONG SocketSkip(const BadBlockMgr& m, ULONG dut, ULONG logical, ULONG start);

    bool m_fdm45;
    ULONG m_codeParts;   // partitions before the first CodeFlag-0 one
    ULONG m_fotaFirst;   // FOTA style: first contiguously placed partition (0: none)
    ULONG m_fotaEnd;     // and one past the last
    ULONG* m_table;      // the region table, L values, host memory
};
