// Partitioned family template: "Qualcomm Multiple Partition style" and the QMP core that its
// copies share (keys, checks, selection, per-socket maps, mark list); see the header.
#include "BBMgr_QualcommMPF.h"

#include "BBHostMem.h"
#include "BBMarkList.h"
#include <cstdio>

#include "ErrorCodes.h"
#include "Kernel.h"

const char* const kQmpStartKeys[16] = BBPART_KEYS16("QMP", "Start");
const char* const kQmpEndKeys[16] = BBPART_KEYS16("QMP", "End");
const char* const kQmpLengthKeys[16] = BBPART_KEYS16("QMP", "Length");
const char kQmpReserveSkt[] = "Not enough blocks in partition %d on SKT %d \n";
const char kQmpReserveDut[] = "Not enough blocks in partition %d on DUT%d \n";

const QmpVariant kQmpList64Row = {
    kQmpStartKeys, kQmpEndKeys, kQmpLengthKeys, kQmpReserveDut,
    true, true, 0,
    QmpVariant::LIST_FIXED, 64, 64,
    {QmpVariant::NO_MARK, QmpVariant::NO_MARK, QmpVariant::NO_MARK},
    {QmpVariant::NO_MARK, QmpVariant::NO_MARK, QmpVariant::NO_MARK},
    true,
};

const QmpVariant kQmpTemplateTo4kRow = {
    kQmpStartKeys, kQmpEndKeys, kQmpLengthKeys, kQmpReserveSkt,
    true, true, QmpVariant::PAGES_512 | QmpVariant::PAGES_2048 | QmpVariant::PAGES_4096,
    QmpVariant::LIST_SPARE, 0, 0,
    {QmpVariant::NO_MARK, QmpVariant::NO_MARK, QmpVariant::NO_MARK},
    {QmpVariant::NO_MARK, QmpVariant::NO_MARK, QmpVariant::NO_MARK},
    true,
};

const QmpVariant kQmpPartitionsOnlyRow = {
    kQmpStartKeys, kQmpEndKeys, kQmpLengthKeys, kQmpReserveSkt,
    true, true, 0,
    QmpVariant::LIST_NONE, 0, 0,
    {QmpVariant::NO_MARK, QmpVariant::NO_MARK, QmpVariant::NO_MARK},
    {QmpVariant::NO_MARK, QmpVariant::NO_MARK, QmpVariant::NO_MARK},
    false,
};

BBMARK_BUILD_E QmpNfcMarkListBuild(const BadBlockMgr& m, ULONG entries, USHORT** out) {
    if (m.m_dev_word_size != 1 && m.m_dev_word_size != 2)
        BB_UNIT_RAISE(m, ERR_ALG_FAILED, "device data width specified niether 16 nor 8!?");
    const bool x8 = m.m_dev_word_size == 1;
    const ULONG want = x8 ? 54 : 6;
    const ULONG end = m.m_spare_words < want ? m.m_spare_words : want;
    const USHORT code = USHORT(x8 ? BBMC_ALL_LOW : BBMC_ALL_WORD);
    const BBMarkPos rows[2] = {{0, code}, {x8 ? 53u : 5u, code}};
    const BBMarkListDesc d = {entries, end, rows, rows[1].pos < end ? 2u : 1u};
    return BBMarkListBuild(m.m_flashapi_p, d, out);
}

// ---- the core ------------------------------------------------------------------------------

BBMgr_QmpCore::BBMgr_QmpCore(const BB_SCHEME_PARAMS& p, ULONG markOffset, const QmpVariant& v)
    : BBMgr_QmpCore(p, markOffset, v, QMP_PARTS) {}

BBMgr_QmpCore::BBMgr_QmpCore(const BB_SCHEME_PARAMS& p, ULONG markOffset, const QmpVariant& v,
                             ULONG parts)
    : BBMgr_Qualcomm(p, markOffset),
      m_partStart(), m_partEnd(), m_partLength(), m_partSize(), m_partBadCnt(),
      m_pBBmark(NULL), m_dwPad(), m_dwBlockMap(), m_lengthKey(), m_startKey(), m_endKey(),
      m_variant(&v), m_parts(parts), m_mapRule(bbpart::QmpRule(&SocketSkip)), m_wide(NULL) {}

