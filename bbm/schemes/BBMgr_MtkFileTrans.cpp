// MediaTek file-transfer family core (see the header for the layout).
#include "BBMgr_MtkFileTrans.h"

#include <cstdio>
#include <cstring>

#include "AlgorithmTypes.h"
#include "BBFlashField.h"
#include "BBHostMem.h"
#include "EccMtk.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "PartitionTable.h"
#include "RegionSkip.h"

namespace {
const char* const kStartKeys[16] = BBPART_KEYS16("MTK", "Start");
const char* const kSizeKeys[16] = BBPART_KEYS16("MTK", "Size");
const char* const kCodeFlagKeys[16] = BBPART_KEYS16("MTK", "CodeFlag");
const char* const kMFlagKeys[16] = BBPART_KEYS16("MTK", "MFlag");
const char* const kMRFlagKeys[16] = BBPART_KEYS16("MTK", "MRFlag");
const char* const kMaxKeys[16] = BBPART_KEYS16("MTK", "Max blocks");
constexpr ULONG kBootCopies = 8, kBootEntries = 6;
constexpr ULONG kRegionValueAt[2] = {0x40, 0x140};
constexpr ULONG kRegionValueBias = 12;
}  // namespace

BBMgr_MtkFileTrans::BBMgr_MtkFileTrans(const BB_SCHEME_PARAMS& p, ULONG markOffset, bool fdm45)
    : BBMgr_Qualcomm(p, markOffset),
      m_Part_Start(), m_Part_Size(), m_Part_CodeFlag(), m_Part_MFlag(), m_Part_MaxBlocks(),
      m_Version(0), m_FeatureSet(1), m_BlockMap(), m_PageBuf(), m_Codepart_num(0), m_FS_Start(0),
      m_region_num(0), m_logical_blk_num(0), m_BadBlksInRegion(), m_bFSArea(0), m_fdm45(fdm45),
      m_codeParts(0), m_fotaFirst(0), m_fotaEnd(0), m_table(NULL) {}

BBMgr_MtkFileTrans::~BBMgr_MtkFileTrans() {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        BBHostFree(m_flashapi_p, m_BlockMap[i]);
        BBHostFree(m_flashapi_p, m_PageBuf[i]);
        BBHostFree(m_flashapi_p, m_BadBlksInRegion[i]);
    }
    BBHostFree(m_flashapi_p, m_table);
}

ULONG BBMgr_MtkFileTrans::SocketSkip(const BadBlockMgr& m, ULONG dut, ULONG logical, ULONG start) {
    return static_cast<const BBMgr_MtkFileTrans&>(m).SkipMap(dut, logical, start);
}

ULONG BBMgr_MtkFileTrans::NumBlocksProgGet() {
    return m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
}

