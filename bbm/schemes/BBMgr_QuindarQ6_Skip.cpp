// Region skips, three drives with a system block: boot and DMSS code from block 0, data
// drive 1 from block 384, data drive 2 from block 1024, each region skipping only its own bad
// blocks. Pages 0 to 7 of logical block 0 are replaced per socket by the file system's system
// block: signature strings, the drive layout and per drive the bad blocks its skip passed
// over, written as 4 sectors of 528 bytes per page with a Reed-Solomon code per sector.
#include <cstdio>
#include <cstring>

#include "BBFlashField.h"
#include "BBHostMem.h"
#include "BadBlockMgr.h"
#include "EccShm520.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "RegionSkip.h"

namespace {

constexpr ULONG kSysPages = 8;
constexpr ULONG kDataPage = 2048;                       // system block data per page
constexpr ULONG kImagePage = 2112;                      // as programmed
constexpr ULONG kSysData = kSysPages * kDataPage;       // 16384
constexpr ULONG kSysImage = kSysPages * kImagePage;     // 16896
constexpr ULONG kSector = 528;
constexpr ULONG kDriveTable = 0x0A00;                   // + 0x800 per drive
constexpr ULONG kDriveTableStride = 0x800;
constexpr ULONG kDriveTableEnd = 0x11F8;                // end string of drive 0's table
constexpr ULONG kDriveEntriesMax = (kDriveTableEnd - (kDriveTable + 12)) / 4;
constexpr ULONG kNone = 0xFFFFFFFFu;

}  // namespace

