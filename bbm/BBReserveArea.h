// Reserved-area schemes' common base: the members and steps every scheme with a user area,
// a replacement table and a reserved block area (RBA) shares. It owns the rule that a
// socket's listed bad blocks below a limit get, in list order, the blocks a reserve walk
// hands out (BBReserveWalk.h), that a reserve running out fails the socket (never a block
// passed as good), and that the per-socket map then sends each block to itself, to its
// replacement, or to no block. It holds the per-socket map and table page (host memory,
// freed here) and translates through the map.
//
// Which blocks are served, where the walk runs, how the table is counted and where the
// copies go stay in each scheme; so do its messages and its own debug lines, which these
// steps write exactly as the schemes always have.
#pragma once
#include "BBReplaceTable.h"
#include "BBReserveWalk.h"
#include "BadBlockMgr.h"

class BBReserveAreaMgr : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBReserveAreaMgr() override;

    // Read as programmed.
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // Through the socket's map; no block beyond the device or before the maps exist.
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    // The base list checks, then MapBlocks and the table pages.
    int BadBlocksReadNotify() override;

    // Replacements, counters and maps of every DUT; non-zero when the host asked to stop.
    virtual int MapBlocks() = 0;
    // The table pages of every DUT.
    virtual void BMPBufferGenerate() = 0;

    // The table head kept per DUT (a scheme with another table head declares its own).
    struct BadBlkInfo {
        ULONG dwSignature;
        ULONG dwBadBlkCnt;
        ULONG dwReDirectBlkIdx;
    };

    ULONG m_usRBAStart = 0;
    ULONG m_dwRBABlocks = 0;
    ULONG m_dwUBAStart = 0;
    ULONG m_dwUBABlocks = 0;
    UCHAR* m_pBBTPage[MAX_SOCKET_NUM] = {};
    ULONG m_tableUsed[MAX_SOCKET_NUM] = {};  // bytes of the table string on each page
    ULONG* dwBlockMap[MAX_SOCKET_NUM] = {};
    ULONG m_dwBBTBlock = 0;
    ULONG m_dwBBTDupBlock = 0;

protected:
    // The event-log lines of the layout: device and RBA blocks, the user area start.
    void LogLayout() const;
    // Every socket's map (all no block) and table page (the layout's empty state, `sectors`
    // sectors), allocated on first use; a refusal raises with the scheme's line and file.
    void AllocTablesAt(const BBReplaceTableLayout& t, ULONG sectors, u16 line, const char* file);
    // Clears the replacements of DUT i, then gives each listed block below `limit` the next
    // block of the walk. A walk that runs out fails the socket ("Not enough blocks in RBA
    // area for block %d on DUT%d") and serves no later block. `trace` writes the debug line
    // of each replacement. The failure-report bits.
    int ServeReplacements(ULONG i, BBReserveWalk& walk, ULONG limit, bool trace);
    // DUT i under the rule of the schemes that serve from the device end: a bad block 0 fails
    // the socket ("0 block is bad block on DUT%d \n"), then every listed block below the RBA
    // gets the next good block from the last device block down to the RBA start (included).
    // The table head: `signature`, the listed blocks below `counted` plus the listed RBA
    // blocks stepped over, and the walk's next candidate. The failure-report bits.
    int ServeFromDeviceEnd(ULONG i, ULONG signature, ULONG counted, BadBlkInfo& info);
    // Selection for schemes whose two table copies are built ahead of the job: both table
    // blocks join it (the copies reach the device wherever the image ends) and the reserve
    // blocks [reserveFrom, reserveEnd) leave it (a replacement is never an image page),
    // each change committed on its own.
    void SelectTablesNotReserve(ULONG reserveFrom, ULONG reserveEnd);
    // DUT i's map from its list, with a debug line per replacement ("Skt#%d: <word> alloc
    // Blk#%d to Blk#%d").
    void FillMap(ULONG i, const char* word);
    // The debug log of every block that does not map to itself.
    void MapLog() const;
    // Every socket's table page: the head info[i] with the socket's listed blocks below
    // `limit` as pairs, then `encode(page)`, the scheme's sector codes over it.
    template <class Encode>
    void TablePagesWrite(const BBReplaceTableLayout& t, ULONG sectors, const BadBlkInfo* info, ULONG limit,
                         Encode encode) {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            UCHAR* page = m_pBBTPage[i];
            // Fits: the lists are at most m_blk_bad_max long, checked against the page.
            BB_ASSERT(BBReplaceTableWrite(t, page, m_page_bytes, sectors, info[i].dwBadBlkCnt,
                                          info[i].dwReDirectBlkIdx, m_bad_list[i], m_bad_listed[i], limit,
                                          &m_tableUsed[i]));
            encode(page);
        }
    }
};

#define BB_RESERVE_ALLOC_TABLES(TABLE, SECTORS) AllocTablesAt((TABLE), (SECTORS), __LINE__, __FILE_NAME__)
