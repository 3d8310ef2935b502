// Partitioned family, v2.1: "Qualcomm Multiple Partition v2.1" and the core of the v2.1
// schemes (n partitions from 0, a data offset of whole blocks, selection by membership,
// maps that take the offset, a 64-entry mark list); see the header.
#include "BBMgr_QualcommMPF_21.h"

#include <cstdio>
#include <new>

#include "AlgorithmTypes.h"
#include "BBMarkList.h"
#include "ErrorCodes.h"
#include "Kernel.h"

namespace {
const char kReserveFmt[] = "Not enough blocks in partition %d on DUT%d \n";
const char kBlock7Fmt[] = "Block#7 is bad on DUT%d \n";
const char kFirstBadFmt[] = "Block#%d of partition 0 is bad on DUT%d \n";
const char* const kKeyFmt[3] = {"QMP Partition %u Start", "QMP Partition %u End",
                                "QMP Partition %u Length"};
}  // namespace

BBMgr_Qmp21Core::BBMgr_Qmp21Core(const BB_SCHEME_PARAMS& p, ULONG markOffset,
                                 const Qmp21Variant& v)
    : BBMgr_Qualcomm(p, markOffset),
      m_partStart(NULL), m_partEnd(NULL), m_partLength(NULL), m_partSize(NULL), m_partBadCnt(),
      m_pBBmark(NULL), m_dwBlockMap(), m_maxPartitions(0), m_dataOffset(0), m_dataOffsetBlks(0),
      m_variant(&v), m_keyText(NULL), m_startKey(NULL), m_endKey(NULL), m_lengthKey(NULL) {}

BBMgr_Qmp21Core::~BBMgr_Qmp21Core() {
    ArraysRelease();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_dwBlockMap[i] != NULL) m_flashapi_p->MemFree(m_dwBlockMap[i]);
        m_dwBlockMap[i] = NULL;
    }
    if (m_pBBmark != NULL) m_flashapi_p->MemFree(m_pBBmark);
    m_pBBmark = NULL;
}

void BBMgr_Qmp21Core::ArraysRelease() {
    delete[] m_partStart;
    delete[] m_partEnd;
    delete[] m_partLength;
    delete[] m_partSize;
    m_partStart = m_partEnd = m_partLength = m_partSize = NULL;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        delete[] m_partBadCnt[i];
        m_partBadCnt[i] = NULL;
    }
    delete[] m_keyText;
    delete[] m_startKey;
    delete[] m_endKey;
    delete[] m_lengthKey;
    m_keyText = NULL;
    m_startKey = m_endKey = m_lengthKey = NULL;
}

ULONG* BBMgr_Qmp21Core::HeapArray(ULONG n) {
    ULONG* a = new (std::nothrow) ULONG[n];
    if (a == NULL) BB_RAISE(ERR_ALG_FAILED, "Not Enough Available Memory., partition tables\n");
    for (ULONG k = 0; k < n; ++k) a[k] = 0;
    return a;
}

bbpart::Table BBMgr_Qmp21Core::PartTable() const {
    bbpart::Table t = {m_maxPartitions, m_partStart, m_partEnd,  m_partLength,
                       m_partSize,      m_startKey,  m_endKey,   m_lengthKey};
    return t;
}

void BBMgr_Qmp21Core::KeysBuild(ULONG n) {
    // One text block for all 3n keys, sized to the texts.
    ULONG bytes = 0;
    for (ULONG k = 0; k < n; ++k)
        for (int f = 0; f < 3; ++f) bytes += ULONG(std::snprintf(NULL, 0, kKeyFmt[f], unsigned(k))) + 1;
    m_keyText = new (std::nothrow) char[bytes];
    m_startKey = new (std::nothrow) const char*[n];
    m_endKey = new (std::nothrow) const char*[n];
    m_lengthKey = new (std::nothrow) const char*[n];
    if (m_keyText == NULL || m_startKey == NULL || m_endKey == NULL || m_lengthKey == NULL)
        BB_RAISE(ERR_ALG_FAILED, "Not Enough Available Memory., partition keys\n");
    const char** tables[3] = {m_startKey, m_endKey, m_lengthKey};
    char* p = m_keyText;
    for (ULONG k = 0; k < n; ++k)
        for (int f = 0; f < 3; ++f) {
            const int len = std::snprintf(p, size_t(m_keyText + bytes - p), kKeyFmt[f], unsigned(k));
            tables[f][k] = p;
            p += len + 1;
        }
}

