// Skip family: "Skip Bad Blocks" with up to eight serial-number areas whose content the
// host may change per device after the image was built. Every non-blank image page inside
// an area is handed over with its spare ECC computed afresh, so the code matches the data.
// The image's pages are sector-interleaved: each 1056-byte chunk is 1024 data bytes and
// their 32 spare bytes; a chunk's spare is rewritten as 9 bytes 0xFF, the 21 iGenBch parity
// bytes of the data and those nine bytes, and 2 bytes 0xFF.
//
// Areas ("LOQ Partition %d Start" / "Size", all required) are counted in main-area bus
// words of the image, W per page; Start 0xFFFFFFFF or Size above W switches an area off.
// An area ends on the page of its last word, Start + Size - 1, so one that crosses a page
// boundary covers both pages; a Size of exactly W always covers the following page as well,
// as targets expect.
//
// The code is the shared BCH core's, so the bit arrays and bit-serial steps of a
// hand-written encoder are not needed here.
#include <cstring>

#include "BBHostMem.h"
#include "BBMgr_Skip.h"
#include "EccBchCodes.h"
#include "ErrorCodes.h"
#include "Kernel.h"

class BBMgr_Skip_LOQ : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_LOQ)

    void Initialize() override;
    // The block counts are BBMgr_Skip's (room for the maximum of bad blocks at the end).
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    ~BBMgr_Skip_LOQ() override;

    // Rewrites the spare of every chunk of a page buffer.
    void SetSpareAreaValues(UCHAR* page) const;

    enum : ULONG {
        AREAS = 8,
        CHUNK_DATA = 1024,
        CHUNK_BYTES = 1056,
        SPARE_PARITY_AT = 9,
        SPARE_BYTES = 32,
    };

    struct SnInfo {
        ULONG StartBlock, EndBlock, StartPage, EndPage;
    };

    UCHAR* m_loq_page = NULL;
    UCHAR* m_loq_blank = NULL;
    const ULONG m_loq_n = 8432;  // code length of a chunk: 8264 message + 168 parity bits
    const ULONG m_loq_k = 8264;
    ULONG m_loq_start[AREAS] = {};
    ULONG m_loq_size[AREAS] = {};
    SnInfo SnUpdateinfo[AREAS] = {};

private:
    ULONG Chunks() const { return (m_main_bytes + CHUNK_DATA - 1) / CHUNK_DATA; }
    bool AreaOn(ULONG a) const { return SnUpdateinfo[a].StartBlock != 0xFFFFFFFFu; }
};

namespace {

const char* const kStartKey[BBMgr_Skip_LOQ::AREAS] = {
    "LOQ Partition 1 Start", "LOQ Partition 2 Start", "LOQ Partition 3 Start", "LOQ Partition 4 Start",
    "LOQ Partition 5 Start", "LOQ Partition 6 Start", "LOQ Partition 7 Start", "LOQ Partition 8 Start"};
const char* const kSizeKey[BBMgr_Skip_LOQ::AREAS] = {
    "LOQ Partition 1 Size", "LOQ Partition 2 Size", "LOQ Partition 3 Size", "LOQ Partition 4 Size",
    "LOQ Partition 5 Size", "LOQ Partition 6 Size", "LOQ Partition 7 Size", "LOQ Partition 8 Size"};

}  // namespace

