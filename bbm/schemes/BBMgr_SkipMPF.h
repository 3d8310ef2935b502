// The skip-with-partition family ("Skip with Partition style" and its V21 and OMAP forms).
// The partition table comes from job settings in pages: "SMP Partition Number" partitions,
// each with Start, End and Length keys ("SMP Partition 1 Start" ...). Start and End are
// pages inside the partition's first and last block (rounded down to blocks), Length a
// number of pages (rounded up). Each partition is skip-mapped per socket inside itself with
// its spare blocks as the reserve, as the QMP template maps (PartitionTable.h).
//
// BBMgr_SmpCore holds the data and rules once; each scheme is a row (SmpVariant) on it plus
// its own class with its destructor line and registry entry. The rows differ in the number
// of key texts (28 or 16), in what leaves the program selection (every reserve and every
// block outside the partitions, or only the reserves of partitions 2 on) and in whether the
// device algorithm gets the 64-entry special bad-block-mark list. The OMAP boot copy and
// V21's pair mapping live in their own units, on the hooks below.
#pragma once
#include "BBMgr_Skip.h"
#include "PartitionTable.h"

struct SmpVariant {
    ULONG parts;           // key texts, and the most partitions "SMP Partition Number" may give
    bool outsideDeselect;  // blocks outside the partitions leave the program selection too
    ULONG firstReserve;    // first partition whose reserve is deselected (0 or 1)
    bool markList;         // the 64-entry special bad-block-mark list
};

class BBMgr_SmpCore : public BBMgr_Skip {
public:
    enum { SMP_PARTS = 28, SMP_MARKS = 64 };

    // 1: settings, checks, selection, maps, mark list.
    void Initialize() override;
    // 2: phys[i] = the map entry of DUT i; 0xFFFFFFFF outside the partitions.
    using BBMgr_Skip::BlockNumTranslate;
    int BlockNumTranslate(ULONG log, ULONG* phys) override;
    // 3: m_dev_blocks.
    ULONG NumBlocksProgGet() override;
    // 12: the base acceptance check, then MapBlocks when it passed; non-zero when the host
    // stopped at a failure.
    int BadBlocksReadNotify() override;
    // 20, 21
    int HasSpecialBBmark() override { return m_variant->markList ? 1 : 0; }
    USHORT* GetSpecialBBmark() override { return m_variant->markList ? m_pBBmark : NULL; }
    // 43: frees the maps and the mark list (each class prints its own line first).
    ~BBMgr_SmpCore() override;

    // Rebuilds every socket's map from its list; 1 when the host stopped at a failure.
    virtual int MapBlocks();
    bool IsPartitionUsed(ULONG k) const { return m_partStart[k] != bbpart::kUnused; }

    ULONG m_partStart[SMP_PARTS];   // blocks; index k = partition k + 1; unused: 0xFFFFFFFF
    ULONG m_partEnd[SMP_PARTS];     // last block, inclusive
    ULONG m_partLength[SMP_PARTS];  // data blocks
    ULONG m_partSize[SMP_PARTS];    // End - Start + 1
    ULONG m_partBadCnt[MAX_SOCKET_NUM][SMP_PARTS];
    ULONG m_partNumber;             // "SMP Partition Number"
    USHORT* m_pBBmark;              // host memory, built once
    ULONG m_partReserve[SMP_PARTS]; // End - (Start + Length - 1)
    ULONG* m_dwBlockMap[MAX_SOCKET_NUM];  // per DUT, m_dev_blocks entries, host memory
    const char* m_numberKey;
    const char* m_lengthKey[SMP_PARTS];
    const char* m_startKey[SMP_PARTS];
    const char* m_endKey[SMP_PARTS];

protected:
    BBMgr_SmpCore(const BB_SCHEME_PARAMS& p, ULONG markOffset, const SmpVariant& v);
    bbpart::Table PartTable();

    // Hooks, in the order Initialize calls them:
    // settings read before the partition keys;
    virtual void SettingsBeforeKeys() {}
    // after the keys are read and converted, before the layout is checked;
    virtual void LayoutAdjust() {}
    // the first selection change, before the reserves are deselected;
    virtual void SelectionFirst() {}
    // once the maps (and the mark list) are there.
    virtual void InitializeDone() {}

    // Reports a socket short of blocks in partition k (the family's line, READ fail
    // report); 1 when the host answered 0.
    int ReserveFail(ULONG dut, ULONG k);

    const SmpVariant* m_variant;

private:
    void KeysRead();
    void MarkListBuild();
    static ULONG SocketSkip(const BadBlockMgr& m, ULONG dut, ULONG logical, ULONG start);
};

// 0x42 "Skip with Partition style".
class BBMgr_SkipMPF : public BBMgr_SmpCore {
public:
    BBMgr_SkipMPF(const BB_SCHEME_PARAMS& p, ULONG markOffset);
    BB_SCHEME_CONSTRUCT(BBMgr_SkipMPF)
    ~BBMgr_SkipMPF() override;

    static const SmpVariant kRow;
};
