// Partitioned family with stored tables: the template the MPF table schemes are rows on
// (see the header).
#include "BBMgr_MpfTable.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "AlgorithmTypes.h"
#include "BBMgr_QualcommMPF.h"  // the QMP key texts and the reserve line
#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"
#include "BBMarkList.h"

namespace {
// Stands for "no block" in the maps and, set in both Start and End, for a partition that is not in
// use.
const ULONG kNoBlock = 0xFFFFFFFFu;
bool Active(ULONG dut) { return (ActiveDUTMaskGet() >> dut) & 1u; }
ULONG Socket(ULONG dut) { return BadBlockMgr::SocketNumChange(dut + 1); }
}  // namespace

// The null pointers matter: Initialize allocates just what is still NULL, and the destructor frees
// what is not, so an object whose Initialize raised halfway can still be destroyed.
BBMgr_MpfTable::BBMgr_MpfTable(const BB_SCHEME_PARAMS& p, ULONG markOffset,
                               const MpfTableVariant& v)
    : BBMgr_Qualcomm(p, markOffset),
      m_partStart(), m_partEnd(), m_partLength(), m_partSize(), m_partBadCnt(),
      m_pBBmark(NULL), m_dwBlockMap(), m_keyNames(), m_pageBuf(), m_reader(),
      m_usedCount(0), m_tableSwitch(0), m_debug(1), m_fmt(), m_variant(&v) {
    if (v.table != NULL) m_fmt = *v.table;
    m_reader.pageIndex = -1;
    m_reader.flags = NULL;
}

BBMgr_MpfTable::~BBMgr_MpfTable() {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_dwBlockMap[i] != NULL) m_flashapi_p->MemFree(m_dwBlockMap[i]);
        if (m_pageBuf[i] != NULL) m_flashapi_p->MemFree(m_pageBuf[i]);
        m_dwBlockMap[i] = NULL;
        m_pageBuf[i] = NULL;
    }
    if (m_pBBmark != NULL) m_flashapi_p->MemFree(m_pBBmark);
    if (m_reader.flags != NULL) m_flashapi_p->MemFree(m_reader.flags);
    m_pBBmark = NULL;
    m_reader.flags = NULL;
}

// Text beyond 99 characters is cut to fit the line buffer.
void BBMgr_MpfTable::Post(const char* fmt, ...) {
    char line[100];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    MgrLogMsg(line, int(sizeof line));
}

// Raises instead of returning NULL, so callers use the result unchecked. The memory comes from
// m_flashapi_p and has to go back through its MemFree, as the destructor does.
void* BBMgr_MpfTable::Alloc(ULONG bytes) {
    void* p = m_flashapi_p->MemAlloc(bytes);
    if (p == NULL) BB_RAISE(ERR_ALG_FAILED, "Malloc is not successful.");
    return p;
}

// A socket without a list counts as having no bad blocks. The listed count is capped at the list's
// capacity, so a larger count cannot lead the scan past the array.
bool BBMgr_MpfTable::ListedBad(ULONG dut, ULONG block) const {
    if (m_bad_list[dut] == NULL) return false;
    const ULONG n = m_bad_listed[dut] < m_list_capacity ? m_bad_listed[dut] : m_list_capacity;
    for (ULONG j = 0; j < n; ++j)
        if (m_bad_list[dut][j].block == block) return true;
    return false;
}

// ---- Initialize ----------------------------------------------------------------------------

void BBMgr_MpfTable::ReadFirstSettings() {
    const MpfTableVariant& v = *m_variant;
    // I1 - I3; the debug level belongs to this job alone.
    m_debug = v.debugRule == MpfTableVariant::DEBUG_PRESET1 || v.debugRule == MpfTableVariant::DEBUG_AT_LEAST1 ? 1 : 0;
    // The row decides whether the debug level is read before or after the first key; either way it
    // is read at most once.
    const bool readDebug = v.debugRule != MpfTableVariant::DEBUG_NOT_READ;
    if (readDebug && v.debugFirst) m_flashapi_p->SpecialFeatureGet("Debug Messages in Eventlog", &m_debug);
    m_tableSwitch = v.firstDefault;
    // A row without a first key ends with switch 0 whatever its firstDefault says. 0 is the value
    // under which PageDataGet builds the table pages; any other value leaves the image's pages in
    // place.
    if (v.firstKey == NULL)
        m_tableSwitch = 0;
    else if (v.firstRequired)
        BB_SETTING(v.firstKey, &m_tableSwitch);
    else
        m_flashapi_p->SpecialFeatureGet(v.firstKey, &m_tableSwitch);
    if (readDebug && !v.debugFirst) m_flashapi_p->SpecialFeatureGet("Debug Messages in Eventlog", &m_debug);
    // Under this rule a setting of 0 is raised to 1, so the listings and lines that depend on the
    // debug level stay on.
    if (v.debugRule == MpfTableVariant::DEBUG_AT_LEAST1 && m_debug == 0) m_debug = 1;
    if (v.buildFmt != NULL) Post(v.buildFmt, __DATE__, __TIME__, int(m_tableSwitch), int(m_debug));
}

