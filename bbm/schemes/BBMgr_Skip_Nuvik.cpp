// Skip family: "Skip Bad Blocks" with partitions from the "QMP Partition %d Start/End/Length"
// settings (optional here): the blocks between partitions' data areas are left out of
// programming, and page 0 of logical block 0 carries, per socket, a flash-layout head.
//
// Head of a socket (428 bytes, u32 little-endian, 0 where nothing is written):
//   0  magic 0xB005F1AD     4  entry count 9
//   8 + 28j  byte offset of partition j on this device
//   12 + 28j data bytes (block size x Length)
//   16 + 28j bytes it occupies on this device once bad blocks are skipped
//   20 + 28j name, 16 bytes, NUL-filled
// Head page (2048 + 64 bytes): main 0-427 the head, the rest 0xFF; spare bytes 1-2 = 85 19,
// spare 3 + 16q .. 15 + 16q = bch_ecc parity of main quarter q; other spare bytes 0xFF.
//
// Partitions 1 to 9 name the head's entries, so they must be set; every set partition must
// lie in the programmed range, hold its Length, and follow the one before: checked in
// Initialize, before the gaps are deselected, so a bad table is refused rather than wrapping
// the skip or the deselection.
#include <cstdio>
#include <cstring>

#include "BBFlashField.h"
#include "BBHostMem.h"
#include "BBMgr_Skip.h"
#include "BBPartitionSettings.h"
#include "EccBchSchemes.h"
#include "ErrorCodes.h"
#include "Kernel.h"

class BBMgr_Skip_Nuvik : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_Nuvik)

    void Initialize() override;
    ULONG NumBlocksProgGet() override;
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    ~BBMgr_Skip_Nuvik() override;

    void GenerateHead();

    enum : ULONG {
        HEAD_BYTES = 428,
        HEAD_ALLOC = 1812,
        HEAD_ENTRIES = 9,
        ENTRY_BYTES = 28,
        NAME_BYTES = 16,
        MAIN = 2048,
        SPARE = 64,
    };

    BBPartitionTable m_nv_part = {};  // Start, End, Length of partitions 1 to 16
    UCHAR* m_nv_page[MAX_SOCKET_NUM] = {NULL, NULL, NULL, NULL};
    ULONG m_blocksize = 0;
    ULONG m_nv_gap_blocks[BB_PARTITION_MAX] = {};
    UCHAR* m_nv_head = NULL;

private:
    void CheckPartitions();
    void BuildHeadPage(ULONG dut, UCHAR* page) const;
};

void BBMgr_Skip_Nuvik::CheckPartitions() {
    const ULONG blocks = NumBlocksProgGet();
    for (ULONG k = 0; k < BB_PARTITION_MAX; ++k) {
        const ULONG n = k + 1;
        if (!m_nv_part.Used(k)) {
            if (k < HEAD_ENTRIES)
                BB_RAISEF(ERR_ALG_FAILED, "QMP Partition %u not set: partitions 1 to 9 are required", unsigned(n));
            continue;
        }
        const ULONG s = m_nv_part.start[k], e = m_nv_part.end[k], l = m_nv_part.length[k];
        if (k > 0 && !m_nv_part.Used(k - 1))
            BB_RAISEF(ERR_ALG_FAILED, "QMP Partition %u set after unset partition %u", unsigned(n), unsigned(k));
        if (s > e || e >= blocks)
            BB_RAISEF(ERR_ALG_FAILED, "QMP Partition %u: Start %u and End %u do not lie in the %u programmed blocks",
                      unsigned(n), unsigned(s), unsigned(e), unsigned(blocks));
        if (l > e - s + 1)
            BB_RAISEF(ERR_ALG_FAILED, "QMP Partition %u: Length %u exceeds its %u blocks", unsigned(n), unsigned(l),
                      unsigned(e - s + 1));
        if (k > 0 && s < u64(m_nv_part.start[k - 1]) + m_nv_part.length[k - 1])
            BB_RAISEF(ERR_ALG_FAILED, "QMP Partition %u: Start %u lies inside the data of partition %u",
                      unsigned(n), unsigned(s), unsigned(k));
    }
}

