// MTD-style tables from other bases: "Multiple Partition Uboot". The generic multi-partition
// scheme plus a boot loader's table pair in the last two blocks: "Bbt0" in the last block,
// "1tbB" in the one before, built per socket in image order (states from main byte 0, the
// signature with version at spare byte 0, the nine Reed-Solomon check bytes of each
// 512-byte sector over its main bytes and spare bytes 0-6 at spare bytes 7-15) and then
// laid out as the controller reads it: four 528-byte chunks, sector by sector. Factory bad
// blocks are found by checking three bytes of page 0 of every block.
//
// The two table blocks are physical dev - 2 and dev - 1 on every socket; a socket whose
// image blocks the generic map puts there, or with a bad block among the last four, is
// reported, and its image blocks are not written over the tables. Both table blocks are
// pre-programmed, so that an image which ends below them still gets its tables. Pages of
// 2048 + 64 bytes on an 8-bit bus only.
#include <cstdio>
#include <cstring>

#include "AlgorithmTypes.h"
#include "BBHostMem.h"
#include "BBMgr_GenericMPF.h"
#include "EccRsCodes.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "SectorLayout.h"
#include "StoredBbt.h"

namespace {

const ULONG kNoBlock = 0xFFFFFFFFu;
const ULONG kMain = 2048, kSpare = 64, kPage = kMain + kSpare;
const ULONG kCheck[3] = {512, 517, 2048};  // spare bytes 0 and 5 of chunk 0, spare byte 0

// The page before the rearrangement: states from main byte 0, signature at spare byte 0.
const StoredBbtFormat kUbootTable = {
    kMain, true,
    0, 0,
    8192, kPage, kPage,
    NULL, 0,
    0, 0, 0, 0,
    StoredBbtFormat::CODELOG_SECTORS,
};

}  // namespace

