// "Skip_MX31" (boot header family): skip from block 0 for the lower image, the four top
// logical blocks on each socket's four highest good blocks, and a band of maxBad blocks
// below them left out of the selection for the lower image to move into. Pages 0-7 of image
// block dev - 4 (the RVN boot header, RvnHeader.h) are read once, patched per socket from
// its block map and served as pages 0-7 of all four top blocks, with the i.MX NFC Hamming
// codes of pages 0-2 recomputed. 2048 + 64-byte pages.
#include <cstring>

#include "BBHostMem.h"
#include "BBMarkerOffset.h"
#include "BBMgr_Skip.h"
#include "ErrorCodes.h"
#include "EccHamming.h"
#include "Kernel.h"
#include "RvnHeader.h"

namespace {
constexpr ULONG kChunkSpare = 16;
constexpr ULONG kHeaderPages = 8;
constexpr ULONG kArea = 0x4200;             // eight pages of 2112 bytes
constexpr ULONG kWorkSpace = 5 * kArea;     // 0x14A00
constexpr ULONG kCodedChunks = 12;          // pages 0-2
}  // namespace

class BBMgr_Skip_MX31 : public BBMgr_Skip {
public:
    BBMgr_Skip_MX31(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BBMgr_Skip(p, markOffset) {
        m_pageBytes = m_main_bytes + m_spare_bytes;
        m_blockBytes = m_pageBytes * m_pages_per_blk;
        const ULONG offset = BB_MARKER_OFFSET_SETTING();
        if (offset != 0) m_bbmark_offset = offset;
    }
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_MX31)

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    int BlockNumTranslate(ULONG log, ULONG* phys) override {
        for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_map[s][log];
        return 1;
    }
    ULONG NumBlocksProgGet() override { return m_dev_blocks; }
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;
    ~BBMgr_Skip_MX31() override;

private:
    UCHAR* Area(ULONG n) { return m_ws + kArea * n; }

    ULONG m_pageBytes, m_blockBytes;
    ULONG* m_map[MAX_SOCKET_NUM] = {};
    rvn::Record m_rec[rvn::RECORDS] = {};
    UCHAR* m_ws = NULL;
};

void BBMgr_Skip_MX31::Initialize() {
    BadBlockMgr::Initialize();
    if (m_main_bytes != 2048 || m_spare_bytes != 64)
        BB_RAISEF(ERR_ALG_FAILED, "Skip_MX31: pages of %u + %u bytes, the header needs 2048 + 64",
                  unsigned(m_main_bytes), unsigned(m_spare_bytes));
    const ULONG D = m_dev_blocks;
    // The band and the four top blocks must lie on the device.
    if (D < m_blk_bad_max + 8)
        BB_RAISEF(ERR_ALG_FAILED, "Skip_MX31: %u blocks hold no %u-block band under the four header blocks",
                  unsigned(D), unsigned(m_blk_bad_max));
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s)
        if (m_map[s] == NULL) m_map[s] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(4 * D, 0xFF));

    const ULONG band = D - m_blk_bad_max - 4;
    for (ULONG b = 0; b < D; ++b) m_flashapi_p->BlockSelectSet(1, b, b < band || b >= D - 4);
    m_flashapi_p->BlockSelectCommit();

    void* ws = NULL;
    const ULONG wsBytes = m_flashapi_p->WorkSpaceGet(&ws);
    if (ws == NULL || wsBytes < kWorkSpace)
        BB_RAISEF(ERR_WORKSPACE, "Work Space not large enough: %u bytes, Skip_MX31 needs %u",
                  unsigned(wsBytes), unsigned(kWorkSpace));
    m_ws = static_cast<UCHAR*>(ws);
    ImageBufDest dst = {m_ws};
    const ULONG got = m_flashapi_p->ImageBufGet(m_blockBytes * (D - 4), &dst, kArea);
    if (got != kArea)
        BB_RAISEF(ERR_BAD_DATA, "Skip_MX31: the image holds %u of the %u header bytes of block %u",
                  unsigned(got), unsigned(kArea), unsigned(D - 4));
    if (rvn::SignatureMismatch(m_ws) < 4) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    rvn::ReadRecords(m_ws, kChunkSpare, m_rec);
    rvn::CheckRecords(*this, m_rec, __LINE__, __FILE_NAME__);
}

void BBMgr_Skip_MX31::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    if (m_ws == NULL) return;
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) std::memcpy(Area(s + 1), Area(0), kArea);
}

int BBMgr_Skip_MX31::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    const ULONG D = m_dev_blocks;
    rvn::BuildMaps(*this, m_map, D - m_blk_bad_max);
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        UCHAR* a = Area(s + 1);
        rvn::PatchFromMap(a, kChunkSpare, m_rec, m_map[s], D - m_blk_bad_max - 4, m_bad_listed[s]);
        for (ULONG n = 0; n < kCodedChunks; ++n) {
            UCHAR* c = a + n * (m_pageBytes / 4);
            const ULONG code = ULONG(make_ecc_512byte(c));
            c[518] = UCHAR(code);
            c[519] = UCHAR(code >> 8);
            c[520] = UCHAR(code >> 16);
            const ULONG code3 = ULONG(make_ecc_3byte(c + 512));
            c[521] = UCHAR(code3);
            c[522] = UCHAR(code3 >> 8);
        }
    }
    return 0;
}

void BBMgr_Skip_MX31::PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                                  ImagePageInfo& info) {
    if (blk >= m_dev_blocks - 4 && pg < kHeaderPages) {
        mode = DATA_MODE_PER_DUT;
        for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = Area(s + 1) + pg * m_pageBytes;
        return;
    }
    BadBlockMgr::PageDataGet(blk, pg, mode, data, info);
}

BBMgr_Skip_MX31::~BBMgr_Skip_MX31() {
    dbgprintf("BBMgr_Skip_MX31: dtor\n");
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) BBHostFree(m_flashapi_p, m_map[s]);
}

BB_SCHEME_REGISTER(BBMgr_Skip_MX31, 0x86, "Skip_MX31", "BBMgr_Skip_MX31")
