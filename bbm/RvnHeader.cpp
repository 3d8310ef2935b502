// RVN boot header fields, records and the top placement (see RvnHeader.h).
#include "RvnHeader.h"

#include "BBFlashField.h"
#include "ErrorCodes.h"
#include "PartitionTable.h"

namespace rvn {

ULONG Get(const UCHAR* page, ULONG data, ULONG chunkSpare) {
    return BBGet32LE(page + Raw(data, chunkSpare));
}

void Put(UCHAR* page, ULONG data, ULONG chunkSpare, ULONG v) {
    BBPut32LE(page + Raw(data, chunkSpare), v);
}

ULONG SignatureMismatch(const UCHAR* page) {
    static const UCHAR kSig[4] = {0xB1, 0xB1, 0x0D, 0x40};
    for (ULONG i = 0; i < 4; ++i)
        if (page[OFF_SIGNATURE + i] != kSig[i]) return i;
    return 4;
}

void ReadRecords(const UCHAR* page, ULONG chunkSpare, Record* rec) {
    for (ULONG j = 0; j < RECORDS; ++j) {
        rec[j].tag = BBGet32LE(page + RecordTagAt(j, chunkSpare));
        rec[j].block = BBGet32LE(page + RecordBlockAt(j, chunkSpare));
    }
}

void CheckRecords(const BadBlockMgr& m, const Record* rec, u16 line, const char* file) {
    for (ULONG j = 0; j < RECORDS; ++j)
        if (rec[j].tag != TAG_UNUSED && rec[j].block >= m.m_dev_blocks)
            m.RaiseFmtAt(ERR_BAD_DATA, line, m.UnitFile(file),
                         "RVN header record %u: block %u lies beyond the device (%u blocks)",
                         unsigned(j), unsigned(rec[j].block), unsigned(m.m_dev_blocks));
}

void PatchFromMap(UCHAR* page, ULONG chunkSpare, const Record* rec, const ULONG* map,
                  ULONG bootLogical, ULONG badCount) {
    Put(page, OFF_BOOT_BLOCK, chunkSpare, map[bootLogical]);
    Put(page, OFF_BAD_COUNT, chunkSpare, badCount);
    for (ULONG j = 0; j < RECORDS; ++j)
        if (rec[j].tag != TAG_UNUSED)
            BBPut32LE(page + RecordBlockAt(j, chunkSpare), map[rec[j].block]);
}

ULONG TopPlace(const BadBlockMgr& m, ULONG dut, ULONG logical) {
    ULONG v = logical, upper = m.m_dev_blocks - 1;
    for (;;) {
        const ULONG count = bbpart::ListedBadIn(m, dut, v, upper);
        if (count == 0) return v;
        if (count > v) return bbpart::kUnused;
        upper = v - 1;
        v -= count;
    }
}

void BuildMaps(BBMgr_Skip& m, ULONG* const* maps, ULONG lowerCount) {
    const ULONG D = m.m_dev_blocks;
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s)
        for (ULONG b = 0; b < D; ++b) maps[s][b] = bbpart::kUnused;
    ULONG phys[MAX_SOCKET_NUM];
    for (ULONG k = 0; k < lowerCount; ++k) {
        m.BBMgr_Skip::BlockNumTranslate(k, phys, 0);
        for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) maps[s][k] = phys[s];
    }
    for (ULONG L = D; L-- > D - 4;)
        for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) maps[s][L] = TopPlace(m, s, L);
}

}  // namespace rvn