// Gives the logical blocks the image fills in partition k as a half-open range [lo, hi). With
// Start 100, End 199 and Length 10 an ordinary partition gives 100 to 109, a table partition 190
// to 199 unless the row sets lastFromStart, and the top-down placement 196 to 199.
void BBMgr_MpfTable::ImageRange(ULONG k, ULONG& lo, ULONG& hi) const {
    const MpfTableVariant& v = *m_variant;
    const ULONG S = m_partStart[k], E = m_partEnd[k], n = m_partLength[k];
    // The partition checks hold S <= E < dev and n <= E - S + 1.
    if (TablePartition(k) && v.place == MpfTableVariant::PLACE_TOPDOWN4) {
        // Its top four blocks, none below its Start.
        hi = E + 1;
        // Compared as a size first, so a short partition does not reach below its Start: 198 to
        // 199 holds two blocks and gives lo = 198.
        lo = E + 1 - S > 4 ? E + 1 - 4 : S;
    } else if (TablePartition(k) && !v.lastFromStart) {
        hi = E + 1;
        lo = hi - n;
    } else {
        lo = S;
        hi = S + n;
    }
}

// Clears the whole selection before setting the partitions' image ranges, so nothing selected
// earlier survives outside them. The changes are made block by block and committed once at the
// end.
void BBMgr_MpfTable::SelectBlocks() {
    const MpfTableVariant& v = *m_variant;
    const ULONG dev = m_dev_blocks;
    for (ULONG b = 0; b < dev; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
    for (ULONG k = 0; k < m_usedCount; ++k) {
        if (!IsPartitionUsed(k)) continue;
        ULONG lo, hi;
        ImageRange(k, lo, hi);
        for (ULONG b = lo; b < hi; ++b) m_flashapi_p->BlockSelectSet(1, b, 1);
    }
    // The table blocks are pre-programmed, which takes a block inside the image only when it
    // is selected: a Length that leaves them out would leave the tables unwritten.
    if (WritesTables() && dev >= 2) {
        m_flashapi_p->BlockSelectSet(1, dev - 1, 1);
        if (!v.mainOnly) m_flashapi_p->BlockSelectSet(1, dev - 2, 1);
    }
    m_flashapi_p->BlockSelectCommit();
}

// The order matters: the first settings come before the base Initialize, the partition checks
// before anything computes with Start, End and Length, and the selection after m_usedCount is
// known. Buffers, maps and the mark list are made only if absent, so a second call reuses them.
void BBMgr_MpfTable::Initialize() {
    const MpfTableVariant& v = *m_variant;
    const ULONG dev = m_dev_blocks;
    ReadFirstSettings();
    // I4, I5
    BBMgr_Qualcomm::Initialize();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if (m_pageBuf[i] == NULL) m_pageBuf[i] = static_cast<UCHAR*>(Alloc(m_page_bytes2));
    if (m_reader.flags == NULL) {
        m_reader.flags = static_cast<UCHAR*>(Alloc(dev));
        std::memset(m_reader.flags, 0, dev);
    }
    // I6, I7
    for (int k = 0; k < PARTS; ++k) {
        // Row 0 holds the Length keys, row 1 the Start keys and row 2 the End keys; the reads
        // below use the same indices.
        m_keyNames[0][k] = kQmpLengthKeys[k];
        m_keyNames[1][k] = kQmpStartKeys[k];
        m_keyNames[2][k] = kQmpEndKeys[k];
    }
    int prev = -1;  // the previous used partition
    for (int k = 0; k < PARTS; ++k) {
        BB_SETTING(m_keyNames[1][k], &m_partStart[k]);
        BB_SETTING(m_keyNames[2][k], &m_partEnd[k]);
        BB_SETTING(m_keyNames[0][k], &m_partLength[k]);
        const ULONG S = m_partStart[k], E = m_partEnd[k];
        // Computed before the checks, so it means something only once End >= Start has been
        // confirmed. An unused partition, with both at 0xFFFFFFFF, gets size 1 here and is skipped
        // next.
        m_partSize[k] = E - S + 1;
        if (E == kNoBlock && S == kNoBlock) continue;
        // An End at the device end would only be stopped by the mapping's assertion, and a
        // used partition without an End would select blocks past the device.
        if (E >= dev) {
            PartitionCheckFailed(0, ULONG(k));
            BB_RAISE(ERR_ALG_FAILED, "Partition End Address exceeds device size.");
        }
        if (E < S) {
            PartitionCheckFailed(1, ULONG(k));
            BB_RAISE(ERR_ALG_FAILED, "Partition Start address exceeds end address.");
        }
        // MapBlocks relies on this when it takes size minus length as the number of bad blocks a
        // partition can absorb: the unsigned difference cannot wrap.
        if (m_partSize[k] < m_partLength[k]) {
            PartitionCheckFailed(2, ULONG(k));
            BB_RAISE(ERR_ALG_FAILED, v.lengthMsg != NULL ? v.lengthMsg
                                                         : "Partition length exceeds partition size.");
        }
        // Comparing with the previous used partition is enough: each accepted one starts above the
        // end of the one before, so Starts and Ends rise with the index. A Start equal to the
        // previous End is refused too.
        if (prev >= 0 && S <= m_partEnd[prev]) {
            PartitionCheckFailed(3, ULONG(k));
            BB_RAISE(ERR_ALG_FAILED, "Partition overlap.");
        }
        prev = k;
    }
    // Resolved from the row's format rather than from m_fmt, so a repeated Initialize does not
    // build on an earlier result.
    if (v.table != NULL) m_fmt = storedbbt::Resolve(*v.table, m_main_words);
    // The fit is checked just when the format will be used, for writing with switch 0 or for
    // reading back; otherwise a device the table does not fit is still accepted.
    if (v.table != NULL && (m_tableSwitch == 0 || v.readsBack)) {
        const char* why = storedbbt::Misfit(m_fmt, dev, m_page_bytes2);
        if (why != NULL)
            BB_RAISEF(ERR_ALG_FAILED,
                      "Stored bad block table: a device of %u blocks with %u-byte pages has %s.",
                      unsigned(dev), unsigned(m_page_bytes2), why);
    }
    // I8
    m_usedCount = 0;
    // The highest used index plus one, not a count: with partitions 0 and 2 in use it is 3. Loops
    // up to it therefore still test IsPartitionUsed.
    for (int k = 0; k < PARTS; ++k)
        if (IsPartitionUsed(k)) m_usedCount = ULONG(k) + 1;
    const ULONG last = m_usedCount == 0 ? 0 : m_usedCount - 1;
    // The last partition must end below the four reserved blocks: with 1024 blocks its End may be
    // 1019 at most, leaving 1020 to 1023. Testing dev < 5 first keeps dev - 5 from wrapping, and
    // PlaceReserved relies on it for dev - 4.
    if (TableLayout() && v.place == MpfTableVariant::PLACE_RESERVED_TOP4 &&
        (dev < 5 || m_usedCount == 0 || m_partEnd[last] > dev - 5))
        BB_RAISE(ERR_ALG_FAILED, "There are no enough blocks for BBTs.");
    if (TableLayout() && v.place == MpfTableVariant::PLACE_TOPDOWN4 && m_usedCount == 0)
        BB_RAISE(ERR_ALG_FAILED, "No partition is in use: the tables need a last partition.");
    // I9 - I12
    SelectBlocks();
    // I13
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_dwBlockMap[i] != NULL) continue;
        m_dwBlockMap[i] = static_cast<ULONG*>(Alloc(dev * 4));
        // Identity until MapBlocks runs, so a translation asked for before the bad blocks are read
        // returns the block itself.
        for (ULONG b = 0; b < dev; ++b) m_dwBlockMap[i][b] = b;
    }
    // I14
    if (m_pBBmark == NULL) MarkListBuild();
}

