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
// - PartitionSettingsRead(): further settings, read after the partition keys and their
//   checks and before the selection changes;
// - PageDataGet / PageDataGetRead for page rules (the core keeps the base image page);
// - HasSpecialBBmark when the list applies only to some geometries;
// - Initialize, calling the core's first, for settings and tables of its own.
// It keeps BlockNumTranslate, NumBlocksProgGet, BadBlocksReadNotify and MapBlocks.
#pragma once
#include "BBMgr_Qualcomm.h"
#include "PartitionTable.h"

// One scheme of the family as data.
struct QmpVariant {
    enum ListLength {
        LIST_SPARE,    // one entry per spare byte of the page (spare words x word size)
        LIST_BY_PAGE,  // 16, 64 or 224 entries for 512-, 2048- or 4096-byte pages
        LIST_FIXED,    // len8 / len16 entries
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
};

// The QMP partition keys.
extern const char* const kQmpStartKeys[16];
extern const char* const kQmpEndKeys[16];
extern const char* const kQmpLengthKeys[16];
// Reserve-failure lines of the family.
extern const char kQmpReserveSkt[];  // "Not enough blocks in partition %d on SKT %d \n"
extern const char kQmpReserveDut[];  // "Not enough blocks in partition %d on DUT%d \n"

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
    int HasSpecialBBmark() override { return 1; }
    USHORT* GetSpecialBBmark() override { return m_pBBmark; }
    // 43: frees the maps and the mark list (each class prints its own line first).
    ~BBMgr_QmpCore() override;

    // Rebuilds every socket's map from its list; 1 when the host stopped at a reserve
    // failure.
    int MapBlocks();
    bool IsPartitionUsed(ULONG k) const { return m_partStart[k] != bbpart::kUnused; }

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
    // Further settings of a scheme, after the keys and their checks, before the selection.
    virtual void PartitionSettingsRead() {}
    bbpart::Table PartTable();

    const QmpVariant* m_variant;

private:
    static ULONG SocketSkip(const BadBlockMgr& m, ULONG dut, ULONG logical, ULONG start);
    void MarkListBuild();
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
