// Region skips, fixed layouts: the first Lunarwick2 layout (three language groups ending 330
// blocks below the device end, then a tail region). The family's one implementation; the
// later layout, BBMgr_Lunarwick2_1, is a row set of its own (see BBMgr_Lunarwick2.h).
#include "BBMgr_Lunarwick2.h"

#include <cstdio>
#include <cstring>

#include "BBFlashField.h"
#include "BBHostMem.h"
#include "BBReserveWalk.h"
#include "EccToolsHamming.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "RegionSkip.h"

namespace {

typedef LunarwickLayout L;
constexpr LwBound A(s32 v) { return {LwBound::ABS, v}; }
constexpr LwBound G(s32 v) { return {LwBound::GRP, v}; }
constexpr LwBound D(s32 v) { return {LwBound::DEV, v}; }
constexpr ULONG kNone = 0xFFFFFFFFu;
// Blocks of a language group kept in the work space, by offset from the group's start:
// the group's two reserved pairs, and the two blocks at its second region's start.
constexpr ULONG kGroupBlocks[6] = {0, 1, 2, 3, 68, 69};
// Address tables of a group (work-space block index) and the block holding their codes.
constexpr ULONG kGroupTables[3][2] = {{0, 2}, {1, 3}, {4, 5}};

const LunarwickLayout kLayout = {
    "BBMgr_Lunarwick2: dtor\n",
    1524, 513, 0,
    {{1, 0, A(65)}, {19, 0, A(193)}, {21, 0, A(449)}, {23, 0, A(513)}, {24, 0, D(-330)},
     {25, 0, D(0)}},
    6,
    {{0, 1, A(1)}, {20, 1, A(193)}, {22, 1, A(449)}},
    3,
    {{2, 2, {3, -1}}, {2, 4, {5, -1}}, {2, 6, {7, -1}}, {2, 8, {9, -1}}, {2, 10, {11, -1}},
     {2, 12, {13, -1}}, {2, 14, {15, -1}}, {3, 16, {17, 18}}},
    8,
    65, 192,
    {{A(0), A(1), L::SKIP, 0, 0, 0},
     {A(1), A(65), L::SKIP, 0, 0, 1},
     {A(65), A(79), L::RUN, 0, 2, 0},
     {A(79), A(82), L::RUN, 7, 3, 0},
     {A(82), A(193), L::FIXED, 192, 0, 0},  // one block for all: the image leaves them empty
     {A(193), A(449), L::SKIP, 0, 0, 1},
     {A(449), A(513), L::SKIP, 0, 0, 1},
     {A(513), G(0), L::SKIP, 0, 0, 1},
     {G(0), D(-330), L::GROUPS, 0, 0, 0},
     {D(-330), D(0), L::SKIP, 0, 0, 1}},
    10,
    {{79, 90, 7}},
    1,
};

}  // namespace

BBMgr_Lunarwick2::BBMgr_Lunarwick2(const BB_SCHEME_PARAMS& p, ULONG markOffset)
    : BBMgr_Lunarwick2(p, markOffset, &kLayout) {}

BBMgr_Lunarwick2::BBMgr_Lunarwick2(const BB_SCHEME_PARAMS& p, ULONG markOffset,
                                   const LunarwickLayout* layout)
    : BBMgr_Skip(p, markOffset),
      m_pWorkSpace(NULL),
      m_dwMainBytes(m_main_words * m_dev_word_size),
      m_dwSpareBytes(m_spare_words * m_dev_word_size),
      m_dwPageBytes(m_dwMainBytes + m_dwSpareBytes),
      m_layout(layout),
      m_groups(0),
      m_pScratch(NULL) {
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) m_pMgmtPage[d] = NULL;
    std::memset(m_dwRunStart, 0, sizeof(m_dwRunStart));
    std::memset(m_dwGroupRun, 0, sizeof(m_dwGroupRun));
}

BBMgr_Lunarwick2::~BBMgr_Lunarwick2() {
    dbgprintf("%s", m_layout->dtorText);
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) BBHostFree(m_flashapi_p, m_pMgmtPage[d]);
    BBHostFree(m_flashapi_p, m_pScratch);
}

ULONG BBMgr_Lunarwick2::GroupStart() const {
    const ULONG back = m_layout->groupsFromEnd != 0 ? m_layout->groupsFromEnd
                                                    : ULONG(GROUP_BLOCKS) * m_groups;
    return m_dev_blocks - back;  // Initialize made sure it does not wrap
}