class BBMgr_MPF_Uboot : public BBMgr_GenericMPF {
public:
    BBMgr_MPF_Uboot(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_GenericMPF(p, markOffset), m_blank(NULL), m_tables(NULL), m_expected(NULL),
          m_mask(NULL), m_bbInfo(NULL) {}
    BB_SCHEME_CONSTRUCT(BBMgr_MPF_Uboot)
    ~BBMgr_MPF_Uboot() override {
        if (m_tables != NULL)
            for (int i = 0; i < MAX_SOCKET_NUM; ++i) BBHostFree(m_flashapi_p, m_tables[i]);
        BBHostFree(m_flashapi_p, m_tables);
        BBHostFree(m_flashapi_p, m_blank);
        BBHostFree(m_flashapi_p, m_expected);
        BBHostFree(m_flashapi_p, m_mask);
        BBHostFree(m_flashapi_p, m_bbInfo);
    }

    void Initialize() override;
    using BBMgr_GenericMPF::BlockNumTranslate;
    int BlockNumTranslate(ULONG log, ULONG* phys) override {
        if (log + 2 >= m_dev_blocks && log < m_dev_blocks) {
            for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = log;
            return 0;
        }
        return BBMgr_GenericMPF::BlockNumTranslate(log, phys);
    }
    void PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    // 22, 23: the table blocks, dev - 1 ("Bbt0") and dev - 2 ("1tbB").
    ULONG GetNumBlocksPreProg() override { return m_dev_blocks >= 2 ? 2 : 0; }
    int GetPreProgBlock(ULONG index, ULONG* phys) override {
        const ULONG log = m_dev_blocks - 1 - (index == 1 ? 1 : 0);
        BlockNumTranslate(log, phys);
        return int(log);
    }
    int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override {
        if (m_bbInfo != NULL) std::memset(m_bbInfo, 0, m_dev_blocks);
        return 1;
    }
    int BB_MarkQueryPage(int idx, int blk, int& page, USHORT* expected, USHORT* mask) override {
        (void)blk;
        page = idx;
        std::memcpy(expected, m_expected, m_page_words * sizeof(USHORT));
        std::memcpy(mask, m_mask, m_page_words * sizeof(USHORT));
        return 1;
    }
    USHORT BB_MarkAnalyzePageResult(int idx, int blk, USHORT* result) override {
        (void)idx;
        const USHORT all = USHORT(result[kCheck[0]] & result[kCheck[1]] & result[kCheck[2]]);
        if (all != 0 && blk >= 0 && ULONG(blk) < m_dev_blocks) m_bbInfo[blk] = UCHAR(all);
        return 0;
    }
    int BB_MarkGetNumPages(int blk) override {
        (void)blk;
        return 1;
    }
    int BB_GetBadBlockInfo(UCHAR* out) override {
        if (out == NULL) return 0;
        std::memcpy(out, m_bbInfo, m_dev_blocks);
        return 1;
    }

    // 45 - 51
    virtual void GetBlankPage(DATA_MODE_E& mode, UCHAR** data) {
        mode = DATA_MODE_SAME;
        data[0] = m_blank;
    }
    virtual void GetBBTable(ULONG type, DATA_MODE_E& mode, UCHAR** data) {
        mode = DATA_MODE_PER_DUT;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
            GenerateBBTable(type, m_tables[i], m_bad_list[i], storedbbt::ListedOf(*this, i));
            data[i] = m_tables[i];
        }
    }
    // type 1 "Bbt0", 2 "1tbB", other: the states alone.
    virtual void GenerateBBTable(ULONG type, UCHAR* buf, const BadBlkTable* list, ULONG count) {
        const storedbbt::PageSig sig = type == 1   ? storedbbt::SIG_MAIN
                                       : type == 2 ? storedbbt::SIG_MIRROR
                                                   : storedbbt::SIG_NONE;
        storedbbt::FillPage(kUbootTable, buf, kPage, list, count, m_dev_blocks, sig);
        if (sig != storedbbt::SIG_NONE) buf[kMain + 7] = 0x00;  // overwritten by the code
    }
    virtual void InsertECCInPage(UCHAR* page) {
        UCHAR sub[519], spare16[16];
        for (ULONG i = 0; i < kMain / 512; ++i) {
            PopulateSubPageBuffer(i, page, sub);
            calc_ecc(sub, spare16);
            CopyECCToPageBuffer(i, page, spare16);
        }
        RearrangePageBuffer(page);
    }
    virtual void PopulateSubPageBuffer(ULONG sector, const UCHAR* page, UCHAR* sub) {
        std::memcpy(sub, page + 512 * sector, 512);
        std::memcpy(sub + 512, page + kMain + 16 * sector, 7);
    }
    virtual void CopyECCToPageBuffer(ULONG sector, UCHAR* page, const UCHAR* spare16) {
        std::memcpy(page + kMain + 16 * sector + 7, spare16 + 7, 9);
    }
    virtual void RearrangePageBuffer(UCHAR* page) { ::RearrangePageBuffer(page, kMain, kSpare); }

    UCHAR* m_blank;
    UCHAR** m_tables;
    USHORT* m_expected;
    USHORT* m_mask;
    UCHAR* m_bbInfo;

private:
    [[noreturn]] void NoMemory(u16 line) {
        // The text stands where the file name goes, as the host has always shown it.
        m_flashapi_p->ExceptionThrow(ERR_ALG_FAILED, line, "Not Enough Available memory.", NULL);
        __builtin_unreachable();
    }
};

