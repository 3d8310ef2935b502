// MTD-style tables from other bases: "Skip_iMX51_2Kpage". The image is skip-mapped over the
// whole device; only the ranges of the "SMP Partition N" settings (byte addresses) are
// programmed; page 0 of the last two blocks carries each socket's own "Bbt0"/"1tbB" table
// (states from byte 0, signature at 512, 4-bit BCH over bytes 0-519 at 520-527) for a
// controller that reads 2048-byte pages as four 528-byte chunks.
//
// The table blocks are physical dev - 2 and dev - 1 on every socket: logical dev - 2 and
// dev - 1 map there (an unmapped block would be addressed nowhere). A socket whose
// programmed image blocks would be skipped onto them, or whose table block is bad, is
// reported (READ, 0, 1) and those blocks are left unwritten there.
#include <cstdio>
#include <cstring>

#include "AlgorithmTypes.h"
#include "BBHostMem.h"
#include "BBMgr_Skip.h"
#include "EccBchCodes.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "PartitionTable.h"
#include "StoredBbt.h"

namespace {

const ULONG kNoBlock = 0xFFFFFFFFu;
const ULONG kTablePage = 2112;

void Imx51Code(const UCHAR* page, UCHAR* code, int offset) { ECC_Skip_iMX51_8BYTE(page + offset, code); }

const StoredBbtFormat kImx51Table = {
    512, true,        // "Bbt0"/"1tbB" at 512, version 516, 0xFF at 517-519
    0, 0,
    2048, kTablePage, 0,  // states in bytes 0-511
    &Imx51Code, 8,
    1, 0, 520, 0,     // one code over bytes 0-519 at 520
    StoredBbtFormat::CODELOG_SECTORS,
};

const char* const kStartKeys[16] = BBPART_KEYS16("SMP", "Start");
const char* const kEndKeys[16] = BBPART_KEYS16("SMP", "End");
const char* const kLengthKeys[16] = BBPART_KEYS16("SMP", "Length");

}  // namespace

class BBMgr_Skip_iMX51_2Kpage : public BBMgr_Skip {
public:
    enum { PARTS = 16 };

    BBMgr_Skip_iMX51_2Kpage(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_Skip(p, markOffset), m_mainBytes(m_main_words * m_dev_word_size),
          m_spareBytes(m_spare_words * m_dev_word_size), m_pageBytes(m_mainBytes + m_spareBytes),
          m_blockBytes(m_pages_per_blk * m_pageBytes), m_map(), m_trans(), m_template(NULL),
          m_parts(0), m_start(), m_end(), m_length(), m_size() {
        ULONG off = 0;
        if (m_flashapi_p->SpecialFeatureGet("Bad Block Marker Offset", &off) && off >= m_spare_words)
            BB_RAISEF(ERR_ALG_FAILED, "Bad Block Marker Offset = %u lies beyond the spare area (%u).",
                      unsigned(off), unsigned(m_spare_words));
        m_bbmark_offset = off;
    }
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_iMX51_2Kpage)
    ~BBMgr_Skip_iMX51_2Kpage() override {
        dbgprintf("BBMgr_Skip_iMX51_2Kpage: dtor\n");
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) BBHostFree(m_flashapi_p, m_map[i]);
        BBHostFree(m_flashapi_p, m_template);
    }

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    int BlockNumTranslate(ULONG log, ULONG* phys) override {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            phys[i] = m_map[i] != NULL && log < m_dev_blocks ? m_map[i][log] : kNoBlock;
        return 0;
    }
    ULONG NumBlocksProgGet() override { return m_dev_blocks; }
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    // The two table blocks are programmed ahead of the job: the image seldom reaches the
    // device's end, and the job itself programs only up to the image's end.
    ULONG GetNumBlocksPreProg() override { return 2; }
    int GetPreProgBlock(ULONG index, ULONG* phys) override {
        const ULONG L = m_dev_blocks - 2 + (index < 2 ? index : 1);
        BlockNumTranslate(L, phys);
        return int(L);
    }

    // Mirror page of DUT i at 4224 i, main page at 4224 i + 2112.
    UCHAR* TablePage(ULONG dut, bool mainTable) {
        return m_template + 2 * kTablePage * dut + (mainTable ? kTablePage : 0);
    }
    // Byte and clearing mask of a block's state.
    static void ParseBlockNum(ULONG block, ULONG& index, UCHAR& mask) {
        index = block / 4;
        mask = UCHAR(~(3u << (2 * (block % 4))));
    }

    ULONG m_mainBytes, m_spareBytes, m_pageBytes, m_blockBytes;
    ULONG* m_map[MAX_SOCKET_NUM];
    ULONG m_trans[MAX_SOCKET_NUM];
    UCHAR* m_template;  // 8 table pages
    ULONG m_parts;
    ULONG m_start[PARTS], m_end[PARTS], m_length[PARTS], m_size[PARTS];