void BBMgr_MtkFileTrans::Initialize() {
    BadBlockMgr::Initialize();
    // The built pages need a code-block list of 512 bytes and the spare layout's bytes.
    const ULONG spareNeed = m_main_words == 2048 ? 64 : 16;
    if (m_main_bytes < 512 || m_spare_bytes < spareNeed)
        BB_RAISEF(ERR_ALG_FAILED, "MTK layout: pages of %u + %u bytes cannot carry its pages.",
                  unsigned(m_main_bytes), unsigned(m_spare_bytes));

    bool fsFound = false;
    m_bFSArea = 0;
    m_FS_Start = m_dev_blocks;
    m_Codepart_num = 0;
    m_codeParts = PARTS;
    for (ULONG n = 0; n < PARTS; ++n) {
        BB_SETTING(kStartKeys[n], &m_Part_Start[n]);
        BB_SETTING(kSizeKeys[n], &m_Part_Size[n]);
        BB_SETTING(kCodeFlagKeys[n], &m_Part_CodeFlag[n]);
        if (m_fdm45) {
            BB_SETTING(kMRFlagKeys[n], &m_Part_MFlag[n]);
            BB_SETTING(kMaxKeys[n], &m_Part_MaxBlocks[n]);
        } else {
            BB_SETTING(kMFlagKeys[n], &m_Part_MFlag[n]);
        }
        if (m_Part_Start[n] > m_dev_blocks && m_Part_Start[n] != mtkfs::kNoBlock)
            BB_RAISE(ERR_ALG_FAILED, "Partition Address exceeds device size.");
        if (fsFound) continue;
        // Up to the file-system partition the flag decides the layout: a value other than
        // 0 and 1 would end the code partitions somewhere the layout does not say.
        if (m_Part_CodeFlag[n] > 1)
            BB_RAISEF(ERR_ALG_FAILED, "%s: %u is neither 0 (file system) nor 1 (code).",
                      kCodeFlagKeys[n], unsigned(m_Part_CodeFlag[n]));
        if (m_Part_CodeFlag[n] != 0) continue;
        fsFound = true;
        m_codeParts = n;
        if (m_Part_Start[n] != mtkfs::kNoBlock) {
            m_FS_Start = m_Part_Start[n];
            m_bFSArea = 1;
            m_region_num = m_Part_Size[n] >> 8;
            m_Codepart_num = n;
            m_logical_blk_num = m_fdm45 ? m_Part_MaxBlocks[n] : m_Part_MFlag[n];
        }
    }
    if (m_fdm45) {
        BB_SETTING("Version", &m_Version);
        BB_SETTING("Feature set", &m_FeatureSet);
    } else {
        m_Version = 1;
        m_FeatureSet = 1;
    }
    if (!m_fdm45)
        dbgprintf("m_region_num = %d, m_logical_blk_num = %d, m_Codepart_num = %d\n",
                  int(m_region_num), int(m_logical_blk_num), int(m_Codepart_num));
    CheckLayout();
    CheckImageReach();

    const ULONG R = m_region_num, L = m_logical_blk_num, F = m_FS_Start;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_BlockMap[i] == NULL)
            m_BlockMap[i] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(m_dev_blocks * 4, 0xFF));
        if (m_PageBuf[i] == NULL) m_PageBuf[i] = BB_HOST_ALLOC(m_page_bytes, 0xFF);
        if (m_bFSArea && R != 0 && m_BadBlksInRegion[i] == NULL)
            m_BadBlksInRegion[i] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(R * 4, 0));
    }
    if (m_bFSArea && L != 0 && m_table == NULL)
        m_table = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(L * 4, 0));

    for (ULONG k = 0; k < m_Codepart_num; ++k)
        if (Used(k)) m_flashapi_p->BlockSelectSet(1, m_Part_Start[k], 1);
    if (m_bFSArea) {
        for (ULONG b = F + L; b < F + L + R; ++b) m_flashapi_p->BlockSelectSet(1, b, 1);
        if (m_Codepart_num != 0 && Used(m_Codepart_num - 1)) {
            const ULONG from = m_Part_Start[m_Codepart_num - 1] + m_Part_Size[m_Codepart_num - 1];
            if (!m_fdm45) dbgprintf("nBlk = %d, m_FS_Start = %d\n", int(from), int(F));
            for (ULONG b = from; b < F; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
        }
        if (!m_fdm45) dbgprintf("nBlk = %d, m_dev_blocks = %d\n", int(F + L + R), int(m_dev_blocks));
        for (ULONG b = F + L + R; b < m_dev_blocks; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
    }
    // Committed also without a file-system area: the code partitions' selection must reach
    // the host either way.
    m_flashapi_p->BlockSelectCommit();
}

// Refuses settings whose layout would place blocks outside their area; every sum below is
// formed in 64 bits.
void BBMgr_MtkFileTrans::CheckLayout() {
    const ULONG F = m_FS_Start;
    if (m_bFSArea) {
        const ULONG n = m_Codepart_num;
        if (u64(F) + u64(mtkfs::kRegionBlocks) * m_region_num > m_dev_blocks)
            BB_RAISEF(ERR_ALG_FAILED, "%s: %u blocks from block %u pass the device end.",
                      kSizeKeys[n], unsigned(m_Part_Size[n]), unsigned(F));
        // The allowance 244 x R - L of the acceptance test must not wrap.
        if (!mtkfs::LogicalFits(m_region_num, m_logical_blk_num))
            BB_RAISEF(ERR_ALG_FAILED, "%s: %u file-system blocks exceed 244 x %u regions.",
                      m_fdm45 ? kMaxKeys[n] : kMFlagKeys[n], unsigned(m_logical_blk_num),
                      unsigned(m_region_num));
    }
    for (ULONG k = 0; k < m_codeParts; ++k)
        if (Used(k) && u64(m_Part_Start[k]) + m_Part_Size[k] > F)
            BB_RAISEF(ERR_ALG_FAILED, "%s: %u blocks from block %u reach block %u.", kSizeKeys[k],
                      unsigned(m_Part_Size[k]), unsigned(m_Part_Start[k]), unsigned(F));
    m_fotaFirst = m_fotaEnd = 0;
    if (!m_fdm45 || !FotaStyle()) return;
    // FOTA chain: from the first partition of index 2 on with Max blocks, up to the first
    // partition that is not code.
    const ULONG end = m_codeParts < 2 ? 2 : m_codeParts;
    for (ULONG k = 2; k < end; ++k)
        if (m_Part_MaxBlocks[k] != 0) {
            m_fotaFirst = k;
            break;
        }
    if (m_fotaFirst == 0) return;
    m_fotaEnd = end;
    for (ULONG k = m_fotaFirst; k < end; ++k) {
        if (!Used(k) || !Used(k - 1) || m_Part_Size[k] == 0 || m_Part_Size[k - 1] == 0)
            BB_RAISEF(ERR_ALG_FAILED, "%s: partition %u of the FOTA layout and the one before it "
                      "need a Start and a Size.", kStartKeys[k], unsigned(k + 1));
        if (m_Part_Start[k] < m_Part_Start[k - 1] + m_Part_Size[k - 1])
            BB_RAISEF(ERR_ALG_FAILED, "%s: %u overlaps partition %u.", kStartKeys[k],
                      unsigned(m_Part_Start[k]), unsigned(k));
    }
}

// The blocks that carry built pages, each within the image (no size from the host: not
// checked).
void BBMgr_MtkFileTrans::CheckImageReach() {
    mtkfs::ImageReach reach(*this);
    if (!reach.Known()) return;
    if (Used(1) && m_Part_Start[1] < m_FS_Start)
        reach.Need(m_Part_Start[1], FotaStyle() ? "partition %u's FOTA pages" : "partition %u's partition page",
                   2);
    for (ULONG k = 0; k < m_Codepart_num; ++k)
        if (Used(k) && m_Part_MFlag[k] == 1 && m_Part_CodeFlag[k] == 1 && m_Part_Size[k] > 1)
            reach.Need(m_Part_Start[k], "partition %u's block list", k + 1);
    // With file-system blocks the region table, past the region blocks, is read at the scan
    // and refused there when the image lacks it.
    if (m_bFSArea && m_logical_blk_num == 0)
        for (ULONG k = 0; k < m_region_num; ++k)
            reach.Need(m_FS_Start + m_logical_blk_num + k, "region %u's region page", k);
    reach.Refuse(*this);
}

bool BBMgr_MtkFileTrans::InCodePartition(ULONG logical) const {
    for (ULONG k = 0; k < m_codeParts; ++k)
        if (Used(k) && logical >= m_Part_Start[k] && logical - m_Part_Start[k] < m_Part_Size[k])
            return true;
    return false;
}

ULONG BBMgr_MtkFileTrans::Phys(ULONG dut, ULONG logical) const {
    return logical < m_dev_blocks && m_BlockMap[dut] != NULL ? m_BlockMap[dut][logical] : mtkfs::kNoBlock;
}

mtkfs::Tag BBMgr_MtkFileTrans::TagOf(ULONG k) const {
    if (m_Part_MFlag[k] == 1) return mtkfs::TAG_ENFB;
    if (m_fdm45 && m_Part_MFlag[k] == 2) return mtkfs::TAG_RESB;
    return mtkfs::TAG_KEEP;
}

int BBMgr_MtkFileTrans::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    bool failed[MAX_SOCKET_NUM] = {};
    if (m_bFSArea && mtkfs::FsBadCheck(*this, m_FS_Start, m_region_num, m_logical_blk_num, failed) != 0)
        return 1;
    return MapBlocks(failed);
}

