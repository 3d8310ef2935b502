// "Skip MPF QLMM" (fixed-place pages): sixteen partitions from "QMP Partition N Start / End /
// Length / Attribute", skip-mapped per socket inside each partition, and only block 0 and
// the partitions' data blocks programmed. Pages 0-2 of block 0 carry the socket's bad-block
// list page (BA DD B1 0C, a big-endian count and blocks, CRC-16), page 3 its "STAT" page;
// both carry the QLMM BCH checks of their four sectors at spare bytes 4 + 14 s. The pages
// are built in the host's work space, two per socket. 2048 + 64-byte pages. The partitions
// and maps are the base's (BBMgr_MappedMPF.h).
//
// Logical block 0 maps to block 0 on every socket when no partition holds it: the device
// algorithm would otherwise address it by its number, unmapped.
#include <cstring>

#include "BBFlashField.h"
#include "BBMgr_MappedMPF.h"
#include "ErrorCodes.h"
#include "EccBchCodes.h"
#include "EccChecksum.h"
#include "Kernel.h"
#include "PartitionTable.h"

namespace {
constexpr ULONG kParts = BBMgr_MappedMPF::PARTS;
constexpr ULONG kPage = 2112;
constexpr ULONG kWorkSpace = 0x4200;
constexpr ULONG kListMax = (2048 - 8) / 2;  // 1020 entries with the CRC in the main area
const char* const kStartKeys[kParts] = BBPART_KEYS16("QMP", "Start");
const char* const kEndKeys[kParts] = BBPART_KEYS16("QMP", "End");
const char* const kLengthKeys[kParts] = BBPART_KEYS16("QMP", "Length");
const char* const kAttrKeys[kParts] = BBPART_KEYS16("QMP", "Attribute");
const BBMgr_MappedMPF::Keys kKeys = {kStartKeys, kEndKeys, kLengthKeys};
}  // namespace

class BBMgr_MPF_QLLM : public BBMgr_MappedMPF {
public:
    BBMgr_MPF_QLLM(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BBMgr_MappedMPF(p, markOffset, kKeys, 1) {
        m_mainBytes = m_dev_word_size * m_main_words;
        m_spareBytes = m_dev_word_size * m_spare_words;
        m_pageBytes = m_mainBytes + m_spareBytes;
        m_blockBytes = m_pages_per_blk * m_pageBytes;
    }
    BB_SCHEME_CONSTRUCT(BBMgr_MPF_QLLM)

    void Initialize() override;
    void PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    ~BBMgr_MPF_QLLM() override;

private:
    void PagesBuild();

    ULONG m_mainBytes, m_spareBytes, m_pageBytes, m_blockBytes;
    ULONG m_attr[kParts] = {};
    ULONG m_wsBytes = 0;
    UCHAR* m_ws = NULL;
};

void BBMgr_MPF_QLLM::Initialize() {
    BadBlockMgr::Initialize();
    const ULONG D = m_dev_blocks;
    for (ULONG k = 0; k < kParts; ++k) {
        BB_SETTING(kStartKeys[k], &m_start[k]);
        BB_SETTING(kEndKeys[k], &m_end[k]);
        BB_SETTING(kLengthKeys[k], &m_length[k]);
        BB_SETTING(kAttrKeys[k], &m_attr[k]);
        m_size[k] = m_end[k] - m_start[k] + 1;
        if (m_end[k] > D && m_end[k] != bbpart::kUnused)
            BB_RAISE(ERR_ALG_FAILED, "Partition End Address exceeds device size.");
    }
    // The list and status pages are laid out for 2048 + 64-byte pages.
    if (m_mainBytes != 2048 || m_spareBytes != 64)
        BB_RAISEF(ERR_ALG_FAILED, "Skip MPF QLMM: pages of %u + %u bytes, the list pages need 2048 + 64",
                  unsigned(m_mainBytes), unsigned(m_spareBytes));
    if (m_blk_bad_max > kListMax)
        BB_RAISEF(ERR_ALG_FAILED, "Skip MPF QLMM: %u allowed bad blocks, the list page holds %u",
                  unsigned(m_blk_bad_max), unsigned(kListMax));

    for (ULONG b = 0; b < D; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
    m_flashapi_p->BlockSelectSet(1, 0, 1);
    for (ULONG k = 0; k < kParts; ++k) {
        if (m_start[k] == bbpart::kUnused) continue;
        if (int32_t(m_start[k]) < 0 || m_start[k] > D)
            BB_RAISE(ERR_ALG_FAILED, "Partition Start Address is invalid value.");
        const ULONG dataEnd = m_start[k] + m_length[k];
        if (int32_t(dataEnd) < 0 || dataEnd > D || dataEnd < m_start[k])
            BB_RAISE(ERR_ALG_FAILED, "Partition Length is invalid value.");
        for (ULONG b = m_start[k]; b < dataEnd; ++b) m_flashapi_p->BlockSelectSet(1, b, 1);
    }
    m_flashapi_p->BlockSelectCommit();

    void* ws = NULL;
    m_wsBytes = m_flashapi_p->WorkSpaceGet(&ws);
    m_ws = static_cast<UCHAR*>(ws);
    if (m_ws == NULL || m_wsBytes < kWorkSpace)
        BB_RAISE(ERR_WORKSPACE, "Work Space not large enough, check Database !!!");
    MapsAlloc();
}

int BBMgr_MPF_QLLM::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r == 0) {
        MapPartitions("Not enough blocks in partition %d on DUT%d \n");
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i)
            if (m_map[i][0] == bbpart::kUnused) m_map[i][0] = 0;
    }
    PagesBuild();
    return r;
}