void BBMgr_Qmp21Core::Initialize() {
    BBMgr_Qualcomm::Initialize();
    AreaSettingsRead();

    ULONG n = 0;
    BB_SETTING("QMP Max Partitions", &n);
    if (n == 0) BB_RAISE(ERR_ALG_FAILED, "Image Error: Number of Partitions set to 0.");
    // Every partition holds a block at least; a larger count would size tables and key
    // reads from outside input alone.
    if (n > m_dev_blocks)
        BB_RAISEF(ERR_ALG_FAILED, "QMP Max Partitions = %u exceeds the device's %u blocks.",
                  unsigned(n), unsigned(m_dev_blocks));
    BB_SETTING("QMP Data Offset", &m_dataOffset);

    ArraysRelease();  // a second Initialize may bring another count
    m_maxPartitions = n;
    m_partStart = HeapArray(n);
    m_partEnd = HeapArray(n);
    m_partLength = HeapArray(n);
    m_partSize = HeapArray(n);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) m_partBadCnt[i] = HeapArray(n);
    KeysBuild(n);

    const ULONG W = (m_main_words + m_spare_words) * m_pages_per_blk;
    if (W == 0 || m_dataOffset % W != 0)
        BB_RAISE(ERR_ALG_FAILED, "This algorithm only supports data beginning at a block offset.");
    const ULONG D = m_dataOffset / W;
    if (D >= m_dev_blocks)
        BB_RAISEF(ERR_ALG_FAILED, "QMP Data Offset = %u: %u blocks, not below the device's %u.",
                  unsigned(m_dataOffset), unsigned(D), unsigned(m_dev_blocks));
    m_dataOffsetBlks = D;
    for (ULONG b = 0; b < D; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);

    const bbpart::Table t = PartTable();
    bbpart::ReadKeys(*this, t);
    bbpart::CheckLayout(*this, t);
    for (ULONG k = 0; k < n; ++k) {
        if (!t.Used(k)) continue;
        // The map covers Start .. End; data behind End would have no block of its own or
        // take the next partition's.
        if (m_partLength[k] + D > m_partSize[k])
            BB_RAISEF(ERR_ALG_FAILED,
                      "%s = %u with a data offset of %u blocks exceeds the partition's %u blocks.",
                      m_lengthKey[k], unsigned(m_partLength[k]), unsigned(D),
                      unsigned(m_partSize[k]));
        if (k == 0 && m_variant->oneToOneFirst && m_partStart[0] < D)
            BB_RAISEF(ERR_ALG_FAILED, "%s = %u lies below the data offset of %u blocks.",
                      m_startKey[0], unsigned(m_partStart[0]), unsigned(D));
    }

    // Membership: only the data areas keep the host's selection.
    for (ULONG b = 0; b < m_dev_blocks; ++b) {
        bool data = false;
        for (ULONG k = 0; b >= D && k < n && !data; ++k)
            data = t.Used(k) && b >= m_partStart[k] + D && b < m_partStart[k] + D + m_partLength[k];
        if (!data) m_flashapi_p->BlockSelectSet(1, b, 0);
    }
    m_flashapi_p->BlockSelectCommit();

    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_dwBlockMap[i] != NULL) continue;
        m_dwBlockMap[i] = static_cast<ULONG*>(m_flashapi_p->MemAlloc(m_dev_blocks * 4));
        if (m_dwBlockMap[i] == NULL)
            BB_RAISE(ERR_ALG_FAILED, "Not Enough Available Memory., NULL == m_dwBlockMap\n");
        for (ULONG b = 0; b < m_dev_blocks; ++b) m_dwBlockMap[i][b] = bbpart::kUnused;
    }
    if (m_pBBmark == NULL) MarkListBuild();
}

void BBMgr_Qmp21Core::MarkListBuild() {
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        BB_RAISE(ERR_ALG_FAILED, "device data width specified niether 16 nor 8!?");
    const bool x8 = m_dev_word_size == 1;
    const ULONG p0 = (m_main_words == 512 && x8) ? 5 : 0;
    ULONG pos = p0;
    m_flashapi_p->SpecialFeatureGet("BB Mark position", &pos);
    const ULONG at = (x8 || m_variant->markPosWords) ? pos : pos / 2;
    // The list never reaches past the spare area (read there, a mark would always look
    // erased and an ALL rule would never find the block bad).
    const ULONG end = m_spare_words < MARK_ENTRIES - 1 ? m_spare_words : MARK_ENTRIES - 1;
    if (at >= end)
        BB_RAISEF(ERR_ALG_FAILED,
                  "BB Mark position = %u lies beyond the special bad block mark list (%u positions).",
                  unsigned(pos), unsigned(end));
    const USHORT code = x8 ? BBMC_ALL_LOW : BBMC_ALL_WORD;
    BBMarkPos rows[2] = {{p0, code}, {at, code}};
    const BBMarkListDesc d = {MARK_ENTRIES, end, rows, p0 < end ? 2u : 1u};
    if (p0 >= end) rows[0] = rows[1];
    if (BBMarkListBuild(m_flashapi_p, d, &m_pBBmark) != BBMARK_LIST_OK)
        BB_RAISE(ERR_ALG_FAILED, "Not Enough Available Memory., NULL == m_pBBmark\n");
}