// The table block is F + L + R; one little-endian word per file-system block.
void BBMgr_MtkFileTrans::ReadRegionTable() {
    const ULONG L = m_logical_blk_num;
    const ULONG block = m_FS_Start + L + m_region_num;
    const u64 at = u64(block) * m_pages_per_blk * m_page_bytes;
    if (at + u64(L) * 4 > 0xFFFFFFFFu)
        BB_RAISEF(ERR_BAD_DATA, "Region table at image block %u lies beyond the image addressing.",
                  unsigned(block));
    UCHAR* raw = reinterpret_cast<UCHAR*>(m_table);
    ImageBufDest dst = {raw};
    if (m_flashapi_p->ImageBufGet(ULONG(at), &dst, L * 4) != L * 4)
        BB_RAISEF(ERR_BAD_DATA, "Region table: %u entries at image block %u are not in the image.",
                  unsigned(L), unsigned(block));
    // In place: entry j's bytes are read before entry j is written.
    for (ULONG j = 0; j < L; ++j) m_table[j] = BBGet32LE(raw + 4 * j);
}

int BBMgr_MtkFileTrans::MapBlocks(const bool* failed) {
    if (m_bFSArea && m_logical_blk_num != 0) ReadRegionTable();
    int result = 0;
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        ULONG* map = m_BlockMap[s];
        BB_ASSERT(map != NULL);
        std::memset(map, 0xFF, m_dev_blocks * 4);
        char why[100] = "";
        int bad = MapCode(s, why, sizeof(why));
        if (bad == 0 && m_bFSArea) {
            mtkfs::FsArea a = {m_FS_Start, m_region_num, m_logical_blk_num, m_FS_Start,
                               m_FS_Start + m_logical_blk_num};
            bad = mtkfs::MapArea(*this, s, a, m_table, &SocketSkip, map, m_BadBlksInRegion[s], why,
                                 sizeof(why));
            if (!m_fdm45)
                for (ULONG k = 0; k < m_region_num; ++k)
                    dbgprintf("m_BadBlksInRegion[%d][%d] = %d\n", int(s), int(k),
                              int(m_BadBlksInRegion[s][k]));
        }
        if (bad != 0 && !failed[s]) result |= regionskip::FailSocket(*this, s, why);
    }
    return result;
}

