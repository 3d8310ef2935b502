// Drumo block-map family (DrumoMap.h): scheme 0xD6, the Drumo map at the device top without
// boot area and without page codes. Its display name is that of scheme 0xD5; the registry
// chooses schemes by ID, so the two share it.
//
// Every logical block sits on its own number; a bad block below the reserve R = D - X - 2
// is replaced from the device top downward. Logical blocks P-X-2 (copy 2, sequence 1) and
// P-X-1 (copy 1, sequence 0) go to the first and second good block from R; page 0 of each
// is the map page (bytes 0-511, everything after them 0xFF, on any bus), their other pages
// the image's. Entry k describes block R + k.
//
// The map has room for 120 entries, and replacements are taken from the top: with more than
// 118 reserve entries the top blocks would have none, so X is at most 118. Logical blocks in
// the reserve other than the two copies hold nothing and are not programmed (they would land
// on the replacement blocks). The two copies are the scheme's pre-programmed blocks, so an
// image that ends below them still gets the map.
#include <cstdio>
#include <cstring>

#include "BBHostMem.h"
#include "BBReserveWalk.h"
#include "DrumoMap.h"
#include "ErrorCodes.h"
#include "Kernel.h"

class BBMgr_VX_DRUMO : public BadBlockMgr {
public:
    BBMgr_VX_DRUMO(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BadBlockMgr(p, markOffset) {
        dbgprintf("BBMgr_VX_DRUMO: ctor\n");
    }
    BB_SCHEME_CONSTRUCT(BBMgr_VX_DRUMO)

    void Initialize() override;
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    ULONG NumBlocksProgGet() override { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    ULONG GetNumBlocksPreProg() override { return 2; }
    int GetPreProgBlock(ULONG index, ULONG* phys) override {
        if (index > 1) return -1;
        const ULONG blk = index == 0 ? m_MapLogBlk_2 : m_MapLogBlk_1;
        BlockNumTranslate(blk, phys);
        return int(blk);
    }
    ~BBMgr_VX_DRUMO() override;

    enum { MAX_RESERVE_ENTRIES = 118 + 2 };
    ULONG m_MapLogBlk_1 = 0;
    ULONG m_MapLogBlk_2 = 0;
    ULONG m_ReserveStart = 0;
    ULONG m_Map_PhyBlk_1[MAX_SOCKET_NUM] = {};
    ULONG m_Map_PhyBlk_2[MAX_SOCKET_NUM] = {};
    UCHAR* m_MapPage1_p[MAX_SOCKET_NUM] = {NULL, NULL, NULL, NULL};
    UCHAR* m_MapPage2_p[MAX_SOCKET_NUM] = {NULL, NULL, NULL, NULL};

private:
    int SocketMap(ULONG dut);
};

void BBMgr_VX_DRUMO::Initialize() {
    BadBlockMgr::Initialize();
    dbgprintf("BBMgr_VX_DRUMO::Initialize()\n");
    if (m_main_bytes < DRUMO_MAP_BYTES)
        BB_RAISEF(ERR_BAD_DATA, "Drumo map page: a main area of %u bytes is too small (512 at least)",
                  unsigned(m_main_bytes));
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_MapPage1_p[i] == NULL) m_MapPage1_p[i] = BB_HOST_ALLOC(m_page_bytes, -1);
        if (m_MapPage2_p[i] == NULL) m_MapPage2_p[i] = BB_HOST_ALLOC(m_page_bytes, -1);
        std::memset(m_MapPage1_p[i], 0xFF, m_page_bytes);
        std::memset(m_MapPage2_p[i], 0xFF, m_page_bytes);
    }
    const ULONG x = m_blk_bad_max;
    if (x > 120) {
        char line[128];
        std::snprintf(line, sizeof line,
                      "ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #%d\n", int(x));
        m_flashapi_p->EvtLogPost(line);  // as the target's tools quote it, in one line
        BB_RAISE(ERR_ALG_FAILED, "Too many bad block allowed");
    }
    if (x + 2 > MAX_RESERVE_ENTRIES)
        BB_RAISEF(ERR_ALG_FAILED,
                  "Drumo map: %u bad blocks allowed leave the top reserve blocks without a map entry (118 at most)",
                  unsigned(x));
    const ULONG p = NumBlocksProgGet();
    if (p < x + 2 || m_dev_blocks < x + 2)
        BB_RAISEF(ERR_ALG_FAILED, "Drumo map: %u programmed blocks leave no room for the map and %u reserve blocks",
                  unsigned(p), unsigned(x));
    m_MapLogBlk_1 = p - x - 1;
    m_MapLogBlk_2 = p - x - 2;
    char line[160];
    std::snprintf(line, sizeof line,
                  "The two sectors(#%d, #%d) of sector table are reserved as 'BBM map blocks' and there should be "
                  "empty in your data file\n",
                  int(m_MapLogBlk_1), int(m_MapLogBlk_2));
    m_flashapi_p->EvtLogPost(line);  // as the target's tools quote it, in one line
    m_ReserveStart = m_dev_blocks - x - 2;
    m_flashapi_p->BlockSelectSet(1, m_MapLogBlk_1, 1);
    m_flashapi_p->BlockSelectSet(1, m_MapLogBlk_2, 1);
    for (ULONG b = m_MapLogBlk_1 + 1; b < p; ++b)
        if (b >= m_ReserveStart) m_flashapi_p->BlockSelectSet(1, b, 0);
    m_flashapi_p->BlockSelectCommit();
}

