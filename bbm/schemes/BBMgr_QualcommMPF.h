// The QMP partition template ("Qualcomm Multiple Partition style") and the core its copies
// share. Sixteen partitions come from the job settings (Start, End, Length per partition,
// see PartitionTable.h); everything outside their data areas is taken out of the program
// selection, each partition is skip-mapped per socket inside itself with its spare blocks
// as the reserve, and the device algorithm gets a special bad-block-mark list.
//
// BBMgr_QmpCore holds the template's data and rules once. A scheme of the family is a row
// (QmpVariant: key texts, reserve-failure line, selection switches, accepted page sizes,
// mark list) on it plus its own class, with its destructor line and its registry entry:
// BBMgr_QualcommMPF is the template row; the copies derive from the core with rows of
// their own (they are not QMP templates themselves); subclasses of the template derive
// from BBMgr_QualcommMPF.
//
// What a subclass may override, besides the BadBlockMgr slots:
// - AfterBaseInitialize(): lines of its own, right after the base initialisation;
// - PartitionSettingsRead(): further settings, read after the partition keys and their
//   checks and before the selection changes;
// - PageDataGet / PageDataGetRead for page rules (the core keeps the base image page);
// - HasSpecialBBmark when the list applies only to some geometries;
// - Initialize, calling the core's first, for settings and tables of its own.
// It keeps BlockNumTranslate, NumBlocksProgGet, BadBlocksReadNotify and MapBlocks; a
// scheme whose mapping differs in a point sets m_mapRule (PartitionTable.h) instead.
// A scheme with more than 16 partitions passes its count to the core: the partition values
// and key texts then live in host memory (the in-object arrays stay unused) and the keys are
// formatted "QMP Partition %d Start" / "End" / "Length"; reach them through PartTable().
#pragma once
#include "BBMarkList.h"
#include "BBMgr_Qualcomm.h"
#include "PartitionTable.h"

// One scheme of the family as data.
struct QmpVariant {
    enum ListLength {
        LIST_SPARE,    // one entry per spare byte of the page (spare words x word size)
        LIST_BY_PAGE,  // 16, 64 or 224 entries for 512-, 2048- or 4096-byte pages
        LIST_FIXED,    // len8 / len16 entries
        LIST_NONE,     // no list (the bus word is still checked): HasSpecialBBmark 0
    };
    enum { PAGES_512 = 1, PAGES_2048 = 2, PAGES_4096 = 4, PAGES_8192 = 8 };
    enum { NO_MARK = 0xFFFF };

    const char* const* startKeys;  // 16 key texts each
    const char* const* endKeys;
    const char* const* lengthKeys;
    const char* reserveFmt;  // partition index from 0, socket number
    bool commitEach;         // BlockSelectCommit after every partition of the selection
    bool tailAtLast;         // deselect behind partition 16's data end when it is used
    USHORT pageSizes;        // accepted main-area sizes (PAGES_*); 0 = any, unchecked
    UCHAR listLength;        // ListLength
    USHORT len8, len16;      // LIST_FIXED: entries with the end code, per bus width
    USHORT marks8[3];        // fixed positions carrying the mark code (NO_MARK = none)
    USHORT marks16[3];
    bool settingsCodes;      // the template codes: 0 (and 5 on 512-byte pages) and the
                             // "Special BB Mark Valid" / "Bad Block Marker Offset" /
                             // "Bad Block Mark Masks" position
    // The scheme owns the program selection: every block is deselected, then exactly the
    // data areas are selected (one commit); Start and data end are checked against the
    // device first. Otherwise the QMP deselection above.
    bool selectDataOnly = false;
};

// The QMP partition keys.
extern const char* const kQmpStartKeys[16];
extern const char* const kQmpEndKeys[16];
extern const char* const kQmpLengthKeys[16];
// Reserve-failure lines of the family.
extern const char kQmpReserveSkt[];  // "Not enough blocks in partition %d on SKT %d \n"
extern const char kQmpReserveDut[];  // "Not enough blocks in partition %d on DUT%d \n"
// The row of "Pellox Multiple Partition style" and the copies built on it (V2, "Multiple
// Parition Skip for MLC"): the template with a 64-entry mark list whatever the spare size,
// the DUT reserve line and any page size.
extern const QmpVariant kQmpList64Row;
// The template without 8192-byte pages: "BBM_Grenlow", "Yorvi Multiple Partition style" and
// "Skip With 3ByteSAMECC".
extern const QmpVariant kQmpTemplateTo4kRow;
// The sixteen partitions alone, without a page-size check or a mark list: "Skip ECC BL" and
// "Skip with mixed ECC".
extern const QmpVariant kQmpPartitionsOnlyRow;