// Logical blocks below `below` go to the good blocks from block 0 on; a code partition's
// block that would reach the file-system start (or the device end) fails the socket, a
// block between partitions is left without a block there.
int BBMgr_MtkFileTrans::SkipCode(ULONG dut, ULONG below, char* why, ULONG whyBytes) {
    for (ULONG l = 0; l < below; ++l) {
        const ULONG p = SkipMap(dut, l, 0);
        if (p < m_FS_Start) {
            m_BlockMap[dut][l] = p;
        } else if (InCodePartition(l)) {
            std::snprintf(why, whyBytes, "Code block %u reaches block %u on DUT%d \n", unsigned(l),
                          unsigned(m_FS_Start), int(SocketNumChange(dut + 1)));
            return 1;
        }
    }
    return 0;
}

int BBMgr_MtkFileTrans::MapCode(ULONG dut, char* why, ULONG whyBytes) {
    if (m_fotaFirst == 0) return SkipCode(dut, m_FS_Start, why, whyBytes);
    const ULONG first = m_fotaFirst;
    if (SkipCode(dut, m_Part_Start[first], why, whyBytes) != 0) return 1;
    ULONG* map = m_BlockMap[dut];
    const int skt = int(SocketNumChange(dut + 1));
    ULONG placedFrom = 0;
    for (ULONG k = first; k < m_fotaEnd; ++k) {
        const ULONG prevFirst = map[m_Part_Start[k - 1]];
        const ULONG prevLast = map[m_Part_Start[k - 1] + m_Part_Size[k - 1] - 1];
        if (prevFirst == mtkfs::kNoBlock || prevLast == mtkfs::kNoBlock) {
            std::snprintf(why, whyBytes, "FOTA partition %u has no block on DUT%d \n", unsigned(k), skt);
            return 1;
        }
        const u64 start64 = m_Part_MaxBlocks[k - 1] == 0 ? u64(prevLast) + 1
                                                         : u64(prevFirst) + m_Part_MaxBlocks[k - 1];
        // The predecessor must end before this partition begins, and the partition must
        // stay below the file-system start.
        if (start64 <= prevLast || start64 >= m_FS_Start) {
            std::snprintf(why, whyBytes, "FOTA partition %u at block %u overlaps on DUT%d \n",
                          unsigned(k + 1), unsigned(start64 > 0xFFFFFFFFu ? 0xFFFFFFFFu : start64), skt);
            return 1;
        }
        const ULONG start = ULONG(start64);
        if (k == first) placedFrom = start;
        for (ULONG j = 0; j < m_Part_Size[k]; ++j) {
            const ULONG p = SkipMap(dut, start + j, start);
            if (p >= m_FS_Start) {
                std::snprintf(why, whyBytes, "FOTA partition %u reaches block %u on DUT%d \n",
                              unsigned(k + 1), unsigned(m_FS_Start), skt);
                return 1;
            }
            map[m_Part_Start[k] + j] = p;
        }
    }
    // A block between the partitions below the chain keeps no block the chain took.
    for (ULONG l = 0; l < m_Part_Start[first]; ++l)
        if (map[l] != mtkfs::kNoBlock && map[l] >= placedFrom && !InCodePartition(l)) map[l] = mtkfs::kNoBlock;
    return 0;
}

