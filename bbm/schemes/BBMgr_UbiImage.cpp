// UBI image family (see BBMgr_UbiImage.h): table reader, selection, maps, header pages,
// block-0 page and page rules of the four UBI image schemes.
#include "BBMgr_UbiImage.h"

#include <cstdio>
#include <cstring>

#include "AlgorithmTypes.h"
#include "BBFlashField.h"
#include "BBHostMem.h"
#include "EccBch4Gf14.h"
#include "EccBchCodes.h"
#include "EccUbi.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "PartitionTable.h"

namespace {

constexpr ULONG kNone = 0xFFFFFFFFu;
constexpr ULONG kVidHdrOffset = 2048;
constexpr ULONG kDataOffset = 4096;
// Fixed shape of the block-0 page scheme: its buffers, the block-0 page and the image-sequence
// offset are laid out for it.
constexpr ULONG kZeroMain = 2048, kZeroSpare = 64, kZeroPages = 64;

// The fixed bytes of the block-0 record; 24-31 are the per-socket page numbers.
const UCHAR kZeroInfoHead[24] = {0x53, 0x34, 0x35, 0x33, 0x1F, 0x0B, 0x0E, 0x0E,
                                 0x0F, 0x0E, 0x00, 0x00, 0x33, 0x00, 0x00, 0x00,
                                 0x05, 0x03, 0x03, 0x01, 0x40, 0x40, 0x01, 0x01};

}  // namespace

BBMgr_UbiImage::BBMgr_UbiImage(const BB_SCHEME_PARAMS& p, ULONG markOffset, const Variant& v)
    : BBMgr_Qualcomm(p, markOffset),
      m_v(v),
      m_dwBlockMap(),
      m_ecHdrPage(),
      m_blankPage(NULL),
      m_scratchPage(NULL),
      m_part(),
      m_Blank_info(),
      m_num_partitions(0),
      m_num_data_parts(0),
      m_tot_img_blks(0),
      m_tot_real_img_blks(0),
      IsUBIFS(),
      m_hdrBlocks(1),
      m_overflow(false),
      m_blankBlk(kNone),
      m_blankBlkIsBlank(false),
      m_zeroBlkPage(),
      m_zeroBlkInfo(),
      m_zeroBlk(0),
      m_rawRec12() {}

BBMgr_UbiImage::~BBMgr_UbiImage() {
    dbgprintf("%s", m_v.dtorLine);
    FreeAll();
}

void BBMgr_UbiImage::FreeAll() {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        BBHostFree(m_flashapi_p, m_dwBlockMap[i]);
        BBHostFree(m_flashapi_p, m_zeroBlkPage[i]);
    }
    for (ULONG k = 0; k < MAX_PARTS; ++k) BBHostFree(m_flashapi_p, m_ecHdrPage[k]);
    BBHostFree(m_flashapi_p, m_blankPage);
    BBHostFree(m_flashapi_p, m_scratchPage);
}

// ---- byte order ----------------------------------------------------------------------------

