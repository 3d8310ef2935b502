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
const ULONG kNoBlock = 0xFFFFFFFFu;
bool Active(ULONG dut) { return (ActiveDUTMaskGet() >> dut) & 1u; }
ULONG Socket(ULONG dut) { return BadBlockMgr::SocketNumChange(dut + 1); }
}  // namespace

BBMgr_MpfTable::BBMgr_MpfTable(const BB_SCHEME_PARAMS& p, ULONG markOffset,
                               const MpfTableVariant& v)
    : BBMgr_Qualcomm(p, markOffset),
      m_partStart(), m_partEnd(), m_partLength(), m_partSize(), m_partBadCnt(),
      m_pBBmark(NULL), m_dwBlockMap(), m_keyNames(), m_pageBuf(), m_reader(),
      m_usedCount(0), m_tableSwitch(0), m_debug(1), m_variant(&v) {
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

void BBMgr_MpfTable::Post(const char* fmt, ...) {
    char line[100];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    MgrLogMsg(line, int(sizeof line));
}

void* BBMgr_MpfTable::Alloc(ULONG bytes) {
    void* p = m_flashapi_p->MemAlloc(bytes);
    if (p == NULL) BB_RAISE(ERR_ALG_FAILED, "Malloc is not successful.");
    return p;
}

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
    // I1 - I3
    m_debug = 1;
    if (v.debugFirst) m_flashapi_p->SpecialFeatureGet("Debug Messages in Eventlog", &m_debug);
    m_tableSwitch = v.firstDefault;
    if (v.firstRequired)
        BB_SETTING(v.firstKey, &m_tableSwitch);
    else
        m_flashapi_p->SpecialFeatureGet(v.firstKey, &m_tableSwitch);
    if (!v.debugFirst) m_flashapi_p->SpecialFeatureGet("Debug Messages in Eventlog", &m_debug);
    Post(v.buildFmt, __DATE__, __TIME__, int(m_tableSwitch), int(m_debug));
}

void BBMgr_MpfTable::SelectBlocks() {
    for (ULONG b = 0; b < m_dev_blocks; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
    for (ULONG k = 0; k < m_usedCount; ++k) {
        if (!IsPartitionUsed(k)) continue;
        if (k + 1 == m_usedCount && TableLayout()) {
            for (ULONG l = 0; l < m_partLength[k]; ++l)
                m_flashapi_p->BlockSelectSet(1, m_partEnd[k] - l, 1);
        } else {
            for (ULONG l = 0; l < m_partLength[k]; ++l)
                m_flashapi_p->BlockSelectSet(1, m_partStart[k] + l, 1);
        }
    }
    m_flashapi_p->BlockSelectCommit();
}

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
        if (m_partSize[k] < m_partLength[k]) {
            PartitionCheckFailed(2, ULONG(k));
            BB_RAISE(ERR_ALG_FAILED, "Partition length exceeds partition size.");
        }
        if (prev >= 0 && S <= m_partEnd[prev]) {
            PartitionCheckFailed(3, ULONG(k));
            BB_RAISE(ERR_ALG_FAILED, "Partition overlap.");
        }
        prev = k;
    }
    if (v.table != NULL && (m_tableSwitch == 0 || v.readsBack)) {
        const char* why = storedbbt::Misfit(*v.table, dev, m_page_bytes2);
        if (why != NULL)
            BB_RAISEF(ERR_ALG_FAILED,
                      "Stored bad block table: a device of %u blocks with %u-byte pages has %s.",
                      unsigned(dev), unsigned(m_page_bytes2), why);
    }
    // I8
    m_usedCount = 0;
    for (int k = 0; k < PARTS; ++k)
        if (IsPartitionUsed(k)) m_usedCount = ULONG(k) + 1;
    // I9 - I12
    SelectBlocks();
    // I13
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_dwBlockMap[i] != NULL) continue;
        m_dwBlockMap[i] = static_cast<ULONG*>(Alloc(dev * 4));
        for (ULONG b = 0; b < dev; ++b) m_dwBlockMap[i][b] = b;
    }
    // I14
    if (m_pBBmark == NULL) MarkListBuild();
}