void BBMgr_Skip_Nuvik::Initialize() {
    BadBlockMgr::Initialize();
    if (m_main_bytes != MAIN || m_spare_bytes < SPARE)
        BB_RAISEF(ERR_ALG_FAILED, "Skip Nuvik needs pages of 2048 main and 64 spare bytes, not %u + %u",
                  unsigned(m_main_bytes), unsigned(m_spare_bytes));
    BB_PARTITIONS_READ("QMP Partition", 1, BB_PARTITION_MAX, false, m_nv_part);
    CheckPartitions();

    BBPartitionGapsDeselect(m_flashapi_p, m_dev_blocks, m_nv_part, BB_PARTITION_MAX, m_nv_gap_blocks);

    m_blocksize = m_pages_per_blk * m_main_bytes;
    dbgprintf("m_blocksize = 0x%X\n", unsigned(m_blocksize));

    m_flashapi_p->BlockSelectSet(1, 0, 1);
    m_flashapi_p->BlockSelectCommit();

    for (ULONG j = 0; j + 1 < BB_PARTITION_MAX && m_nv_part.Used(j); ++j) {
        if (!m_nv_part.Used(j + 1)) continue;
        if (m_nv_part.start[j + 1] != m_nv_part.end[j] + 1) {
            m_flashapi_p->EvtLogPost("BBMgr_Skip_Nuvik::Initialize===> Partition table check failed!");
            char line[120];
            std::snprintf(line, sizeof line, "Partition %d start %d not contiguous with Parition %d end %d\n",
                          int(j + 1), int(m_nv_part.start[j + 1]), int(j), int(m_nv_part.end[j]));
            m_flashapi_p->EvtLogPost(line);
            BB_RAISE(ERR_OUT_OF_RANGE, NULL);
        }
    }

    if (m_nv_head == NULL) {
        m_nv_head = BB_HOST_ALLOC(HEAD_ALLOC, -1);
        std::memset(m_nv_head, 0, HEAD_BYTES * MAX_SOCKET_NUM);
    }
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i)
        if (m_nv_page[i] == NULL) m_nv_page[i] = BB_HOST_ALLOC(m_page_bytes + 100, 0xFF);
}

ULONG BBMgr_Skip_Nuvik::NumBlocksProgGet() {
    const ULONG fit = m_dev_blocks - m_blk_bad_max;
    return m_img_blocks < fit ? m_img_blocks : fit;
}

int BBMgr_Skip_Nuvik::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    GenerateHead();
    return 0;
}

void BBMgr_Skip_Nuvik::GenerateHead() {
    static const char* const kNames[HEAD_ENTRIES] = {"boot1", "boot2", "ctrl", "nvdata", "k0",
                                                     "k1",    "root0", "root1", "NuvikFS"};
    BB_ASSERT(m_nv_head != NULL);
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        UCHAR* h = m_nv_head + HEAD_BYTES * i;
        std::memset(h, 0, HEAD_BYTES);
        BBPut32LE(h, 0xB005F1ADu);
        BBPut32LE(h + 4, HEAD_ENTRIES);
        // Physical block of logical block b on this socket.
        auto T = [&](ULONG b) {
            ULONG phys[MAX_SOCKET_NUM];
            BlockNumTranslate(b, phys);
            return phys[i];
        };
        ULONG offset = 0, extent = 0;
        for (ULONG j = 0; j < HEAD_ENTRIES; ++j) {
            if (j == 0) {
                offset = m_blocksize * T(m_nv_part.start[0]);
                extent = m_blocksize * (T(m_nv_part.end[0]) - T(m_nv_part.start[0]) + 1);
            } else {
                offset = offset + extent;
                extent = m_blocksize * (T(m_nv_part.end[j]) - offset / m_blocksize + 1);
            }
            UCHAR* e = h + 8 + ENTRY_BYTES * j;
            BBPut32LE(e, offset);
            BBPut32LE(e + 4, m_blocksize * m_nv_part.length[j]);
            BBPut32LE(e + 8, extent);
            std::strncpy(reinterpret_cast<char*>(e + 12), kNames[j], NAME_BYTES - 1);
        }
    }
}

void BBMgr_Skip_Nuvik::BuildHeadPage(ULONG dut, UCHAR* page) const {
    std::memset(page, 0xFF, m_page_bytes);
    std::memcpy(page, m_nv_head + HEAD_BYTES * dut, HEAD_BYTES);
    UCHAR* spare = page + MAIN;
    spare[1] = 0x85;
    spare[2] = 0x19;
    for (ULONG q = 0; q < MAIN / BCH_ECC_DATA_BYTES; ++q)
        bch_ecc(page + BCH_ECC_DATA_BYTES * q, spare + 3 + 16 * q);
}

void BBMgr_Skip_Nuvik::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                   ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (blk != 0 || page != 0) return;
    BB_ASSERT(m_nv_head != NULL);
    mode = DATA_MODE_PER_DUT;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        BB_ASSERT(m_nv_page[i] != NULL);
        BuildHeadPage(i, m_nv_page[i]);
        data[i] = m_nv_page[i];
    }
}

BBMgr_Skip_Nuvik::~BBMgr_Skip_Nuvik() {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) BBHostFree(m_flashapi_p, m_nv_page[i]);
    BBHostFree(m_flashapi_p, m_nv_head);
    // The skip destructor prints the same line again; hosts' logs show it twice.
    dbgprintf("BBMgr_Skip: dtor\n");
}

BB_SCHEME_REGISTER(BBMgr_Skip_Nuvik, 0x10b, "Skip Nuvik", "..\\BBMgr_Skip_Nuvik")