// Builds the list of spare positions and codes, counted in bytes on 8-bit devices and in words on
// 16-bit ones. The finished list belongs to m_pBBmark and is freed by the destructor.
void BBMgr_MpfTable::MarkListBuild() {
    if (m_variant->marks == MpfTableVariant::MARKS_OFFSET_ONLY) {
        MarkListOffsetOnly();
        return;
    }
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        BB_RAISE(ERR_ALG_FAILED, "device data width specified nither 16 nor 8!?");
    // The list ends at entry 63, or earlier at the last spare position of the page; a mark
    // that would lie at or past the end is left out.
    const ULONG end = BBMarkListEndAt(MARK_ENTRIES, m_spare_words);
    ULONG valid = 0, off = 0, masks = 0;
    m_flashapi_p->SpecialFeatureGet("Special BB Mark Valid", &valid);
    m_flashapi_p->SpecialFeatureGet("Bad Block Marker Offset", &off);
    m_flashapi_p->SpecialFeatureGet("Bad Block Mark Masks", &masks);
    // An offset asked for by the settings is refused when it does not fit, while a standard
    // position past the end is silently dropped by add below.
    if (valid != 0 && off >= end)
        BB_RAISEF(ERR_ALG_FAILED,
                  "Bad Block Marker Offset = %u lies beyond the special bad block mark list (%u "
                  "positions).",
                  unsigned(off), unsigned(end));
    // Six is the most the 16-bit branch can add: positions 0, 5 and the special offset as whole
    // words, then the same three again with a single-byte code.
    BBMarkPos rows[6];
    ULONG n = 0;
    const auto add = [&](ULONG pos, USHORT code) {
        if (pos < end) rows[n++] = BBMarkPos{pos, code};
    };
    if (m_dev_word_size == 1) {
        add(m_main_words == 512 ? 5 : 0, BBMC_ALL_LOW);
        if (valid != 0) add(off, BBMC_ALL_LOW);
    } else {
        // 256 words are a 512-byte main area, the 16-bit counterpart of the 512 test in the 8-bit
        // branch; such pages also get position 5.
        const bool small = m_main_words == 256;
        add(0, BBMC_ALL_WORD);
        if (small) add(5, BBMC_ALL_WORD);
        if (valid != 0) {
            add(off, BBMC_ALL_WORD);
            // Mask 1 adds low-byte entries and mask 2 high-byte entries beside the whole-word
            // ones, at the special offset and at the standard positions. Any other value adds
            // none.
            if (masks == 1 || masks == 2) {
                const USHORT c = masks == 1 ? BBMC_ALL_LOW : BBMC_ALL_HIGH;
                add(off, c);
                add(0, c);
                if (small) add(5, c);
            }
        }
    }
    const BBMarkListDesc d = {MARK_ENTRIES, end, rows, n};
    USHORT* list = NULL;
    if (BBMarkListBuild(m_flashapi_p, d, &list) != BBMARK_LIST_OK)
        BB_RAISE(ERR_ALG_FAILED, "Malloc is not successful.");
    m_pBBmark = list;
}