int BBMgr_MtkFileTrans::BlockNumTranslate(ULONG logical, ULONG* phys) {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        phys[i] = Phys(i, logical);
        // No block: the algorithm addresses nothing on that socket.
        if (phys[i] == mtkfs::kNoBlock) dbgprintf("unused %d blk in %d has called\n", int(logical), int(i));
    }
    return 0;
}

UCHAR* BBMgr_MtkFileTrans::PageCopy(ULONG dut, const UCHAR* image) {
    UCHAR* page = m_PageBuf[dut];
    BB_ASSERT(page != NULL);
    std::memcpy(page, image, m_page_bytes);
    return page;
}

void BBMgr_MtkFileTrans::SpareSet(UCHAR* page, bool region, ULONG value) {
    const MtkSpareLayout layout = MtkSpareLayoutByWords(m_main_words, m_spare_bytes);
    if (m_Version == 2)
        SetSpareAreaValues_Ver2(page, page + m_main_bytes, region, int(value), layout);
    else
        SetSpareAreaValues(page, page + m_main_bytes, region, int(value), layout);
}

void BBMgr_MtkFileTrans::CodeBlockList(UCHAR* page, ULONG dut) {
    for (ULONG c = 0; c < kBootCopies; ++c)
        for (ULONG k = 1; k <= kBootEntries; ++k)
            BBPut16LE(page + 64 * c + 50 + 2 * (k - 1), k < m_Part_Size[0] ? Phys(dut, k) & 0xFFFF : 0);
}

// Ten list records for partitions first .. first + 9 (indexes), the count at 160.
void BBMgr_MtkFileTrans::PartitionPage(UCHAR* page, ULONG dut, ULONG first, ULONG count) {
    for (ULONG r = 0; r < mtkfs::kListPageRecords; ++r) {
        const ULONG k = first + r;
        const ULONG block = k < m_Codepart_num ? Phys(dut, Used(k) ? m_Part_Start[k] : mtkfs::kNoBlock) : 0;
        mtkfs::ListRecordPut(page + 16 * r, block, TagOf(k));
    }
    // An empty layout gives 0xFFFF (0xFFFFFFFF): the target reads it so.
    if (m_fdm45) BBPut32LE(page + mtkfs::kListCountAt, count);
    else BBPut16LE(page + mtkfs::kListCountAt, count & 0xFFFF);
}

