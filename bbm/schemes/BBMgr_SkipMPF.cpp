// Skip-with-partition family: "Skip with Partition style" (0x42) and the core its OMAP and
// V21 forms share (page-unit keys, checks, selection, per-socket maps, mark list); see the
// header.
#include "BBMgr_SkipMPF.h"

#include <cstdio>

#include "AlgorithmTypes.h"
#include "BBHostMem.h"
#include "BBMarkList.h"
#include "ErrorCodes.h"
#include "Kernel.h"

namespace {

#define SMP_KEYS28(W)                                                                       \
    {BBPART_KEY_("SMP", 1, W),  BBPART_KEY_("SMP", 2, W),  BBPART_KEY_("SMP", 3, W),        \
     BBPART_KEY_("SMP", 4, W),  BBPART_KEY_("SMP", 5, W),  BBPART_KEY_("SMP", 6, W),        \
     BBPART_KEY_("SMP", 7, W),  BBPART_KEY_("SMP", 8, W),  BBPART_KEY_("SMP", 9, W),        \
     BBPART_KEY_("SMP", 10, W), BBPART_KEY_("SMP", 11, W), BBPART_KEY_("SMP", 12, W),       \
     BBPART_KEY_("SMP", 13, W), BBPART_KEY_("SMP", 14, W), BBPART_KEY_("SMP", 15, W),       \
     BBPART_KEY_("SMP", 16, W), BBPART_KEY_("SMP", 17, W), BBPART_KEY_("SMP", 18, W),       \
     BBPART_KEY_("SMP", 19, W), BBPART_KEY_("SMP", 20, W), BBPART_KEY_("SMP", 21, W),       \
     BBPART_KEY_("SMP", 22, W), BBPART_KEY_("SMP", 23, W), BBPART_KEY_("SMP", 24, W),       \
     BBPART_KEY_("SMP", 25, W), BBPART_KEY_("SMP", 26, W), BBPART_KEY_("SMP", 27, W),       \
     BBPART_KEY_("SMP", 28, W)}

const char* const kStartKeys[BBMgr_SmpCore::SMP_PARTS] = SMP_KEYS28("Start");
const char* const kEndKeys[BBMgr_SmpCore::SMP_PARTS] = SMP_KEYS28("End");
const char* const kLengthKeys[BBMgr_SmpCore::SMP_PARTS] = SMP_KEYS28("Length");
const char kReserveFmt[] = "Not enough blocks in partition %d on DUT%d \n";

}  // namespace

BBMgr_SmpCore::BBMgr_SmpCore(const BB_SCHEME_PARAMS& p, ULONG markOffset, const SmpVariant& v)
    : BBMgr_Skip(p, markOffset),
      m_partStart(), m_partEnd(), m_partLength(), m_partSize(), m_partBadCnt(),
      m_partNumber(0), m_pBBmark(NULL), m_partReserve(), m_dwBlockMap(),
      m_numberKey("SMP Partition Number"), m_lengthKey(), m_startKey(), m_endKey(),
      m_variant(&v) {
    for (ULONG k = 0; k < SMP_PARTS; ++k) m_partStart[k] = bbpart::kUnused;
}

BBMgr_SmpCore::~BBMgr_SmpCore() {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) BBHostFree(m_flashapi_p, m_dwBlockMap[i]);
    BBHostFree(m_flashapi_p, m_pBBmark);
}

bbpart::Table BBMgr_SmpCore::PartTable() {
    bbpart::Table t = {m_variant->parts, m_partStart, m_partEnd,  m_partLength,
                       m_partSize,       m_startKey,  m_endKey,   m_lengthKey};
    return t;
}

void BBMgr_SmpCore::KeysRead() {
    const ULONG ppb = m_pages_per_blk;
    for (ULONG k = 0; k < m_variant->parts; ++k) {
        m_partStart[k] = bbpart::kUnused;
        m_partEnd[k] = m_partLength[k] = m_partSize[k] = m_partReserve[k] = 0;
    }
    for (ULONG k = 0; k < m_partNumber; ++k) {
        ULONG start = 0, end = 0, length = 0;
        BB_SETTING(m_startKey[k], &start);
        BB_SETTING(m_endKey[k], &end);
        BB_SETTING(m_lengthKey[k], &length);
        // Pages to blocks: a start or end page inside a block names that block; a length
        // that ends inside a block takes the whole block.
        m_partStart[k] = start / ppb;
        m_partEnd[k] = end / ppb;
        m_partLength[k] = length / ppb + (length % ppb != 0 ? 1 : 0);
        m_partSize[k] = m_partEnd[k] - m_partStart[k] + 1;
        // End == m_dev_blocks passes here and is stopped when the maps are built.
        if (m_partEnd[k] > m_dev_blocks)
            BB_RAISE(ERR_ALG_FAILED, "Partition End Address exceeds device size.");
    }
}

