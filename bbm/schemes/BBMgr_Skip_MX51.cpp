// "Skip_MX51" (boot header family): the Skip_MX31 layout on 4096 + 224-byte pages. Pages 0-3
// of image block dev - 4 (the RVN boot header, RvnHeader.h, in 538-byte chunks) are patched
// per socket from its block map and served as pages 0-3 of the four top blocks, with the
// 14-byte BCH codes of chunks 0 and 1 recomputed; page 0 of the block the header names
// carries the socket's bad-block list after its "BADT" signature. The map and the header
// read are the family's (BBMgr_RvnSkip.h).
//
// The band below the four top blocks is dev - maxBad - 4 to dev - 5, as Skip_MX31 has it:
// switching off one block higher would leave block dev - maxBad - 4, whose logical block is
// never mapped, to the job.
#include <cstdio>
#include <cstring>

#include "BBFlashField.h"
#include "BBHostMem.h"
#include "BBMgr_RvnSkip.h"
#include "ErrorCodes.h"
#include "EccBchCodes.h"
#include "Kernel.h"

namespace {
constexpr ULONG kChunk = 538;
constexpr ULONG kChunkSpare = kChunk - 512;
constexpr ULONG kCovered = 524;
constexpr ULONG kHeaderPages = 4;
constexpr ULONG kPage = 4320;
const BBMgr_RvnSkip::Layout kLayout = {"Skip_MX51", kHeaderPages * kPage, kChunkSpare};
constexpr ULONG kMarkEntries = 200;            // the end code at 199
constexpr ULONG kListMax = (kCovered - 8) / 4;  // 129 entries before the code
const UCHAR kBadt[4] = {0x42, 0x41, 0x44, 0x54};

// The constructor's reading of "Bad Block Marker Offset".
ULONG MarkOffsetSetting(const BadBlockMgr& m) {
    ULONG v = 0xFFFFFFFFu;
    if (m.m_flashapi_p->SpecialFeatureGet("Bad Block Marker Offset", &v) == 0) return 0;
    static const ULONG kBySetting[4] = {0, 0xFFFFFFFFu, 96, 183};
    if (v > 3 || v == 1) return 0;
    if (m.m_main_words != 4096)
        m.RaiseAt(ERR_ALG_FAILED, __LINE__, __FILE_NAME__, "Invalid setting for \"BB Marker Offset\"");
    return kBySetting[v];
}
}  // namespace

class BBMgr_Skip_MX51 : public BBMgr_RvnSkip {
public:
    BBMgr_Skip_MX51(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BBMgr_RvnSkip(p, markOffset, kLayout) {
        dbgprintf("page pattern: %d + %d\n", int(m_main_bytes), int(m_spare_bytes));
        m_bbmark_offset = MarkOffsetSetting(*this);
    }
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_MX51)

    void Initialize() override;
    void PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    int HasSpecialBBmark() override { return 1; }
    USHORT* GetSpecialBBmark() override { return m_pBBmark; }
    ~BBMgr_Skip_MX51() override;

private:
    void MarkListBuild();
    // False when the host stopped the page build.
    bool BadtBuild(ULONG s, UCHAR* page);

    USHORT* m_pBBmark = NULL;
    ULONG m_badtBlock = 0xFFFFFFFFu;  // none until the header names one
    UCHAR* m_pPage[MAX_SOCKET_NUM] = {};
};

void BBMgr_Skip_MX51::Initialize() {
    BadBlockMgr::Initialize();
    if (m_main_bytes != 4096 || m_spare_bytes != 224) {
        dbgprintf("BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n");
        BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    }
    const ULONG D = m_dev_blocks;
    MapsAlloc();
    // The "BADT" page counts the whole list and holds at most kListMax entries.
    if (m_blk_bad_max > kListMax)
        BB_RAISEF(ERR_ALG_FAILED, "Skip_MX51: %u allowed bad blocks, the BADT page lists at most %u",
                  unsigned(m_blk_bad_max), unsigned(kListMax));

    for (ULONG b = D - m_blk_bad_max - 4; b < D - 4; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
    for (ULONG b = D - 4; b < D; ++b) m_flashapi_p->BlockSelectSet(1, b, 1);
    m_flashapi_p->BlockSelectCommit();

    if (!HeaderRead()) {
        m_flashapi_p->EvtLogPost("Wrong RVN Signature in data file");
        dbgprintf("Wrong RVN Signature.\n");
        BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    }
    m_badtBlock = 0xFFFFFFFFu;
    for (ULONG j = 1; j < rvn::RECORDS; ++j)
        if (m_rec[j].block == 0 && m_rec[j - 1].block != 0) m_badtBlock = m_rec[j - 1].block;
    if (m_badtBlock != 0xFFFFFFFFu && m_badtBlock >= D)
        BB_RAISEF(ERR_BAD_DATA, "RVN header: BADT block %u lies beyond the device (%u blocks)",
                  unsigned(m_badtBlock), unsigned(D));

    if (m_pBBmark == NULL) MarkListBuild();
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s)
        if (m_pPage[s] == NULL) {
            m_pPage[s] = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(m_pageBytes));
            if (m_pPage[s] == NULL) BB_RAISE(ERR_ALG_FAILED, "No Enough memory allocated\n");
        }
}

