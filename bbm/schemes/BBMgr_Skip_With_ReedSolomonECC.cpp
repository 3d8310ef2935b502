// Skip with one extra logical block, plain form: "Skip With ReedSolomonECC". It programs one
// logical block more than "Skip Bad Blocks" by plain skipping and builds no pages. Where the
// extra block has nothing to hold it, it is left out instead of stopping the job: beyond the
// image (an image no larger than the device less the allowed bad blocks) it has no page, and
// on a socket whose bad blocks push it past the device end it has no block.
#include "BBMgr_SkipPlusOne.h"
#include "Kernel.h"

class BBMgr_Skip_With_ReedSolomonECC : public BBMgr_SkipPlusOne {
public:
    using BBMgr_SkipPlusOne::BBMgr_SkipPlusOne;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_With_ReedSolomonECC)

    void Initialize() override {
        BadBlockMgr::Initialize();
        m_LastLogicalBlk = NumBlocksProgGet() - 1;
        // The name is the one the target's tools log.
        dbgprintf("BBMgr_Skip_With_Hamming_ECC::Initialize\n");
    }

    int BadBlocksReadNotify() override {
        const int r = BadBlockMgr::BadBlocksReadNotify();
        dbgprintf("m_bSetBBTable = %d\n", 1);
        return r;
    }

    // 44: the skip; the extra block past the device end is no block on that socket.
    int BlockNumTranslate(ULONG logical, ULONG* phys, ULONG start) override {
        if (logical != m_LastLogicalBlk) return BBMgr_Skip::BlockNumTranslate(logical, phys, start);
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
            phys[i] = SkipMap(i, logical, start);
            if (phys[i] >= m_dev_blocks) phys[i] = 0xFFFFFFFFu;
        }
        return 0;
    }
    using BBMgr_SkipPlusOne::BlockNumTranslate;

    void PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override {
        mode = DATA_MODE_SAME;
        if (blk == m_LastLogicalBlk && blk >= m_img_blocks && pg < m_pages_per_blk) {
            for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = NULL;
            return;
        }
        BadBlockMgr::PageDataGet(blk, pg, mode, data, info);
        mode = DATA_MODE_SAME;
    }

    ~BBMgr_Skip_With_ReedSolomonECC() override { dbgprintf("BBMgr_MTK6516: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Skip_With_ReedSolomonECC, 0xf2, "Skip With ReedSolomonECC",
                   "..\\BBMgr_Skip_With_ReedSolomonECC")