void BBMgr_MpfTable::MarkListBuild() {
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        BB_RAISE(ERR_ALG_FAILED, "device data width specified nither 16 nor 8!?");
    // The list ends at entry 63, or earlier at the last spare position of the page; a mark
    // that would lie at or past the end is left out.
    const ULONG end = BBMarkListEndAt(MARK_ENTRIES, m_spare_words);
    ULONG valid = 0, off = 0, masks = 0;
    m_flashapi_p->SpecialFeatureGet("Special BB Mark Valid", &valid);
    m_flashapi_p->SpecialFeatureGet("Bad Block Marker Offset", &off);
    m_flashapi_p->SpecialFeatureGet("Bad Block Mark Masks", &masks);
    if (valid != 0 && off >= end)
        BB_RAISEF(ERR_ALG_FAILED,
                  "Bad Block Marker Offset = %u lies beyond the special bad block mark list (%u "
                  "positions).",
                  unsigned(off), unsigned(end));
    BBMarkPos rows[6];
    ULONG n = 0;
    const auto add = [&](ULONG pos, USHORT code) {
        if (pos < end) rows[n++] = BBMarkPos{pos, code};
    };
    if (m_dev_word_size == 1) {
        add(m_main_words == 512 ? 5 : 0, BBMC_ALL_LOW);
        if (valid != 0) add(off, BBMC_ALL_LOW);
    } else {
        const bool small = m_main_words == 256;
        add(0, BBMC_ALL_WORD);
        if (small) add(5, BBMC_ALL_WORD);
        if (valid != 0) {
            add(off, BBMC_ALL_WORD);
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

// ---- translation and maps ------------------------------------------------------------------

int BBMgr_MpfTable::BlockNumTranslate(ULONG log, ULONG* phys) {
    if (log > m_dev_blocks - 1) BB_RAISE(ERR_BAD_DATA, "Wrong Block # Passed In");
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        phys[i] = m_dwBlockMap[i] != NULL ? m_dwBlockMap[i][log] : kNoBlock;
    return 0;
}

int BBMgr_MpfTable::PlaceTables(ULONG s, ULONG k) {
    const ULONG S = m_partStart[k], E = m_partEnd[k], dev = m_dev_blocks;
    ULONG* map = m_dwBlockMap[s];
    // The main table in the highest good block, the mirror in the next good one below.
    ULONG found[2] = {kNoBlock, kNoBlock};
    int n = 0;
    if (int32_t(E) > int32_t(S))
        for (ULONG c = E + 1; c-- > S && n < 2;)
            if (!ListedBad(s, c)) found[n++] = c;
    if (n < 2) {
        Post("Too many bad (%d) blocks in partition %d on DUT%d", int(m_partBadCnt[s][k]), int(k),
             int(Socket(s)));
        map[dev - 1] = kNoBlock;
        if (dev >= 2) map[dev - 2] = kNoBlock;
        return m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << s),
                                              m_partBadCnt[s][k], 0x4444) == 0;
    }
    map[dev - 1] = found[0];
    map[dev - 2] = found[1];
    if (found[0] != dev - 1)
        Post("Mapped socket: %d  BB/PP-table blocks to: %d ", int(Socket(s)), int(found[0]));
    return 0;
}

int BBMgr_MpfTable::MapBlocks() {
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
                Post(kQmpReserveDut, int(k), int(Socket(s)));
                report = true;
            }
            if (report &&
                m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << s), 0, 1) == 0)
                stop = 1;
            if (k + 1 == m_usedCount && TableLayout()) {
                stop |= PlaceTables(s, k);
                continue;
            }
            BB_ASSERT_MSG(E < dev, "endPart<m_dev_blocks");
            BB_ASSERT_MSG(int32_t(S) >= 0, "logBlock>=0");
            ULONG j = 0;
            while (j < listed && list[j].block < S) ++j;
            ULONG p = S;
            for (ULONG lb = S; lb <= E; ++lb, ++p) {
                while (j < listed && list[j].block == p) {
                    ++j;
                    if (!inPlace) {
                        ++p;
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
    }
    return stop;
}

int BBMgr_MpfTable::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    int stop = MapBlocks();
    stop |= MapsBuilt();
    for (int s = 3; s >= 0; --s)
        if (Active(ULONG(s)))
            for (ULONG k = 0; k < m_usedCount; ++k) PrintPartitionTable(s, int(k));
    for (int s = 3; s >= 0; --s) PrintMappedBlocks(s);
    return stop;
}