private:
    void BuildTables(ULONG dut);
    int Report(ULONG dut, const char* why, ULONG block);
};

void BBMgr_Skip_iMX51_2Kpage::Initialize() {
    BBMgr_Skip::Initialize();
    const ULONG dev = m_dev_blocks;
    BB_SETTING("SMP Partition Number", &m_parts);
    if (m_parts < 1 || m_parts > PARTS)
        BB_RAISEF(ERR_ALG_FAILED, "SMP Partition Number = %u: 1 to 16 partitions.", unsigned(m_parts));
    const ULONG B = m_pages_per_blk * m_mainBytes;
    BB_ASSERT(B != 0);
    for (ULONG k = 0; k < m_parts; ++k) {
        ULONG S = 0, E = 0, L = 0;
        BB_SETTING(kStartKeys[k], &S);
        BB_SETTING(kEndKeys[k], &E);
        BB_SETTING(kLengthKeys[k], &L);
        m_start[k] = S / B;
        // End is the partition's last byte.
        m_end[k] = (E + 1) / B - 1;
        m_length[k] = L / B + (L % B != 0 ? 1 : 0);
        m_size[k] = m_end[k] - m_start[k] + 1;
        if (m_end[k] != kNoBlock && m_end[k] > dev)
            BB_RAISE(ERR_ALG_FAILED, "Partition End Address exceeds device size.");
        // The selection below walks these ranges: each must lie on the device, in order.
        if (m_end[k] == kNoBlock || m_end[k] >= dev)
            BB_RAISEF(ERR_ALG_FAILED, "%s = 0x%X: the partition's last block %d is not on the device.",
                      kEndKeys[k], unsigned(E), int(m_end[k]));
        if (m_start[k] > m_end[k])
            BB_RAISEF(ERR_ALG_FAILED, "%s = 0x%X lies behind %s = 0x%X.", kStartKeys[k], unsigned(S),
                      kEndKeys[k], unsigned(E));
        if (m_length[k] > m_size[k])
            BB_RAISEF(ERR_ALG_FAILED, "%s = 0x%X exceeds the partition's %u blocks.", kLengthKeys[k],
                      unsigned(L), unsigned(m_size[k]));
        if (k > 0 && m_start[k] <= m_end[k - 1])
            BB_RAISEF(ERR_ALG_FAILED, "%s = 0x%X lies at or before %s: partitions overlap or are out of order.",
                      kStartKeys[k], unsigned(S), kEndKeys[k - 1]);
    }
    if (m_mainBytes != 2048) {
        dbgprintf("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n");
        RaiseAt(ERR_OUT_OF_RANGE, __LINE__, __FILE_NAME__, NULL);
    }
    const char* why = storedbbt::Misfit(kImx51Table, dev, m_pageBytes);
    if (why != NULL || dev < 4)
        BB_RAISEF(ERR_ALG_FAILED, "Bad block table: a device of %u blocks with %u-byte pages has %s.",
                  unsigned(dev), unsigned(m_pageBytes), why != NULL ? why : "too few blocks");
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if (m_map[i] == NULL) m_map[i] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(dev * 4, 0xFF));

    FlashProgAPI* api = m_flashapi_p;
    for (ULONG k = 0; k < m_parts; ++k) {
        for (ULONG b = m_start[k]; b < m_start[k] + m_length[k]; ++b) api->BlockSelectSet(1, b, 1);
        for (ULONG b = m_start[k] + m_length[k]; b <= m_end[k]; ++b) api->BlockSelectSet(1, b, 0);
    }
    const ULONG last = m_parts - 1;
    const ULONG tail = m_end[last] + 1 > m_start[last] + m_length[last] ? m_end[last] + 1
                                                                         : m_start[last] + m_length[last];
    for (ULONG b = tail; b < dev; ++b) api->BlockSelectSet(1, b, b >= dev - 2 ? 1 : 0);
    if (tail > dev - 2)
        for (ULONG b = dev - 2; b < dev; ++b) api->BlockSelectSet(1, b, 1);
    api->BlockSelectCommit();

    if (m_template == NULL) m_template = BB_HOST_ALLOC(8 * kTablePage, 0xFF);
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (int t = 0; t < 2; ++t) {
            UCHAR* p = TablePage(i, t == 1);
            storedbbt::FillPage(kImx51Table, p, kTablePage, NULL, 0, dev,
                                t == 1 ? storedbbt::SIG_MAIN : storedbbt::SIG_MIRROR);
            storedbbt::CodePage(kImx51Table, p, kTablePage);
        }
    }
}

