// Read-back window (on BadBlockMgr, no skip family): for read jobs, not programming. A
// window of chip blocks is read, optionally moved to image block 0; pages of bad blocks and
// pages outside the window are handed over as NULL, which the device algorithm skips; the
// standard bad-block mark can be replaced by one configured position and rule.
//
// Bad blocks are chip blocks. With the window moved, image block L is chip block
// m_rb_start + L, and that is the number looked up in the lists (comparing the image block
// number would read bad chip blocks and leave good ones out). A bad block translates to no
// block (0xFFFFFFFF), never to block 0.
//
// Used in a program job all the same (operation code 3 or 10), the scheme moves no block:
// a bad block's page is left out on the socket that has it bad only, never programmed (the
// read option for bad blocks does not apply), and a socket whose bad block lies under an
// image block the job programs is reported at power-up rather than passing without it.
#include <cstdio>
#include <cstring>

#include "BBHostMem.h"
#include "BBImageEnd.h"
#include "BBMarkList.h"
#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "Kernel.h"

class BBMgr_ReadBack : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    BB_SCHEME_CONSTRUCT(BBMgr_ReadBack)

    void Initialize() override;
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    ULONG NumBlocksProgGet() override;
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    void PageDataGetRead(ULONG blk, ULONG page, UCHAR*& data, ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    int HasSpecialBBmark() override { return m_rb_std_mark == 0 ? 1 : 0; }
    USHORT* GetSpecialBBmark() override { return m_rb_mark_list; }
    ~BBMgr_ReadBack() override;

    UCHAR m_rb_read_bad = 0;
    UCHAR m_rb_move = 0;
    ULONG m_rb_start = 0;
    ULONG m_rb_total = 0;
    UCHAR m_rb_std_mark = 1;
    USHORT* m_rb_mark_list = NULL;

private:
    // The chip block image block blk stands for.
    ULONG ChipBlock(ULONG blk) const { return m_rb_move ? m_rb_start + blk : blk; }
    // The first DUT whose list holds chip block b; -1 when none does.
    int BadOn(ULONG b) const;
    bool ListHolds(ULONG dut, ULONG b) const;
    bool ProgramJob() const {
        const JobOpInfo* op = m_flashapi_p->JobOpInfoGet();
        return op != NULL && (op->opCode == 3 || op->opCode == 10);
    }
    // Steps 1 and 2 of the read: the page in the host's window, NULL outside the read window.
    void WindowPage(ULONG blk, ULONG page, UCHAR*& data, ImagePageInfo& info);
};

namespace {

const char* const kKeyReadBad = "BBM RB: Read Bad Blocks";
const char* const kKeyMove = "BBM RB: Move Read Blocks";
const char* const kKeyFrom = "BBM RB: Read Chip Blocks From";
const char* const kKeyTotal = "BBM RB: Total Read Blocks";
const char* const kKeyStyle = "BBM RB: BB Mark Style";
const char* const kKeyLocation = "BBM RB: BB Mark Location";

}  // namespace

