// ICERA boot-layout family: the layout, settings, checks, header and bitmap pages and the
// table-style read-back shared by "BBM ICERA" (14-bit slice codes) and "BBM ICERA 4bit
// ECC" (52-bit slice parities and one more header field). Each scheme class supplies its
// page code and its read-back comparison; everything else is here once.
//
// Layout (N header copies, K boot-code copies of B blocks, FS the first file-system block):
//   0 .. N-1      header copies, never moved: page 0 the image's header page patched per
//                 socket, page 1 the socket's bad-block bitmap; both carry page codes
//   N .. FS-1     boot-code copies, skip-mapped from N; blocks N + BK .. FS-1 unprogrammed
//   FS ..         up to five partitions, each skip-mapped from its start, data blocks then
//                 an unprogrammed reserve (the gap to the next start; the last one gets the
//                 job's maximum of bad blocks)
//
// Header page fields (little-endian; all other bytes are the image's):
//   0  checksum of bytes 4-59 (EccIcera.h)     16 device blocks    20 copy number
//   24, 28, 32, 36  physical blocks of logical N, N + B, N + 2B, N + 3B (always four,
//                   whatever the copy count says: the loader reads four)
//   56  (4-bit variant) physical block of logical N + 4B - 1
// Bitmap page: bit (b mod 8) of byte b / 8 set for every listed bad block b, the spare 0xFF.
// The header copies need the image's blocks 0 .. N-1: a shorter image is refused at power-up.
//
// On a 16-bit bus the page buffers hold the byte stream with the bytes of every word
// exchanged; fields are written exchanged and the codes are computed over a copy put back
// into stream order.
#pragma once
#include "BadBlockMgr.h"

class BBMgr_IceraLayout : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    enum { FS_PARTS = 5 };

    void Initialize() override;
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    ULONG NumBlocksProgGet() override;
    ULONG NumBlocksReadGet() override;
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    int BBMDisturbBlankCheck() override { return m_dwMaxBBallowedWithinHeaderArea != 0; }
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int idx, int& block, int& page) override;
    int BB_TableAnalyzeResult(int idx, USHORT** perDutPage) override;
    int BB_TableGetNumPages() override { return int(m_dwNumHeaderCpy); }
    int BB_GetBadBlockInfo(UCHAR* out) override;
    ~BBMgr_IceraLayout() override;

    // Index of the present partition whose data blocks hold block, else -1.
    int FindFSPartition(ULONG block) const;

    ULONG m_dwNumHeaderCpy = 0;
    ULONG m_dwMaxBBallowedWithinHeaderArea = 0;
    ULONG m_dwBootCodeBlocks = 0;
    ULONG m_dwBootCodeCopies = 0;
    ULONG m_dwImageFSStartBlock = 0;
    ULONG m_dwFSPartStart[FS_PARTS] = {};
    ULONG m_dwFSPartBlocks[FS_PARTS] = {};
    ULONG m_dwFSPartBBMax[FS_PARTS] = {};
    ULONG m_dwBootSpareBlocks = 0;
    int m_dwLastTablePage = -1;
    UCHAR* m_BadBlockInfo_p = NULL;
    UCHAR* m_HeaderPage_p[MAX_SOCKET_NUM] = {NULL, NULL, NULL, NULL};
    UCHAR* m_BitmapPage_p[MAX_SOCKET_NUM] = {NULL, NULL, NULL, NULL};
    UCHAR* m_EccPage_p[MAX_SOCKET_NUM] = {NULL, NULL, NULL, NULL};

protected:
    // The class name in the debug-console lines.
    virtual const char* ClassNameGet() const = 0;
    // Header bytes 56-59 carry the last block of boot-code copy 3.
    virtual bool HasLastBootBlockField() const { return false; }
    // m_EccPage_p[dut] from the built page (bus order): the page with its codes.
    virtual void PageCodesWrite(ULONG dut, const UCHAR* built) = 0;
    // The read page of one DUT, as bytes in bus order in m_EccPage_p[dut], carries the right
    // codes. May change the buffer.
    virtual bool PageCodesMatch(int idx, ULONG dut) = 0;

    bool IsPresent(ULONG part) const { return m_dwFSPartStart[part] < NumBlocksProgGetConst(); }
    ULONG NumBlocksProgGetConst() const;
    // Physical block of logical block L on a DUT, skip-mapped from N; 0xFFFFFFFF past the
    // device.
    ULONG BootBlockOf(ULONG dut, ULONG logical) const;
    void ToStreamOrder(UCHAR* page) { BBMgr_SwapEndian(page, m_page_bytes, NULL, UCHAR(m_bus_width)); }
    // Merges a DUT's bitmap (stream order) into the info array.
    void BitmapMerge(ULONG dut, const UCHAR* page);

private:
    void ReadPartitions();
    void HeaderPagesInImage();
    void BuildHeader(ULONG dut, ULONG copy);
    void BuildBitmap(ULONG dut);
    void PutField(UCHAR* page, ULONG offset, ULONG value) const;
};