class BBMgr_QuindarQ6_Skip : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    BB_SCHEME_CONSTRUCT(BBMgr_QuindarQ6_Skip)

    static const char* const m_sBootDMSSSize;
    static const char* const m_sData1Size;
    static const char* const m_sData2Size;
    static const char m_nand_nfs_id[9];   // 8 bytes on flash, no terminator
    static const char m_OKNFS_SYS_VER[19];  // on flash with its terminating zero

    void Initialize() override {
        BB_SETTING(m_sBootDMSSSize, &m_dwBootDMSSSize);
        BB_SETTING(m_sData1Size, &m_dwData1Size);
        BB_SETTING(m_sData2Size, &m_dwData2Size);
        if (m_dwBootDMSSSize > 384) BB_RAISE(ERR_ALG_FAILED, "Too many bytes in Boot and DMSS Code");
        if (m_dwData1Size > 640) BB_RAISE(ERR_ALG_FAILED, "Data 1 Size too large");
        if (m_dwData2Size > 1023) BB_RAISE(ERR_ALG_FAILED, "Data 2 Size too large");
        // The drive layout is fixed at blocks 384 and 1024, and the system block is written
        // as pages of 2048 + 64 bytes.
        if (m_dev_blocks < 1024)
            BB_RAISE(ERR_ALG_FAILED, "Quindar layout needs a device of 1024 blocks or more");
        if (m_main_bytes != kDataPage || m_page_bytes2 != kImagePage || m_pages_per_blk < kSysPages)
            BB_RAISE(ERR_ALG_FAILED, "Quindar system block needs pages of 2048 + 64 bytes");

        m_dwData1Start = 384;
        m_dwData2Start = 1024;
        m_dwBlockEnd = 2047;
        // Each region's data must lie on the device and inside the logical range, or its
        // last blocks would be left out of the job without a word.
        const ULONG cap = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
        const ULONG end2 = m_dwBlockEnd < m_dev_blocks ? m_dwBlockEnd : m_dev_blocks;
        FitCheck(m_sBootDMSSSize, 0, m_dwBootDMSSSize, m_dwData1Start, cap);
        FitCheck(m_sData1Size, m_dwData1Start, m_dwData1Size, m_dwData2Start, cap);
        FitCheck(m_sData2Size, m_dwData2Start, m_dwData2Size, end2, cap);

        for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
            if (m_pdwBlockMap[d] == NULL)
                m_pdwBlockMap[d] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(m_dev_blocks * 4, -1));
            for (ULONG k = 0; k < m_dev_blocks; ++k) m_pdwBlockMap[d][k] = kNone;
        }

        for (ULONG b = m_dwBootDMSSSize; b < m_dwData1Start; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
        for (ULONG b = m_dwData1Start + m_dwData1Size; b < m_dwData2Start; ++b)
            m_flashapi_p->BlockSelectSet(1, b, 0);
        for (ULONG b = m_dwData2Start + m_dwData2Size; b < end2; ++b)
            m_flashapi_p->BlockSelectSet(1, b, 0);
        m_flashapi_p->BlockSelectSet(1, 0, 1);
        m_flashapi_p->BlockSelectCommit();

        BadBlockMgr::Initialize();
        dbgprintf("Initialize Function Out\n");
    }

    int BlockNumTranslate(ULONG logical, ULONG* phys) override {
        if (logical >= m_dev_blocks) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
        for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
            const ULONG p = m_pdwBlockMap[d] != NULL ? m_pdwBlockMap[d][logical] : kNone;
            if (p == kNone)
                BB_RAISE(ERR_ALG_FAILED, "A bad block (unused) padding sector is being translated.");
            if (p >= m_dev_blocks) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
            phys[d] = p;
        }
        return 0;
    }

    ULONG NumBlocksProgGet() override {
        const ULONG fit = m_dev_blocks - m_blk_bad_max;
        return m_img_blocks < fit ? m_img_blocks : fit;
    }
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }

    void PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override {
        const u64 offset = (u64(blk) * m_pages_per_blk + pg) * m_page_bytes2;
        if (offset >= u64(m_img_blocks) * m_pages_per_blk * m_page_bytes2 ||
            blk >= NumBlocksProgGet() || pg >= m_pages_per_blk)
            BB_RAISE(ERR_OUT_OF_RANGE, NULL);
        dbgprintf("PageDataGet Function Out BlockNum = %d, PageNum = %d\n", int(blk), int(pg));
        BadBlockMgr::PageDataGet(blk, pg, mode, data, info);
        if (blk != 0 || pg >= kSysPages) return;
        mode = DATA_MODE_PER_DUT;
        for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
            data[d] = m_pSysBlockImage[d] != NULL ? m_pSysBlockImage[d] + kImagePage * pg : NULL;
            if (data[d] == NULL) continue;
            dbgprintf("\n\n\n SKT num = %d\n\n", int(d));
            static const char kHex[] = "0123456789ABCDEF";
            for (ULONG o = 0; o < kImagePage; o += 16) {
                // "\n%08X :" and "%02X " per byte, formatted by hand: the dump runs for
                // every system-block page the algorithm asks for.
                char line[1 + 8 + 2 + 16 * 3 + 1];
                char* p = line;
                *p++ = '\n';
                for (int sh = 28; sh >= 0; sh -= 4) *p++ = kHex[(o >> sh) & 0xF];
                *p++ = ' ';
                *p++ = ':';
                for (ULONG b = 0; b < 16; ++b) {
                    *p++ = kHex[data[d][o + b] >> 4];
                    *p++ = kHex[data[d][o + b] & 0xF];
                    *p++ = ' ';
                }
                *p = '\0';
                dbgprintf("%s", line);
            }
            dbgprintf("\n");
        }
    }

    int BadBlocksReadNotify() override {
        int result = BadBlockMgr::BadBlocksReadNotify();
        if (result != 0) return result;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (m_bad_listed[i] <= m_blk_bad_max) continue;
            char msg[100];
            std::snprintf(msg, sizeof(msg), "Reserved block array too small, need:%d blocks on DUT%d \n",
                          int(m_bad_listed[i]), int(SocketNumChange(i + 1)));
            result |= regionskip::FailSocket(*this, i, msg);
        }
        if (result == 0) BMPBufferGenerate();
        return result;
    }

    ~BBMgr_QuindarQ6_Skip() override {
        dbgprintf("BBMgr_QuindarQ6_Skip: dtor\n");
        for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
            BBHostFree(m_flashapi_p, m_pdwBlockMap[d]);
            BBHostFree(m_flashapi_p, m_pSysBlockData[d]);
            BBHostFree(m_flashapi_p, m_pSysBlockImage[d]);
        }
    }

    void BMPBufferGenerate() {
        for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
            init_system_block(d);
            fill_q6_system_parameters(d);
            MapBlocks(d);
            gen_nand_system_block_image(d);
        }
    }

    // Regions 0 and 1 end with their data (the rest of each region is empty); region 2 runs
    // to the end of the logical range. Each region starts its walk through the socket's
    // (ascending) list at its own first block, so a bad block that one region leaves behind
    // unused cannot hide the bad blocks of the next.
    void MapBlocks(ULONG d) {
        dbgprintf("MapBlocks Function In Socket Count = %d\n", int(d));
        ULONG* map = m_pdwBlockMap[d];
        ULONG p = Walk(d, 0, 0, m_dwBootDMSSSize);
        if (p > m_dwData1Start) BB_RAISE(ERR_ALG_FAILED, "Device Block in block map exceeds device FS start.");
        for (ULONG k = m_dwBootDMSSSize; k < m_dwData1Start; ++k) map[k] = kNone;
        p = Walk(d, m_dwData1Start, m_dwData1Start, m_dwData1Start + m_dwData1Size);
        if (p > m_dwData2Start) BB_RAISE(ERR_ALG_FAILED, "Device Block in block map exceeds device FS start.");
        for (ULONG k = m_dwData1Start + m_dwData1Size; k < m_dwData2Start; ++k) map[k] = kNone;
        Walk(d, m_dwData2Start, m_dwData2Start, NumBlocksProgGet());
    }

    static ULONG getLogicalPartion(ULONG b) { return b >= 1024 ? 2 : b >= 384 ? 1 : 0; }

    void add_bad_block(ULONG drive, ULONG b) {
        dbgprintf("add_bad_block drive = %d, bad_block = %d\n", int(drive), int(b));
        UCHAR* t = m_pCurSysBlock + kDriveTable + kDriveTableStride * drive;
        const ULONG n = BBGet32LE(t + 8);
        if (n >= kDriveEntriesMax) BB_RAISE(ERR_ALG_FAILED, "Quindar: drive bad-block table full");
        BBPut32LE(t + 12 + 4 * n, b * 16);
        BBPut32LE(t + 8, n + 1);
    }

    void init_system_block(ULONG d) {
        if (m_pSysBlockData[d] == NULL) m_pSysBlockData[d] = BB_HOST_ALLOC(kSysData, -1);
        if (m_pSysBlockImage[d] == NULL) m_pSysBlockImage[d] = BB_HOST_ALLOC(kSysImage, -1);
        std::memset(m_pSysBlockData[d], 0xFF, kSysData);
        std::memset(m_pSysBlockImage[d], 0xFF, kSysImage);
    }

    void fill_q6_system_parameters(ULONG d) {
        m_pCurSysBlock = m_pSysBlockData[d];
        UCHAR* s = m_pCurSysBlock;
        std::memcpy(s, m_OKNFS_SYS_VER, sizeof(m_OKNFS_SYS_VER));
        BBPut32LE(s + 0x200, 3);
        BBPut32LE(s + 0x204, 13);
        BBPut32LE(s + 0x208, 11);
        // Drive start and length in sixteenths of a block.
        static const ULONG kDrives[3][2] = {{16, 6128}, {6144, 10240}, {16384, 16384}};
        for (ULONG k = 0; k < 3; ++k) {
            UCHAR* dsc = s + 0x210 + 0xA4 * k;
            BBPut32LE(dsc, 0x00010001);
            BBPut32LE(dsc + 4, kDrives[k][0]);
            BBPut32LE(dsc + 8, kDrives[k][1]);
            UCHAR* t = s + kDriveTable + kDriveTableStride * k;
            std::memcpy(t, m_nand_nfs_id, 8);
            BBPut32LE(t + 8, 0);
            std::memcpy(s + kDriveTableEnd + kDriveTableStride * k, m_nand_nfs_id, 8);
        }
        std::memcpy(s + 0x3E00, m_OKNFS_SYS_VER, sizeof(m_OKNFS_SYS_VER));
    }

    void gen_nand_system_block_image(ULONG d) {
        for (ULONG k = 0; k < kSysPages; ++k) {
            const UCHAR* page = m_pSysBlockData[d] + kDataPage * k;
            UCHAR* out = m_pSysBlockImage[d] + kImagePage * k;
            UCHAR t[4][SHM_ECC520_DATA];
            for (ULONG i = 0; i < 4; ++i) {
                std::memcpy(t[i], page + 512 * i, 512);
                std::memset(t[i] + 512, 0xFF, 8);
            }
            if (k < 2) {
                // Page bytes 2048-2051 hold the bad-block mark: keep them erased and move the
                // data that would land there into sector 0's free bytes.
                std::memcpy(t[0] + 512, page + 2000, 4);
                std::memset(t[3] + 464, 0xFF, 4);
            }
            for (ULONG i = 0; i < 4; ++i) {
                UCHAR* sec = out + kSector * i;
                for (ULONG g = 0; g < SHM_ECC520_DATA; g += 4)
                    for (ULONG b = 0; b < 4; ++b) sec[g + b] = t[i][g + 3 - b];
                shm_gen_ecc520(t[i], sec + SHM_ECC520_DATA);
            }
        }
    }

    ULONG m_dwData1Start = 0;  // 384
    ULONG m_dwData2Start = 0;  // 1024
    ULONG m_dwBlockEnd = 0;    // 2047
    ULONG m_dwBootDMSSSize = 0;
    ULONG m_dwData1Size = 0;
    ULONG m_dwData2Size = 0;
    ULONG* m_pdwBlockMap[MAX_SOCKET_NUM] = {};      // logical -> physical, kNone = no block
    UCHAR* m_pSysBlockData[MAX_SOCKET_NUM] = {};    // 8 pages x 2048
    UCHAR* m_pSysBlockImage[MAX_SOCKET_NUM] = {};   // 8 pages x 2112, as programmed
    UCHAR* m_pCurSysBlock = NULL;

