// "R7200 Multiple Partition style" (fixed-place pages): sixteen partitions from "SMP
// Partition N Start / End / Length", skip-mapped per socket inside each partition, and two
// pages of its own in each socket's highest good block: page 0 a signature page common to
// all sockets, page 1 a table page with a two-byte entry per block (FF 3F = bad). Both in
// the controller's 519-byte sector layout with the R7200 BCH check bytes. A socket with four
// bad blocks in a row fails. Pages of 2048 + 64 bytes, devices of at most 1024 blocks (the
// table's entries). The table block is pre-programmed, so that an image which ends below it
// still gets both pages. The partitions and maps are the base's (BBMgr_MappedMPF.h).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "BBHostMem.h"
#include "BBMarkList.h"
#include "BBMgr_MappedMPF.h"
#include "ErrorCodes.h"
#include "EccBchCodes.h"
#include "Kernel.h"
#include "PartitionTable.h"

namespace {
constexpr ULONG kParts = BBMgr_MappedMPF::PARTS;
constexpr ULONG kPage = 2112;
constexpr ULONG kSector = 519;       // 512 data bytes and 7 check bytes
constexpr ULONG kTail = 2076;        // 29 bytes, checks at 2105
constexpr ULONG kTailBytes = 29;
constexpr ULONG kTableBlocks = 1024;
const UCHAR kMarker[4] = {0xBB, 0xBB, 0xAC, 0xAC};
const char* const kStartKeys[kParts] = BBPART_KEYS16("SMP", "Start");
const char* const kEndKeys[kParts] = BBPART_KEYS16("SMP", "End");
const char* const kLengthKeys[kParts] = BBPART_KEYS16("SMP", "Length");
const BBMgr_MappedMPF::Keys kKeys = {kStartKeys, kEndKeys, kLengthKeys};

// The five check areas of a page.
void MakeSpare(UCHAR* page) {
    for (ULONG s = 0; s < 4; ++s) CalculateECC(page + kSector * s + 512, page + kSector * s, 512);
    CalculateECC(page + kTail + kTailBytes, page + kTail, int(kTailBytes));
}
}  // namespace

class BBMgr_R7200_MPF_BBT : public BBMgr_MappedMPF {
public:
    BBMgr_R7200_MPF_BBT(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BBMgr_MappedMPF(p, markOffset, kKeys, 1) {
        dbgprintf("BBMgr_R7200_MPF_BBT: ctor\n");
    }
    BB_SCHEME_CONSTRUCT(BBMgr_R7200_MPF_BBT)

    void Initialize() override;
    void PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    int HasSpecialBBmark() override { return 1; }
    USHORT* GetSpecialBBmark() override { return m_pBBmark; }
    // 22, 23: the table block, logical dev - 1.
    ULONG GetNumBlocksPreProg() override { return 1; }
    int GetPreProgBlock(ULONG index, ULONG* phys) override {
        (void)index;
        const ULONG last = m_dev_blocks - 1;
        BlockNumTranslate(last, phys);
        return int(last);
    }
    ~BBMgr_R7200_MPF_BBT() override;

private:
    void TablePageBase(UCHAR* page);
    void MarkListBuild();
    void MapBlocks();
    // The four sockets' table pages from their lists (kept out of line: the bench counts it).
    __attribute__((noinline)) void BuildTablePages();
    ULONG MappedOnto(ULONG dut, ULONG phys) const;
    void Post(const char* fmt, ULONG dut);

    USHORT* m_pBBmark = NULL;
    ULONG m_gap[kParts] = {};
    UCHAR* m_pSig = NULL;
    UCHAR* m_pTable[MAX_SOCKET_NUM] = {};
};

void BBMgr_R7200_MPF_BBT::Post(const char* fmt, ULONG dut) {
    char line[96];
    std::snprintf(line, sizeof line, fmt, int(SocketNumChange(dut + 1)));
    MgrLogMsg(line, int(sizeof line));
}

void BBMgr_R7200_MPF_BBT::TablePageBase(UCHAR* page) {
    std::memset(page, 0xFF, kPage);
    std::memcpy(page + 2084, kMarker, 4);
}

void BBMgr_R7200_MPF_BBT::Initialize() {
    BadBlockMgr::Initialize();
    dbgprintf("BBMgr_R7200_MPF_BBT: Initialize\n");
    if (m_main_bytes != 2048 || m_spare_bytes != 64 || m_dev_blocks > kTableBlocks)
        BB_RAISEF(ERR_ALG_FAILED,
                  "R7200: %u blocks of %u + %u-byte pages, the table pages need 2048 + 64 and at most %u blocks",
                  unsigned(m_dev_blocks), unsigned(m_main_bytes), unsigned(m_spare_bytes),
                  unsigned(kTableBlocks));
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        BB_RAISE(ERR_ALG_FAILED, "device data width specified niether 16 nor 8!?");
    if (m_pSig == NULL) {
        dbgprintf("Write the signature in the 1st page of the last block.\n");
        m_pSig = BB_HOST_ALLOC(kPage, 0xFF);
        m_pSig[3] = 0x00;
        std::memcpy(m_pSig + 28, kMarker, 4);
        MakeSpare(m_pSig);
        if (m_dev_word_size == 2) BBMgr_SwapEndian(m_pSig, kPage, NULL, 16);
    }
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i)
        if (m_pTable[i] == NULL) {
            m_pTable[i] = BB_HOST_ALLOC(kPage, 0xFF);
            TablePageBase(m_pTable[i]);
            MakeSpare(m_pTable[i]);
            if (m_dev_word_size == 2) BBMgr_SwapEndian(m_pTable[i], kPage, NULL, 16);
        }
    dbgprintf("Write the signature in the 2nd page of the last block.\n");

