// Core of the multi-partition schemes with one map per socket (see the header).
#include "BBMgr_MappedMPF.h"

#include "BBHostMem.h"

BBMgr_MappedMPF::BBMgr_MappedMPF(const BB_SCHEME_PARAMS& p, ULONG markOffset, const Keys& keys,
                                 int translated)
    : BBMgr_Qualcomm(p, markOffset), m_keys(keys), m_translated(translated) {}

BBMgr_MappedMPF::~BBMgr_MappedMPF() {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) BBHostFree(m_flashapi_p, m_map[i]);
}

int BBMgr_MappedMPF::BlockNumTranslate(ULONG log, ULONG* phys) {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i)
        phys[i] = m_map[i] != NULL && log < m_dev_blocks ? m_map[i][log] : bbpart::kUnused;
    return m_translated;
}

void BBMgr_MappedMPF::MapAlloc(ULONG i) {
    if (m_map[i] == NULL) m_map[i] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(4 * m_dev_blocks, 0xFF));
}

int BBMgr_MappedMPF::MapPartitions(const char* reserveFmt) {
    bbpart::MapRule rule = bbpart::QmpRule([](const BadBlockMgr& m, ULONG dut, ULONG log, ULONG start) {
        return static_cast<const BBMgr_MappedMPF&>(m).SkipMap(dut, log, start);
    });
    rule.withinEnd = true;  // nothing past a partition's End
    return bbpart::MapSocketsBy(*this, Parts(), m_map, m_badCnt, reserveFmt, rule);
}
