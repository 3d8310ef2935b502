// Region skips: the device is cut into fixed regions and a region skips only its own bad
// blocks, so a bad block never moves another region's data. This unit owns the rules such
// schemes share on top of the base skip (BadBlockMgr::SkipMap, which places the n-th logical
// block of a region on the n-th good block from the region's start):
//   - counting a socket's listed bad blocks inside a region [first, end);
//   - whether a region of `blocks` blocks from `first` fits below `end`, tested without
//     forming a sum that can wrap;
//   - the per-zone bad-block limit of zoned layouts (zones of equal size, a socket failing
//     when one of its whole zones holds more bad blocks than the zone has spares);
//   - a translation that runs off the device: refused (40) on a socket still in the job,
//     no block (0xFFFFFFFF) on one the host has taken out, so a socket failed for its bad
//     blocks does not stop the others mid-job;
//   - failing one socket at acceptance: the event-log line, then the host's fail report
//     (READ, the DUT's bit, address 0, data 1); a 0 answer stops the job.
// Sockets are DUT indexes 0-3 here, as in the scheme lists.
#pragma once
#include "BadBlockMgr.h"

namespace regionskip {

// Listed bad blocks b of the DUT with first <= b < end.
ULONG BadCount(const BadBlockMgr& m, ULONG dut, ULONG first, ULONG end);

// True when the DUT lists block b as bad.
bool IsBad(const BadBlockMgr& m, ULONG dut, ULONG b);

// True when blocks first .. first + blocks - 1 all lie below end (no wrap).
inline bool Fits(ULONG first, ULONG blocks, ULONG end) {
    return first <= end && blocks <= end - first;
}

constexpr ULONG NO_BLOCK = 0xFFFFFFFFu;

// True when the DUT is in the job (the board's active DUT mask).
bool Active(ULONG dut);

// The DUT's translation phys when it lies on the device; past the device end it is refused
// (40, raised with the scheme's file) on a DUT still in the job, and NO_BLOCK on one the
// host has taken out.
ULONG OnDevice(const BadBlockMgr& m, ULONG dut, ULONG phys);

// Posts msg and reports the DUT failed; 1 when the host answered 0 (stop), else 0.
int FailSocket(BadBlockMgr& m, ULONG dut, const char* msg);

// The zone limit: for each DUT, the first whole zone (zoneBlocks blocks, `zones` of them
// from block 0) holding more than `limit` listed bad blocks fails the socket with
// "Too many bad blocks in DUT%d (Zone %d: %d blks)" (DUT index + 1, zone, count); the next
// DUT is examined then. 1 when a report was answered 0.
int ZoneLimitCheck(BadBlockMgr& m, ULONG zones, ULONG zoneBlocks, ULONG limit);

}  // namespace regionskip