void BBMgr_SmpCore::Initialize() {
    BadBlockMgr::Initialize();
    const SmpVariant& v = *m_variant;
    for (ULONG k = 0; k < v.parts; ++k) {
        m_startKey[k] = kStartKeys[k];
        m_endKey[k] = kEndKeys[k];
        m_lengthKey[k] = kLengthKeys[k];
    }
    SettingsBeforeKeys();
    BB_SETTING(m_numberKey, &m_partNumber);
    // The arrays hold v.parts partitions.
    if (m_partNumber > v.parts)
        BB_RAISEF(ERR_ALG_FAILED, "%s = %u exceeds the %u partitions this scheme holds.",
                  m_numberKey, unsigned(m_partNumber), unsigned(v.parts));
    KeysRead();
    LayoutAdjust();
    // Ascending, no overlap, Length within the partition, data inside the device: the
    // reserve walk and the outside walk below rely on it.
    const bbpart::Table t = PartTable();
    bbpart::CheckLayout(*this, t);

    const ULONG D = m_dev_blocks;
    SelectionFirst();
    for (ULONG k = m_partNumber; k-- > v.firstReserve;) {
        m_partReserve[k] = m_partEnd[k] - (m_partStart[k] + m_partLength[k] - 1);
        // From End down to the data end; an End at the device end names no block.
        for (ULONG b = m_partEnd[k] + 1; b > m_partStart[k] + m_partLength[k]; --b)
            if (b - 1 < D) m_flashapi_p->BlockSelectSet(1, b - 1, 0);
    }
    for (ULONG k = 0; k < v.firstReserve && k < m_partNumber; ++k)
        m_partReserve[k] = m_partEnd[k] - (m_partStart[k] + m_partLength[k] - 1);
    if (v.outsideDeselect) {
        ULONG p = 0;
        for (ULONG b = 0; b < D; ++b) {
            if (p == m_partNumber || b < m_partStart[p]) {
                m_flashapi_p->BlockSelectSet(1, b, 0);
            } else {
                b = m_partEnd[p];  // the partition's blocks keep the host's selection
                ++p;
            }
        }
    }
    m_flashapi_p->BlockSelectCommit();

    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if (m_dwBlockMap[i] == NULL)
            m_dwBlockMap[i] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(D * 4, 0xFF));
    if (v.markList && m_pBBmark == NULL) MarkListBuild();
    InitializeDone();
}

void BBMgr_SmpCore::MarkListBuild() {
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        BB_RAISE(ERR_ALG_FAILED, "device data width specified niether 16 nor 8!?");
    ULONG valid = 0, offset = 0, masks = 0;
    m_flashapi_p->SpecialFeatureGet("Special BB Mark Valid", &valid);
    m_flashapi_p->SpecialFeatureGet("Bad Block Marker Offset", &offset);
    m_flashapi_p->SpecialFeatureGet("Bad Block Mark Masks", &masks);
    const bool x8 = m_dev_word_size == 1;
    // The template's rules: the first spare position, position 5 on 512-byte pages and the
    // setting's position; on a 16-bit bus the masks setting picks the byte compared.
    USHORT code = x8 ? USHORT(BBMC_ALL_LOW) : USHORT(BBMC_ALL_WORD);
    if (!x8 && valid != 0 && masks == 1) code = BBMC_ALL_LOW;
    if (!x8 && valid != 0 && masks == 2) code = BBMC_ALL_HIGH;
    BBMarkPos rows[3];
    ULONG n = 0;
    rows[n++] = BBMarkPos{0, code};
    if (m_main_words == (x8 ? 512u : 256u)) rows[n++] = BBMarkPos{5, code};
    if (valid != 0) {
        if (offset >= SMP_MARKS - 1)
            BB_RAISEF(ERR_ALG_FAILED,
                      "Bad Block Marker Offset = %u lies beyond the special bad block mark "
                      "list (%u positions).",
                      unsigned(offset), unsigned(SMP_MARKS - 1));
        rows[n++] = BBMarkPos{offset, code};
    }
    const BBMarkListDesc d = {SMP_MARKS, SMP_MARKS - 1, rows, n};
    if (BBMarkListBuild(m_flashapi_p, d, &m_pBBmark) != BBMARK_LIST_OK)
        BB_RAISE(ERR_ALG_FAILED, "Not Enough Available Memory., NULL == m_pBBmark\n");
}

int BBMgr_SmpCore::BlockNumTranslate(ULONG log, ULONG* phys) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        phys[i] = (m_dwBlockMap[i] != NULL && log < m_dev_blocks) ? m_dwBlockMap[i][log]
                                                                 : bbpart::kUnused;
    return 0;
}

ULONG BBMgr_SmpCore::NumBlocksProgGet() { return m_dev_blocks; }

ULONG BBMgr_SmpCore::SocketSkip(const BadBlockMgr& m, ULONG dut, ULONG logical, ULONG start) {
    return static_cast<const BBMgr_SmpCore&>(m).SkipMap(dut, logical, start);
}

int BBMgr_SmpCore::MapBlocks() {
    return bbpart::MapSockets(*this, PartTable(), m_dwBlockMap, &m_partBadCnt[0][0], kReserveFmt,
                              &SocketSkip);
}

int BBMgr_SmpCore::ReserveFail(ULONG dut, ULONG k) {
    char line[96];
    std::snprintf(line, sizeof line, kReserveFmt, int(k), int(SocketNumChange(dut + 1)));
    MgrLogMsg(line, int(sizeof line));
    return m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << dut), 0, 1) == 0 ? 1
                                                                                             : 0;
}

int BBMgr_SmpCore::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    // A stop at a reserve failure stops the power-up, as one at the base check does.
    return MapBlocks();
}

// ---- "Skip with Partition style" ---------------------------------------------------------------

const SmpVariant BBMgr_SkipMPF::kRow = {BBMgr_SmpCore::SMP_PARTS, true, 0, true};

BBMgr_SkipMPF::BBMgr_SkipMPF(const BB_SCHEME_PARAMS& p, ULONG markOffset)
    : BBMgr_SmpCore(p, markOffset, kRow) {}

BBMgr_SkipMPF::~BBMgr_SkipMPF() { dbgprintf("BBMgr_SkipMPF: dtor\n"); }

BB_SCHEME_REGISTER(BBMgr_SkipMPF, 0x42, "Skip with Partition style", "..\\BBMgr_Skip_Partition")