int BBMgr_Qmp21Core::BlockNumTranslate(ULONG log, ULONG* phys) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        phys[i] = (m_dwBlockMap[i] != NULL && log < m_dev_blocks) ? m_dwBlockMap[i][log]
                                                                 : bbpart::kUnused;
    return 0;
}

ULONG BBMgr_Qmp21Core::NumBlocksProgGet() { return m_dev_blocks; }

int BBMgr_Qmp21Core::SocketFail(ULONG dut, const char* fmt, int a, int b) {
    char line[128];
    std::snprintf(line, sizeof line, fmt, a, b);
    MgrLogMsg(line, int(sizeof line));
    return m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << dut), 0, 1) == 0;
}

int BBMgr_Qmp21Core::MapOneToOne(ULONG i, ULONG* map) {
    // Partition 0 without a reserve: a bad block is no block, and one under the data loses
    // that image block on this socket.
    const ULONG S = m_partStart[0], E = m_partEnd[0], L = m_partLength[0], D = m_dataOffsetBlks;
    if (!(E < m_dev_blocks)) BB_RAISE(ERR_INTERNAL, "assert failed: endPart<m_dev_blocks");
    for (ULONG log = S; log <= E; ++log) {
        const ULONG phys = log - D;
        map[log] = bbpart::ListedBadIn(*this, i, phys, phys) != 0 ? bbpart::kUnused : phys;
    }
    for (ULONG b = S; b < S + L; ++b)
        if (bbpart::ListedBadIn(*this, i, b, b) != 0)
            return SocketFail(i, kFirstBadFmt, int(b), int(SocketNumChange(i + 1)));
    return 0;
}

int BBMgr_Qmp21Core::MapBlocks() {
    const ULONG n = m_maxPartitions, D = m_dataOffsetBlks;
    const bool k710 = m_variant->oneToOneFirst;
    int stop = 0;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        ULONG* map = m_dwBlockMap[i];
        if (map == NULL || m_partBadCnt[i] == NULL)
            BB_RAISE(ERR_INTERNAL, "assert failed: m_dwBlockMap[i] != NULL");
        for (ULONG b = 0; b < m_dev_blocks; ++b) map[b] = bbpart::kUnused;
        for (ULONG k = 0; k < n; ++k) m_partBadCnt[i][k] = 0;
        const int sock = int(SocketNumChange(i + 1));
        ULONG k = 0;
        if (k710) {
            if (IsPartitionUsed(0)) stop |= MapOneToOne(i, map);
            k = 1;
        }
        for (; k < n; ++k) {
            if (!IsPartitionUsed(k)) continue;
            const ULONG S = m_partStart[k], E = m_partEnd[k], L = m_partLength[k];
            const ULONG bad = bbpart::ListedBadIn(*this, i, S, E);
            m_partBadCnt[i][k] = bad;
            stop |= PartitionLimitCheck(i, k);
            // The layout checks keep Length + D within the size: the test cannot wrap.
            if (bad > m_partSize[k] - L) stop |= SocketFail(i, kReserveFmt, int(k), sock);
            if (k710 && bbpart::ListedBadIn(*this, i, 7, 7) != 0)
                stop |= SocketFail(i, kBlock7Fmt, sock, 0);
            if (!(E < m_dev_blocks)) BB_RAISE(ERR_INTERNAL, "assert failed: endPart<m_dev_blocks");
            if (int32_t(S) < 0) BB_RAISE(ERR_INTERNAL, "assert failed: logBlock>=0");
            for (ULONG log = S; log <= E; ++log) {
                if (log < S + D) {
                    // One to one onto the blocks in front of Start (below 0 when Start < D).
                    map[log] = log - D;
                    continue;
                }
                const ULONG phys = SkipMap(i, log - D, S);
                map[log] = phys < m_dev_blocks ? phys : bbpart::kUnused;
            }
        }
    }
    return stop;
}

int BBMgr_Qmp21Core::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    return MapBlocks();
}

// ---- 0x73 ------------------------------------------------------------------------------------

const Qmp21Variant BBMgr_QualcommMPF_21::kV21 = {false, false};

BBMgr_QualcommMPF_21::BBMgr_QualcommMPF_21(const BB_SCHEME_PARAMS& p, ULONG markOffset)
    : BBMgr_Qmp21Core(p, markOffset, kV21) {}

BBMgr_QualcommMPF_21::~BBMgr_QualcommMPF_21() { dbgprintf("BBMgr_QualcommMPF_21: dtor\n"); }

BB_SCHEME_REGISTER(BBMgr_QualcommMPF_21, 0x73, "Qualcomm Multiple Partition v2.1",
                   "..\\BBMgr_QualcommMPF_21")