void BBMgr_Skip_LOQ::Initialize() {
    BadBlockMgr::Initialize();
    // The chunks must lie inside the page: a page shorter than its chunks would be
    // rewritten past its end.
    if (u64(Chunks()) * CHUNK_BYTES > m_page_bytes)
        BB_RAISEF(ERR_ALG_FAILED, "Skip LOQ: pages of %u + %u bytes do not hold %u chunks of 1056 bytes",
                  unsigned(m_main_bytes), unsigned(m_spare_bytes), unsigned(Chunks()));

    const u64 W = m_main_words, P = m_pages_per_blk;
    ULONG firstBlock[AREAS], lastBlock[AREAS];
    for (ULONG a = 0; a < AREAS; ++a) {
        BB_SETTING(kStartKey[a], &m_loq_start[a]);
        BB_SETTING(kSizeKey[a], &m_loq_size[a]);
        const u64 start = m_loq_start[a], size = m_loq_size[a];
        // Pages counted from the image start; the area's end is the later of the page
        // after a whole-page Size and the page of its last word.
        const u64 firstPage = start / W;
        u64 endPage = firstPage + size / W;
        if (size > 0 && (start + size - 1) / W > endPage) endPage = (start + size - 1) / W;
        firstBlock[a] = ULONG(firstPage / P);
        lastBlock[a] = ULONG(endPage / P);
        SnInfo& s = SnUpdateinfo[a];
        if (m_loq_start[a] == 0xFFFFFFFFu || size > W) {
            s.StartBlock = s.EndBlock = s.StartPage = s.EndPage = 0xFFFFFFFFu;
        } else {
            s.StartBlock = firstBlock[a];
            s.StartPage = ULONG(firstPage % P);
            s.EndBlock = lastBlock[a];
            s.EndPage = ULONG(endPage % P);
        }
        dbgprintf("SnUpdateinfo[%d].StartBlock = %X\n", int(a), unsigned(s.StartBlock));
        dbgprintf("SnUpdateinfo[%d].EndBlock = %X\n", int(a), unsigned(s.EndBlock));
        dbgprintf("SnUpdateinfo[%d].StartPage = %X\n", int(a), unsigned(s.StartPage));
        dbgprintf("SnUpdateinfo[%d].EndPage = %X\n", int(a), unsigned(s.EndPage));
    }
    for (ULONG a = 0; a < AREAS; ++a) {
        if (m_loq_start[a] == 0xFFFFFFFFu) continue;
        for (ULONG b = firstBlock[a]; b <= lastBlock[a] && b < m_dev_blocks; ++b)
            dbgprintf("PROGRAM_SECTOR_OP = %x\n", unsigned(b));
    }
    m_flashapi_p->BlockSelectCommit();

    if (m_loq_page == NULL) m_loq_page = BB_HOST_ALLOC(m_page_bytes, 0xFF);
    if (m_loq_blank == NULL) m_loq_blank = BB_HOST_ALLOC(m_page_bytes, 0xFF);
}

void BBMgr_Skip_LOQ::SetSpareAreaValues(UCHAR* page) const {
    for (ULONG s = 0; s < Chunks(); ++s) {
        UCHAR* chunk = page + CHUNK_BYTES * s;
        UCHAR* spare = chunk + CHUNK_DATA;
        std::memset(spare, 0xFF, SPARE_BYTES);
        // The message is the chunk's data and its first nine spare bytes, back to back.
        iGenBch(chunk, spare + SPARE_PARITY_AT);
    }
}

void BBMgr_Skip_LOQ::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                 ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    for (ULONG a = 0; a < AREAS; ++a) {
        if (!AreaOn(a)) continue;
        const SnInfo& s = SnUpdateinfo[a];
        if (blk < s.StartBlock || blk > s.EndBlock) continue;
        const bool single = s.StartBlock == s.EndBlock;
        bool inside;
        if (single)
            inside = page >= s.StartPage && page <= s.EndPage;
        else if (blk == s.StartBlock)
            inside = page >= s.StartPage;
        else if (blk == s.EndBlock)
            inside = page <= s.EndPage;
        else
            inside = true;
        if (!inside) continue;
        BB_ASSERT(m_loq_page != NULL && m_loq_blank != NULL);
        if (std::memcmp(data[0], m_loq_blank, m_page_bytes) == 0) {
            if (single) dbgprintf("SN Data is blank : block = %d, page = %d\n", int(blk), int(page));
            return;
        }
        dbgprintf("update ECC : block = %d, page = %d\n", int(blk), int(page));
        if (data[0] != m_loq_page) {
            std::memcpy(m_loq_page, data[0], m_page_bytes);
            SetSpareAreaValues(m_loq_page);
        }
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_loq_page;
    }
}

BBMgr_Skip_LOQ::~BBMgr_Skip_LOQ() {
    dbgprintf("BBMgr_Skip: dtor\n");
    BBHostFree(m_flashapi_p, m_loq_page);
    BBHostFree(m_flashapi_p, m_loq_blank);
}

BB_SCHEME_REGISTER(BBMgr_Skip_LOQ, 0x10d, "Skip LOQ", "..\\BBMgr_Skip_LOQ")