BBMgr_QmpCore::~BBMgr_QmpCore() {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_dwBlockMap[i] != NULL) m_flashapi_p->MemFree(m_dwBlockMap[i]);
        m_dwBlockMap[i] = NULL;
    }
    if (m_pBBmark != NULL) m_flashapi_p->MemFree(m_pBBmark);
    m_pBBmark = NULL;
    if (m_wide != NULL) m_flashapi_p->MemFree(m_wide);
    m_wide = NULL;
}

namespace {
constexpr ULONG kWideValues = 9;  // ULONGs per partition: five values, four bad counts
constexpr ULONG kWideKeyBytes = 26;  // "QMP Partition 256 Length" and its end
// Byte offset of the key pointers behind the values.
ULONG WideKeysAt(ULONG parts) {
    const ULONG a = ULONG(sizeof(char*));
    return (kWideValues * parts * 4 + a - 1) / a * a;
}
}  // namespace

bbpart::Table BBMgr_QmpCore::PartTable() {
    if (m_wide == NULL) {
        bbpart::Table t = {QMP_PARTS,  m_partStart, m_partEnd,  m_partLength,
                           m_partSize, m_startKey,  m_endKey,   m_lengthKey};
        return t;
    }
    const ULONG P = m_parts;
    const char* const* keys =
        reinterpret_cast<const char* const*>(reinterpret_cast<UCHAR*>(m_wide) + WideKeysAt(P));
    bbpart::Table t = {P, m_wide, m_wide + P, m_wide + 2 * P, m_wide + 3 * P,
                       keys, keys + P, keys + 2 * P};
    return t;
}

void BBMgr_QmpCore::WideStoreBuild() {
    const ULONG P = m_parts;
    const ULONG bytes = WideKeysAt(P) + 3 * P * ULONG(sizeof(char*)) + 3 * P * kWideKeyBytes;
    m_wide = static_cast<ULONG*>(m_flashapi_p->MemAlloc(bytes));
    if (m_wide == NULL)
        BB_RAISE(ERR_ALG_FAILED, "Not Enough Available Memory., NULL == partition table\n");
    for (ULONG j = 0; j < kWideValues * P; ++j) m_wide[j] = 0;
    const char** keys = reinterpret_cast<const char**>(reinterpret_cast<UCHAR*>(m_wide) + WideKeysAt(P));
    char* text = reinterpret_cast<char*>(keys + 3 * P);
    static const char* const kField[3] = {"Start", "End", "Length"};
    for (ULONG f = 0; f < 3; ++f)
        for (ULONG k = 0; k < P; ++k) {
            std::snprintf(text, kWideKeyBytes, "QMP Partition %d %s", int(k + 1), kField[f]);
            keys[f * P + k] = text;
            text += kWideKeyBytes;
        }
}

