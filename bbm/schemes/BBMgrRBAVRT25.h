// Reserved-area family template ("RBAVRT25", 0x113; "RBAVRT22", 0x118 derives from it):
// a user area programmed from the image, a small table area holding two copies of a
// replacement table, and a reserved block area (RBA) at the device end. Every listed bad
// block below the RBA gets a good RBA block, handed out from the last device block down
// (the reserve walk of BBReserveWalk.h); page 0 of both table blocks holds the big-endian
// table with a BCH-4 code over GF(2^14) in each sector's spare bytes 9-15, the other pages
// of the table blocks a shared blank page with the same code.
//
// The layout is one row of constants per class (VRT22 is VRT25 with the row of a
// 4096-block device); everything reads the members, never literals.
#pragma once
#include "BBReserveArea.h"

class BBMgrRBAVRT25 : public BBReserveAreaMgr {
public:
    using BBReserveAreaMgr::BBReserveAreaMgr;
    BB_SCHEME_CONSTRUCT(BBMgrRBAVRT25)

    // One class's layout constants.
    struct Layout {
        ULONG ubaStart, ubaBlocks, bbtBlock, bbtDupBlock, rbaStart;
    };
    static const Layout kLayout;

    void Initialize() override;
    ULONG NumBlocksProgGet() override { return m_dwUBABlocks + 2; }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    ~BBMgrRBAVRT25() override;

    int MapBlocks() override;
    // The four table pages (kept out of line: the page benchmark counts this function).
    __attribute__((noinline)) void BMPBufferGenerate() override;
    // The seven ECC bytes of every sector of one page.
    void SetSpareAreaValues(UCHAR* main, UCHAR* spare) const;

    BadBlkInfo m_stBadBlkInfo[MAX_SOCKET_NUM] = {};
    UCHAR* m_pBlankPage = NULL;

protected:
    // Initialize with a class's row.
    void InitializeLayout(const Layout& l);

private:
    ULONG Sectors() const { return (m_main_bytes + 511) / 512; }
};