ULONG BBMgr_Lunarwick2::Bound(const LwBound& b) const {
    const ULONG base = b.base == LwBound::ABS ? 0 : b.base == LwBound::GRP ? GroupStart() : m_dev_blocks;
    return base + ULONG(b.off);
}

ULONG BBMgr_Lunarwick2::Good(ULONG dut, ULONG x) const {
    while (regionskip::IsBad(*this, dut, x)) ++x;
    return x;
}

ULONG BBMgr_Lunarwick2::Window(ULONG dut, ULONG x, ULONG n) const {
    for (;;) {
        ULONG last = kNone;
        for (ULONG b = x; b < x + n; ++b)
            if (regionskip::IsBad(*this, dut, b)) last = b;
        if (last == kNone) return x;
        x = last + 1;
    }
}

void BBMgr_Lunarwick2::Initialize() {
    m_groups = GroupCount();
    const ULONG back = m_layout->groupsFromEnd != 0 ? m_layout->groupsFromEnd
                                                    : ULONG(GROUP_BLOCKS) * m_groups;
    // The regions are fixed from block 0 and the groups from the device end: on a smaller
    // device they would overlap or wrap.
    if (m_dev_blocks < back || m_dev_blocks - back < m_layout->minGroupStart)
        BB_RAISEF(ERR_ALG_FAILED, "Lunarwick2 layout does not fit a device of %d blocks",
                  int(m_dev_blocks));
    const ULONG lastImageBlock = GroupStart() + GROUP_BLOCKS * (m_groups - 1) + 69;
    if (u64(m_dev_blocks) * BlockAddr() > 0xFFFFFFFFu ||
        u64(lastImageBlock + 1) * BlockBytes() > 0xFFFFFFFFu || m_dwPageBytes < 256)
        BB_RAISE(ERR_ALG_FAILED, "Lunarwick2 layout does not fit this page or block size");

    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (m_pMgmtPage[d] == NULL) m_pMgmtPage[d] = BB_HOST_ALLOC(m_dwPageBytes, -1);
        std::memset(m_pMgmtPage[d], 0xFF, m_dwPageBytes);
    }
    if (m_pScratch == NULL) m_pScratch = BB_HOST_ALLOC(BlockBytes(), -1);
    void* ws = NULL;
    const ULONG wsBytes = m_flashapi_p->WorkSpaceGet(&ws);
    m_pWorkSpace = static_cast<UCHAR*>(ws);
    ULONG slots = m_layout->groupSlot + GROUP_SLOTS * m_groups;
    for (ULONG s = 0; s < m_layout->setCount; ++s)
        if (m_layout->sets[s].slot + 2 * (MAX_SOCKET_NUM + 1) > slots)
            slots = m_layout->sets[s].slot + 2 * (MAX_SOCKET_NUM + 1);
    if (m_pWorkSpace == NULL || u64(wsBytes) < u64(slots) * BlockBytes())
        BB_RAISE(ERR_WORKSPACE, "Work Space not large enough, check Database !!!");

    const ULONG s0 = GroupStart();
    for (ULONG g = 0; g < m_groups; ++g)
        for (ULONG i = 0; i < 6; ++i)
            CopyImage(s0 + GROUP_BLOCKS * g + kGroupBlocks[i], m_layout->groupSlot + GROUP_SLOTS * g + i);
    for (ULONG s = 0; s < m_layout->setCount; ++s)
        for (ULONG k = 0; k < 2; ++k) CopyImage(m_layout->sets[s].block + k, m_layout->sets[s].slot + k);

    m_flashapi_p->BlockSelectSet(1, 65, 1);
    m_flashapi_p->BlockSelectCommit();
    BadBlockMgr::Initialize();
}

void BBMgr_Lunarwick2::CopyImage(ULONG block, ULONG slot) {
    ImageBufDest dst = {Slot(slot)};
    if (m_flashapi_p->ImageBufGet(block * BlockBytes(), &dst, BlockBytes()) != BlockBytes())
        BB_RAISE(ERR_BAD_DATA, "ImageBufGet Failed");
}

