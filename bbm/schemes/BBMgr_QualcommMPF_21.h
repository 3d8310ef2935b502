// QMP v2.1 ("Qualcomm Multiple Partition v2.1") and the core its two sisters share.
//
// The job names n partitions, counted from 0 ("QMP Partition 0 Start" ... "QMP Partition
// n-1 Length", n = "QMP Max Partitions"), and a data offset of D whole blocks ("QMP Data
// Offset", in bus words): image block L carries device block L - D. The data area of a
// partition is logical Start + D .. Start + D + Length - 1; every other logical block leaves
// the program selection (membership). On each socket the j-th data block of a partition
// goes to the (j+1)-th good block counted from device block Start; logical Start ..
// Start + D - 1 map one to one onto the D blocks in front of Start (deselected, and below
// block 0, as unsigned values, when Start < D).
//
// BBMgr_Qmp21Core holds the data and rules once; a scheme of the family is a row
// (Qmp21Variant) on it plus its class with its destructor line. Hooks for a subclass:
// AreaSettingsRead (settings read right after the base initialisation), PartitionLimitCheck
// (a per-socket rule of its own before the reserve rule) and Initialize (calling the core's
// first). Composites build 0x73 through the registry over part of a device: nothing here
// looks beyond the record's m_dev_blocks, and the destructor releases all it took.
#pragma once
#include "BBMgr_Qualcomm.h"
#include "PartitionTable.h"

struct Qmp21Variant {
    // Partition 0 maps one to one (log - D, no block where that block is bad), without a
    // reserve; a bad block under its data fails the socket. Block 7 must be good on every
    // socket (checked once per used partition from 1 on).
    bool oneToOneFirst;
    // 16-bit bus: "BB Mark position" is a spare word index as it stands (else halved).
    bool markPosWords;
};

class BBMgr_Qmp21Core : public BBMgr_Qualcomm {
public:
    // 1: base initialisation, settings and checks, selection, maps, mark list.
    void Initialize() override;
    // 2: phys[i] = the map entry of DUT i.
    using BBMgr_Skip::BlockNumTranslate;
    int BlockNumTranslate(ULONG log, ULONG* phys) override;
    // 3: m_dev_blocks.
    ULONG NumBlocksProgGet() override;
    // 12: the base acceptance check, then MapBlocks when it passed; non-zero when the host
    // stopped at any failure.
    int BadBlocksReadNotify() override;
    // 20, 21
    int HasSpecialBBmark() override { return 1; }
    USHORT* GetSpecialBBmark() override { return m_pBBmark; }
    // 43: frees the arrays, the maps and the mark list (each class prints its line first).
    ~BBMgr_Qmp21Core() override;

    // Rebuilds every socket's map from its list; 1 when the host stopped at a failure.
    int MapBlocks();
    bool IsPartitionUsed(ULONG k) const { return m_partStart[k] != bbpart::kUnused; }

    enum { MARK_ENTRIES = 64 };

    ULONG* m_partStart;   // n entries each, runtime heap; Start 0xFFFFFFFF = unused
    ULONG* m_partEnd;     // last device block, inclusive
    ULONG* m_partLength;  // data blocks
    ULONG* m_partSize;    // End - Start + 1
    ULONG* m_partBadCnt[MAX_SOCKET_NUM];  // per DUT: listed bad blocks in each partition
    USHORT* m_pBBmark;                    // 64 entries, host memory, built once
    ULONG* m_dwBlockMap[MAX_SOCKET_NUM];  // per DUT, m_dev_blocks entries, host memory
    ULONG m_maxPartitions;                // n
    ULONG m_dataOffset;                   // "QMP Data Offset", bus words
    ULONG m_dataOffsetBlks;               // D

protected:
    BBMgr_Qmp21Core(const BB_SCHEME_PARAMS& p, ULONG markOffset, const Qmp21Variant& v);
    // Settings of a subclass, read right after the base initialisation.
    virtual void AreaSettingsRead() {}
    // A subclass's rule for partition k on DUT i, before the reserve rule; 1 when the host
    // stopped at a failure it reported.
    virtual int PartitionLimitCheck(ULONG dut, ULONG k) {
        (void)dut;
        (void)k;
        return 0;
    }
    // A socket fails: the line (at most one event-log line) and a READ report; 1 when the
    // host answered stop.
    int SocketFail(ULONG dut, const char* fmt, int a, int b);
    bbpart::Table PartTable() const;

    const Qmp21Variant* m_variant;

private:
    void ArraysRelease();
    void KeysBuild(ULONG n);
    void MarkListBuild();
    ULONG* HeapArray(ULONG n);
    int MapOneToOne(ULONG dut, ULONG* map);

    char* m_keyText;           // the 3n key texts, runtime heap
    const char** m_startKey;   // n pointers each into m_keyText
    const char** m_endKey;
    const char** m_lengthKey;
};

// 0x73 "Qualcomm Multiple Partition v2.1", also registered under 0x10a and 0x125.
class BBMgr_QualcommMPF_21 : public BBMgr_Qmp21Core {
public:
    BBMgr_QualcommMPF_21(const BB_SCHEME_PARAMS& p, ULONG markOffset);
    BB_SCHEME_CONSTRUCT(BBMgr_QualcommMPF_21)
    // 43: "BBMgr_QualcommMPF_21: dtor\n", the frees, then the BBMgr_Qualcomm destructor.
    ~BBMgr_QualcommMPF_21() override;

    static const Qmp21Variant kV21;
};