void BBMgr_Skip_MX51::MarkListBuild() {
    USHORT code;
    if (m_dev_word_size == 1) code = BBMC_ALL_LOW;
    else if (m_dev_word_size == 2) code = BBMC_ALL_WORD;
    else BB_RAISE(ERR_ALG_FAILED, "device data width specified neither 16 nor 8!?");
    ULONG valid = 0, offset = 0;
    m_flashapi_p->SpecialFeatureGet("Special BB Mark Valid", &valid);
    m_flashapi_p->SpecialFeatureGet("Bad Block Marker Offset", &offset);
    // The end code sits at 199: an offset there or beyond names no mark position.
    if (valid != 0 && offset >= kMarkEntries - 1)
        BB_RAISEF(ERR_ALG_FAILED, "Invalid setting for \"Bad Block Marker Offset\": %u (positions 0 to %u)",
                  unsigned(offset), unsigned(kMarkEntries - 2));
    m_pBBmark = reinterpret_cast<USHORT*>(BB_HOST_ALLOC(2 * kMarkEntries, 0));
    m_pBBmark[kMarkEntries - 1] = BBMC_END;
    m_pBBmark[0] = code;
    if (valid != 0) m_pBBmark[offset] = code;
}

int BBMgr_Skip_MX51::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    HeadersPatch();
    static const UCHAR kAt40[4] = {0x02, 0x00, 0x00, 0xCB};
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        UCHAR* a = Area(s + 1);
        std::memcpy(a + 40, kAt40, 4);
        BBPut32LE(a + 56, 1);
        BBPut32LE(a + 60, 1);
        for (ULONG m = 0; m < 2; ++m) ECC_Skip_MX51_14BYTE(a + kChunk * m, a + kChunk * m + kCovered);
    }
    return 0;
}

bool BBMgr_Skip_MX51::BadtBuild(ULONG s, UCHAR* page) {
    const ULONG n = m_bad_listed[s];
    if (n == 0) return true;
    if (std::memcmp(page, kBadt, 4) != 0) {
        // One report per socket; the image page then goes out as it is.
        char line[64];
        std::snprintf(line, sizeof line, "BBT Signature is not correct in SKT%d",
                      int(SocketNumChange(s + 1)));
        m_flashapi_p->EvtLogPost(line);
        return m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << s), 0, 1) != 0;
    }
    BB_ASSERT(n <= kListMax);
    std::memcpy(m_pPage[s], page, m_pageBytes);
    UCHAR* p = m_pPage[s];
    BBPut32LE(p + 4, n);
    for (ULONG k = 0; k < n; ++k) BBPut32LE(p + 8 + 4 * k, m_bad_list[s][k].block);
    ECC_Skip_MX51_14BYTE(p, p + kCovered);
    return true;
}

void BBMgr_Skip_MX51::PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                                  ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, pg, mode, data, info);
    if (blk >= m_dev_blocks - 4) {
        if (pg < kHeaderPages) {
            mode = DATA_MODE_PER_DUT;
            for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = Area(s + 1) + pg * m_pageBytes;
        }
        return;
    }
    if (blk != m_badtBlock || pg != 0) return;
    mode = DATA_MODE_PER_DUT;
    UCHAR* image = data[0];
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!BadtBuild(s, image)) break;
        if (m_bad_listed[s] != 0 && std::memcmp(image, kBadt, 4) == 0) data[s] = m_pPage[s];
    }
}

BBMgr_Skip_MX51::~BBMgr_Skip_MX51() {
    dbgprintf("BBMgr_Skip_MX51: dtor\n");
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) BBHostFree(m_flashapi_p, m_pPage[s]);
    BBHostFree(m_flashapi_p, m_pBBmark);
}

BB_SCHEME_REGISTER(BBMgr_Skip_MX51, 0xB1, "Skip_MX51", "BBMgr_Skip_MX51")