// The other mark rule: the standard position plus the one from the offset setting. Without a
// setting both rows name the same position.
void BBMgr_MpfTable::MarkListOffsetOnly() {
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        BB_RAISE(ERR_ALG_FAILED, "device data width specified niether 16 nor 8!?");
    const ULONG end = BBMarkListEndAt(MARK_ENTRIES, m_spare_words);
    const ULONG def = m_dev_word_size == 1 && m_main_words == 512 ? 5 : 0;
    ULONG off = def;
    m_flashapi_p->SpecialFeatureGet("Bad Block Marker Offset", &off);
    // The offset counts bytes; a 16-bit list has one entry per spare word.
    const ULONG pos = m_dev_word_size == 1 ? off : off / 2;
    if (pos >= end)
        BB_RAISEF(ERR_ALG_FAILED,
                  "Bad Block Marker Offset = %u lies beyond the special bad block mark list (%u "
                  "positions).",
                  unsigned(off), unsigned(end));
    const USHORT code = m_dev_word_size == 1 ? BBMC_ALL_LOW : BBMC_ALL_WORD;
    BBMarkPos rows[2] = {BBMarkPos{def, code}, BBMarkPos{pos, code}};
    const BBMarkListDesc d = {MARK_ENTRIES, end, rows, def < end ? 2u : 1u};
    // When the standard position lies past the end the row count is 1, so the setting's position
    // has to move into the first row to be the one used.
    if (def >= end) rows[0] = rows[1];
    USHORT* list = NULL;
    if (BBMarkListBuild(m_flashapi_p, d, &list) != BBMARK_LIST_OK)
        BB_RAISE(ERR_ALG_FAILED, "Malloc is not successful.");
    m_pBBmark = list;
}

// ---- translation and maps ------------------------------------------------------------------

int BBMgr_MpfTable::BlockNumTranslate(ULONG log, ULONG* phys) {
    // phys must have room for MAX_SOCKET_NUM entries. The range check guards the map index, and a
    // socket without a map gets 0xFFFFFFFF.
    if (log > m_dev_blocks - 1) BB_RAISE(ERR_BAD_DATA, "Wrong Block # Passed In");
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        phys[i] = m_dwBlockMap[i] != NULL ? m_dwBlockMap[i][log] : kNoBlock;
    return 0;
}

// Sets stop to 1 when the report returns 0 and otherwise leaves it alone, so one variable can
// collect several reports. The socket is passed as a one-bit mask and data is cut to 16 bits.
void BBMgr_MpfTable::Report(ULONG s, ULONG address, ULONG data, int& stop) {
    if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << s), address, USHORT(data)) == 0)
        stop = 1;
}

// Logical blocks dev - 1 and dev - 2 stay the tables' numbers; the map sends them to the highest
// good blocks of partition k. With 1024 blocks, End 1023 and block 1023 bad, the main table goes
// to 1022 and the mirror to 1021. The partition's image blocks are then placed around them.
int BBMgr_MpfTable::PlaceTables(ULONG s, ULONG k, bool reported) {
    const ULONG S = m_partStart[k], E = m_partEnd[k], dev = m_dev_blocks;
    ULONG* map = m_dwBlockMap[s];
    const bool mainOnly = m_variant->mainOnly;
    const ULONG want = mainOnly ? 1 : 2;
    // The main table in the highest good block, the mirror in the next good one below.
    ULONG found[2] = {kNoBlock, kNoBlock};
    ULONG n = 0;
    if (int32_t(E) > int32_t(S))
        for (ULONG c = E + 1; c-- > S && n < want;)
            if (!ListedBad(s, c)) found[n++] = c;
    int stop = 0;
    if (n < want) {
        Post(m_variant->tooManyMsg != NULL ? m_variant->tooManyMsg
                                           : "Too many bad (%d) blocks in partition %d on DUT%d",
             int(m_partBadCnt[s][k]), int(k), int(Socket(s)));
        // Both tables lose their block even if one good block was found: a main table without its
        // mirror is not written.
        map[dev - 1] = kNoBlock;
        if (!mainOnly && dev >= 2) map[dev - 2] = kNoBlock;
        Report(s, m_partBadCnt[s][k], 0x4444, stop);
        found[0] = found[1] = kNoBlock;
        n = 0;
        // Keeps PlaceImageBlocks from reporting the same partition a second time when it runs out
        // of blocks as well.
        reported = true;
    } else {
        map[dev - 1] = found[0];
        if (!mainOnly) map[dev - 2] = found[1];
        // Silent when the main table sits in the device's last block; a mirror that alone has
        // moved is not announced.
        if (found[0] != dev - 1)
            Post("Mapped socket: %d  BB/PP-table blocks to: %d ", int(Socket(s)), int(found[0]));
    }
    return stop | PlaceImageBlocks(s, k, dev - want, found, n, reported);
}