void BBMgr_MPF_Uboot::Initialize() {
    if (m_dev_word_size != 1 || m_main_words != kMain || m_spare_words != kSpare)
        BB_RAISEF(ERR_ALG_FAILED,
                  "Multiple Partition Uboot: pages of %u + %u bytes on a %d-bit bus; the tables "
                  "need 2048 + 64 bytes on an 8-bit bus.",
                  unsigned(m_main_bytes), unsigned(m_spare_bytes), int(m_bus_width));
    FlashProgAPI* api = m_flashapi_p;
    if (m_blank == NULL) m_blank = BB_HOST_ALLOC(kPage, 0xFF);
    if (m_tables == NULL) {
        m_tables = reinterpret_cast<UCHAR**>(BB_HOST_ALLOC(MAX_SOCKET_NUM * sizeof(UCHAR*), 0));
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) m_tables[i] = NULL;
    }
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if (m_tables[i] == NULL) m_tables[i] = BB_HOST_ALLOC(kPage, 0xFF);
    if (m_expected == NULL) {
        m_expected = static_cast<USHORT*>(api->MemAlloc(kPage * sizeof(USHORT)));
        if (m_expected == NULL) NoMemory(__LINE__);
        for (ULONG j = 0; j < kPage; ++j) m_expected[j] = 0x00FF;
    }
    if (m_mask == NULL) {
        m_mask = static_cast<USHORT*>(api->MemAlloc(kPage * sizeof(USHORT)));
        if (m_mask == NULL) NoMemory(__LINE__);
        // The byte sits in the low half of the bus word: only it is compared, and only at
        // the three mark positions.
        for (ULONG j = 0; j < kPage; ++j) m_mask[j] = 0xFFFF;
        for (ULONG c : kCheck) m_mask[c] = 0xFF00;
    }
    if (m_bbInfo == NULL) {
        m_bbInfo = static_cast<UCHAR*>(api->MemAlloc(m_dev_blocks));
        if (m_bbInfo == NULL) NoMemory(__LINE__);
        std::memset(m_bbInfo, 0, m_dev_blocks);
    }

    BBMgr_GenericMPF::Initialize();
    if (m_dev_blocks / 4 > m_main_words * m_dev_word_size || m_dev_blocks < 4)
        api->ExceptionThrow(ERR_ALG_FAILED, __LINE__,
                            "Bad block manager does not support creating tables larger than 1 page.",
                            NULL);
    for (ULONG b = m_dev_blocks - 2; b < m_dev_blocks; ++b) {
        api->BlockSelectSet(1, b, 1);
        api->BlockSelectCommit();
    }
}

int BBMgr_MPF_Uboot::BadBlocksReadNotify() {
    const int result = BBMgr_GenericMPF::BadBlocksReadNotify();
    const ULONG dev = m_dev_blocks;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        const ULONG n = storedbbt::ListedOf(*this, i);
        for (ULONG j = 0; j < n; ++j) {
            const ULONG b = m_bad_list[i][j].block;
            if (b + 4 < dev) continue;
            char line[96];
            std::snprintf(line, sizeof line, "Device failed due to bad block in table area: skt:%d blkNum:%d",
                          int(i), int(b));
            MgrLogMsg(line, int(sizeof line));
            (void)m_flashapi_p->SocketFailReport(AlgorithmTypes::BB_INFO_READ, UCHAR(1u << i), 0, 0);
            break;
        }
        // The table blocks are written whatever the map says: an image block placed on one
        // of them has no place on this socket.
        ULONG* map = m_dwBlockMap[i];
        if (result != 0 || map == NULL) continue;
        bool reported = false;
        for (ULONG L = 0; L + 2 < dev; ++L) {
            if (map[L] == kNoBlock || map[L] + 2 < dev) continue;
            if (!reported) {
                char line[96];
                std::snprintf(line, sizeof line, "Skt%d: image block %d mapped onto table block %d",
                              int(SocketNumChange(i + 1)), int(L), int(map[L]));
                MgrLogMsg(line, int(sizeof line));
                (void)m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << i), 0, 1);
                reported = true;
            }
            map[L] = kNoBlock;
        }
    }
    return result;
}

void BBMgr_MPF_Uboot::PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                                   ImagePageInfo& info) {
    if (blk + 2 < m_dev_blocks || blk >= m_dev_blocks) {
        BadBlockMgr::PageDataGet(blk, pg, mode, data, info);
        return;
    }
    if (pg != 0) {
        GetBlankPage(mode, data);
        return;
    }
    GetBBTable(m_dev_blocks - blk, mode, data);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) InsertECCInPage(m_tables[i]);
}

BB_SCHEME_REGISTER(BBMgr_MPF_Uboot, 0xB8, "Multiple Partition Uboot", "..\\BBMgr_MPF_Uboot")