// Copy 2's map page of one socket, and copy 1's from it; 1 when the host refused a failure.
int BBMgr_VX_DRUMO::SocketMap(ULONG i) {
    BadBlkTable* list = m_bad_list[i];
    const ULONG listed = m_bad_listed[i], r = m_ReserveStart, d = m_dev_blocks;
    const ULONG entries = m_blk_bad_max + 2;
    ULONG table[MAX_RESERVE_ENTRIES];
    for (ULONG k = 0; k < entries; ++k) table[k] = DRUMO_FREE;
    char line[128];
    if (m_Map_PhyBlk_1[i] >= d) {
        std::snprintf(line, sizeof line, "Drumo map: no two good blocks from %d for the map on DUT%d \n", int(r),
                      int(SocketNumChange(i + 1)));
        m_Map_PhyBlk_1[i] = m_Map_PhyBlk_2[i] = BB_NO_BLOCK;
        return BBSocketFail(*this, i, line);
    }
    table[m_Map_PhyBlk_1[i] - r] = DRUMO_MAP;
    table[m_Map_PhyBlk_2[i] - r] = DRUMO_MAP;
    BBReserveWalk spares(list, listed, d - 1, m_Map_PhyBlk_1[i] + 1, BBReserveWalk::DOWN);
    for (ULONG j = 0; j < listed; ++j) {
        const ULONG b = list[j].block;
        list[j].replacement = 0;
        if (b >= r) {
            if (b < d) table[b - r] = DRUMO_BAD;
            continue;
        }
        int fail = 0;
        if (!DrumoReplace(*this, i, spares, r, list[j], table, &fail)) return fail;
    }
    DrumoMapPageWrite(m_MapPage2_p[i], 1, 0, table, entries);
    DrumoMapPageWrite(m_MapPage1_p[i], 0, 0, table, entries);
    return 0;
}

int BBMgr_VX_DRUMO::BadBlocksReadNotify() {
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    const ULONG r = m_ReserveStart;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        m_Map_PhyBlk_1[i] = SkipMap(i, r + 1, r);
        m_Map_PhyBlk_2[i] = SkipMap(i, r, r);
    }
    dbgprintf("m_Map_PhyBlk_1[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", unsigned(m_Map_PhyBlk_1[0]),
              unsigned(m_Map_PhyBlk_1[1]), unsigned(m_Map_PhyBlk_1[2]), unsigned(m_Map_PhyBlk_1[3]));
    dbgprintf("m_Map_PhyBlk_2[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", unsigned(m_Map_PhyBlk_2[0]),
              unsigned(m_Map_PhyBlk_2[1]), unsigned(m_Map_PhyBlk_2[2]), unsigned(m_Map_PhyBlk_2[3]));
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) result |= SocketMap(i);
    return result;
}

int BBMgr_VX_DRUMO::BlockNumTranslate(ULONG logical, ULONG* phys) {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        phys[i] = BBReplaced(m_bad_list[i], m_bad_listed[i], logical);
        if (logical == m_MapLogBlk_1) phys[i] = m_Map_PhyBlk_1[i];
        if (logical == m_MapLogBlk_2) phys[i] = m_Map_PhyBlk_2[i];
        if (phys[i] >= m_dev_blocks) phys[i] = BB_NO_BLOCK;
    }
    return 0;
}

void BBMgr_VX_DRUMO::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (page != 0 || (blk != m_MapLogBlk_1 && blk != m_MapLogBlk_2)) return;
    mode = DATA_MODE_PER_DUT;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = blk == m_MapLogBlk_1 ? m_MapPage1_p[i] : m_MapPage2_p[i];
}

BBMgr_VX_DRUMO::~BBMgr_VX_DRUMO() {
    dbgprintf("BBMgr_VX_DRUMO: dtor\n");
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        BBHostFree(m_flashapi_p, m_MapPage1_p[i]);
        BBHostFree(m_flashapi_p, m_MapPage2_p[i]);
    }
}

BB_SCHEME_REGISTER(BBMgr_VX_DRUMO, 0xD6, "MTK_MTD_MP", "..\\BBMgr_VX_DRUMO")
