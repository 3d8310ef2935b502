// Core of the boot-header skips (see the header).
#include "BBMgr_RvnSkip.h"

#include <cstring>

#include "BBHostMem.h"
#include "ErrorCodes.h"

BBMgr_RvnSkip::BBMgr_RvnSkip(const BB_SCHEME_PARAMS& p, ULONG markOffset, const Layout& l)
    : BBMgr_Skip(p, markOffset), m_layout(l) {
    m_pageBytes = m_main_bytes + m_spare_bytes;
    m_blockBytes = m_pageBytes * m_pages_per_blk;
}

BBMgr_RvnSkip::~BBMgr_RvnSkip() {
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) BBHostFree(m_flashapi_p, m_map[s]);
}

int BBMgr_RvnSkip::BlockNumTranslate(ULONG log, ULONG* phys) {
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = m_map[s] != NULL && log < m_dev_blocks ? m_map[s][log] : 0xFFFFFFFFu;
    return 1;
}

void BBMgr_RvnSkip::MapsAlloc() {
    const ULONG D = m_dev_blocks;
    if (D < m_blk_bad_max + 8)
        BB_RAISEF(ERR_ALG_FAILED, "%s: %u blocks hold no %u-block band under the four header blocks",
                  m_layout.name, unsigned(D), unsigned(m_blk_bad_max));
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s)
        if (m_map[s] == NULL) m_map[s] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(4 * D, 0xFF));
}

bool BBMgr_RvnSkip::HeaderRead() {
    const ULONG area = m_layout.area;
    void* ws = NULL;
    const ULONG wsBytes = m_flashapi_p->WorkSpaceGet(&ws);
    if (ws == NULL || wsBytes / 5 < area)
        BB_RAISEF(ERR_WORKSPACE, "Work Space not large enough: %u bytes, %s needs %u", unsigned(wsBytes),
                  m_layout.name, unsigned(5 * area));
    m_ws = static_cast<UCHAR*>(ws);
    const ULONG D = m_dev_blocks;
    ImageBufDest dst = {m_ws};
    const ULONG got = m_flashapi_p->ImageBufGet(m_blockBytes * (D - 4), &dst, area);
    if (got != area)
        BB_RAISEF(ERR_BAD_DATA, "%s: the image holds %u of the %u header bytes of block %u", m_layout.name,
                  unsigned(got), unsigned(area), unsigned(D - 4));
    if (rvn::SignatureMismatch(m_ws) < 4) return false;
    rvn::ReadRecords(m_ws, m_layout.chunkSpare, m_rec);
    rvn::CheckRecords(*this, m_rec, __LINE__, __FILE_NAME__);
    return true;
}

void BBMgr_RvnSkip::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    if (m_ws == NULL) return;
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) std::memcpy(Area(s + 1), Area(0), m_layout.area);
}

void BBMgr_RvnSkip::HeadersPatch() {
    const ULONG lower = m_dev_blocks - m_blk_bad_max;
    rvn::BuildMaps(*this, m_map, lower);
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s)
        rvn::PatchFromMap(Area(s + 1), m_layout.chunkSpare, m_rec, m_map[s], lower - 4, m_bad_listed[s]);
}
