// "Skip with RVN" (boot header family): the skip rule from block 0, except that the last four
// programmed blocks are placed downward from the device top, and page 0 of each of them is
// the image's RVN boot header (RvnHeader.h) rewritten per socket from its bad-block list:
// boot block and record blocks moved past the socket's bad blocks, its bad-block count, and
// the 24-bit Hamming code of each 528-byte chunk in spare bytes 6-8. 2048 + 64-byte pages on
// an 8-bit bus only.
#include <cstring>

#include "BBFlashField.h"
#include "BBHostMem.h"
#include "ErrorCodes.h"
#include "EccHamming.h"
#include "Kernel.h"
#include "RvnHeader.h"

namespace {
constexpr ULONG kChunkSpare = 16;  // 528-byte chunks
constexpr ULONG kChunk = 528;
constexpr ULONG kMarkEntries = 56;
}  // namespace

class BBMgr_Skip_RVN : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_RVN)

    void Initialize() override;
    int BlockNumTranslate(ULONG log, ULONG* phys) override { return BlockNumTranslate(log, phys, 0); }
    // The smaller of the image and the device less its bad-block allowance (none left when
    // the allowance takes the whole device).
    ULONG NumBlocksProgGet() override {
        const ULONG room = m_blk_bad_max < m_dev_blocks ? m_dev_blocks - m_blk_bad_max : 0;
        return m_img_blocks < room ? m_img_blocks : room;
    }
    // The four header blocks are not read back.
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet() - 4; }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    int HasSpecialBBmark() override { return 1; }
    USHORT* GetSpecialBBmark() override { return m_pBBmark; }
    ~BBMgr_Skip_RVN() override;
    virtual int BlockNumTranslate(ULONG log, ULONG* phys, ULONG start);

private:
    ULONG FirstHeaderBlock() { return NumBlocksProgGet() - 4; }
    void Patch(ULONG dut, UCHAR* page);

    UCHAR* m_pPage[MAX_SOCKET_NUM] = {};
    USHORT* m_pBBmark = NULL;
};

void BBMgr_Skip_RVN::Initialize() {
    BadBlockMgr::Initialize();
    if (m_pBBmark == NULL) {
        m_pBBmark = reinterpret_cast<USHORT*>(BB_HOST_ALLOC(kMarkEntries * 2, 0));
        if (m_dev_word_size != 1)
            BB_RAISE(ERR_ALG_FAILED, "device data width specified niether 16 nor 8!?");
        m_pBBmark[0] = BBMC_ALL_LOW;
        m_pBBmark[53] = BBMC_ALL_LOW;
        m_pBBmark[54] = BBMC_END;
    }
    // The header page is four 528-byte chunks.
    if (m_main_bytes != 2048 || m_spare_bytes != 64)
        BB_RAISEF(ERR_ALG_FAILED, "Skip with RVN: pages of %u + %u bytes, the header needs 2048 + 64",
                  unsigned(m_main_bytes), unsigned(m_spare_bytes));
    // Fewer than four programmable blocks leave no room for the header blocks.
    if (NumBlocksProgGet() < 4)
        BB_RAISEF(ERR_ALG_FAILED, "Skip with RVN: %u programmable blocks, the header needs 4",
                  unsigned(NumBlocksProgGet()));
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s)
        if (m_pPage[s] == NULL) {
            m_pPage[s] = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(m_page_bytes));
            if (m_pPage[s] == NULL) BB_RAISE(ERR_ALG_FAILED, "Allocation of RVN Failed.");
        }
}

int BBMgr_Skip_RVN::BlockNumTranslate(ULONG log, ULONG* phys, ULONG start) {
    const ULONG N = FirstHeaderBlock();
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (log < N) {
            phys[s] = SkipMap(s, log, start);
            if (phys[s] >= m_dev_blocks) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
            continue;
        }
        // Header block t from the top: the t-th good block counted down from the device end.
        const ULONG t = NumBlocksProgGet() - log;
        ULONG p = m_dev_blocks - t;
        for (ULONG k = m_bad_listed[s]; k-- > 0;) {
            if (m_bad_list[s][k].block < p) break;
            --p;
        }
        phys[s] = p;
    }
    return 1;
}