void BBMgr_Skip_iMX51_2Kpage::BuildTables(ULONG dut) {
    for (int t = 0; t < 2; ++t) {
        UCHAR* p = TablePage(dut, t == 1);
        std::memset(p, 0xFF, 512);
        const BadBlkTable* list = m_bad_list[dut];
        for (ULONG j = 0, n = storedbbt::ListedOf(*this, dut); j < n; ++j) {
            if (list[j].block >= m_dev_blocks) continue;
            ULONG at;
            UCHAR mask;
            ParseBlockNum(list[j].block, at, mask);
            p[at] &= mask;
        }
        storedbbt::CodePage(kImx51Table, p, kTablePage);
    }
}

int BBMgr_Skip_iMX51_2Kpage::Report(ULONG dut, const char* why, ULONG block) {
    char line[96];
    std::snprintf(line, sizeof line, "Skt%d: %s block %d", int(SocketNumChange(dut + 1)), why, int(block));
    MgrLogMsg(line, int(sizeof line));
    return m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << dut), 0, 1) == 0;
}

int BBMgr_Skip_iMX51_2Kpage::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    const ULONG dev = m_dev_blocks;
    int stop = 0;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        ULONG* map = m_map[i];
        for (ULONG b = 0; b < dev; ++b) map[b] = kNoBlock;
        bool reported = false;
        // Every logical block below the table blocks that the skip puts below them is
        // mapped, also those at dev - (allowed bad blocks) and above: a block left unmapped
        // would be addressed nowhere.
        for (ULONG L = 0; L < dev - 2; ++L) {
            const ULONG p = SkipMap(i, L, 0);
            m_trans[i] = p;
            if (p >= dev - 2) {
                // Nothing may land on the table blocks; only a block that is programmed is
                // a shortage of this socket.
                if (!reported && m_flashapi_p->BlockSelectGet(1, L)) {
                    stop |= Report(i, "image block reaches the table area:", L);
                    reported = true;
                }
                continue;
            }
            map[L] = p;
        }
        for (ULONG b = dev - 2; b < dev; ++b) {
            bool bad = false;
            const BadBlkTable* list = m_bad_list[i];
            for (ULONG j = 0, n = storedbbt::ListedOf(*this, i); j < n; ++j) bad |= list[j].block == b;
            if (bad) {
                if (!reported) stop |= Report(i, "bad block table block is bad:", b);
                reported = true;
                continue;
            }
            map[b] = b;
        }
        BuildTables(i);
    }
    return stop;
}

void BBMgr_Skip_iMX51_2Kpage::PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                                           ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, pg, mode, data, info);
    mode = DATA_MODE_SAME;
    if (pg != 0 || blk + 2 < m_dev_blocks || blk >= m_dev_blocks) return;
    mode = DATA_MODE_PER_DUT;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = TablePage(i, blk == m_dev_blocks - 1);
}

BB_SCHEME_REGISTER(BBMgr_Skip_iMX51_2Kpage, 0xC5, "Skip_iMX51_2Kpage", "..\\BBMgr_Skip_iMX51_2Kpage")