void BBMgr_ReadBack::Initialize() {
    static const char* const kBanner[] = {
        "BBMgr_ReadBack::Initialize()\n",
        "\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n",
        "This BBM can only be used for 'Load Master' or 'Read Job'\n",
        "If you machine get dead while read or verify, Please ask Veltrane Algo Engineer\n",
        "wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() properly\n",
        "\nAnd, it's prefered to close the 'partial download' feature\n",
        "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n\n",
    };
    for (const char* line : kBanner) MgrLogMsg(line, int(std::strlen(line)));

    BadBlockMgr::Initialize();

    m_rb_read_bad = 0;
    m_rb_move = 0;
    m_rb_start = 0;
    m_rb_total = m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks;
    m_rb_std_mark = 1;

    ULONG v = 0;
    if (m_flashapi_p->SpecialFeatureGet(kKeyReadBad, &v)) m_rb_read_bad = v != 0;
    v = 0;
    if (m_flashapi_p->SpecialFeatureGet(kKeyMove, &v)) m_rb_move = v != 0;
    v = 0;
    if (m_flashapi_p->SpecialFeatureGet(kKeyFrom, &v))
        m_rb_start = v < (m_rb_move ? m_dev_blocks : m_rb_total) ? v : 0;
    v = 0;
    if (m_flashapi_p->SpecialFeatureGet(kKeyTotal, &v)) {
        // Window ends in 64 bits: a huge total must not wrap below the limit and pass.
        const u64 end = u64(m_rb_start) + v;
        if (m_rb_move) {
            if (v != 0 && v <= m_img_blocks && end <= m_dev_blocks)
                m_rb_total = v;
            else
                m_rb_total = m_dev_blocks - m_rb_start;
            if (m_rb_total > m_img_blocks) m_rb_total = m_img_blocks;
        } else {
            if (v != 0 && end <= m_rb_total)
                m_rb_total = v;
            else
                m_rb_total = m_rb_total - m_rb_start;
        }
    }

    // A moved window keeps to the device even when no total is set: the default total
    // from a start above 0 would otherwise hand out blocks past the device end.
    if (m_rb_move && m_rb_total > m_dev_blocks - m_rb_start) m_rb_total = m_dev_blocks - m_rb_start;

    ULONG style = 0;
    m_flashapi_p->SpecialFeatureGet(kKeyStyle, &style);
    if (style != 0) {
        // A style is a mark rule of the code list; anything else would end or garble it.
        if (style > BBMC_ANY_HIGH) BB_RAISEF(ERR_ALG_FAILED, "'%s' has bad value", kKeyStyle);
        ULONG location = 0;
        if (!m_flashapi_p->SpecialFeatureGet(kKeyLocation, &location))
            BB_RAISE(ERR_ALG_FAILED, "'BBM RB: BB Mark Location' missed");
        if (location >= m_spare_words) BB_RAISE(ERR_ALG_FAILED, "'BBM RB: BB Mark Location' has bad value");
        const ULONG entries = m_spare_words + 10;
        if (m_rb_mark_list == NULL)
            m_rb_mark_list = reinterpret_cast<USHORT*>(BB_HOST_ALLOC(2 * m_spare_words + 20, -1));
        const BBMarkPos mark = {location, USHORT(style)};
        const BBMarkListDesc list = {entries, location + 1, &mark, 1};
        BB_ASSERT(BBMarkListLayoutOk(list));
        BBMarkListFill(m_rb_mark_list, list);
        // Hosts read this list back as written: end codes up to the last spare word.
        for (ULONG k = location + 1; k <= m_spare_words; ++k) m_rb_mark_list[k] = BBMC_END;
        m_rb_std_mark = 0;
        char line[100];
        std::snprintf(line, sizeof line, "BB mark located at #%dth of spare area, style is 0x%X\n",
                      int(location), unsigned(style));
        MgrLogMsg(line, int(sizeof line));
    }

    MgrLogMsg("\nAccording the default settings and/or the special feature settings, \n", 0);
    MgrLogMsg("This BBM will work as below information: \n", 0);
    if (m_rb_read_bad) {
        MgrLogMsg("As enabled to read the bad block, Please pay attention to the below settings:\n", 0);
        MgrLogMsg("___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n", 0);
        MgrLogMsg("___2nd, Verify may have errors because of the error-bits;\n\n", 0);
    }
    const int first = int(m_rb_start);
    const int last = int(m_rb_start + m_rb_total - 1);
    char line[200];
    std::snprintf(line, sizeof line,
                  "Only blocks #%dth ~ #%dth of the chip will be read and other location of the image file is meaningless\n",
                  first, last);
    MgrLogMsg(line, int(sizeof line));
    if (m_rb_move)
        std::snprintf(line, sizeof line,
                      "#%dth ~ #%dth blocks of the chip will located from 0th ~ #%dth blocks of the image file.\n",
                      first, last, int(m_rb_total - 1));
    else
        std::snprintf(line, sizeof line,
                      "#%dth ~ #%dth blocks of the chip will located at the same location of the image file.\n",
                      first, last);
    MgrLogMsg(line, int(sizeof line));
    MgrLogMsg("\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over range!\n", 0);
}

ULONG BBMgr_ReadBack::NumBlocksProgGet() {
    if (m_rb_move) return m_rb_total;
    return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks;
}

bool BBMgr_ReadBack::ListHolds(ULONG dut, ULONG b) const {
    if (m_bad_list[dut] == NULL) return false;
    const ULONG n = m_bad_listed[dut] < m_list_capacity ? m_bad_listed[dut] : m_list_capacity;
    for (ULONG k = 0; k < n; ++k)
        if (m_bad_list[dut][k].block == b) return true;
    return false;
}

int BBMgr_ReadBack::BadOn(ULONG b) const {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i)
        if (ListHolds(i, b)) return int(i);
    return -1;
}

