// UBI image family: the one implementation behind "YORVI UBI Style" (0xfa), "N6YY UBIFS
// Style" (0x104), "UBIFS Multiple Partition Style" (0x11a) and "YORVI TK3325W Ubi Style"
// (0xfd). Each of them is a row of switches (Variant); none has rules of its own. Not a
// scheme by itself (no registry entry); it shares nothing with the QMP template.
//
// The image carries its own partition table in its first block (little-endian u32):
//   offset 4    N, partitions in use, 1 to 15
//   offset 512  15 records of {LStart, LSize, PStart, PSize}, 16 bytes each (on a 16-bit
//               device the 240 bytes are swapped in byte pairs first)
//   offset 752  15 flag bytes, 1 = UBI partition
// Partition k's data are image blocks LStart + 1 .. LStart + LSize, back to back in table
// order; LSize 0 ends the list. Logical block 0 is the header block (never programmed), then
// the data, then for each UBI partition PSize - LSize appended blank blocks (the volume filled
// to its physical size); the rest of the range is not programmed.
//
// Per socket, partition k's data go to the good blocks from PStart on (the base skip rule);
// its appended blocks to the good blocks after them, or nowhere once they would leave
// [PStart, PStart + PSize): UBI takes a volume with fewer blocks, so a short socket drops
// them without a report. More bad blocks in the range than PSize - LSize fails the socket.
//
// Page 0 of an appended block, and of a UBI data block whose page 0 is blank, gets the
// partition's header page: a UBI erase-counter header (64 bytes, big-endian fields: "UBI#",
// version 1, EC 0, VID header offset 2048, data offset 4096, the volume's image sequence
// number, CRC-32 of bytes 0-59) in an otherwise erased page, either built here with a spare
// code or read from the image's header block; the rest of such a block is not programmed.
//
// The table is outside input: every field is checked before use (552 naming the record, the
// field and the value), so the maps, selections and reads stay inside the range, the device
// and the image.
#pragma once
#include "BBMgr_Qualcomm.h"

class BBMgr_UbiImage : public BBMgr_Qualcomm {
public:
    enum { MAX_PARTS = 15, EC_HDR_BYTES = 64, ZERO_INFO_BYTES = 60 };

    // Where a UBI partition's header page comes from.
    enum HeaderSource {
        HDR_BUILT_REVERSED,  // built, every 32-bit word byte-reversed, BCH-4 spare code
        HDR_BUILT_NATURAL,   // built, natural layout, BCH-8 spare code
        HDR_IMAGE_2112,      // page of the header block at 2112 * (k + 1), taken as it is
        HDR_IMAGE_PAGE,      // the same at page bytes * (k + 1)
    };

    struct Variant {
        const char* name;           // class name of the debug lines
        const char* dtorLine;       // the destructor's console line
        const char* loadedLine;     // the console line after the header pages
        HeaderSource header;
        bool blankDataRule;         // a UBI data block with blank page 0 gets the header page
        bool appendedNeedsBlank;    // appended page 0 only where the image page is blank
        bool overflowIntoBlock0;    // appended range cut at the range end, block 0 takes over
        bool blockZeroPage;         // per-socket page in page 0 of block 0 (fixed geometry)
        bool deselectTail;          // blocks behind the appended ones taken out of the job
    };

    struct Record {
        ULONG LStart, LSize, PStart, PSize;
    };
    struct BlankInfo {
        ULONG start, end;  // appended logical blocks [start, end)
    };

    BBMgr_UbiImage(const BB_SCHEME_PARAMS& p, ULONG markOffset, const Variant& v);

    // 1: table, selection, maps, header pages.
    void Initialize() override;
    // 2: the maps; a block outside the range, or before Initialize, has none.
    using BBMgr_Skip::BlockNumTranslate;
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    // 3: the whole range.
    ULONG NumBlocksProgGet() override { return m_img_blocks; }
    // 7: header pages, blank blocks, the block-0 page.
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    // 22/23: the appended blocks, which lie behind the image's data: an image that ends
    // with its data never reaches them, so they are written before the job.
    ULONG GetNumBlocksPreProg() override;
    int GetPreProgBlock(ULONG index, ULONG* phys) override;
    // 12: the base acceptance, then MapBlocks.
    int BadBlocksReadNotify() override;
    // 13: a new image forgets which block was found blank.
    void NewImageDataNotify() override;
    // 43
    ~BBMgr_UbiImage() override;

    // ---- byte-order helpers of the family -----------------------------------------------
    static ULONG SwapEndian(ULONG v);                // the four bytes reversed
    static void SwapEndianBuff(UCHAR* p, ULONG len);  // byte pairs exchanged
    static void SwapBuff(UCHAR* p, ULONG len);        // each 4-byte group reversed

    // ---- state, in the order of the format ---------------------------------------------
    const Variant& m_v;
    ULONG* m_dwBlockMap[MAX_SOCKET_NUM];  // m_img_blocks entries each, 0xFFFFFFFF = none
    UCHAR* m_ecHdrPage[MAX_PARTS];        // UBI partitions with data only
    UCHAR* m_blankPage;                   // one erased page, the blank reference
    UCHAR* m_scratchPage;                 // page 0 of a block, read to judge its blankness
    Record m_part[MAX_PARTS];             // converted records (the first m_num_partitions)
    BlankInfo m_Blank_info[MAX_PARTS];
    ULONG m_num_partitions;               // N
    ULONG m_num_data_parts;               // records before the first with LSize 0
    ULONG m_tot_img_blks;
    ULONG m_tot_real_img_blks;
    UCHAR IsUBIFS[MAX_PARTS];
    ULONG m_hdrBlocks;
    bool m_overflow;                      // 0x11a: an appended range reached block 0
    // Blankness of page 0 of one image block, decided from that page itself.
    ULONG m_blankBlk;                     // 0xFFFFFFFF = nothing decided
    bool m_blankBlkIsBlank;
    // Block-0 page (blockZeroPage): per DUT its record and its page.
    UCHAR* m_zeroBlkPage[MAX_SOCKET_NUM];
    UCHAR m_zeroBlkInfo[MAX_SOCKET_NUM][ZERO_INFO_BYTES];
    ULONG m_zeroBlk;
    ULONG m_rawRec12[2][4];               // records 1 and 2 as the image holds them (LE)

protected:
    void MapBlocks();
    // Spare code of a built header or block-0 page (its main area as it stands).
    void CalculateSpareData(const UCHAR* page, UCHAR* spare) const;

private:
    ULONG BlockBytes() const { return m_page_bytes * m_pages_per_blk; }
    void ImageRead(u64 offset, UCHAR* dst, ULONG len);
    void ReadTable();
    void SelectBlocks();
    void BuildHeaderPages();
    void BuildHeaderPage(ULONG k, UCHAR* page);
    void BuildZeroBlockPage(ULONG dut);
    bool Page0Blank(ULONG blk, ULONG page, const UCHAR* imagePage);
    // The UBI partition whose data range (appended range) holds blk, or MAX_PARTS.
    ULONG DataPartOf(ULONG blk) const;
    ULONG AppendedPartOf(ULONG blk) const;
    void FreeAll();
};