ULONG BBMgr_UbiImage::SwapEndian(ULONG v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

void BBMgr_UbiImage::SwapEndianBuff(UCHAR* p, ULONG len) {
    for (ULONG i = 0; i + 1 < len; i += 2) {
        const UCHAR t = p[i];
        p[i] = p[i + 1];
        p[i + 1] = t;
    }
}

void BBMgr_UbiImage::SwapBuff(UCHAR* p, ULONG len) {
    for (ULONG i = 0; i + 3 < len; i += 4) BBPut32LE(p + i, BBGet32BE(p + i));
}

// ---- Initialize ------------------------------------------------------------------------------

void BBMgr_UbiImage::ImageRead(u64 offset, UCHAR* dst, ULONG len) {
    ImageBufDest d = {dst};
    if (offset + len > 0xFFFFFFFFu || m_flashapi_p->ImageBufGet(ULONG(offset), &d, len) != len)
        BB_RAISE(ERR_BAD_DATA, "ImageBufGet Failed");
}

void BBMgr_UbiImage::Initialize() {
    dbgprintf("%s::Initialize\n", m_v.name);
    BadBlockMgr::Initialize();
    std::memset(m_Blank_info, 0, sizeof m_Blank_info);
    m_blankBlk = kNone;
    m_overflow = false;
    dbgprintf("blankdatacheck == %d, currentblocknum == %d\n", 0, 0);

    if (m_v.blockZeroPage &&
        (m_main_bytes != kZeroMain || m_spare_bytes != kZeroSpare || m_pages_per_blk != kZeroPages))
        BB_RAISEF(ERR_ALG_FAILED,
                  "%s serves 2048 + 64-byte pages with 64 pages per block only, not %u + %u "
                  "bytes with %u pages",
                  m_v.name, unsigned(m_main_bytes), unsigned(m_spare_bytes),
                  unsigned(m_pages_per_blk));
    if (m_v.header == HDR_BUILT_REVERSED &&
        (m_main_bytes % 512 != 0 || m_main_bytes / 512 * 16 > m_spare_bytes))
        BB_RAISEF(ERR_ALG_FAILED,
                  "%s: a %u + %u-byte page has no room for a 7-byte code per 512-byte sector",
                  m_v.name, unsigned(m_main_bytes), unsigned(m_spare_bytes));

    ReadTable();
    SelectBlocks();

    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i)
        if (m_dwBlockMap[i] == NULL)
            m_dwBlockMap[i] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(m_img_blocks * 4, 0xFF));
    if (m_v.blockZeroPage)
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i)
            if (m_zeroBlkPage[i] == NULL) m_zeroBlkPage[i] = BB_HOST_ALLOC(m_page_bytes, 0xFF);
    if (m_blankPage == NULL) m_blankPage = BB_HOST_ALLOC(m_page_bytes, 0xFF);
    if (m_scratchPage == NULL) m_scratchPage = BB_HOST_ALLOC(m_page_bytes, 0xFF);
    BuildHeaderPages();
}