void BBMgr_Lunarwick2::EntrySet(ULONG dut, ULONG index, ULONG block) {
    // Entries 0-99 fill bytes 10-123, 100-199 bytes 128-251 (each half ends with its code),
    // 200 on the rest of the page.
    ULONG off, end;
    if (index < 100) off = 10 + 4 * index, end = 124;
    else if (index < MGMT_BAD_ENTRY) off = 128 + 4 * (index - 100), end = 252;
    else off = 256 + 4 * (index - MGMT_BAD_ENTRY), end = m_dwPageBytes;
    if (off + 4 > end) BB_RAISE(ERR_ALG_FAILED, "Lunarwick2: management page too small");
    BBPut32BE(m_pMgmtPage[dut] + off, block * BlockAddr());
}

void BBMgr_Lunarwick2::CodeSet(ULONG dut, ULONG half) {
    UCHAR* p = m_pMgmtPage[dut] + 128 * half;
    std::memset(p + 124, 0xFF, 4);  // the code covers its own bytes erased
    BBPut32BE(p + 124, tools_calculate_ecc(p, 128));
}

void BBMgr_Lunarwick2::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    const LunarwickLayout& l = *m_layout;
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (m_pMgmtPage[d] != NULL) {
            std::memset(m_pMgmtPage[d], 0xFF, m_dwPageBytes);
            std::memcpy(m_pMgmtPage[d], "Lunarwick2", 10);
            for (ULONG e = 0; e < l.fixedCount; ++e)
                EntrySet(d, l.fixedEntries[e].index, Bound(l.fixedEntries[e].at));
        }
        if (m_pWorkSpace == NULL) continue;
        const size_t bb = BlockBytes();
        for (ULONG g = 0; g < m_groups; ++g) {
            const ULONG base = l.groupSlot + GROUP_SLOTS * g;
            for (ULONG i = 0; i < 6; ++i) std::memcpy(Slot(base + 6 * (d + 1) + i), Slot(base + i), bb);
        }
        for (ULONG s = 0; s < l.setCount; ++s)
            for (ULONG k = 0; k < 2; ++k)
                std::memcpy(Slot(l.sets[s].slot + 2 * (d + 1) + k), Slot(l.sets[s].slot + k), bb);
    }
}

ULONG BBMgr_Lunarwick2::Translate(ULONG dut, ULONG logical, ULONG* raw, ULONG* last) const {
    ULONG r = kNone, l = kNone;
    const LunarwickLayout& lay = *m_layout;
    for (ULONG k = 0; k < lay.rowCount && r == kNone; ++k) {
        const LunarwickLayout::Row& row = lay.rows[k];
        const ULONG first = Bound(row.first), end = Bound(row.end);
        if (logical < first || logical >= end) continue;
        switch (row.kind) {
            case LunarwickLayout::SKIP:
                r = SkipMap(dut, logical, first);
                if (row.clamped) l = end - 1;
                break;
            case LunarwickLayout::RUN:
                r = m_dwRunStart[dut][row.a + (logical - first) / row.width] +
                    (logical - first) % row.width;
                break;
            case LunarwickLayout::FIXED:
                r = row.a;
                break;
            case LunarwickLayout::GROUPS: {
                const ULONG g = (logical - first) / GROUP_BLOCKS, o = (logical - first) % GROUP_BLOCKS;
                const ULONG gb = first + GROUP_BLOCKS * g;
                const ULONG g1 = m_dwGroupRun[dut][g][0], g2 = m_dwGroupRun[dut][g][1];
                if (o < 2) r = g1 + o;
                else if (o < 4) r = g2 + o - 2;
                else if (o < 68) r = SkipMap(dut, g2 + o - 2, g2 + 2), l = gb + 67;
                else r = SkipMap(dut, logical, gb + 68), l = gb + 397;
                break;
            }
        }
    }
    if (raw != NULL) *raw = r;
    if (last != NULL) *last = l;
    return l != kNone && r != kNone && r > l ? l : r;
}

int BBMgr_Lunarwick2::BlockNumTranslate(ULONG logical, ULONG* phys) {
    if (logical >= m_dev_blocks) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d)
        phys[d] = regionskip::OnDevice(*this, d, Translate(d, logical));
    return 0;
}

