// MediaTek YFR layouts: "MTK YFR/GA7/DU4 Style" (BBMgr_MTK_YFR) and its V306 revision
// (BBMgr_MTK_YFR_V306), which is this class with the revision's switches on.
//
// Settings (all required): "FMD Version" (0x500 = FMD5, else FMD4), "ECC Version" (2 =
// version-2 spare codes), "Feature set" (bits 0-1: layout mode 1, 2 or 3), "Map Table
// Offset", mode 1: "Ex-Header Block" (two image blocks, low and high half) and "Ex-Header
// Addr"; modes 2, 3: "FielSystem Start Block" (0xFFFFFFFF = no file-system area) and with
// an area "FielSystem Start Physical Block" and "FileSystem Physical number of Blocks";
// "Max Partitions" (1-16) and "MTK Partition %d Start/Size/Attribute/Max Blks" for %d = 0 ..
// "Max Partitions" - 1. Partitions 0 .. n-1 are code partitions; image blocks below
// Start[0] (H0) are not programmed.
//
// Combinations: mode 1 with FMD5 (file-system partitions from the first with attribute
// bit 2; none: every partition is code) or FMD4 without a file-system partition; modes 2
// and 3 with FMD4 (regions of 256 blocks from the physical file-system start, pattern
// block per region, MtkLayout.h). Others are refused at Initialize.
//
// Attribute bits: 0 table partition ("ENFB"), 1 "RESB", 2 first file-system partition
// (mode 1), 3 first block also in the list page's first record, 4 U-Image, 5 block table
// from page 1 (mode 1); V306: 6 rotated by one under FMD5 (and a table partition in mode
// 1), 7 B-Image (last code partition).
//
// Maps per socket: image block -> physical block; under FMD5 also the map-table index
// each code block took, which the built pages carry instead of the block (v(b)). FMD5
// regions (MtkFmd5.h) remap their bad data blocks from their group's reserved entries,
// one 10-byte remap record per bad block met: region, 0xFF, u16 data block, group, 0xFF,
// u16 t / GroupNum + 1, u16 t / GroupNum (t: the replacing entry), patched into the
// region's mapping-table pages. Built pages (per socket, little-endian fields, spare codes
// of EccMtk.h with the YFR layout) are routed by the table in the unit. The state-machine
// path programs them (pages per socket). The host's windows end with its image: an image
// that ends before a block whose built pages keep image bytes is refused (553); the FMD4
// pattern blocks are pre-programmed.
#pragma once
#include "BBMgr_Qualcomm.h"
#include "MtkFmd5.h"

class BBMgr_MTK_YFR : public BBMgr_Qualcomm {
public:
    enum { PARTS = 16, MAX_REGIONS = 255, REMAP_RECORD_BYTES = 10, EXHDR_BYTES = 128 };