void BBMgr_UbiImage::ReadTable() {
    UCHAR n[4], rec[16 * MAX_PARTS];
    ImageRead(4, n, 4);
    ImageRead(512, rec, sizeof rec);
    ImageRead(752, IsUBIFS, MAX_PARTS);
    if (m_dev_word_size == 2) SwapEndianBuff(rec, sizeof rec);
    m_num_partitions = BBGet32LE(n);
    dbgprintf("m_num_partitions = %d\n", int(m_num_partitions));
    if (m_num_partitions == 0) BB_RAISE(ERR_ALG_FAILED, "Image Error: Number of Partitions set to 0.");
    if (m_num_partitions > MAX_PARTS)
        BB_RAISEF(ERR_BAD_DATA, "Image Error: Number of Partitions (N) = %u, at most %u.",
                  unsigned(m_num_partitions), unsigned(MAX_PARTS));
    dbgprintf("IsUBIFS = ");
    for (ULONG k = 0; k < m_num_partitions; ++k) dbgprintf("0x%X ", IsUBIFS[k]);
    dbgprintf("\n");

    // Records 1 and 2 feed the block-0 page whatever N says: taken little-endian, like all.
    m_rawRec12[0][0] = BBGet32LE(rec + 16 + 8);
    m_rawRec12[1][0] = BBGet32LE(rec + 32 + 8);

    std::memset(m_part, 0, sizeof m_part);
    m_num_data_parts = m_num_partitions;
    ULONG next = 0;  // LStart the next record must have
    for (ULONG k = 0; k < m_num_partitions; ++k) {
        Record& r = m_part[k];
        const UCHAR* p = rec + 16 * k;
        r.LStart = BBGet32LE(p);
        r.LSize = BBGet32LE(p + 4);
        r.PStart = BBGet32LE(p + 8);
        r.PSize = BBGet32LE(p + 12);
        dbgprintf("ubi: %d, LStart = %d, LSize = %d, PStart = %d, PSize = %d\n", int(k),
                  int(r.LStart), int(r.LSize), int(r.PStart), int(r.PSize));
        if (k >= m_num_data_parts) {
            // Behind the end of the list nothing is used: a record there with data would be.
            if (r.LSize != 0)
                BB_RAISEF(ERR_BAD_DATA,
                          "Image Error: partition record %u: LSize = %u follows record %u with "
                          "LSize 0 (the end of the list).",
                          unsigned(k), unsigned(r.LSize), unsigned(m_num_data_parts));
            continue;
        }
        if (r.LSize == 0) {
            m_num_data_parts = k;
            continue;
        }
        if (r.LStart != next)
            BB_RAISEF(ERR_BAD_DATA,
                      "Image Error: partition record %u: LStart = %u, expected %u (the data lie "
                      "back to back).",
                      unsigned(k), unsigned(r.LStart), unsigned(next));
        // The data end LStart + LSize + 1 stays inside the range (the maps' size).
        if (r.LStart >= m_img_blocks || r.LSize > m_img_blocks - 1 - r.LStart)
            BB_RAISEF(ERR_BAD_DATA,
                      "Image Error: partition record %u: LSize = %u from LStart = %u runs past "
                      "the %u-block range.",
                      unsigned(k), unsigned(r.LSize), unsigned(r.LStart), unsigned(m_img_blocks));
        if (r.PSize < r.LSize)
            BB_RAISEF(ERR_BAD_DATA, "Image Error: partition record %u: PSize = %u is below LSize = %u.",
                      unsigned(k), unsigned(r.PSize), unsigned(r.LSize));
        if (r.PStart > m_dev_blocks || r.PSize > m_dev_blocks - r.PStart)
            BB_RAISEF(ERR_BAD_DATA,
                      "Image Error: partition record %u: PStart = %u, PSize = %u runs past the "
                      "device (%u blocks).",
                      unsigned(k), unsigned(r.PStart), unsigned(r.PSize), unsigned(m_dev_blocks));
        for (ULONG j = 0; j < k; ++j) {
            const Record& q = m_part[j];
            if (r.PStart < q.PStart + q.PSize && q.PStart < r.PStart + r.PSize)
                BB_RAISEF(ERR_BAD_DATA,
                          "Image Error: partition record %u: PStart = %u, PSize = %u overlaps "
                          "record %u (blocks %u to %u).",
                          unsigned(k), unsigned(r.PStart), unsigned(r.PSize), unsigned(j),
                          unsigned(q.PStart), unsigned(q.PStart + q.PSize - 1));
        }
        next = r.LStart + r.LSize;
    }
    m_hdrBlocks = 1;
    m_tot_real_img_blks = m_tot_img_blks = m_hdrBlocks + next;
    dbgprintf("m_tot_img_blks = %d\n", int(m_tot_img_blks));
    dbgprintf("m_tot_real_img_blks = %d\n", int(m_tot_real_img_blks));
}

