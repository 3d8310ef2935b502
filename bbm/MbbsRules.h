// Partitions of the "ALG_MBBS" schemes: sixteen partitions, each with one of three bad-block
// rules, chosen by partition index limits. Owned here, once for both classes:
//
// - Keys: "ALG_MBBS: Partition %d Start", "... Length", "... Size" (k = 0..15); a partition
//   is defined only when all three exist (Length read only after Start, Size only after
//   Length). End = Start + Size - 1. Refused with 553: Length > Size, a range beyond the
//   device, a defined partition starting inside the previous defined one (every defined pair
//   in index order; an undefined partition between them is no overlap).
// - Rule limits "ALG_MBBS: BBS %d partition": partition indexes, at most 15.
// - Deselection: every block outside the data areas [Start, Start + Length) of the defined
//   partitions leaves the program selection, walking the partitions from the last down.
// - Fixed rule (unit 1: single blocks, 2: pairs, G: groups of G): a good block of a good
//   unit maps to itself, others stay 0xFFFFFFFF; a whole unit must lie inside the
//   partition (a pair at End has no partner) and an empty partition or one without a good
//   unit fails the socket.
// - Skip rule: logical Start + j goes to the (j+1)-th good block from Start; a block that
//   would fall beyond the partition's End is no block. More bad blocks than Size - Length
//   fail the socket (reported, the mapping goes on).
// - Maps: one per socket, 0xFFFFFFFF for a logical block without a block; a page of such a
//   block is programmed on no socket there.
#pragma once
#include "BadBlockMgr.h"

namespace mbbs {

constexpr ULONG kParts = 16;
constexpr ULONG kNone = 0xFFFFFFFFu;

struct Parts {
    ULONG start[kParts];
    ULONG end[kParts];
    ULONG length[kParts];
    ULONG size[kParts];
    bool Defined(ULONG k) const { return start[k] != kNone; }
};

// Reads and checks the sixteen partitions; raised errors name m's scheme (file when m was
// built outside the registry). debugLine: the per-partition debug line of the table variant.
void ReadParts(BadBlockMgr& m, Parts& p, const char* file, bool debugLine);
// Reads rule limit j (default def); a value above 15 raises 553.
ULONG ReadRuleLimit(BadBlockMgr& m, ULONG j, ULONG def, const char* file);
// Program deselection of everything outside the data areas (commit after each partition).
void DeselectOutsideData(BadBlockMgr& m, const Parts& p);

// Per-DUT bad flags (m_dev_blocks bytes) from the DUT's list.
void FlagBad(const BadBlockMgr& m, ULONG dut, UCHAR* flags);

// The fixed rule over partitions first..last (clipped to 15) for one DUT. Returns false when
// the DUT failed (the message and report are done; later partitions stay unmapped).
// unit 1 and 2 (groups false): a unit maps only when all its blocks are good, and the
// partition needs one such unit. groups: every good block maps, and every group of `unit`
// blocks (the last one cut at End) needs one.
bool FixedRule(BadBlockMgr& m, const Parts& p, ULONG dut, ULONG first, ULONG last, ULONG unit,
               bool groups, const UCHAR* bad, ULONG* map);
// The skip rule over the defined partitions first..15 for one DUT.
void SkipRule(BadBlockMgr& m, const Parts& p, ULONG dut, ULONG first, const UCHAR* bad,
              ULONG* map);

// Each socket's block map and bad flags (m_dev_blocks entries each), as both classes keep
// them: allocated once, translated through and released here, so that neither class can
// leave one of them behind.
struct SocketMaps {
    ULONG* map[MAX_SOCKET_NUM] = {};
    UCHAR* bad[MAX_SOCKET_NUM] = {};

    // Socket i's map and flags where not there yet: the map all kNone, the flags 0. A
    // refusal names m's scheme (file when m was built outside the registry).
    void Alloc(const BadBlockMgr& m, ULONG i, const char* file);
    // phys[i]: socket i's block of logical; kNone past the device or without a map.
    void Translate(const BadBlockMgr& m, ULONG logical, ULONG* phys) const;
    // A page of a block that a socket maps nowhere (kNone) is programmed on no socket there:
    // its pointer goes to NULL and the mode to one pointer per socket.
    void DropUnmapped(const BadBlockMgr& m, ULONG blk, BadBlockMgr::DATA_MODE_E& mode,
                      UCHAR** data) const;
    void Free(FlashProgAPI* api);
};

}  // namespace mbbs