    BBMgr_MTK_YFR(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BBMgr_MTK_YFR(p, markOffset, false) {}
    BB_SCHEME_CONSTRUCT(BBMgr_MTK_YFR)

    void Initialize() override;
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    using BBMgr_Skip::BlockNumTranslate;
    // m_dev_blocks - m_blk_bad_max.
    ULONG NumBlocksProgGet() override;
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;
    // 22/23: FMD4 pattern blocks (their page 0 is the scheme's, from the image's pattern
    // data), written before the job wherever the image ends.
    ULONG GetNumBlocksPreProg() override;
    int GetPreProgBlock(ULONG index, ULONG* phys) override;
    ~BBMgr_MTK_YFR() override;

    ULONG m_dwPartitionStartBlock[PARTS];
    ULONG m_dwPartitionSize[PARTS];
    ULONG m_dwPartitionAttribute[PARTS];
    ULONG m_dwPartitionMaxblocks[PARTS];
    ULONG m_ecc_version;
    ULONG m_fmd_version;
    ULONG m_Feature;
    ULONG m_num_code_partitions;
    ULONG m_num_fs_partitions;
    ULONG m_map_table_offset;
    int m_uimage_index;                       // V306: U-Image before a final B-Image, -1 none
    ULONG* m_dwBlockMap[MAX_SOCKET_NUM];      // host memory
    ULONG* m_dwMapTableIndex[MAX_SOCKET_NUM]; // FMD5, host memory
    UCHAR* m_PageBuf[MAX_SOCKET_NUM];
    UCHAR* m_pattern_data;                    // FMD4: raw image bytes
    UCHAR* m_ExHeader[MAX_SOCKET_NUM];        // mode 1; V306: [0] is the scratch
    ULONG m_FS_Start_L;
    ULONG m_FS_Start_P;
    ULONG m_FS_Phys_Blocks;
    USHORT m_region_num;
    ULONG m_logical_blk_num;
    ULONG m_header_blks;
    ULONG* m_BadBlksInRegion[MAX_SOCKET_NUM];
    UCHAR m_bFSArea;
    USHORT m_ex_header0, m_ex_header1;
    ULONG m_ex_addr;
    UCHAR* m_FSRemapRecord[MAX_SOCKET_NUM];   // FMD5, m_blk_bad_max records, host memory

    // One FMD5 region as Initialize found it: its first image block and header.
    struct Region {
        ULONG block;
        mtkfmd5::RegionHeader h;
        ULONG LogBlk() const { return block + h.X; }  // log_blk_num
    };
    Region* m_logical_remap_blk;              // FMD5, MAX_REGIONS entries, host memory

protected:
    BBMgr_MTK_YFR(const BB_SCHEME_PARAMS& p, ULONG markOffset, bool v306);

private:
    enum Kind { PG_IMAGE, PG_BOOT, PG_LIST_HEADER, PG_SPACE, PG_LIST, PG_EXHDR, PG_BLOCKS,
                PG_PATTERN, PG_MAPTABLE };
    struct Route;
    static const Route kRoutes[];

    ULONG Mode() const { return m_Feature & 3; }
    bool Fmd5() const { return m_fmd_version == 0x500; }
    ULONG Attr(ULONG k) const { return k < PARTS ? m_dwPartitionAttribute[k] : 0; }
    ULONG Phys(ULONG s, ULONG b) const;
    ULONG V(ULONG s, ULONG b) const;
    bool InCodePartition(ULONG b) const;
    ULONG ListBlock() const;
    ULONG Limit() const;           // the m of the list and space pages
    bool BImage() const;
    bool UImageHonoured() const;   // V306: 0 < m_uimage_index < m
    bool TablePartition(ULONG k) const;
    ULONG ExPage(ULONG h) const { return (m_ex_addr + h) / m_main_bytes; }

    void ReadSettings();
    void CheckLayout();
    void CheckImageReach();
    void ReadMapTable();
    void MakeFSData();
    void Select(ULONG from, ULONG to, int on);
    void Commit(bool always);
    ULONG MapTableEntry(ULONG i);
    void ImageBytes(ULONG offset, UCHAR* buf, ULONG bytes, const char* what, bool exchange);

    int FsBadCheck(bool* failed);
    int FMD4MapBlocks(const bool* failed);
    int FMD5MapBlocks(const bool* failed);
    int MapCode4(ULONG s, char* why, ULONG whyBytes);
    int MapCode5(ULONG s, char* why, ULONG whyBytes);
    int MapRegions5(ULONG s, char* why, ULONG whyBytes);
    static ULONG SocketSkipFn(const BadBlockMgr& m, ULONG dut, ULONG logical, ULONG start) {
        return static_cast<const BBMgr_MTK_YFR&>(m).SkipMap(dut, logical, start);
    }
    bool PlaceCode(ULONG s, ULONG b, ULONG p, char* why, ULONG whyBytes);
    void MakeExHeaderPage();
    void ExHeaderFor(ULONG s, UCHAR* area);
    void ExHeaderFields(UCHAR* area, ULONG s);

    bool RtBoot(ULONG blk, ULONG pg, ULONG* arg) const;
    bool RtList3(ULONG blk, ULONG pg, ULONG* arg) const;
    bool RtExHeader(ULONG blk, ULONG pg, ULONG* arg) const;
    bool RtListHeader(ULONG blk, ULONG pg, ULONG* arg) const;
    bool RtSpace(ULONG blk, ULONG pg, ULONG* arg) const;
    bool RtList12(ULONG blk, ULONG pg, ULONG* arg) const;
    bool RtBlocks(ULONG blk, ULONG pg, ULONG* arg) const;
    bool RtPattern(ULONG blk, ULONG pg, ULONG* arg) const;
    bool RtMapTable(ULONG blk, ULONG pg, ULONG* arg) const;
    Kind RouteOf(ULONG blk, ULONG pg, ULONG* arg) const;
    void BuildPage(Kind kind, UCHAR* page, ULONG s, ULONG blk, ULONG pg, ULONG arg);
    void BootHeaderPage(UCHAR* page, ULONG s);
    void SpacePage(UCHAR* page, ULONG s);
    void ListPage(UCHAR* page, ULONG s);
    void ExHeaderPage(UCHAR* page, ULONG s, ULONG blk, ULONG pg);
    void BlockTablePage(UCHAR* page, ULONG s, ULONG k, ULONG pg);
    void MappingTablePage(UCHAR* page, ULONG s, ULONG pg, ULONG region);
    void SpareSet(UCHAR* page, bool region, ULONG value);
    ULONG TableFirst(ULONG k, ULONG pg, bool* built) const;

    bool m_v306;
    ULONG m_region_count;     // FMD5 regions found (m_region_num, unbounded by 16 bits)
    ULONG m_map_entries;      // FMD5: map-table word 0
    ULONG* m_fs_table;        // FMD4: the L region-table values, host memory
    ULONG* m_entries;         // FMD5: one region's entries, host memory
    ULONG m_entries_max;
    ULONG m_records[MAX_SOCKET_NUM];  // remap records written in this mapping
};