void BBMgr_UbiImage::SelectBlocks() {
    FlashProgAPI* api = m_flashapi_p;
    api->BlockSelectSet(1, 0, 0);
    // The block-0 page scheme also leaves out logical block 1 here; the first partition's
    // data take it back below only when that partition is UBI (its loader expects it so).
    if (m_v.blockZeroPage && m_img_blocks > 1) api->BlockSelectSet(1, 1, 0);
    api->BlockSelectCommit();

    for (ULONG k = 0; k < m_num_data_parts; ++k) {
        if (IsUBIFS[k] != 1) continue;  // plain data keep the host's selection
        const Record& r = m_part[k];
        for (ULONG b = r.LStart + 1; b <= r.LStart + r.LSize; ++b) api->BlockSelectSet(1, b, 1);
        api->BlockSelectCommit();
        const ULONG start = m_tot_img_blks;
        ULONG end;
        if (r.PSize - r.LSize <= m_img_blocks - start) {
            end = start + (r.PSize - r.LSize);
        } else if (m_v.overflowIntoBlock0) {
            // Kept as the target expects: the range is cut at the end and the lost block's
            // header goes to block 0, which is mapped to the device's last block.
            end = m_img_blocks;
            m_overflow = true;
            api->BlockSelectSet(1, 0, 1);
            api->BlockSelectCommit();
        } else {
            BB_RAISEF(ERR_BAD_DATA,
                      "Image Error: partition record %u: PSize = %u, LSize = %u: the %u blank "
                      "blocks from block %u run past the %u-block range.",
                      unsigned(k), unsigned(r.PSize), unsigned(r.LSize),
                      unsigned(r.PSize - r.LSize), unsigned(start), unsigned(m_img_blocks));
        }
        dbgprintf("ubi: %d, dwSt = %d, PSize = %d, LSize = %d, dwEnd = %d\n", int(k), int(start),
                  int(r.PSize), int(r.LSize), int(end));
        m_Blank_info[k].start = start;
        m_Blank_info[k].end = end;
        for (ULONG b = start; b < end; ++b) api->BlockSelectSet(1, b, 1);
        api->BlockSelectCommit();
        m_tot_img_blks = end;
    }
    for (ULONG k = 0; k < m_num_partitions; ++k)
        dbgprintf("m_Blank_info[%d] start = %d, end = %d\n", int(k), int(m_Blank_info[k].start),
                  int(m_Blank_info[k].end));
    dbgprintf("m_tot_img_blks = %d\n", int(m_tot_img_blks));
    dbgprintf("m_tot_real_img_blks = %d\n", int(m_tot_real_img_blks));

    if (m_v.blockZeroPage) {
        m_zeroBlk = 0;
        api->BlockSelectSet(1, m_zeroBlk, 1);
        api->BlockSelectCommit();
    }
    if (m_v.deselectTail) {
        for (ULONG b = m_tot_img_blks; b < m_img_blocks; ++b) api->BlockSelectSet(1, b, 0);
        api->BlockSelectCommit();
    }
}

void BBMgr_UbiImage::BuildHeaderPages() {
    // Rebuilt from the table just read: a page kept from an earlier table would not match.
    for (ULONG k = 0; k < MAX_PARTS; ++k) {
        const bool needed = k < m_num_data_parts && IsUBIFS[k] == 1;
        if (!needed) {
            const bool built = m_v.header == HDR_BUILT_REVERSED || m_v.header == HDR_BUILT_NATURAL;
            if (built && k < m_num_partitions && IsUBIFS[k] != 1) dbgprintf("UBIFSNONE[%d]\n", int(k));
            BBHostFree(m_flashapi_p, m_ecHdrPage[k]);
            continue;
        }
        if (m_ecHdrPage[k] == NULL) m_ecHdrPage[k] = BB_HOST_ALLOC(m_page_bytes, 0xFF);
        BuildHeaderPage(k, m_ecHdrPage[k]);
    }
    dbgprintf("%s", m_v.loadedLine);
}

void BBMgr_UbiImage::BuildHeaderPage(ULONG k, UCHAR* page) {
    const ULONG P = m_page_bytes;
    if (m_v.header == HDR_IMAGE_2112 || m_v.header == HDR_IMAGE_PAGE) {
        // The image's own header page, used as it is.
        const u64 unit = m_v.header == HDR_IMAGE_2112 ? 2112u : P;
        ImageRead(unit * (k + 1), page, P);
        return;
    }
    const bool reversed = m_v.header == HDR_BUILT_REVERSED;
    const u64 at = u64(m_part[k].LStart + 1) * BlockBytes();
    if (reversed) dbgprintf("UBI[%d]'s PartitionStart = %0X\n", int(k), unsigned(at));

    // The volume's own header in the first image block, in the layout of the device's bytes.
    UCHAR vol[EC_HDR_BYTES];
    ImageRead(at, vol, EC_HDR_BYTES);
    if (m_dev_word_size == 2) SwapEndianBuff(vol, EC_HDR_BYTES);
    if (reversed) SwapBuff(vol, EC_HDR_BYTES);
    if (std::memcmp(vol, "UBI#", 4) != 0 || BBGet32BE(vol + 16) != kVidHdrOffset ||
        BBGet32BE(vol + 20) != kDataOffset)
        BB_RAISEF(ERR_BAD_DATA,
                  "Image Error: partition record %u: image block %u holds no UBI EC header with "
                  "VID offset 2048 and data offset 4096 (magic %02X %02X %02X %02X, VID offset "
                  "%u, data offset %u).",
                  unsigned(k), unsigned(m_part[k].LStart + 1), vol[0], vol[1], vol[2], vol[3],
                  unsigned(BBGet32BE(vol + 16)), unsigned(BBGet32BE(vol + 20)));
    dbgprintf("UBI[%d]'s img_seq = %02X%02X%02X%02X\n", int(k), vol[24], vol[25], vol[26], vol[27]);

    // The header in its natural layout, CRC over bytes 0-59 as UBI defines it.
    UCHAR hdr[EC_HDR_BYTES] = {};
    std::memcpy(hdr, "UBI#", 4);
    hdr[4] = 1;
    BBPut32BE(hdr + 16, kVidHdrOffset);
    BBPut32BE(hdr + 20, kDataOffset);
    std::memcpy(hdr + 24, vol + 24, 4);
    BBPut32BE(hdr + 60, UbiCrc32(UBI_CRC32_INIT, hdr, 60));
    // 0xfa's target reads every 32-bit word byte-reversed (its volume is stored so too), the
    // CRC then least significant byte first: kept so.
    if (reversed) SwapBuff(hdr, EC_HDR_BYTES);

    std::memcpy(page, m_blankPage, P);  // a copy of the erased page costs less than a fill
    std::memcpy(page, hdr, EC_HDR_BYTES);
    CalculateSpareData(page, page + m_main_bytes);
    if (m_dev_word_size == 2) SwapEndianBuff(page, P);
}

