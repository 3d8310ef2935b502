// Reserve walk: the rule by which schemes with a reserved block area (RBA) give a socket's
// bad blocks replacements. A walk hands out, one by one, the blocks that are not in the
// socket's bad-block list, counting down (or up) from a start block and never past a bound;
// the listed blocks it steps over are counted. When the bound is passed the reserve is used
// up: Next() answers false from then on, and never wraps below block 0 or above the last
// block, so a shortage is always seen (and reported by the scheme as a socket failure),
// never handed out as a block.
//
// The per-socket replacement map then sends each block to itself, a listed block that got
// a replacement to it, and a listed block without one to BB_NO_BLOCK: a bad block is never
// addressed.
//
// What a scheme counts (which entries get replacements, whether its table counts the
// blocks stepped over, whether the RBA start itself is handed out) stays in the scheme; the
// walk only says which block comes next.
#pragma once
#include "BadBlockMgr.h"

static const ULONG BB_NO_BLOCK = 0xFFFFFFFFu;

// True when block is one of the first `listed` entries of list.
bool BBListHas(const BadBlockMgr::BadBlkTable* list, ULONG listed, ULONG block);

// Where the list sends block: itself when not listed, else the first entry's replacement
// (non-zero replacement member), or BB_NO_BLOCK when it has none: a bad block is never
// addressed.
ULONG BBReplaced(const BadBlockMgr::BadBlkTable* list, ULONG listed, ULONG block);

class BBReserveWalk {
public:
    enum Dir { DOWN, UP };

    // Candidates from `start` towards `bound`, both included (DOWN: start >= bound).
    // start on the wrong side of bound gives an empty reserve.
    BBReserveWalk(const BadBlockMgr::BadBlkTable* list, ULONG listed, ULONG start, ULONG bound,
                  Dir dir = DOWN);

    // The next candidate not in the list, the listed ones before it stepped over; false
    // (and *block untouched) when none is left.
    bool Next(ULONG* block);
    // The k-th block (k = 1 the first) Next() would hand out, from a fresh walk; false when
    // the reserve holds fewer.
    static bool KthGood(const BadBlockMgr::BadBlkTable* list, ULONG listed, ULONG start,
                        ULONG bound, Dir dir, ULONG k, ULONG* block);

    // The next candidate to look at (the block beyond the last one handed out or stepped
    // over); BB_NO_BLOCK when the walk went past block 0 or past the last block.
    ULONG Cursor() const { return m_left == 0 && m_edge ? BB_NO_BLOCK : m_cur; }
    ULONG Passed() const { return m_passed; }  // listed blocks stepped over
    ULONG Given() const { return m_given; }    // blocks handed out
    bool Exhausted() const { return m_left == 0; }

private:
    void Step();

    const BadBlockMgr::BadBlkTable* m_list;
    ULONG m_listed;
    ULONG m_cur;
    ULONG m_left;  // candidates not yet looked at, m_cur included
    Dir m_dir;
    bool m_edge;   // the last step would leave the block numbers
    ULONG m_passed = 0;
    ULONG m_given = 0;
};

// map[0 .. blocks-1]: identity, a listed block with a replacement (non-zero replacement
// member) to it, a listed block without one to BB_NO_BLOCK. Listed blocks at or beyond
// `blocks` are left out.
void BBReplaceMapFill(ULONG* map, ULONG blocks, const BadBlockMgr::BadBlkTable* list,
                      ULONG listed);

// A socket the scheme cannot serve: the line to the event log, then a failure report
// (READ, the DUT's bit, address 0, data 1). 1 when the host answered 0 (the job is to
// fail), else 0.
int BBSocketFail(BadBlockMgr& m, ULONG dut, const char* line);

// The layout checks of the reserved-area schemes, raising 553 with the scheme's line and
// file: the image within the device ("Image blks exceed device blks"), the user area start
// within it ("UBA area exceeds device size."), the RBA within it ("RBA area exceeds device
// size."), and the user area start outside the RBA ("UBA start block is in RBA area.").
// rbaBlocks is taken as given; callers compute it without wrapping.
void BBReserveLayoutCheckAt(const BadBlockMgr& m, ULONG ubaStart, ULONG rbaStart, ULONG rbaBlocks,
                            u16 line, const char* file);
#define BB_RESERVE_LAYOUT_CHECK(UBA, RBA_START, RBA_BLOCKS) \
    BBReserveLayoutCheckAt(*this, (UBA), (RBA_START), (RBA_BLOCKS), __LINE__, __FILE_NAME__)