bool BBMgr_Lunarwick2::ImageBlockBlank(ULONG block) {
    ImageBufDest dst = {m_pScratch};
    const ULONG n = m_flashapi_p->ImageBufGet(block * BlockBytes(), &dst, BlockBytes());
    for (ULONG i = 0; i < n && i < BlockBytes(); ++i)
        if (m_pScratch[i] != 0xFF) return false;
    return true;  // bytes the image does not have are not programmed
}

// A clamp piles the last logical blocks of a region onto its last block; that is what the
// layout expects as long as at most one of them holds data in the image.
bool BBMgr_Lunarwick2::PileHoldsData(ULONG dut, ULONG first, ULONG end) {
    ULONG withData = 0, piled = 0;
    for (ULONG l = end; l-- > first;) {
        ULONG raw, last;
        Translate(dut, l, &raw, &last);
        if (last == kNone || raw < last) break;
        ++piled;
        if (!ImageBlockBlank(l)) ++withData;
    }
    return piled > 1 && withData > 1;
}

// A socket whose bad blocks push the reserved runs past their area, pile more than one
// logical block holding data onto a region's last block, or put one holding data onto a bad
// block (a clamp onto a region's last block, or a fixed row's block, that is itself bad).
bool BBMgr_Lunarwick2::Overflows(ULONG dut) {
    const LunarwickLayout& l = *m_layout;
    const ULONG lastRun = l.runCount - 1;
    if (m_dwRunStart[dut][lastRun] + l.runs[lastRun].width > l.runAreaEnd) return true;
    for (ULONG r = 0; r < l.rowCount; ++r) {
        const LunarwickLayout::Row& row = l.rows[r];
        const ULONG first = Bound(row.first), end = Bound(row.end);
        if (row.kind == LunarwickLayout::SKIP && row.clamped) {
            if (PileHoldsData(dut, first, end)) return true;
        } else if (row.kind == LunarwickLayout::GROUPS) {
            for (ULONG gb = first; gb < end; gb += GROUP_BLOCKS)
                if (PileHoldsData(dut, gb + 4, gb + 68) ||
                    PileHoldsData(dut, gb + 68, gb + GROUP_BLOCKS))
                    return true;
        }
    }
    const ULONG listed = m_bad_listed[dut] < m_list_capacity ? m_bad_listed[dut] : m_list_capacity;
    for (ULONG lb = 0; lb < m_dev_blocks; ++lb) {
        const ULONG p = Translate(dut, lb);
        if (p < m_dev_blocks && BBListHas(m_bad_list[dut], listed, p) && !ImageBlockBlank(lb)) return true;
    }
    return false;
}

int BBMgr_Lunarwick2::BadBlocksReadNotify() {
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    const LunarwickLayout& l = *m_layout;
    const ULONG s0 = GroupStart();
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        UCHAR* page = m_pMgmtPage[d];
        std::memset(page + 256, 0xFF, m_dwPageBytes - 256);
        for (ULONG e = 0; e < l.goodCount; ++e)
            EntrySet(d, l.goodEntries[e].index, Good(d, Bound(l.goodEntries[e].at)));
        ULONG from = l.runSearchFrom;
        for (ULONG k = 0; k < l.runCount; ++k) {
            const LunarwickLayout::Run& run = l.runs[k];
            const ULONG w = Window(d, from, run.width);
            m_dwRunStart[d][k] = w;
            if (run.startEntry >= 0) EntrySet(d, ULONG(run.startEntry), w);
            for (ULONG j = 0; j < 2; ++j)
                if (run.endEntry[j] >= 0) EntrySet(d, ULONG(run.endEntry[j]), w + run.width);
            from = w + run.width;
        }
        CodeSet(d, 0);
        for (ULONG m = 0; m < m_groups; ++m) {
            const ULONG gb = s0 + GROUP_BLOCKS * m;
            const ULONG g1 = Window(d, gb, 2), g2 = Window(d, g1 + 2, 2);
            m_dwGroupRun[d][m][0] = g1;
            m_dwGroupRun[d][m][1] = g2;
            const ULONG e = 100 + 6 * m;
            const ULONG good68 = Good(d, gb + 68);
            EntrySet(d, e, g1);
            EntrySet(d, e + 1, g2);
            EntrySet(d, e + 2, gb + 68);
            EntrySet(d, e + 3, good68);
            EntrySet(d, e + 4, Good(d, good68 + 1));
            EntrySet(d, e + 5, gb + GROUP_BLOCKS);
        }
        CodeSet(d, 1);
        for (ULONG j = 0; j < m_bad_listed[d] && j < m_list_capacity; ++j)
            EntrySet(d, MGMT_BAD_ENTRY + j, m_bad_list[d][j].block);
    }

    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (!Overflows(d)) continue;
        char msg[100];
        std::snprintf(msg, sizeof(msg), "Too many bad blocks for the Lunarwick2 layout on Skt%d",
                      int(SocketNumChange(d + 1)));
        result |= regionskip::FailSocket(*this, d, msg);
    }

    for (ULONG g = 0; g < m_groups; ++g) {
        const ULONG base = l.groupSlot + GROUP_SLOTS * g;
        for (ULONG t = 0; t < 3; ++t)
            TableRewrite(base + 6 + kGroupTables[t][0], base + 6 + kGroupTables[t][1], 6, NULL,
                         s0 + GROUP_BLOCKS * g + kGroupBlocks[kGroupTables[t][0]]);
    }
    for (ULONG s = 0; s < l.setCount; ++s) {
        ULONG rebase[MAX_SOCKET_NUM];
        for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d)
            rebase[d] = m_dwRunStart[d][ULONG(l.sets[s].rebaseRun)] + 2;
        TableRewrite(l.sets[s].slot + 2, l.sets[s].slot + 3, 2, rebase, l.sets[s].block);
    }
    return result;
}