// Places the image blocks of a table partition in two passes around the taken blocks. With 1024
// blocks, partition 1000 to 1019, Length 4 and tables in 1019 and 1018, image blocks 1016 and 1017
// stay, 1019 moves to 1015 and 1018 to 1014. Returns 1 if a failure report asked to stop, else 0.
int BBMgr_MpfTable::PlaceImageBlocks(ULONG s, ULONG k, ULONG placedLo, const ULONG* taken,
                                     ULONG nTaken, bool reported) {
    const ULONG S = m_partStart[k], E = m_partEnd[k];
    ULONG* map = m_dwBlockMap[s];
    ULONG lo, hi;
    ImageRange(k, lo, hi);
    if (hi > placedLo) hi = placedLo;  // the placed blocks are no longer the range's
    // If the placed blocks cover the whole range it becomes empty, and both passes below do
    // nothing.
    if (lo > hi) lo = hi;
    const auto isTaken = [&](ULONG p) {
        for (ULONG i = 0; i < nTaken; ++i)
            if (taken[i] == p) return true;
        return false;
    };
    const auto selected = [&](ULONG l) { return l >= lo && l < hi; };
    // An unselected block keeps its own number only while nothing else lands there: one
    // physical block never answers for two logical ones.
    const auto release = [&](ULONG p) {
        // The map[p] == p test limits this to entries still at identity, so a block already moved
        // elsewhere or already set to no block is not touched.
        if (p < placedLo && !selected(p) && map[p] == p) map[p] = kNoBlock;
    };
    for (ULONG i = 0; i < nTaken; ++i) release(taken[i]);

    const BadBlkTable* list = m_bad_list[s];
    const ULONG listed = list == NULL ? 0
                         : m_bad_listed[s] < m_list_capacity ? m_bad_listed[s]
                                                             : m_list_capacity;
    // In place first (the list rises with the block), so that a moved block never lands on
    // one kept in place.
    ULONG moved = 0, j = 0;
    // Relies on the bad list being in ascending order: j only moves forward, so list and range are
    // walked together once.
    for (ULONG l = lo; l < hi; ++l) {
        while (j < listed && list[j].block < l) ++j;
        const bool bad = j < listed && list[j].block == l;
        map[l] = bad || isTaken(l) ? kNoBlock : l;
        moved += map[l] == kNoBlock;
    }
    if (moved == 0) return 0;
    // The rest, from the top down, onto the highest good blocks of the partition that hold
    // nothing: neither a table, nor a block kept in place, nor one moved before.
    bool missing = false;
    // next is shared by all moved blocks and only falls, so a candidate handed out once is not
    // offered again.
    ULONG next = E + 1, jd = listed;  // candidates below next; list entries [0, jd) <= them
    for (ULONG l = hi; l-- > lo;) {
        if (map[l] != kNoBlock) continue;
        ULONG got = kNoBlock;
        while (got == kNoBlock && next > S) {
            const ULONG c = --next;
            while (jd > 0 && list[jd - 1].block > c) --jd;
            // Skipping every selected candidate loses nothing: after the first pass a selected
            // block is either kept in place, bad, or taken by a table.
            if ((jd > 0 && list[jd - 1].block == c) || isTaken(c) || selected(c)) continue;
            got = c;
        }
        // next has reached Start by now, so the remaining blocks without a place come here too and
        // keep 0xFFFFFFFF; they lead to one report after the loop.
        if (got == kNoBlock) {
            missing = true;
            continue;
        }
        map[l] = got;
        release(got);
        Post("SKT:%d, image block %d moved to %d", int(Socket(s)), int(l), int(got));
    }
    int stop = 0;
    if (missing && !reported) {
        // As for the tables: the partition has no good block left for an image block.
        Post(m_variant->tooManyMsg != NULL ? m_variant->tooManyMsg
                                           : "Too many bad (%d) blocks in partition %d on DUT%d",
             int(m_partBadCnt[s][k]), int(k), int(Socket(s)));
        Report(s, m_partBadCnt[s][k], 0x4444, stop);
    }
    return stop;
}