// The mark list of the family's NFC controllers ("NFC MPF" and "Multi-Partition w NFC an
// BBT"): spare bytes 0 and 53 on an 8-bit bus, spare words 0 and 5 on a 16-bit one, in a
// list of `entries` codes that ends at the spare area at the latest (a mark beyond it is
// left out). A bus neither 8 nor 16 bits wide raises for m's scheme; a refused allocation
// is the caller's to report, in its own words.
BBMARK_BUILD_E QmpNfcMarkListBuild(const BadBlockMgr& m, ULONG entries, USHORT** out);

class BBMgr_QmpCore : public BBMgr_Qualcomm {
public:
    enum { QMP_PARTS = 16 };

    // 1: base initialisation, partition keys and checks, selection, maps, mark list.
    void Initialize() override;
    // 2: phys[i] = the map entry of DUT i; 0xFFFFFFFF outside the used partitions.
    using BBMgr_Skip::BlockNumTranslate;
    int BlockNumTranslate(ULONG log, ULONG* phys) override;
    // 3: m_dev_blocks (the whole device is the logical range).
    ULONG NumBlocksProgGet() override;
    // 12: the base acceptance check, then MapBlocks when it passed; non-zero when the host
    // stopped at any of the failures.
    int BadBlocksReadNotify() override;
    // 20, 21
    int HasSpecialBBmark() override { return m_variant->listLength != QmpVariant::LIST_NONE; }
    USHORT* GetSpecialBBmark() override { return m_pBBmark; }
    // 43: frees the maps and the mark list (each class prints its own line first).
    ~BBMgr_QmpCore() override;

    // Rebuilds every socket's map from its list; 1 when the host stopped at a reserve
    // failure.
    int MapBlocks();
    bool IsPartitionUsed(ULONG k) const {
        return k < m_parts && PartStarts()[k] != bbpart::kUnused;
    }

    ULONG m_partStart[QMP_PARTS];   // index k = partition k + 1; 0xFFFFFFFF = unused
    ULONG m_partEnd[QMP_PARTS];     // last block, inclusive
    ULONG m_partLength[QMP_PARTS];  // data blocks
    ULONG m_partSize[QMP_PARTS];    // End - Start + 1
    ULONG m_partBadCnt[MAX_SOCKET_NUM][QMP_PARTS];  // listed bad blocks per DUT, partition
    USHORT* m_pBBmark;              // host memory, built once
    ULONG m_dwPad[QMP_PARTS];       // blocks deselected in front of each partition
    ULONG* m_dwBlockMap[MAX_SOCKET_NUM];  // per DUT, m_dev_blocks entries, host memory
    const char* m_lengthKey[QMP_PARTS];
    const char* m_startKey[QMP_PARTS];
    const char* m_endKey[QMP_PARTS];

protected:
    BBMgr_QmpCore(const BB_SCHEME_PARAMS& p, ULONG markOffset, const QmpVariant& v);
    // parts partitions (more than 16: in host memory, see above).
    BBMgr_QmpCore(const BB_SCHEME_PARAMS& p, ULONG markOffset, const QmpVariant& v, ULONG parts);
    // Further settings of a scheme, after the keys and their checks, before the selection.
    virtual void PartitionSettingsRead() {}
    // Right after the base initialisation, before the keys.
    virtual void AfterBaseInitialize() {}
    bbpart::Table PartTable();

    const QmpVariant* m_variant;
    const ULONG m_parts;         // partitions of the scheme
    bbpart::MapRule m_mapRule;   // the template's rule unless the scheme changes a point

private:
    static ULONG SocketSkip(const BadBlockMgr& m, ULONG dut, ULONG logical, ULONG start);
    void MarkListBuild();
    void DataAreasCheck(const bbpart::Table& t);
    void SelectDataOnly(const bbpart::Table& t);
    void WideStoreBuild();
    const ULONG* PartStarts() const { return m_wide != NULL ? m_wide : m_partStart; }
    ULONG* PadArray() { return m_wide != NULL ? m_wide + 4 * m_parts : m_dwPad; }
    ULONG* BadCounts() { return m_wide != NULL ? m_wide + 5 * m_parts : &m_partBadCnt[0][0]; }

    // Host memory of a scheme with more than 16 partitions: Start, End, Length, Size, pad,
    // then the per-DUT bad counts (ULONGs), the key pointers and their texts.
    ULONG* m_wide;
};

// 0x1a "Qualcomm Multiple Partition style", also registered under further IDs.
class BBMgr_QualcommMPF : public BBMgr_QmpCore {
public:
    BBMgr_QualcommMPF(const BB_SCHEME_PARAMS& p, ULONG markOffset);
    BB_SCHEME_CONSTRUCT(BBMgr_QualcommMPF)
    // 43: "BBMgr_QualcommMPF: dtor\n", the frees, then the BBMgr_Qualcomm destructor.
    ~BBMgr_QualcommMPF() override;

    static const QmpVariant kTemplate;

protected:
    // For subclasses that are the template with another row.
    BBMgr_QualcommMPF(const BB_SCHEME_PARAMS& p, ULONG markOffset, const QmpVariant& v);
};