void BBMgr_Skip_RVN::Patch(ULONG s, UCHAR* page) {
    const BadBlkTable* list = m_bad_list[s];
    const ULONG n = m_bad_listed[s];
    rvn::Record rec[rvn::RECORDS];
    rvn::ReadRecords(page, kChunkSpare, rec);

    ULONG boot = rvn::Get(page, rvn::OFF_BOOT_BLOCK, kChunkSpare);
    if (boot >= m_dev_blocks)
        BB_RAISEF(ERR_BAD_DATA, "RVN header boot block %u lies beyond the device (%u blocks)",
                  unsigned(boot), unsigned(m_dev_blocks));
    for (ULONG k = 0; k < n && list[k].block <= boot; ++k) ++boot;
    rvn::Put(page, rvn::OFF_BOOT_BLOCK, kChunkSpare, boot);
    rvn::Put(page, rvn::OFF_BAD_COUNT, kChunkSpare, n);

    // The rising run of records 0 .. 14 moves up past the bad blocks; record 15 (the last
    // block) moves down below them.
    ULONG run = 14;
    for (ULONG k = 1; k <= 14; ++k)
        if (rec[k].block <= rec[k - 1].block) {
            run = k;
            break;
        }
    for (ULONG k = 0; k < run; ++k)
        if (rec[k].tag != rvn::TAG_UNUSED && rec[k].block >= m_dev_blocks)
            BB_RAISEF(ERR_BAD_DATA, "RVN header record %u: block %u lies beyond the device (%u blocks)",
                      unsigned(k), unsigned(rec[k].block), unsigned(m_dev_blocks));
    if (rec[15].tag != rvn::TAG_UNUSED && rec[15].block >= m_dev_blocks)
        BB_RAISEF(ERR_BAD_DATA, "RVN header record 15: block %u lies beyond the device (%u blocks)",
                  unsigned(rec[15].block), unsigned(m_dev_blocks));
    for (ULONG b = 0; b < n; ++b)
        for (ULONG k = 0; k < run; ++k)
            if (list[b].block <= rec[k].block) ++rec[k].block;
    for (ULONG b = n; b-- > 0;)
        if (list[b].block >= rec[15].block) --rec[15].block;
    for (ULONG k = 0; k < run; ++k) BBPut32LE(page + rvn::RecordBlockAt(k, kChunkSpare), rec[k].block);
    BBPut32LE(page + rvn::RecordBlockAt(15, kChunkSpare), rec[15].block);

    for (ULONG c = 0; c < 4; ++c) {
        UCHAR* chunk = page + kChunk * c;
        const ULONG code = ULONG(make_ecc_256word_le(chunk));
        chunk[518] = UCHAR(code);
        chunk[519] = UCHAR(code >> 8);
        chunk[520] = UCHAR(code >> 16);
    }
}

void BBMgr_Skip_RVN::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                 ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (FirstHeaderBlock() > blk || page != 0) {
        mode = DATA_MODE_SAME;
        return;
    }
    const UCHAR* image = data[0];
    mode = DATA_MODE_PER_DUT;
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::memcpy(m_pPage[s], image, m_page_bytes);
        Patch(s, m_pPage[s]);
        data[s] = m_pPage[s];
    }
}

BBMgr_Skip_RVN::~BBMgr_Skip_RVN() {
    dbgprintf("BBMgr_Skip_RVN: dtor\n");
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) BBHostFree(m_flashapi_p, m_pPage[s]);
    BBHostFree(m_flashapi_p, m_pBBmark);
}

BB_SCHEME_REGISTER(BBMgr_Skip_RVN, 0x54, "Skip with RVN", "BBMgr_Skip_RVN")