void BBMgr_UbiImage::CalculateSpareData(const UCHAR* page, UCHAR* spare) const {
    if (m_v.header == HDR_BUILT_REVERSED) {
        // BCH-4 over each sector and the nine erased spare bytes in front of its code.
        for (ULONG s = 0; s < m_main_bytes / 512; ++s)
            Bch4Gf14SectorEcc(page + 512 * s, spare + 16 * s, spare + 16 * s + 9);
    } else {
        // BCH-8 of the four sectors at 12 + 13 s; spare bytes 0-11 stay erased.
        for (ULONG s = 0; s < kZeroMain / 512; ++s) BCH_8bits_m13(page + 512 * s, spare + 12 + 13 * s, 1);
    }
}

// ---- maps ------------------------------------------------------------------------------------

void BBMgr_UbiImage::BuildZeroBlockPage(ULONG dut) {
    UCHAR* info = m_zeroBlkInfo[dut];
    std::memset(info, 0xFF, ZERO_INFO_BYTES);
    std::memcpy(info, kZeroInfoHead, sizeof kZeroInfoHead);
    // Page numbers of records 1 and 2 with this socket's bad blocks below them counted in:
    // what the target's loader reads, kept as it is.
    for (ULONG r = 0; r < 2; ++r) {
        const ULONG start = m_rawRec12[r][0];
        const ULONG below = start > 0 ? bbpart::ListedBadIn(*this, dut, 0, start - 1) : 0;
        BBPut32LE(info + 24 + 4 * r, (start + below) * kZeroPages);
    }
    const UCHAR at48[4] = {0x00, 0x04, 0x00, 0x00};
    std::memcpy(info + 48, at48, 4);
    UCHAR* page = m_zeroBlkPage[dut];
    std::memcpy(page, m_blankPage, m_page_bytes);
    std::memcpy(page, info, ZERO_INFO_BYTES);
    CalculateSpareData(page, page + m_main_bytes);
}

