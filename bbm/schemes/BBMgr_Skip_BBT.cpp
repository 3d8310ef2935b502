// Skip family: "Skip Bad Blocks" whose logical block 0 holds, instead of the image, a
// per-socket block-map table: entry L (u16, high byte first) is the physical block of
// logical block L on that socket, for L < m_dev_blocks - m_blk_bad_max. Page p of block 0
// holds entries p * E .. p * E + E - 1 (E = main bytes / 2) in its main area; the spare
// bytes and everything after the table are 0xFF. The last n entries of the table (n = the
// socket's listed bad blocks) stay 0xFFFF: the target expects them so. Blocks from
// "Special partition end block" on are left out of programming.
#include <cstring>

#include "BBFlashField.h"
#include "BBHostMem.h"
#include "BBMgr_Skip.h"
#include "ErrorCodes.h"
#include "Kernel.h"

class BBMgr_Skip_BBT : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_BBT)

    void Initialize() override;
    // The block counts are BBMgr_Skip's (room for the maximum of bad blocks at the end).
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    ~BBMgr_Skip_BBT() override;

    // Kept in 32 bits: an end block above 65535 must be refused, not cut to 16 bits.
    ULONG m_bbt_end_block = 0;
    USHORT* m_bbt_table[MAX_SOCKET_NUM] = {NULL, NULL, NULL, NULL};
    UCHAR* m_bbt_page[MAX_SOCKET_NUM] = {NULL, NULL, NULL, NULL};
    ULONG m_bbt_entries = 0;
};

void BBMgr_Skip_BBT::Initialize() {
    BadBlockMgr::Initialize();
    m_bbt_entries = m_dev_blocks - m_blk_bad_max;
    ULONG end = m_dev_blocks;
    m_flashapi_p->SpecialFeatureGet("Special partition end block", &end);
    if (end > m_dev_blocks)
        BB_RAISEF(ERR_ALG_FAILED, "'Special partition end block' %u lies beyond the device (%u blocks)",
                  unsigned(end), unsigned(m_dev_blocks));
    m_bbt_end_block = end;
    for (ULONG b = m_bbt_end_block; b < m_dev_blocks; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
    m_flashapi_p->BlockSelectSet(1, 0, 1);
    m_flashapi_p->BlockSelectCommit();
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_bbt_table[i] == NULL)
            m_bbt_table[i] = reinterpret_cast<USHORT*>(BB_HOST_ALLOC(2 * m_bbt_entries + 2, 0xFF));
        if (m_bbt_page[i] == NULL) m_bbt_page[i] = BB_HOST_ALLOC(m_page_bytes + 100, 0xFF);
    }
}

int BBMgr_Skip_BBT::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    for (ULONG l = 0; l < m_bbt_entries; ++l) {
        ULONG phys[MAX_SOCKET_NUM];
        BBMgr_Skip::BlockNumTranslate(l, phys, 0);
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) m_bbt_table[i][l] = USHORT(phys[i]);
    }
    return result;
}

void BBMgr_Skip_BBT::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                 ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (blk != 0) return;
    mode = DATA_MODE_PER_DUT;
    const ULONG perPage = m_main_bytes / 2;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        UCHAR* buf = m_bbt_page[i];
        BB_ASSERT(buf != NULL);
        std::memset(buf, 0xFF, m_page_bytes);
        const ULONG n = m_bad_listed[i];
        // Entries of this page, up to the n left 0xFFFF at the table's end.
        const u64 lo = u64(page) * perPage;
        u64 hi = lo + perPage;
        const u64 used = n < m_bbt_entries ? m_bbt_entries - n : 0;
        if (hi > used) hi = used;
        for (u64 e = lo; e < hi; ++e) BBPut16BE(buf + 2 * (e - lo), m_bbt_table[i][e]);
        data[i] = buf;
    }
}

BBMgr_Skip_BBT::~BBMgr_Skip_BBT() {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        BBHostFree(m_flashapi_p, m_bbt_table[i]);
        BBHostFree(m_flashapi_p, m_bbt_page[i]);
    }
    // The skip destructor prints the same line again; hosts' logs show it twice.
    dbgprintf("BBMgr_Skip: dtor\n");
}

BB_SCHEME_REGISTER(BBMgr_Skip_BBT, 0xf7, "Skip BBT", "..\\BBMgr_Skip_BBT")