void BBMgr_QmpCore::Initialize() {
    BBMgr_Qualcomm::Initialize();
    AfterBaseInitialize();
    const QmpVariant& v = *m_variant;
    if (m_parts > QMP_PARTS) {
        if (m_wide == NULL) WideStoreBuild();
    } else {
        for (int k = 0; k < QMP_PARTS; ++k) {
            m_startKey[k] = v.startKeys[k];
            m_endKey[k] = v.endKeys[k];
            m_lengthKey[k] = v.lengthKeys[k];
        }
    }
    const bbpart::Table t = PartTable();
    bbpart::ReadKeys(*this, t);
    if (v.selectDataOnly) DataAreasCheck(t);
    bbpart::CheckLayout(*this, t);
    PartitionSettingsRead();
    if (v.selectDataOnly)
        SelectDataOnly(t);
    else
        bbpart::DeselectOutsideData(*this, t, PadArray(), v.commitEach, v.tailAtLast);

    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_dwBlockMap[i] != NULL) continue;
        m_dwBlockMap[i] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(m_dev_blocks * 4, -1));
        // No block until the lists are in.
        for (ULONG b = 0; b < m_dev_blocks; ++b) m_dwBlockMap[i][b] = bbpart::kUnused;
    }

    if (v.pageSizes != 0) {
        const ULONG bytes = m_main_words * m_dev_word_size;
        const USHORT bit = bytes == 512    ? QmpVariant::PAGES_512
                           : bytes == 2048 ? QmpVariant::PAGES_2048
                           : bytes == 4096 ? QmpVariant::PAGES_4096
                           : bytes == 8192 ? QmpVariant::PAGES_8192
                                           : 0;
        if ((v.pageSizes & bit) == 0) BB_RAISE(ERR_ALG_FAILED, "Page Size is not supported");
    }
    if (v.listLength == QmpVariant::LIST_NONE) {
        // No list, but the bus word is held to what the template's list would accept.
        if (m_dev_word_size != 1 && m_dev_word_size != 2)
            BB_RAISE(ERR_ALG_FAILED, "device data width specified niether 16 nor 8!?");
    } else if (m_pBBmark == NULL) {
        MarkListBuild();
    }
}

void BBMgr_QmpCore::DataAreasCheck(const bbpart::Table& t) {
    for (ULONG k = 0; k < t.count; ++k) {
        if (!t.Used(k)) continue;
        const ULONG S = t.start[k], X = t.DataEnd(k);
        if (int32_t(S) < 0 || S > m_dev_blocks)
            BB_RAISE(ERR_ALG_FAILED, "Partition Start Address is invalid value.");
        if (int32_t(X) < 0 || X > m_dev_blocks || X < S)
            BB_RAISE(ERR_ALG_FAILED, "Partition Length is invalid value.");
    }
}

void BBMgr_QmpCore::SelectDataOnly(const bbpart::Table& t) {
    for (ULONG b = 0; b < m_dev_blocks; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
    ULONG* pad = PadArray();
    for (ULONG k = 0; k < t.count; ++k) {
        pad[k] = 0;
        if (!t.Used(k)) continue;
        for (ULONG b = t.start[k]; b < t.DataEnd(k); ++b) m_flashapi_p->BlockSelectSet(1, b, 1);
    }
    m_flashapi_p->BlockSelectCommit();
}

void BBMgr_QmpCore::MarkListBuild() {
    const QmpVariant& v = *m_variant;
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        BB_RAISE(ERR_ALG_FAILED, "device data width specified niether 16 nor 8!?");
    const bool x8 = m_dev_word_size == 1;
    const ULONG mainBytes = m_main_words * m_dev_word_size;
    ULONG entries;
    switch (v.listLength) {
        case QmpVariant::LIST_SPARE: entries = m_spare_words * m_dev_word_size; break;
        case QmpVariant::LIST_BY_PAGE:
            entries = mainBytes == 512 ? 16 : mainBytes == 2048 ? 64 : 224;
            break;
        default: entries = x8 ? v.len8 : v.len16; break;
    }
    if (entries == 0) entries = 1;
    const ULONG endPos = BBMarkListEndAt(entries, m_spare_words);
    // Rows in the order they apply (a later one at a position wins); a position at or past
    // the end is never written.
    BBMarkPos rows[9];
    ULONG n = 0;
    auto set = [&](ULONG pos, USHORT c) {
        if (pos >= endPos) return false;
        rows[n].pos = pos;
        rows[n].code = c;
        ++n;
        return true;
    };
    const USHORT code = x8 ? BBMC_ALL_LOW : BBMC_ALL_WORD;
    const USHORT* fixed = x8 ? v.marks8 : v.marks16;
    for (int j = 0; j < 3; ++j) {
        if (fixed[j] == QmpVariant::NO_MARK) continue;
        if (!set(fixed[j], code))
            dbgprintf("special BB mark at spare position %d lies beyond the spare area; left out\n",
                      int(fixed[j]));
    }
    if (v.settingsCodes) {
        const bool smallPage = mainBytes == 512;
        set(0, code);
        if (smallPage) set(5, code);
        ULONG valid = 0, offset = 0, masks = 0;
        m_flashapi_p->SpecialFeatureGet("Special BB Mark Valid", &valid);
        m_flashapi_p->SpecialFeatureGet("Bad Block Marker Offset", &offset);
        m_flashapi_p->SpecialFeatureGet("Bad Block Mark Masks", &masks);
        if (valid != 0) {
            if (!set(offset, code))
                BB_RAISEF(ERR_ALG_FAILED,
                          "Bad Block Marker Offset = %u lies beyond the special bad block mark "
                          "list (%u positions).",
                          unsigned(offset), unsigned(endPos));
            if (!x8 && (masks == 1 || masks == 2)) {
                const USHORT c = masks == 1 ? BBMC_ALL_LOW : BBMC_ALL_HIGH;
                set(offset, c);
                set(0, c);
                if (smallPage) set(5, c);
            }
        }
    }
    const BBMarkListDesc d = {entries, endPos, rows, n};
    const BBMARK_BUILD_E r = BBMarkListBuild(m_flashapi_p, d, &m_pBBmark);
    BB_ASSERT(r != BBMARK_LIST_BAD_LAYOUT);
    if (r != BBMARK_LIST_OK)
        BB_RAISE(ERR_ALG_FAILED, "Not Enough Available Memory., NULL == m_pBBmark\n");
}

int BBMgr_QmpCore::BlockNumTranslate(ULONG log, ULONG* phys) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        phys[i] = (m_dwBlockMap[i] != NULL && log < m_dev_blocks) ? m_dwBlockMap[i][log]
                                                                 : bbpart::kUnused;
    return 0;
}