// Places the two tables in the four reserved blocks, outside every partition. With 1024 blocks and
// 1023 bad, logical 1023 goes to 1022 and 1022 to 1021; logical 1021 then gets no block, as its
// own number is in use, while 1020 keeps its own.
int BBMgr_MpfTable::PlaceReserved(ULONG s) {
    const ULONG dev = m_dev_blocks;
    ULONG* map = m_dwBlockMap[s];
    // The first two good blocks of the four at the top; a table without one is not written.
    ULONG found = 0;
    map[dev - 1] = map[dev - 2] = kNoBlock;
    for (ULONG c = dev; c-- > dev - 4 && found < 2;)
        if (!ListedBad(s, c)) map[dev - 1 - found++] = c;
    // The two other reserved blocks keep their numbers unless a table went there.
    for (ULONG L = dev - 4; L < dev - 2; ++L)
        if (map[L] == map[dev - 1] || map[L] == map[dev - 2]) map[L] = kNoBlock;
    if (found == 2) {
        Post("SKT:%d BBT[0] mapped %d --> %d, BBT[1] mapped %d --> %d\n", int(Socket(s)),
             int(dev - 1), int(map[dev - 1]), int(dev - 2), int(map[dev - 2]));
        return 0;
    }
    // With fewer than two found the search went through all four blocks, so 4 - found is exactly
    // the number of bad ones among them.
    Post("Too many bad (%d) blocks in BBTs reserved blocks on DUT%d", int(4 - found), int(Socket(s)));
    int stop = 0;
    Report(s, 4 - found, 0x5555, stop);
    return stop;
}

int BBMgr_MpfTable::PlaceTopDown(ULONG s, ULONG k, bool reported) {
    const ULONG S = m_partStart[k], dev = m_dev_blocks;
    ULONG* map = m_dwBlockMap[s];
    const char* tooMany = m_variant->tooManyMsg != NULL
                              ? m_variant->tooManyMsg
                              : "Too many bad (%d) blocks in partition %d on DUT%d";
    const int bad = int(m_partBadCnt[s][k]), sock = int(Socket(s));
    int stop = 0;
    ULONG mapped = 0;
    // Logical dev - 1 down to dev - 4 onto the good blocks from the top down, inside the
    // partition only: one with no good block left there is not written.
    ULONG P = dev;  // next candidate + 1
    // L - phys cannot wrap below: the candidate starts level with L and drops by at least one for
    // each L, so the physical block is at or below the logical one.
    for (ULONG L = dev; L-- > 0 && L >= S && mapped < 4;) {
        while (P > S && ListedBad(s, P - 1)) --P;
        if (P <= S) {
            map[L] = kNoBlock;
            break;
        }
        const ULONG phys = --P;
        map[L] = phys;
        if (L != phys) dbgprintf("Mapped socket: %d  BB/PP-table %d blocks to: %d \n", sock, int(L), int(phys));
        // A shift of up to four blocks is accepted. Logical 1023 on physical 1018 is five away and
        // is reported, yet the mapping stands and the loop goes on.
        if (L - phys > 4) {
            Post(tooMany, bad, int(k), sock);
            Report(s, ULONG(bad), 0x4444, stop);
            reported = true;
        }
        ++mapped;
    }
    if (mapped < 4) {
        // The loop above may have stopped early, so the logical blocks it did not reach still hold
        // identity and must be cleared. Those below Start are not this partition's and keep their
        // entry.
        for (ULONG l = mapped; l < 4 && l < dev; ++l)
            if (dev - 1 - l >= S) map[dev - 1 - l] = kNoBlock;
        Post(tooMany, bad, int(k), sock);
        Report(s, ULONG(bad), 0x4444, stop);
        reported = true;
    }
    // The partition's other selected blocks (a partition ending below the device's top)
    // stay clear of the four.
    ULONG placedLo = dev >= 4 ? dev - 4 : 0;
    if (placedLo < S) placedLo = S;
    ULONG taken[4], n = 0;
    for (ULONG L = placedLo; L < dev && n < 4; ++L)
        if (map[L] != kNoBlock) taken[n++] = map[L];
    return stop | PlaceImageBlocks(s, k, placedLo, taken, n, reported);
}

