// Skip-with-partition family, "Skip with Partition style" with the OMAP boot copy: as 0x95
// (sixteen partitions, reserves of partitions 2 on deselected, no mark list), and the first
// partition is a boot area: every block of it but the last is programmed with image block 0
// (main and spare bytes), the boot ROM's copy rule; its last block leaves the selection.
// Image block 0 is copied once into the host's work space at Initialize. Shares its display
// name with 0x42 and 0x95.
#include "BBMgr_SkipMPF.h"
#include "ErrorCodes.h"
#include "Kernel.h"

namespace {
const SmpVariant kRow = {16, false, 1, false};
}  // namespace

class BBMgr_SkipMPF_OMAP : public BBMgr_SmpCore {
public:
    BBMgr_SkipMPF_OMAP(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_SmpCore(p, markOffset, kRow), m_pWorkSpace(NULL) {}
    BB_SCHEME_CONSTRUCT(BBMgr_SkipMPF_OMAP)

    // 7: pages of the first partition (and of blocks in front of it) are the page of image
    // block 0, for every socket; later blocks are the image's.
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override {
        if (m_pWorkSpace == NULL || blk > m_partEnd[0]) {
            BadBlockMgr::PageDataGet(blk, page, mode, data, info);
            return;
        }
        // The copy holds one block.
        if (page >= m_pages_per_blk) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
        mode = DATA_MODE_PER_DUT;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_pWorkSpace + page * m_page_bytes2;
    }
    // 22/23: the boot area's copies of image block 0 must reach the device however short
    // the image is, so they are written before the job (block 0 is the image's own).
    ULONG GetNumBlocksPreProg() override {
        if (m_pWorkSpace == NULL || m_partEnd[0] <= BootFirst()) return 0;
        return m_partEnd[0] - BootFirst();
    }
    int GetPreProgBlock(ULONG index, ULONG* phys) override {
        const ULONG L = BootFirst() + index;
        if (m_pWorkSpace == NULL || L >= m_partEnd[0]) return -1;
        BlockNumTranslate(L, phys);
        return int(L);
    }
    ~BBMgr_SkipMPF_OMAP() override { dbgprintf("BBMgr_SkipMPF_OMAP: dtor\n"); }

protected:
    void LayoutAdjust() override {
        // The boot rules need a first partition that a setting gave.
        if (m_partNumber == 0)
            BB_RAISEF(ERR_ALG_FAILED, "%s = 0: the OMAP boot area needs partition 1.", m_numberKey);
        // Every block but the last carries data; End < Start is refused by the layout check.
        if (m_partEnd[0] >= m_partStart[0]) m_partLength[0] = m_partSize[0] - 1;
    }
    void SelectionFirst() override {
        for (ULONG b = m_partStart[0]; b < m_partEnd[0]; ++b) m_flashapi_p->BlockSelectSet(1, b, 1);
        if (m_partEnd[0] < m_dev_blocks) m_flashapi_p->BlockSelectSet(1, m_partEnd[0], 0);
    }
    void InitializeDone() override {
        const ULONG blockBytes = m_page_bytes2 * m_pages_per_blk;
        void* ws = NULL;
        const ULONG have = m_flashapi_p->WorkSpaceGet(&ws);
        if (ws == NULL || have < blockBytes)
            BB_RAISE(ERR_WORKSPACE, "Work Space not large enough, check Database !!!");
        m_pWorkSpace = static_cast<UCHAR*>(ws);
        ImageBufDest dst = {m_pWorkSpace};
        if (m_flashapi_p->ImageBufGet(0, &dst, blockBytes) != blockBytes) {
            m_pWorkSpace = NULL;  // no half copy is ever handed out
            BB_RAISE(ERR_BAD_DATA, "ImageBufGet Failed");
        }
    }

private:
    ULONG BootFirst() const { return m_partStart[0] > 0 ? m_partStart[0] : 1; }
    UCHAR* m_pWorkSpace;  // the host's work space: a copy of image block 0
};

BB_SCHEME_REGISTER(BBMgr_SkipMPF_OMAP, 0x78, "Skip with Partition style",
                   "..\\BBMgr_Skip_Partition_OMAP_boot")