void BBMgr_UbiImage::MapBlocks() {
    dbgprintf("%s::MapBlocks \n", m_v.name);
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        ULONG* map = m_dwBlockMap[s];
        BB_ASSERT(map != NULL);
        for (ULONG b = 0; b < m_img_blocks; ++b) map[b] = kNone;
        if (m_v.blockZeroPage) BuildZeroBlockPage(s);

        for (ULONG k = 0; k < m_num_data_parts; ++k) {
            const Record& r = m_part[k];
            dbgprintf("part: %d, logBlock = %d, logEnd = %d, PhyBlock = %d, phyEnd = %d\n", int(k),
                      int(r.LStart + 1), int(r.LStart + r.LSize + 1), int(r.PStart),
                      int(r.PStart + r.PSize));
            // PSize >= LSize was checked, so the reserve test cannot wrap.
            const ULONG bad = bbpart::ListedBadIn(*this, s, r.PStart, r.PStart + r.PSize - 1);
            if (bad > r.PSize - r.LSize) {
                char line[96];
                std::snprintf(line, sizeof line, "Not enough blocks in partition %d on SKT %d \n",
                              int(k), int(SocketNumChange(s + 1)));
                MgrLogMsg(line, int(std::strlen(line)));
                m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << s), 0, 1);
            }
            BB_ASSERT_MSG(r.LStart + r.LSize + 1 < m_dev_blocks, "endPart<m_dev_blocks");
            // A short socket may push data past the partition; its fail report covers that.
            for (ULONG j = 0; j < r.LSize; ++j) {
                const ULONG phys = SkipMap(s, r.PStart + j, r.PStart);
                map[r.LStart + 1 + j] = phys < m_dev_blocks ? phys : kNone;
            }
        }
        for (ULONG k = 0; k < m_num_data_parts; ++k) {
            if (IsUBIFS[k] != 1) continue;
            const Record& r = m_part[k];
            const BlankInfo& bi = m_Blank_info[k];
            dbgprintf("ubi: %d, dwSt = %d, dwNextSt = %d\n", int(k), int(bi.start), int(bi.end));
            for (ULONG b = bi.start; b < bi.end; ++b) {
                const ULONG phys = SkipMap(s, r.PStart + r.LSize + (b - bi.start), r.PStart);
                // Blocks that do not fit on this socket are left out without a report: UBI
                // takes a volume a few blocks short.
                if (phys >= r.PStart + r.PSize) {
                    dbgprintf("m_dwBlockMap[%d][%d] = %d --> ", int(s), int(b), int(phys));
                    dbgprintf("m_dwBlockMap[%d][%d] = %d\n", int(s), int(b), int(kNone));
                    map[b] = kNone;
                } else {
                    map[b] = phys;
                }
            }
        }
        if (m_overflow) map[0] = m_bad_listed[s] == 0 ? m_dev_blocks - 1 : kNone;
        if (m_v.blockZeroPage) map[m_zeroBlk] = 0;  // block 0 is good on every accepted socket
    }
}

int BBMgr_UbiImage::BlockNumTranslate(ULONG logical, ULONG* phys) {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        phys[i] = (m_dwBlockMap[i] != NULL && logical < m_img_blocks) ? m_dwBlockMap[i][logical] : kNone;
        const bool traced = m_v.blockZeroPage
                                ? (logical >= 1 && logical <= 29)
                                : (logical < m_tot_img_blks && logical + 9 >= m_tot_img_blks);
        if (traced && !m_v.overflowIntoBlock0)
            dbgprintf("skt = %d, blk = %d, actual blk = %d\n", int(i), int(logical), int(phys[i]));
    }
    return 0;
}

int BBMgr_UbiImage::BadBlocksReadNotify() {
    dbgprintf("%s::BadBlocksReadNotify\n", m_v.name);
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r == 0) MapBlocks();
    m_blankBlk = kNone;
    if (m_v.blankDataRule) dbgprintf("blankdatacheck == %d, currentblocknum == %d\n", 0, 0);
    return r;
}

void BBMgr_UbiImage::NewImageDataNotify() { m_blankBlk = kNone; }

// ---- page data -----------------------------------------------------------------------------

ULONG BBMgr_UbiImage::DataPartOf(ULONG blk) const {
    for (ULONG k = 0; k < m_num_data_parts; ++k) {
        const Record& r = m_part[k];
        if (IsUBIFS[k] == 1 && blk >= r.LStart + 1 && blk - (r.LStart + 1) < r.LSize) return k;
    }
    return MAX_PARTS;
}

ULONG BBMgr_UbiImage::AppendedPartOf(ULONG blk) const {
    for (ULONG k = 0; k < m_num_data_parts; ++k)
        if (IsUBIFS[k] == 1 && blk >= m_Blank_info[k].start && blk < m_Blank_info[k].end) return k;
    return MAX_PARTS;
}