// Rebuilds each socket's map from its bad list, inactive sockets included. It starts from
// identity, so nothing of the previous devices' maps remains. Returns 1 when a failure report
// asked to stop; mapping still runs to the end.
int BBMgr_MpfTable::MapBlocks() {
    const MpfTableVariant& v = *m_variant;
    const ULONG dev = m_dev_blocks;
    int stop = 0;
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        ULONG* map = m_dwBlockMap[s];
        BB_ASSERT_MSG(map != NULL, "m_dwBlockMap[s] != NULL");
        for (ULONG b = 0; b < dev; ++b) map[b] = b;  // M1
        for (int k = 0; k < PARTS; ++k) m_partBadCnt[s][k] = 0;
        const BadBlkTable* list = m_bad_list[s];
        const ULONG listed = list == NULL ? 0
                             : m_bad_listed[s] < m_list_capacity ? m_bad_listed[s]
                                                                 : m_list_capacity;
        for (ULONG k = 0; k < m_usedCount; ++k) {
            if (!IsPartitionUsed(k)) continue;
            const ULONG S = m_partStart[k], E = m_partEnd[k];
            // The first KeepInPlace() partitions are not shifted: a bad block there keeps its own
            // number. They are reported only when all their blocks are bad.
            const bool inPlace = k < KeepInPlace();
            ULONG bad = 0;
            for (ULONG j = 0; j < listed; ++j) bad += list[j].block >= S && list[j].block <= E;
            m_partBadCnt[s][k] = bad;
            bool report = false;
            if (inPlace) {
                if (bad >= m_partSize[k]) {
                    Post("Not enough good blocks in partition %d on DUT%d \n", int(k), int(Socket(s)));
                    report = true;
                }
            } else if (bad > m_partSize[k] - m_partLength[k]) {
                Post(v.reserveMsg != NULL ? v.reserveMsg : kQmpReserveDut, int(k), int(Socket(s)));
                report = true;
            }
            if (report) Report(s, 0, 1, stop);
            if (TablePartition(k)) {
                stop |= v.place == MpfTableVariant::PLACE_TOPDOWN4 ? PlaceTopDown(s, k, report)
                                                                   : PlaceTables(s, k, report);
                continue;
            }
            BB_ASSERT_MSG(E < dev, "endPart<m_dev_blocks");
            BB_ASSERT_MSG(int32_t(S) >= 0, "logBlock>=0");
            ULONG j = 0;
            while (j < listed && list[j].block < S) ++j;
            ULONG p = S;
            // p runs ahead of lb by the number of bad blocks skipped. In partition 0 to 9 with 3
            // and 4 bad, logical 2 stays at 2, 3 goes to 5 and 7 to 9; logical 8 and 9 find
            // nothing left and get no block.
            for (ULONG lb = S; lb <= E; ++lb, ++p) {
                while (j < listed && list[j].block == p) {
                    ++j;
                    if (!inPlace) {
                        ++p;
                        // Continues the inner while, so a run of adjacent bad blocks is skipped in
                        // one go before lb is mapped.
                        continue;
                    }
                    if (PostKeptInPlace())
                        Post("BB found & ignored for Skt: %d P: %d i:%d LogB:%5d Map2:%5d EndP:%5d",
                             int(Socket(s)), int(k), int(j), int(lb), int(p), int(E));
                    break;
                }
                // Nothing past the partition: that image block has no place on this socket.
                map[lb] = p <= E ? p : kNoBlock;
            }
        }
        // Done after the partitions, once per socket: the reserved blocks lie above the last
        // partition, so the loop above has left them at identity.
        if (TableLayout() && v.place == MpfTableVariant::PLACE_RESERVED_TOP4) stop |= PlaceReserved(s);
    }
    return stop;
}

// A nonzero result of the base check ends the call before the maps are rebuilt. MapsBuilt runs
// after MapBlocks so that it sees finished maps, and the listings afterwards do not change the
// result.
int BBMgr_MpfTable::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    int stop = MapBlocks();
    stop |= MapsBuilt();
    const UCHAR list = m_variant->listing;
    if (list == MpfTableVariant::LIST_NONE ||
        (list != MpfTableVariant::LIST_ALWAYS && m_debug == 0))
        return stop;
    for (int s = 3; s >= 0; --s)
        if (Active(ULONG(s)))
            for (ULONG k = 0; k < m_usedCount; ++k) PrintPartitionTable(s, int(k));
    if (list != MpfTableVariant::LIST_DEBUG_PARTS)
        for (int s = 3; s >= 0; --s) PrintMappedBlocks(s);
    return stop;
}

void BBMgr_MpfTable::PrintPartitionTable(int s, int k) {
    // The heading hangs on index 0 and comes before the used test, so it is printed even when
    // partition 0 is not in use.
    if (k == 0) Post("Skt P StartB EndB Size BB");
    if (!IsPartitionUsed(ULONG(k))) return;
    Post("%3X %1X %4d %4d %4d %4d", unsigned(Socket(ULONG(s))), unsigned(k), int(m_partStart[k]),
         int(m_partEnd[k]), int(m_partLength[k]), int(m_partBadCnt[s][k]));
}

// Goes through the bad list, not the map: it shows where the logical block with a bad block's
// number went. Image blocks shifted without being listed themselves do not appear.
void BBMgr_MpfTable::PrintMappedBlocks(int s) {
    const BadBlkTable* list = m_bad_list[s];
    if (list == NULL || m_dwBlockMap[s] == NULL) return;
    const ULONG n = m_bad_listed[s] < m_list_capacity ? m_bad_listed[s] : m_list_capacity;
    for (ULONG j = 0; j < n; ++j) {
        const ULONG b = list[j].block;
        // The map has m_dev_blocks entries; a listed number beyond them would index past it.
        if (b >= m_dev_blocks) continue;
        const ULONG to = m_dwBlockMap[s][b];
        const int sock = int(Socket(ULONG(s)));
        // An entry still at its own number is printed as a number, as "Not used", or, under the
        // remaining rule, as "Not used" from debug level 2 on.
        if (to == b && m_variant->selfMapped != MpfTableVariant::SELF_NUMBER) {
            if (m_variant->selfMapped == MpfTableVariant::SELF_NOT_USED || m_debug > 1)
                Post("SKT:%d, Blocks mapped %d --> Not used", sock, int(b));
            continue;
        }
        Post("SKT:%d, Blocks mapped %d --> %d", sock, int(b), int(to));
    }
}