ULONG BBMgr_QmpCore::NumBlocksProgGet() { return m_dev_blocks; }

ULONG BBMgr_QmpCore::SocketSkip(const BadBlockMgr& m, ULONG dut, ULONG logical, ULONG start) {
    return static_cast<const BBMgr_QmpCore&>(m).SkipMap(dut, logical, start);
}

int BBMgr_QmpCore::MapBlocks() {
    return bbpart::MapSocketsBy(*this, PartTable(), m_dwBlockMap, BadCounts(),
                                m_variant->reserveFmt, m_mapRule);
}

int BBMgr_QmpCore::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    // A stop at a reserve failure stops the power-up, as one at the base check does.
    return MapBlocks();
}

// ---- the template --------------------------------------------------------------------------

const QmpVariant BBMgr_QualcommMPF::kTemplate = {
    kQmpStartKeys, kQmpEndKeys, kQmpLengthKeys, kQmpReserveSkt,
    true, true,
    QmpVariant::PAGES_512 | QmpVariant::PAGES_2048 | QmpVariant::PAGES_4096 | QmpVariant::PAGES_8192,
    QmpVariant::LIST_SPARE, 0, 0,
    {QmpVariant::NO_MARK, QmpVariant::NO_MARK, QmpVariant::NO_MARK},
    {QmpVariant::NO_MARK, QmpVariant::NO_MARK, QmpVariant::NO_MARK},
    true,
};

BBMgr_QualcommMPF::BBMgr_QualcommMPF(const BB_SCHEME_PARAMS& p, ULONG markOffset)
    : BBMgr_QmpCore(p, markOffset, kTemplate) {}

BBMgr_QualcommMPF::BBMgr_QualcommMPF(const BB_SCHEME_PARAMS& p, ULONG markOffset,
                                     const QmpVariant& v)
    : BBMgr_QmpCore(p, markOffset, v) {}

BBMgr_QualcommMPF::~BBMgr_QualcommMPF() { dbgprintf("BBMgr_QualcommMPF: dtor\n"); }

BB_SCHEME_REGISTER(BBMgr_QualcommMPF, 0x1a, "Qualcomm Multiple Partition style",
                   "..\\BBMgr_QualcommMPF")
