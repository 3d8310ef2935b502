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
#include "PartitionTable.h"
#include "EccBchCodes.h"
#include "ErrorCodes.h"
#include "Kernel.h"

class BBMgr_Skip_Nuvik : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_Nuvik)

    void Initialize() override;
    // The block counts are BBMgr_Skip's (room for the maximum of bad blocks at the end).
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

    enum : ULONG { PARTS = 16 };
    ULONG m_nv_part_start[PARTS] = {};   // 0xFFFFFFFF: partition not set
    ULONG m_nv_part_end[PARTS] = {};
    ULONG m_nv_part_length[PARTS] = {};
    ULONG m_nv_part_size[PARTS] = {};    // End - Start + 1
    UCHAR* m_nv_page[MAX_SOCKET_NUM] = {NULL, NULL, NULL, NULL};
    ULONG m_blocksize = 0;
    ULONG m_nv_gap_blocks[PARTS] = {};
    UCHAR* m_nv_head = NULL;

private:
    bbpart::Table Parts();
    void ReadPartitions();
    void CheckPartitions();
    void BuildHeadPage(ULONG dut, UCHAR* page) const;
};

namespace {
const char* const kStartKeys[16] = BBPART_KEYS16("QMP", "Start");
const char* const kEndKeys[16] = BBPART_KEYS16("QMP", "End");
const char* const kLengthKeys[16] = BBPART_KEYS16("QMP", "Length");
}  // namespace

bbpart::Table BBMgr_Skip_Nuvik::Parts() {
    bbpart::Table t = {PARTS,          m_nv_part_start, m_nv_part_end, m_nv_part_length,
                       m_nv_part_size, kStartKeys,      kEndKeys,      kLengthKeys};
    return t;
}

// The keys are optional here: an absent Start or End is 0xFFFFFFFF, an absent Length 0.
void BBMgr_Skip_Nuvik::ReadPartitions() {
    const bbpart::Table t = Parts();
    for (ULONG k = 0; k < t.count; ++k) {
        t.start[k] = t.end[k] = bbpart::kUnused;
        t.length[k] = 0;
        m_flashapi_p->SpecialFeatureGet(t.startKey[k], &t.start[k]);
        m_flashapi_p->SpecialFeatureGet(t.endKey[k], &t.end[k]);
        m_flashapi_p->SpecialFeatureGet(t.lengthKey[k], &t.length[k]);
        t.size[k] = t.end[k] - t.start[k] + 1;
    }
}

void BBMgr_Skip_Nuvik::CheckPartitions() {
    const bbpart::Table t = Parts();
    const ULONG blocks = NumBlocksProgGet();
    for (ULONG k = 0; k < PARTS; ++k) {
        const ULONG n = k + 1;
        if (!t.Used(k)) {
            if (k < HEAD_ENTRIES)
                BB_RAISEF(ERR_ALG_FAILED, "QMP Partition %u not set: partitions 1 to 9 are required", unsigned(n));
            continue;
        }
        const ULONG s = t.start[k], e = t.end[k], l = t.length[k];
        if (k > 0 && !t.Used(k - 1))
            BB_RAISEF(ERR_ALG_FAILED, "QMP Partition %u set after unset partition %u", unsigned(n), unsigned(k));
        if (s > e || e >= blocks)
            BB_RAISEF(ERR_ALG_FAILED, "QMP Partition %u: Start %u and End %u do not lie in the %u programmed blocks",
                      unsigned(n), unsigned(s), unsigned(e), unsigned(blocks));
        if (l > e - s + 1)
            BB_RAISEF(ERR_ALG_FAILED, "QMP Partition %u: Length %u exceeds its %u blocks", unsigned(n), unsigned(l),
                      unsigned(e - s + 1));
        if (k > 0 && s < u64(t.start[k - 1]) + t.length[k - 1])
            BB_RAISEF(ERR_ALG_FAILED, "QMP Partition %u: Start %u lies inside the data of partition %u",
                      unsigned(n), unsigned(s), unsigned(k));
    }
}

void BBMgr_Skip_Nuvik::Initialize() {
    BadBlockMgr::Initialize();
    if (m_main_bytes != MAIN || m_spare_bytes < SPARE)
        BB_RAISEF(ERR_ALG_FAILED, "Skip Nuvik needs pages of 2048 main and 64 spare bytes, not %u + %u",
                  unsigned(m_main_bytes), unsigned(m_spare_bytes));
    ReadPartitions();
    CheckPartitions();

    // The checked table leaves every deselection range inside the device.
    bbpart::DeselectOutsideData(*this, Parts(), m_nv_gap_blocks, true, true);

    m_blocksize = m_pages_per_blk * m_main_bytes;
    dbgprintf("m_blocksize = 0x%X\n", unsigned(m_blocksize));

    m_flashapi_p->BlockSelectSet(1, 0, 1);
    m_flashapi_p->BlockSelectCommit();

    for (ULONG j = 0; j + 1 < PARTS && m_nv_part_start[j] != bbpart::kUnused; ++j) {
        if (m_nv_part_start[j + 1] == bbpart::kUnused) continue;
        if (m_nv_part_start[j + 1] != m_nv_part_end[j] + 1) {
            m_flashapi_p->EvtLogPost("BBMgr_Skip_Nuvik::Initialize===> Partition table check failed!");
            char line[120];
            std::snprintf(line, sizeof line, "Partition %d start %d not contiguous with Parition %d end %d\n",
                          int(j + 1), int(m_nv_part_start[j + 1]), int(j), int(m_nv_part_end[j]));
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
                offset = m_blocksize * T(m_nv_part_start[0]);
                extent = m_blocksize * (T(m_nv_part_end[0]) - T(m_nv_part_start[0]) + 1);
            } else {
                offset = offset + extent;
                extent = m_blocksize * (T(m_nv_part_end[j]) - offset / m_blocksize + 1);
            }
            UCHAR* e = h + 8 + ENTRY_BYTES * j;
            BBPut32LE(e, offset);
            BBPut32LE(e + 4, m_blocksize * m_nv_part_length[j]);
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