void BBMgr_MPF_QLLM::PagesBuild() {
    std::memset(m_ws, 0xFF, kWorkSpace);  // the eight pages only: the work space may be far larger
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        const ULONG n = m_bad_listed[i];
        BB_ASSERT(n <= kListMax);
        UCHAR* list = m_ws + 2 * i * kPage;
        UCHAR* stat = list + kPage;
        static const UCHAR kMagic[4] = {0xBA, 0xDD, 0xB1, 0x0C};
        std::memcpy(list, kMagic, 4);
        BBPut16BE(list + 4, n);
        for (ULONG j = 0; j < n; ++j) BBPut16BE(list + 6 + 2 * j, m_bad_list[i][j].block);
        BBPut16LE(list + 6 + 2 * n, Crc16_8005(list, 6 + 2 * n));

        std::memcpy(stat, "STAT", 4);
        BBPut16BE(stat + 4, n);
        static const UCHAR kOnes[4] = {0x00, 0x01, 0x00, 0x01};
        std::memcpy(stat + 6, kOnes, 4);
        std::memset(stat + 10, 0x00, 6);
        std::memset(stat + 1266, 0x00, 4);
        BBPut16LE(stat + 2020, Crc16_8005(stat, 2020));

        CalcECC(list, list + 2052);
        CalcECC(stat, stat + 2052);
    }
}

void BBMgr_MPF_QLLM::PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                                 ImagePageInfo& info) {
    if (blk == 0 && pg < 4) {
        mode = DATA_MODE_PER_DUT;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i)
            data[i] = m_ws + 2 * i * kPage + (pg == 3 ? kPage : 0);
        return;
    }
    BadBlockMgr::PageDataGet(blk, pg, mode, data, info);
}

BBMgr_MPF_QLLM::~BBMgr_MPF_QLLM() {
    dbgprintf("BBMgr_MPF_QLLM: dtor\n");
}

BB_SCHEME_REGISTER(BBMgr_MPF_QLLM, 0xED, "Skip MPF QLMM", "..\\BBMgr_Skip_MPF_QLMM")
