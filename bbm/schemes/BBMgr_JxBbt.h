// JX stored bad-block-table family: the template class of "Skip JX BBT MPF V2" (0x110), its
// 2PBBT form (0x12f), "Skip_JX_BBT" (0xe3) and "Skip_JX_BBT_MPF" (0xf4). Each of them writes a
// header page and a two-bit map page (11 good, 00 bad) per table copy, BBT0 in the highest and
// BBT1 in the second-highest good block of every device (logical blocks dev - 1 and dev - 2);
// the image is skip-mapped inside sixteen "QMP Partition" partitions, or from block 0.
//
// The pages (work space, four of P bytes per socket at 4 P i: BBT0 header, BBT0 map, BBT1
// header, BBT1 map), fields little-endian:
//   header  0: 42 42 54 00; 4: 0; 8: copy number; 12: map bytes (dev / 4, or 512 in the
//           older pair); 16: listed bad blocks; then 0x00 up to byte 63 (30 in the older
//           pair), 0xFF after.
//   map     block b in bits 2 (b mod 4) .. +1 of byte b / 4 (BBTwoBitMap.h), 0xFF beyond.
// Codes: BCH-18 in the 1024 + 32 sector layout (EccStoredTable.h), or in the older pair the
// 16-bit software Hamming value of each eighth of the main area in spare bytes 0-15 when
// "Hardware ECC" is 0. The BCH forms also read the tables back (table-style scan).
//
// Rows differ in: partitions or not, the code, the read-back, how many table pages come from
// the page set (4: pages 0-3 of each table block; 2: pages 0-1), the header's zero run and
// map-size field, and how the program selection is made.
//
// The two table blocks are the scheme's pre-programmed blocks (BBT0 first): an image that
// ends below them still gets both copies, its pages after the table pages erased.
#pragma once
#include "BBMgr_Skip.h"
#include "PartitionTable.h"

class BBMgr_JxBbtCore : public BBMgr_Skip {
public:
    enum { PARTS = 16 };
    struct Variant {
        const char* dtorLine;  // debug console at destruction
        bool partitions;       // the sixteen QMP partitions (else skip from block 0)
        bool bch;              // BCH-18 sector layout and read-back (else software Hamming)
        ULONG tablePages;      // table block pages served from the page set
        ULONG headerZeros;     // zero bytes at the start of each header page
        bool selectData;       // selection: everything off, the partitions' data on (0xf4)
    };

    BBMgr_JxBbtCore(const BB_SCHEME_PARAMS& p, ULONG markOffset, const Variant& v);
    ~BBMgr_JxBbtCore() override;

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    ULONG NumBlocksProgGet() override { return m_dev_blocks; }
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;
    int BB_QueryStyle() override { return m_variant->bch ? BBMARK_TABLE : BBMARK_DEFAULT; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int idx, int& block, int& page) override;
    int BB_TableAnalyzeResult(int idx, USHORT** perDutPage) override;
    int BB_TableGetNumPages() override { return m_variant->bch ? 4 : 0; }
    int BB_GetBadBlockInfo(UCHAR* perBlockDutMask) override;
    ULONG GetNumBlocksPreProg() override { return 2; }
    int GetPreProgBlock(ULONG index, ULONG* phys) override;

    // The page set of one socket (for tests and benches): page 0..3 as described above.
    const UCHAR* SetPage(ULONG dut, ULONG page) const { return SetPageAt(dut, page); }

protected:
    UCHAR* SetPageAt(ULONG dut, ULONG page) const { return m_pWorkSpace + (4 * dut + page) * m_dwPageBytes; }
    bool IsPartitionUsed(ULONG k) const { return m_dwPartStart[k] != bbpart::kUnused; }

private:
    static ULONG Skip(const BadBlockMgr& m, ULONG dut, ULONG logical, ULONG start) {
        return static_cast<const BBMgr_JxBbtCore&>(m).SkipMap(dut, logical, start);
    }
    bbpart::Table Parts();
    void ReadPartitions();
    void SelectPartitionData();
    void PageSetReset(ULONG dut);
    void PutWordIntoWorkspace(ULONG value, ULONG offset);
    void SetMarkerInBBT0_and_BBT1(UCHAR value, ULONG block, ULONG mapOffset);
    void BuildPages(ULONG dut);
    int MapImage();
    int TablesApart();
    void Post(const char* text);

    const Variant* m_variant;
    ULONG m_dwPageBytes;       // P
    ULONG m_dwMainBytes;
    ULONG m_dwHwEcc;           // "Hardware ECC" (older pair)
    UCHAR m_bBBT0Found[MAX_SOCKET_NUM];
    UCHAR m_bBBT1Found[MAX_SOCKET_NUM];
    UCHAR* m_BadBlockInfo_p;   // dev bytes, read-back result
    UCHAR* m_pReadPage;        // one page as read, in bytes
    int m_iLastTable;
    ULONG m_dwTableBlock[MAX_SOCKET_NUM];
    char m_szMsg[100];
    ULONG m_dwPartStart[PARTS], m_dwPartEnd[PARTS], m_dwPartLength[PARTS], m_dwPartSpan[PARTS],
        m_dwPartAttr[PARTS];
    ULONG m_dwPartBad[MAX_SOCKET_NUM * PARTS];
    ULONG m_dwPartGap[PARTS];
    ULONG* m_dwBlockMap[MAX_SOCKET_NUM];
    UCHAR* m_pWorkSpace;
};