int BBMgr_ReadBack::BadBlocksReadNotify() {
    if (!ProgramJob()) return 0;
    ULONG end = NumBlocksProgGet();
    ULONG image = end;
    if (BBImageEndBlock(*this, &image) && image < end) end = image;
    int stop = 0;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        const ULONG n = m_bad_listed[i] < m_list_capacity ? m_bad_listed[i] : m_list_capacity;
        for (ULONG k = 0; m_bad_list[i] != NULL && k < n; ++k) {
            const ULONG chip = m_bad_list[i][k].block;
            // The image block on that chip block, if the window holds one.
            ULONG L;
            if (m_rb_move) {
                if (chip < m_rb_start) continue;
                L = chip - m_rb_start;
                if (L >= m_rb_total) continue;
            } else {
                if (chip < m_rb_start || u64(chip) >= u64(m_rb_start) + m_rb_total) continue;
                L = chip;
            }
            if (L >= end || !m_flashapi_p->BlockSelectGet(1, L)) continue;
            char line[90];
            std::snprintf(line, sizeof line, "Bad block #%d on Skt%d: image block #%d is not programmed there",
                          int(chip), int(SocketNumChange(i + 1)), int(L));
            MgrLogMsg(line, int(sizeof line));
            if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << i), 0, 1) == 0) stop = 1;
            break;
        }
    }
    return stop;
}

int BBMgr_ReadBack::BlockNumTranslate(ULONG logical, ULONG* phys) {
    const ULONG chip = ChipBlock(logical);
    const bool skipBad = !m_rb_read_bad || ProgramJob();
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        phys[i] = chip;
        if (skipBad && ListHolds(i, chip)) {
            phys[i] = 0xFFFFFFFFu;
            dbgprintf("BlockNumTranslate Bad block at dut #%d, block #%d\n", int(i), int(logical));
        }
    }
    return 0;
}

void BBMgr_ReadBack::WindowPage(ULONG blk, ULONG page, UCHAR*& data, ImagePageInfo& info) {
    // The page's place in the host's window, checked before a pointer is formed.
    const u64 offset = (u64(blk) * m_pages_per_blk + page) * m_page_bytes2;
    const int64_t rel = int64_t(offset & 0xFFFFFFFFu) - int64_t(info.img_offset_lo);
    if (info.beg_data_p == NULL || info.end_data_p == NULL || info.end_data_p < info.beg_data_p)
        BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    const int64_t windowBytes = int64_t(info.end_data_p - info.beg_data_p) + 1;
    if (rel < 0 || rel + int64_t(m_page_bytes2) > windowBytes) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    data = info.beg_data_p + rel;

    const bool inside = m_rb_move ? blk < m_rb_total
                                  : (blk >= m_rb_start && u64(blk) < u64(m_rb_start) + m_rb_total);
    if (!inside) {
        data = NULL;
        if (page == 0)
            dbgprintf(m_rb_move ? "PageDataGetRead Block #%d over range B\n"
                                : "PageDataGetRead Block #%d over range A\n",
                      int(blk));
    }
}

void BBMgr_ReadBack::PageDataGetRead(ULONG blk, ULONG page, UCHAR*& data, ImagePageInfo& info) {
    WindowPage(blk, page, data, info);
    if (data != NULL && !m_rb_read_bad) {
        const int dut = BadOn(ChipBlock(blk));
        if (dut >= 0) {
            data = NULL;
            if (page == 0) dbgprintf("PageDataGetRead Bad block at dut #%d, block #%d\n", dut, int(blk));
        }
    }
}

void BBMgr_ReadBack::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                 ImagePageInfo& info) {
    mode = DATA_MODE_SAME;
    UCHAR* p = NULL;
    if (!ProgramJob()) {
        PageDataGetRead(blk, page, p, info);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = p;
        return;
    }
    // A bad block is left out on its own socket only; the others get every page.
    WindowPage(blk, page, p, info);
    const ULONG chip = ChipBlock(blk);
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        data[i] = p;
        if (p != NULL && ListHolds(i, chip)) {
            mode = DATA_MODE_PER_DUT;
            data[i] = NULL;
        }
    }
}

BBMgr_ReadBack::~BBMgr_ReadBack() {
    dbgprintf("BBMgr_ReadBack: dtor\n");
    BBHostFree(m_flashapi_p, m_rb_mark_list);
}

BB_SCHEME_REGISTER(BBMgr_ReadBack, 0x8c, "BBM_ReadBack", "..\\BBMgr_ReadBack")
