// "Skip_MX31" (boot header family): skip from block 0 for the lower image, the four top
// logical blocks on each socket's four highest good blocks, and a band of maxBad blocks
// below them left out of the selection for the lower image to move into. Pages 0-7 of image
// block dev - 4 (the RVN boot header, RvnHeader.h) are read once, patched per socket from
// its block map and served as pages 0-7 of all four top blocks, with the i.MX NFC Hamming
// codes of pages 0-2 recomputed. 2048 + 64-byte pages. The map and the header read are
// the family's (BBMgr_RvnSkip.h).
#include "BBMarkerOffset.h"
#include "BBMgr_RvnSkip.h"
#include "ErrorCodes.h"
#include "EccHamming.h"
#include "Kernel.h"

namespace {
constexpr ULONG kHeaderPages = 8;
constexpr ULONG kCodedChunks = 12;  // pages 0-2
const BBMgr_RvnSkip::Layout kLayout = {"Skip_MX31", 0x4200, 16};  // eight pages of 2112 bytes
}  // namespace

class BBMgr_Skip_MX31 : public BBMgr_RvnSkip {
public:
    BBMgr_Skip_MX31(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BBMgr_RvnSkip(p, markOffset, kLayout) {
        const ULONG offset = BB_MARKER_OFFSET_SETTING();
        if (offset != 0) m_bbmark_offset = offset;
    }
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_MX31)

    void Initialize() override;
    void PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    ~BBMgr_Skip_MX31() override { dbgprintf("BBMgr_Skip_MX31: dtor\n"); }
};

void BBMgr_Skip_MX31::Initialize() {
    BadBlockMgr::Initialize();
    if (m_main_bytes != 2048 || m_spare_bytes != 64)
        BB_RAISEF(ERR_ALG_FAILED, "Skip_MX31: pages of %u + %u bytes, the header needs 2048 + 64",
                  unsigned(m_main_bytes), unsigned(m_spare_bytes));
    MapsAlloc();
    const ULONG D = m_dev_blocks;
    const ULONG band = D - m_blk_bad_max - 4;
    for (ULONG b = 0; b < D; ++b) m_flashapi_p->BlockSelectSet(1, b, b < band || b >= D - 4);
    m_flashapi_p->BlockSelectCommit();
    if (!HeaderRead()) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
}

int BBMgr_Skip_MX31::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    HeadersPatch();
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        UCHAR* a = Area(s + 1);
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

BB_SCHEME_REGISTER(BBMgr_Skip_MX31, 0x86, "Skip_MX31", "BBMgr_Skip_MX31")
