// Region skips, fixed layouts of the Lunarwick2 product: regions at fixed blocks that skip
// only their own bad blocks (some clamped to their last block), reserved runs of 1 to 4
// consecutive good blocks found per socket, language groups of 398 blocks near the device
// end, and a management page that records per socket where each region and run really lies,
// with a 3-byte Hamming code per 128 bytes. Image blocks holding tables of byte addresses
// are copied per socket into the host's work space and every address rebased to that
// socket's physical block, with a fresh code beside it.
//
// One implementation serves both layouts: a layout is a LunarwickLayout row set (fixed and
// searched entries, runs, translation rows, work-space slots, tables to rewrite), and
// BBMgr_Lunarwick2 (0x33) and BBMgr_Lunarwick2_1 (0x41, 4 or 5 language groups) differ only
// in theirs.
#pragma once
#include <cstdint>

#include "BBMgr_Skip.h"

// A block number of a layout: base + off, the base being 0, the first language group's
// start (S) or the device end (D).
struct LwBound {
    enum Base : UCHAR { ABS, GRP, DEV } base;
    s32 off;
};

struct LunarwickLayout {
    enum { MAX_RUNS = 10, MAX_ROWS = 12, MAX_ENTRIES = 8, MAX_SETS = 2 };
    enum RowKind : UCHAR { SKIP, RUN, FIXED, GROUPS };
    struct Entry {  // management entry `index` = block address of `at` (good(at) if `good`)
        UCHAR index;
        UCHAR good;
        LwBound at;
    };
    struct Run {    // a run of `width` good blocks; entries of its start and of start + width
        UCHAR width;
        int8_t startEntry;
        int8_t endEntry[2];
    };
    struct Row {    // logical blocks [first, end)
        LwBound first, end;
        RowKind kind;
        ULONG a;        // SKIP: start = first; RUN: first run index; FIXED: the block
        UCHAR width;    // RUN: blocks per run
        UCHAR clamped;  // SKIP: results above end - 1 become end - 1
    };
    struct Set {    // image blocks block, block + 1 in slots slot, slot + 1 (DUT d at + 2(d + 1))
        ULONG block;
        ULONG slot;
        int8_t rebaseRun;   // table in block (codes in block + 1) rebased to that run's start + 2
    };

    const char* dtorText;
    ULONG groupsFromEnd;   // S = D - groupsFromEnd (0: 398 per language group)
    ULONG minGroupStart;   // S below it puts the regions out of order
    ULONG groupSlot;       // slot of group 0's first block; group g adds 30 g
    Entry fixedEntries[MAX_ENTRIES];  // written by NewDevicesNotify
    ULONG fixedCount;
    Entry goodEntries[MAX_ENTRIES];   // searched per socket
    ULONG goodCount;
    Run runs[MAX_RUNS];
    ULONG runCount;
    ULONG runSearchFrom;   // run 0 starts its search here, run k at run k-1's start + width
    ULONG runAreaEnd;      // every run must end at or below this block
    Row rows[MAX_ROWS];
    ULONG rowCount;
    Set sets[MAX_SETS];
    ULONG setCount;
};

class BBMgr_Lunarwick2 : public BBMgr_Skip {
public:
    BBMgr_Lunarwick2(const BB_SCHEME_PARAMS& p, ULONG markOffset);
    BB_SCHEME_CONSTRUCT(BBMgr_Lunarwick2)

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    ULONG NumBlocksProgGet() override { return m_dev_blocks; }
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;
    ~BBMgr_Lunarwick2() override;

    enum { GROUP_BLOCKS = 398, GROUP_SLOTS = 30, MAX_GROUPS = 5, MGMT_BAD_ENTRY = 200 };

    // Rewrites one address table (work-space slots, DUT 0's copy at tableSlot, its codes at
    // codeSlot, DUT d at + step (d)): rebase < 0 translates each address's block with this
    // scheme, else every address moves to block rebase[d]. imageBlock names the table in
    // messages. Image content: raises 552 for an address beyond the device.
    void TableRewrite(ULONG tableSlot, ULONG codeSlot, ULONG step, const ULONG* rebase,
                      ULONG imageBlock);

    UCHAR* m_pMgmtPage[MAX_SOCKET_NUM];
    ULONG m_dwRunStart[MAX_SOCKET_NUM][LunarwickLayout::MAX_RUNS];
    ULONG m_dwGroupRun[MAX_SOCKET_NUM][MAX_GROUPS][2];
    UCHAR* m_pWorkSpace;
    ULONG m_dwMainBytes, m_dwSpareBytes, m_dwPageBytes;

protected:
    BBMgr_Lunarwick2(const BB_SCHEME_PARAMS& p, ULONG markOffset, const LunarwickLayout* layout);
    // Language groups of the layout (3 here; the later layout reads its count).
    virtual ULONG GroupCount() { return 3; }

    const LunarwickLayout* m_layout;
    ULONG m_groups;  // language groups in use, set by Initialize
    UCHAR* m_pScratch;  // one image block, for the pile check

private:
    ULONG Bound(const LwBound& b) const;
    ULONG GroupStart() const;
    ULONG BlockBytes() const { return m_dwPageBytes * m_pages_per_blk; }
    ULONG BlockAddr() const { return m_dwMainBytes * m_pages_per_blk; }
    UCHAR* Slot(ULONG s) const { return m_pWorkSpace + size_t(s) * BlockBytes(); }
    ULONG Good(ULONG dut, ULONG x) const;
    ULONG Window(ULONG dut, ULONG x, ULONG n) const;
    // The physical block on one socket; *raw gets it before a clamp to the region's last
    // block, *last that block (kNone for rules without a clamp).
    ULONG Translate(ULONG dut, ULONG logical, ULONG* raw = NULL, ULONG* last = NULL) const;
    bool PileHoldsData(ULONG dut, ULONG first, ULONG end);
    bool ImageBlockBlank(ULONG block);
    void EntrySet(ULONG dut, ULONG index, ULONG block);
    void CodeSet(ULONG dut, ULONG half);
    void CopyImage(ULONG block, ULONG slot);
    bool Overflows(ULONG dut);
};