    const bbpart::Table t = Parts();
    bbpart::ReadKeys(*this, t);
    bbpart::CheckLayout(*this, t);
    bbpart::DeselectOutsideData(*this, t, m_gap, true, true);
    m_flashapi_p->BlockSelectSet(1, m_dev_blocks - 1, 1);
    m_flashapi_p->BlockSelectCommit();

    MapsAlloc();
    if (m_pBBmark == NULL) MarkListBuild();
}

void BBMgr_R7200_MPF_BBT::MarkListBuild() {
    ULONG valid = 0, offset = 0, masks = 0;
    m_flashapi_p->SpecialFeatureGet("Special BB Mark Valid", &valid);
    m_flashapi_p->SpecialFeatureGet("Bad Block Marker Offset", &offset);
    m_flashapi_p->SpecialFeatureGet("Bad Block Mark Masks", &masks);
    const ULONG entries = m_spare_words;  // one per spare position, the end code last
    if (valid != 0 && offset >= entries - 1)
        BB_RAISEF(ERR_ALG_FAILED, "Invalid setting for \"Bad Block Marker Offset\": %u (positions 0 to %u)",
                  unsigned(offset), unsigned(entries - 2));
    USHORT code = BBMC_ALL_LOW;
    bool five = m_main_words == 512;
    if (m_dev_word_size == 2) {
        code = masks == 1 ? BBMC_ALL_LOW : masks == 2 ? BBMC_ALL_HIGH : BBMC_ALL_WORD;
        five = m_main_words == 256;
    }
    BBMarkPos rows[3] = {{0, code}, {5, code}, {offset, code}};
    BBMarkPos used[3];
    ULONG n = 0;
    used[n++] = rows[0];
    if (five) used[n++] = rows[1];
    if (valid != 0) used[n++] = rows[2];
    const BBMarkListDesc d = {entries, entries - 1, used, n};
    if (BBMarkListBuild(m_flashapi_p, d, &m_pBBmark) != BBMARK_LIST_OK)
        BB_RAISE(ERR_ALG_FAILED, "R7200: no memory for the bad block mark list");
}

int BBMgr_R7200_MPF_BBT::BadBlocksReadNotify() {
    dbgprintf("BBMgr_R7200_MPF_BBT: BadBlocksReadNotify\n");
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base != 0) return base;
    int result = 0;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        const ULONG n = m_bad_listed[i];
        if (n < 2) continue;
        ULONG run = 0;
        for (ULONG k = 1; k < n; ++k) {
            run = m_bad_list[i][k].block == m_bad_list[i][k - 1].block + 1 ? run + 1 : 0;
            if (run == 3) {
                Post("There are 4 bad blocks straight on SKT %d \n", i);
                if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << i), 0, 1) == 0)
                    result = 1;
                break;
            }
        }
    }
    if (result != 0) return result;
    MapBlocks();
    return 0;
}