int BBMgr_MpfTable::GetPreProgBlock(ULONG index, ULONG* phys) {
    // With one block the index is not looked at.
    const ULONG n = m_variant->preProg;
    // With two blocks on a 1024-block device index 0 gives 1023 and index 1 gives 1022; an index
    // out of range falls back to 1023. The return value is this logical number, and phys receives
    // each socket's physical block.
    const ULONG last = m_dev_blocks - 1 - (n > 1 && index < n ? index : 0);
    BlockNumTranslate(last, phys);
    // A table block the reader took out of the job (its own table marks it) is left as it
    // is, also where the image does not reach it.
    if (!m_flashapi_p->BlockSelectGet(1, last))
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = kNoBlock;
    Post(m_variant->preProgFmt != NULL ? m_variant->preProgFmt : "PreProgram (BB-table) Block # %d ",
         int(last));
    return int(last);
}

void BBMgr_MpfTable::NewDevicesNotify() {
    BBMgr_Qualcomm::NewDevicesNotify();
    // Table positions found on the previous devices do not hold for the new ones.
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) m_reader.tableBlock[i] = 0;
}

// ---- table pages ---------------------------------------------------------------------------

void BBMgr_MpfTable::PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                                 ImagePageInfo& info) {
    // The base call fills data with the image's page first, so each early return below hands out
    // the image unchanged.
    BadBlockMgr::PageDataGet(blk, pg, mode, data, info);
    mode = DATA_MODE_SAME;
    const MpfTableVariant& v = *m_variant;
    const ULONG dev = m_dev_blocks;
    // The dev < 2 test has to come before the subtraction, which would wrap. With 1024 blocks,
    // 1022 and 1023 pass as table blocks, or just 1023 for a row with the main table alone.
    if (v.table == NULL || dev < 2 || blk < dev - (v.mainOnly ? 1 : 2)) return;
    if (pg != 0) {
        if (m_tableSwitch != 0 || v.otherPages == MpfTableVariant::OTHERS_IMAGE) return;
        // For the pages behind the table page, NULL pointers hand out no data, while the loop
        // further down hands out pages full of 0xFF.
        if (v.otherPages == MpfTableVariant::OTHERS_SKIPPED) {
            for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = NULL;
            return;
        }
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            std::memset(m_pageBuf[i], 0xFF, m_page_bytes2);
            data[i] = m_pageBuf[i];
        }
        return;
    }
    const UCHAR lines = v.pageLines;
    if (lines == MpfTableVariant::PAGELINES_TEMPLATE && (m_tableSwitch == 0 || v.postDisabled))
        Post("PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X", int(blk), int(pg), int(m_page_bytes2),
             unsigned(m_tableSwitch));
    if (m_tableSwitch != 0) return;
    if (lines == MpfTableVariant::PAGELINES_CONSOLE)
        dbgprintf("PageDataGet Blk:%d P:%d S:%d\n", int(blk), int(pg), int(m_page_bytes2));
    // Set only once the table is sure to be built: each socket has its own bad blocks and so its
    // own page, whereas the returns above leave one mode for all.
    mode = DATA_MODE_PER_DUT;
    // The writer starts every active socket's page erased; an inactive socket's buffer is
    // not handed out.
    storedbbt::WritePages(*this, m_fmt, blk, m_pageBuf, data, m_debug);
    // Socket 0 may be inactive and then has no page; the lines below read bytes 512 and 513 of it
    // and are left out.
    if (data[0] == NULL) return;
    if ((lines == MpfTableVariant::PAGELINES_TEMPLATE && m_debug != 0) ||
        lines == MpfTableVariant::PAGELINES_ADDED)
        Post("Added BB-TABLE in image.bin %d %d %x %x", int(blk), int(pg), unsigned(data[0][512]),
             unsigned(data[0][513]));
    else if (lines == MpfTableVariant::PAGELINES_CONSOLE)
        dbgprintf("Added BB-TABLE in image.bin %d %d %x %x\n", int(blk), int(pg),
                  unsigned(data[0][512]), unsigned(data[0][513]));
}

// ---- table reader --------------------------------------------------------------------------

int BBMgr_MpfTable::BB_InitialHandleBBMark() {
    m_reader.Start(*this);
    return 1;
}

// Without a table format there is no page to ask for, so 0 is returned before the reader is
// involved.
int BBMgr_MpfTable::BB_TableQueryPage(int idx, int& block, int& page) {
    if (m_variant->table == NULL) return 0;
    return storedbbt::Reader::QueryPage(*this, idx, block, page);
}

// Rows that do not read tables back answer 0 here and in BB_GetBadBlockInfo. For the others the
// reader works in m_pageBuf, the same buffers PageDataGet builds its pages in, so page contents do
// not outlast either use.
int BBMgr_MpfTable::BB_TableAnalyzeResult(int idx, USHORT** perDutPage) {
    if (!m_variant->readsBack) return 0;
    // Printed for the first page of the search only, not for each page analysed.
    if (idx == 0 && m_variant->searchLine != NULL) Post(m_variant->searchLine, idx, unsigned(m_main_words));
    return m_reader.Analyze(*this, m_fmt, idx, perDutPage, m_pageBuf, m_debug, m_variant->name);
}

int BBMgr_MpfTable::BB_GetBadBlockInfo(UCHAR* perBlockDutMask) {
    if (!m_variant->readsBack) return 0;
    return m_reader.Result(*this, perBlockDutMask);
}