void BBMgr_MtkFileTrans::SpacePage(UCHAR* page, ULONG dut) {
    mtkfs::Extent ext[14];
    for (ULONG i = 0; i < 14; ++i) {
        const ULONG k = 2 + i;
        mtkfs::Extent& e = ext[i];
        e.used = k < m_Codepart_num;
        if (!e.used) continue;
        e.start = Phys(dut, Used(k) ? m_Part_Start[k] : mtkfs::kNoBlock);
        e.end = Phys(dut, Used(k) ? m_Part_Start[k] + m_Part_Size[k] - 1 : mtkfs::kNoBlock);
        e.last = m_Part_MaxBlocks[k] != 0 ? e.start + m_Part_MaxBlocks[k] - 1 : e.end;
    }
    UCHAR special[16];
    std::memset(special, 0xFF, sizeof(special));
    mtkfs::SpacePagePut(page, m_Codepart_num - 2, ext, special);
}

// Page pg of partition k's block list (entries for Start + 1 .. Start + Size - 1); false
// when the page lies past the list.
bool BBMgr_MtkFileTrans::BlockListPage(UCHAR* page, ULONG dut, ULONG k, ULONG pg) {
    const ULONG n = m_main_words / 4;
    const ULONG entries = m_Part_Size[k] != 0 ? m_Part_Size[k] - 1 : 0;
    if (n == 0 || u64(pg) * n >= entries) return false;
    const ULONG q0 = pg * n;
    const ULONG here = entries - q0 < n ? entries - q0 : n;
    for (ULONG i = 0; i < here; ++i) BBPut32LE(page + 4 * i, Phys(dut, m_Part_Start[k] + 1 + q0 + i));
    return true;
}

void BBMgr_MtkFileTrans::PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                                     ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, pg, mode, data, info);
    const UCHAR* image = data[0];
    const ULONG F = m_FS_Start, L = m_logical_blk_num, R = m_region_num;
    const ULONG ppb = m_pages_per_blk;

    enum { NONE, BOOT, PART, HEADER, SPACE, LIST, BLOCKS, REGION } kind = NONE;
    ULONG listPart = 0, region = 0;
    if (blk == 0 && pg == 0) {
        kind = BOOT;
    } else if (blk < F) {
        const bool p2 = Used(1) && blk == m_Part_Start[1];
        if (p2 && !FotaStyle() && pg == ppb - 1) kind = PART;
        else if (p2 && FotaStyle() && pg <= 2) kind = pg == 0 ? HEADER : pg == 1 ? SPACE : LIST;
        else
            for (ULONG k = 0; k < m_Codepart_num; ++k)
                if (Used(k) && m_Part_Start[k] == blk && m_Part_MFlag[k] == 1 && m_Part_CodeFlag[k] == 1) {
                    kind = BLOCKS;
                    listPart = k;
                    break;
                }
    } else if (m_bFSArea && pg == 0 && blk - F >= L && blk - F - L < R) {
        kind = REGION;
        region = blk - F - L;
    }
    if (kind == NONE) return;

    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        UCHAR* page = PageCopy(s, image);
        switch (kind) {
            case BOOT:
                CodeBlockList(page, s);
                SpareSet(page, false, 0);
                break;
            case PART:
                PartitionPage(page, s, 1, m_Codepart_num - 1);
                SpareSet(page, false, 0);
                break;
            case HEADER:
                mtkfs::FotaHeaderPut(page);  // the image's spare bytes stay
                break;
            case SPACE:
                SpacePage(page, s);
                SpareSet(page, false, 0);
                break;
            case LIST:
                PartitionPage(page, s, 2, m_Codepart_num - 2);
                SpareSet(page, false, 0);
                break;
            case BLOCKS:
                // A page past the list is the image page for every socket.
                if (!BlockListPage(page, s, listPart, pg)) return;
                SpareSet(page, false, 0);
                break;
            case REGION: {
                const ULONG w = m_BadBlksInRegion[s][region] + kRegionValueBias;
                if (!m_fdm45)
                    dbgprintf("m_BadBlksInRegion[%d][%d] = %d (%d)\n", int(s), int(region),
                              int(m_BadBlksInRegion[s][region]), int(w));
                for (ULONG at : kRegionValueAt) BBPut32LE(page + at, w);
                SpareSet(page, true, w);
                break;
            }
            case NONE:
                break;
        }
        // A socket without a block for this logical block programs nothing.
        data[s] = Phys(s, blk) == mtkfs::kNoBlock ? NULL : page;
    }
    mode = DATA_MODE_PER_DUT;
}