void BBMgr_R7200_MPF_BBT::BuildTablePages() {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        UCHAR* page = m_pTable[i];
        TablePageBase(page);
        for (ULONG k = 0; k < m_bad_listed[i]; ++k) {
            const ULONG b = m_bad_list[i][k].block;
            if (b < kTableBlocks) page[kSector * (b / 256) + 2 * (b % 256) + 1] = 0x3F;
        }
        dbgprintf("BBMgr_R7200_MPF_BBT: PageDataGet : MakeSpare\n");
        MakeSpare(page);
        if (m_dev_word_size == 2) BBMgr_SwapEndian(page, kPage, NULL, 16);
    }
}

// The lowest logical block whose map entry is phys, kUnused for none. Only the partition
// that holds phys maps onto it (each maps inside its own blocks), and its entries rise with
// the logical block, the unplaced ones (kUnused) at its end.
ULONG BBMgr_R7200_MPF_BBT::MappedOnto(ULONG dut, ULONG phys) const {
    const ULONG* map = m_map[dut];
    for (ULONG k = 0; k < kParts; ++k) {
        if (m_start[k] == bbpart::kUnused || phys < m_start[k] || phys > m_end[k]) continue;
        const ULONG* first = map + m_start[k];
        const ULONG* last = map + m_end[k] + 1;  // End < m_dev_blocks: the maps checked it
        const ULONG* at = std::lower_bound(first, last, phys);
        return at != last && *at == phys ? ULONG(at - map) : bbpart::kUnused;
    }
    return bbpart::kUnused;
}

void BBMgr_R7200_MPF_BBT::MapBlocks() {
    dbgprintf("BBMgr_R7200_MPF_BBT: MapBlocks\n");
    const ULONG D = m_dev_blocks;
    BuildTablePages();
    MapPartitions("Not enough blocks in partition %d on SKT %d \n");
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        ULONG p = D - 1;
        for (ULONG k = m_bad_listed[i]; k-- > 0;) {
            if (m_bad_list[i][k].block != p) break;
            if (p == 0) {
                p = bbpart::kUnused;
                break;
            }
            --p;
            if (p < D - 4) {
                Post("There is no block for the bad block table on SKT %d. \n", i);
                m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << i), 0, 1);
            }
        }
        // A last partition that reaches the table block loses that block to the table.
        const ULONG l = p != bbpart::kUnused ? MappedOnto(i, p) : bbpart::kUnused;
        if (l != bbpart::kUnused && l + 1 < D) {
            Post("The last partition reaches the bad block table block on SKT %d \n", i);
            m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << i), 0, 1);
            m_map[i][l] = bbpart::kUnused;
        }
        m_map[i][D - 1] = p;
    }
}

void BBMgr_R7200_MPF_BBT::PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                                      ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, pg, mode, data, info);
    if (blk != m_dev_blocks - 1) return;
    if (pg == 0) {
        dbgprintf("BBMgr_R7200_MPF_BBT: PageDataGet : 1st page\n");
        mode = DATA_MODE_SAME;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_pSig;
    } else if (pg == 1) {
        dbgprintf("BBMgr_R7200_MPF_BBT: PageDataGet : 2nd page\n");
        mode = DATA_MODE_PER_DUT;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_pTable[i];
    }
}

BBMgr_R7200_MPF_BBT::~BBMgr_R7200_MPF_BBT() {
    dbgprintf("BBMgr_R7200_MPF_BBT: dtor\n");
    BBHostFree(m_flashapi_p, m_pBBmark);
    BBHostFree(m_flashapi_p, m_pSig);
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) BBHostFree(m_flashapi_p, m_pTable[i]);
}

BB_SCHEME_REGISTER(BBMgr_R7200_MPF_BBT, 0x75, "R7200 Multiple Partition style", "..\\BBMgr_R7200_MPF_BBT")