void BBMgr_Lunarwick2::TableRewrite(ULONG tableSlot, ULONG codeSlot, ULONG step,
                                    const ULONG* rebase, ULONG imageBlock) {
    // The socket copies start as the image's table (NewDevicesNotify), which sits one step
    // below DUT 0's copy.
    const UCHAR* src = Slot(tableSlot - step);
    const ULONG bm = BlockAddr();
    for (ULONG off = 0; off + 4 <= BlockBytes(); off += 4) {
        const ULONG w = BBGet32BE(src + off);
        if (w == 0xFFFFFFFFu) continue;
        const ULONG c = w / bm;
        if (c >= m_dev_blocks)
            BB_RAISEF(ERR_BAD_DATA,
                      "Address table in image block %d: word 0x%08X at offset %d points past the device",
                      int(imageBlock), unsigned(w), int(off));
        ULONG phys[MAX_SOCKET_NUM];
        if (rebase != NULL) {
            for (ULONG e = 0; e < MAX_SOCKET_NUM; ++e) phys[e] = rebase[e];
        } else {
            BlockNumTranslate(c, phys);
        }
        for (ULONG e = 0; e < MAX_SOCKET_NUM; ++e) {
            if (phys[e] == c) continue;
            UCHAR word[4];
            BBPut32BE(word, w + (phys[e] - c) * bm);
            std::memcpy(Slot(tableSlot + step * e) + off, word, 4);
            BBPut32BE(Slot(codeSlot + step * e) + off, tools_calculate_ecc(word, 4));
        }
    }
}

void BBMgr_Lunarwick2::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                   ImagePageInfo& info) {
    if (blk >= m_dev_blocks || page >= m_pages_per_blk) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    const LunarwickLayout& l = *m_layout;
    if (page == 0 && (blk == 0 || blk == 65)) {
        mode = DATA_MODE_PER_DUT;
        for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_pMgmtPage[d];
        return;
    }
    ULONG slot = kNone, step = 0;
    for (ULONG s = 0; s < l.setCount; ++s)
        if (blk >= l.sets[s].block && blk - l.sets[s].block < 2)
            slot = l.sets[s].slot + 2 + (blk - l.sets[s].block), step = 2;
    const ULONG s0 = GroupStart();
    if (slot == kNone && blk >= s0 && blk - s0 < GROUP_BLOCKS * m_groups) {
        const ULONG g = (blk - s0) / GROUP_BLOCKS, o = (blk - s0) % GROUP_BLOCKS;
        for (ULONG i = 0; i < 6; ++i)
            if (kGroupBlocks[i] == o) slot = l.groupSlot + GROUP_SLOTS * g + 6 + i, step = 6;
    }
    if (slot == kNone || m_pWorkSpace == NULL) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, info);
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = Slot(slot + step * d) + size_t(page) * m_dwPageBytes;
}

BB_SCHEME_REGISTER(BBMgr_Lunarwick2, 0x33, "Lunarwick2", "BBMgr_Lunarwick2")
