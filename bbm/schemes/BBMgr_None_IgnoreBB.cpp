// "None_IgnoreBB" (on BadBlockMgr): every block in its place, as under "None", but a
// socket's listed bad blocks are left unprogrammed there: for such a block the image page
// goes to the other sockets only, and the socket has no physical block for it
// (0xFFFFFFFF), so blank check, verify and read address nothing there either. Block 0 is
// programmed on every socket; no socket ever fails for its bad blocks. Only listed blocks
// are dropped: blocks reported past a full list are programmed like good ones.
#include "BBHostMem.h"
#include "BBMarkerOffset.h"
#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "Kernel.h"

namespace {
constexpr ULONG kDropped = 0xFFFFFFFFu;
}

class BBMgr_None_IgnoreBB : public BadBlockMgr {
public:
    BBMgr_None_IgnoreBB(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BadBlockMgr(p, markOffset) {
        const ULONG offset = BB_MARKER_OFFSET_SETTING();
        if (offset != 0) m_bbmark_offset = offset;
    }
    BB_SCHEME_CONSTRUCT(BBMgr_None_IgnoreBB)

    void Initialize() override {
        BadBlockMgr::Initialize();
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (m_dutBlockMap[i] != NULL) continue;
            m_dutBlockMap[i] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(4 * m_dev_blocks, -1));
            // One to one until the first report pass drops anything.
            for (ULONG b = 0; b < m_dev_blocks; ++b) m_dutBlockMap[i][b] = b;
        }
    }
    int BlockNumTranslate(ULONG logical, ULONG* phys) override {
        if (logical >= m_dev_blocks) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = MapEntry(i, logical);
        return 0;
    }
    ULONG NumBlocksProgGet() override {
        return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks;
    }
    ULONG NumBlocksReadGet() override { return m_img_blocks; }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override {
        BadBlockMgr::PageDataGet(blk, page, mode, data, info);
        if (blk == 0) return;
        if (blk >= m_dev_blocks) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (MapEntry(i, blk) != kDropped) continue;
            if (page == 0)
                dbgprintf("   Drop Block %d, Skt %d\n", int(blk), int(SocketNumChange(ULONG(i) + 1)));
            mode = DATA_MODE_PER_DUT;
            data[i] = NULL;
        }
    }
    int BadBlocksReadNotify() override {
        MapBlocks();
        return 0;
    }
    ~BBMgr_None_IgnoreBB() override {
        // The line names the class this one was cloned from; hosts' logs show it so.
        dbgprintf("BBMgr_None: dtor\n");
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (m_dutBlockMap[i] != NULL) m_flashapi_p->MemFree(m_dutBlockMap[i]);
            m_dutBlockMap[i] = NULL;
        }
    }

    ULONG* m_dutBlockMap[MAX_SOCKET_NUM] = {NULL, NULL, NULL, NULL};

private:
    ULONG MapEntry(int dut, ULONG blk) const {
        return m_dutBlockMap[dut] != NULL ? m_dutBlockMap[dut][blk] : blk;
    }
    void MapBlocks() {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            ULONG* map = m_dutBlockMap[i];
            if (map == NULL) continue;
            for (ULONG b = 0; b < m_dev_blocks; ++b) map[b] = b;
            for (ULONG k = 0; k < m_bad_listed[i] && k < m_list_capacity; ++k) {
                const ULONG b = m_bad_list[i][k].block;
                // Block 0 is programmed everywhere, bad or not.
                if (b != 0 && b < m_dev_blocks) map[b] = kDropped;
            }
        }
    }
};

BB_SCHEME_REGISTER(BBMgr_None_IgnoreBB, 0x111, "None_IgnoreBB", "..\\BBMgr_None_IgnoreBB")
