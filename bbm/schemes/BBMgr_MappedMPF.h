// Core of the multi-partition schemes that keep one block map per socket ("R7200 Multiple
// Partition style", "Skip MPF QLMM", "BBM ZIMG", "Multi-Partition w NFC an BBT"): sixteen
// partitions from "<P> Partition N Start / End / Length" (PartitionTable.h), each skip-mapped
// per socket inside itself (no block past its End), and every logical block translated
// through the socket's map, 0xFFFFFFFF where it has none. Each scheme reads and checks its
// keys, selects its blocks and places its own pages its own way; the partition arrays, the
// maps, the rule that fills them and the translation are here once.
#pragma once
#include "BBMgr_Qualcomm.h"
#include "PartitionTable.h"

class BBMgr_MappedMPF : public BBMgr_Qualcomm {
public:
    enum { PARTS = 16 };

    // The key texts of the three fields, PARTS each.
    struct Keys {
        const char* const* start;
        const char* const* end;
        const char* const* length;
    };

    using BBMgr_Skip::BlockNumTranslate;
    // 2: the socket's map entry; 0xFFFFFFFF past the device or before the maps exist.
    int BlockNumTranslate(ULONG log, ULONG* phys) override;
    ULONG NumBlocksProgGet() override { return m_dev_blocks; }
    ~BBMgr_MappedMPF() override;

protected:
    // translated: what BlockNumTranslate answers (each scheme keeps its own).
    BBMgr_MappedMPF(const BB_SCHEME_PARAMS& p, ULONG markOffset, const Keys& keys, int translated);

    bbpart::Table Parts() {
        bbpart::Table t = {PARTS, m_start, m_end, m_length, m_size, m_keys.start, m_keys.end, m_keys.length};
        return t;
    }
    // Socket i's map (or all four) where not there yet, all 0xFFFFFFFF.
    void MapAlloc(ULONG i);
    void MapsAlloc() {
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) MapAlloc(i);
    }
    // The maps and m_badCnt from the sockets' lists (bbpart::MapSocketsBy, the QMP rule with
    // nothing past a partition's End); reserveFmt as there. 1 when the host stopped the job.
    int MapPartitions(const char* reserveFmt);

    ULONG m_start[PARTS] = {}, m_end[PARTS] = {}, m_length[PARTS] = {}, m_size[PARTS] = {};
    ULONG m_badCnt[MAX_SOCKET_NUM * PARTS] = {};
    ULONG* m_map[MAX_SOCKET_NUM] = {};

private:
    const Keys m_keys;
    const int m_translated;
};