bool BBMgr_UbiImage::Page0Blank(ULONG blk, ULONG page, const UCHAR* imagePage) {
    // Decided from page 0 of the same block on every query, whatever order the pages come in.
    if (page == 0) {
        m_blankBlk = blk;
        m_blankBlkIsBlank = std::memcmp(imagePage, m_blankPage, m_page_bytes) == 0;
    } else if (m_blankBlk != blk) {
        ImageRead(u64(blk) * BlockBytes(), m_scratchPage, m_page_bytes);
        m_blankBlk = blk;
        m_blankBlkIsBlank = std::memcmp(m_scratchPage, m_blankPage, m_page_bytes) == 0;
    }
    return m_blankBlkIsBlank;
}

ULONG BBMgr_UbiImage::GetNumBlocksPreProg() {
    if (m_dwBlockMap[0] == NULL || m_tot_img_blks <= m_tot_real_img_blks) return 0;
    return m_tot_img_blks - m_tot_real_img_blks;
}

int BBMgr_UbiImage::GetPreProgBlock(ULONG index, ULONG* phys) {
    const ULONG L = m_tot_real_img_blks + index;
    if (m_dwBlockMap[0] == NULL || L >= m_tot_img_blks || L >= m_img_blocks) return -1;
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_dwBlockMap[s][L];
    return int(L);
}

void BBMgr_UbiImage::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                 ImagePageInfo& info) {
    mode = DATA_MODE_SAME;
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (m_dwBlockMap[0] == NULL || m_blankPage == NULL) return;  // before Initialize

    // A page for every socket: all four entries, so a later switch to per-socket pages
    // leaves no socket on the image page.
    auto all = [&](UCHAR* p) {
        for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = p;
    };

    if (m_v.blockZeroPage && blk == m_zeroBlk) {
        if (page == 0) {
            mode = DATA_MODE_PER_DUT;
            for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
                data[s] = m_zeroBlkPage[s];
                dbgprintf("zero block : block_num == %d && page_num == %d on Skt = %d\n", int(blk),
                          int(page), int(s));
            }
        } else {
            mode = DATA_MODE_SAME;
            all(NULL);
        }
        return;
    }

    if (m_overflow && blk == 0) {
        const ULONG k = AppendedPartOf(m_img_blocks - 1);
        if (k == MAX_PARTS) return;
        if (page == 0) {
            mode = DATA_MODE_PER_DUT;
            for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s)
                data[s] = m_dwBlockMap[s][0] == kNone ? NULL : m_ecHdrPage[k];
        } else {
            mode = DATA_MODE_SAME;
            all(NULL);
        }
        return;
    }

    if (blk < m_tot_real_img_blks) {
        if (!m_v.blankDataRule) return;
        const ULONG k = DataPartOf(blk);
        if (k == MAX_PARTS) return;
        if (Page0Blank(blk, page, data[0])) all(page == 0 ? m_ecHdrPage[k] : NULL);
        for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s)
            if (m_dwBlockMap[s][blk] == kNone) {
                dbgprintf("Skip to program : block_num == %d && page_num == %d on Skt = %d\n",
                          int(blk), int(page), int(s));
                mode = DATA_MODE_PER_DUT;
                data[s] = NULL;
            }
        return;
    }

    if (blk < m_tot_img_blks) {
        const ULONG k = AppendedPartOf(blk);
        if (k == MAX_PARTS) return;
        const bool take = page == 0 &&
                          (!m_v.appendedNeedsBlank ||
                           std::memcmp(data[0], m_blankPage, m_page_bytes) == 0);
        if (!take) {
            mode = DATA_MODE_SAME;
            all(NULL);
            return;
        }
        mode = DATA_MODE_PER_DUT;
        for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (m_dwBlockMap[s][blk] == kNone) {
                dbgprintf("Skip to program on skt %d: block_num == %d && page_num == %d\n", int(s),
                          int(blk), int(page));
                data[s] = NULL;
            } else {
                data[s] = m_ecHdrPage[k];
            }
        }
    }
    // Plain partitions and the blocks behind the appended ones keep the image page.
}