void BBMgr_MpfTable::PrintPartitionTable(int s, int k) {
    if (k == 0) Post("Skt P StartB EndB Size BB");
    if (!IsPartitionUsed(ULONG(k))) return;
    Post("%3X %1X %4d %4d %4d %4d", unsigned(Socket(ULONG(s))), unsigned(k), int(m_partStart[k]),
         int(m_partEnd[k]), int(m_partLength[k]), int(m_partBadCnt[s][k]));
}

void BBMgr_MpfTable::PrintMappedBlocks(int s) {
    const BadBlkTable* list = m_bad_list[s];
    if (list == NULL || m_dwBlockMap[s] == NULL) return;
    const ULONG n = m_bad_listed[s] < m_list_capacity ? m_bad_listed[s] : m_list_capacity;
    for (ULONG j = 0; j < n; ++j) {
        const ULONG b = list[j].block;
        if (b >= m_dev_blocks) continue;
        const ULONG to = m_dwBlockMap[s][b];
        const int sock = int(Socket(ULONG(s)));
        if (to == b && m_variant->selfMapped != MpfTableVariant::SELF_NUMBER) {
            if (m_variant->selfMapped == MpfTableVariant::SELF_NOT_USED || m_debug > 1)
                Post("SKT:%d, Blocks mapped %d --> Not used", sock, int(b));
            continue;
        }
        Post("SKT:%d, Blocks mapped %d --> %d", sock, int(b), int(to));
    }
}

int BBMgr_MpfTable::GetPreProgBlock(ULONG index, ULONG* phys) {
    (void)index;
    const ULONG last = m_dev_blocks - 1;
    BlockNumTranslate(last, phys);
    Post("PreProgram (BB-table) Block # %d ", int(last));
    return int(last);
}

// ---- table pages ---------------------------------------------------------------------------

void BBMgr_MpfTable::PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                                 ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, pg, mode, data, info);
    mode = DATA_MODE_SAME;
    const MpfTableVariant& v = *m_variant;
    if (v.table == NULL || m_dev_blocks < 2 || blk < m_dev_blocks - 2 || pg != 0) return;
    if (m_tableSwitch == 0 || v.postDisabled)
        Post("PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X", int(blk), int(pg), int(m_page_bytes2),
             unsigned(m_tableSwitch));
    if (m_tableSwitch != 0) return;
    mode = DATA_MODE_PER_DUT;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) std::memset(m_pageBuf[i], 0xFF, m_page_bytes2);
    storedbbt::WritePages(*this, *v.table, blk, m_pageBuf, data, m_debug);
    if (m_debug != 0 && data[0] != NULL)
        Post("Added BB-TABLE in image.bin %d %d %x %x", int(blk), int(pg), unsigned(data[0][512]),
             unsigned(data[0][513]));
}

// ---- table reader --------------------------------------------------------------------------

int BBMgr_MpfTable::BB_InitialHandleBBMark() {
    m_reader.Start(*this);
    return 1;
}

int BBMgr_MpfTable::BB_TableQueryPage(int idx, int& block, int& page) {
    if (m_variant->table == NULL) return 0;
    return storedbbt::Reader::QueryPage(*this, idx, block, page);
}

int BBMgr_MpfTable::BB_TableAnalyzeResult(int idx, USHORT** perDutPage) {
    if (!m_variant->readsBack) return 0;
    return m_reader.Analyze(*this, *m_variant->table, idx, perDutPage, m_pageBuf, m_debug,
                            m_variant->name);
}

int BBMgr_MpfTable::BB_GetBadBlockInfo(UCHAR* perBlockDutMask) {
    if (!m_variant->readsBack) return 0;
    return m_reader.Result(*this, perBlockDutMask);
}