private:
    void FitCheck(const char* key, ULONG first, ULONG size, ULONG regionEnd, ULONG cap) {
        const ULONG end = regionEnd < cap ? regionEnd : cap;
        if (size != 0 && !regionskip::Fits(first, size, end))
            BB_RAISEF(ERR_ALG_FAILED, "%s = %d does not fit the device (data from block %d to %d)",
                      key, int(size), int(first), int(end));
    }

    // Logical blocks [k0, kEnd) on the good blocks from `first`, recording each bad block
    // passed over in its drive's table; the block after the last one placed.
    ULONG Walk(ULONG d, ULONG first, ULONG k0, ULONG kEnd) {
        const BadBlkTable* list = m_bad_list[d];
        const ULONG n = m_bad_listed[d] < m_list_capacity ? m_bad_listed[d] : m_list_capacity;
        ULONG j = 0;
        while (j < n && list[j].block < first) ++j;
        ULONG p = first;
        for (ULONG k = k0; k < kEnd; ++k) {
            while (j < n && list[j].block == p) {
                add_bad_block(getLogicalPartion(p), p);
                ++j;
                ++p;
            }
            m_pdwBlockMap[d][k] = p;
            ++p;
        }
        return p;
    }

};

const char* const BBMgr_QuindarQ6_Skip::m_sBootDMSSSize = "Quindar_Skip: Boot and DMSS Size (in blocks)";
const char* const BBMgr_QuindarQ6_Skip::m_sData1Size = "Quindar_Skip: Data 1 Size (in blocks)";
const char* const BBMgr_QuindarQ6_Skip::m_sData2Size = "Quindar_Skip: Data 2 Size (in blocks)";
const char BBMgr_QuindarQ6_Skip::m_nand_nfs_id[9] = "OKNFS1S0";
const char BBMgr_QuindarQ6_Skip::m_OKNFS_SYS_VER[19] = "OKNFS_SYS_FAT_100S";

BB_SCHEME_REGISTER(BBMgr_QuindarQ6_Skip, 0x76, "Quindar Bad Block Management", "BBMgr_QuindarQ6_Skip")
