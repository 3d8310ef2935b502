// Reserved-area family: "Zentrova NAND". Bad data blocks of a socket are replaced upward
// from block dev - X - 5; the socket's five highest good blocks hold its tables: an NFI
// block and two copies each of a two-bit bad-block table (BBT0, BBT1) and of a 16-bit
// block map (BBM0, BBM1), each page 0 with a marker at the end of the spare area and every
// table page with a 3-byte Hamming code per 512-byte sector. The scheme gives its own
// special bad-block-mark list. Made for 2048 + 64-byte pages; other pages whose spare area
// holds the codes and the marker work the same way.
#include <cstdio>
#include <cstring>

#include "BBFlashField.h"
#include "BBHostMem.h"
#include "BBReserveWalk.h"
#include "BBTwoBitMap.h"
#include "BadBlockMgr.h"
#include "EccReserveFormats.h"
#include "ErrorCodes.h"
#include "Kernel.h"

namespace {
const ULONG kMarks = 64;
}

class BBMgr_Zentrova_NAND : public BadBlockMgr {
public:
    BBMgr_Zentrova_NAND(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BadBlockMgr(p, markOffset) {
        m_marker_len = USHORT(std::strlen(BBM1_MARKER));
        m_rsv_below = m_dev_blocks - m_blk_bad_max - 1;
    }
    BB_SCHEME_CONSTRUCT(BBMgr_Zentrova_NAND)

    void Initialize() override;
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    ULONG NumBlocksProgGet() override;
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    int HasSpecialBBmark() override { return 1; }
    // The five table blocks are programmed ahead of the job: the job itself stops at the
    // image's end, which seldom reaches them.
    ULONG GetNumBlocksPreProg() override { return D() >= 5 ? 5 : 0; }
    int GetPreProgBlock(ULONG index, ULONG* phys) override {
        if (D() < 5 || index >= 5) return -1;
        BlockNumTranslate(D() - 5 + index, phys);
        return int(D() - 5 + index);
    }
    USHORT* GetSpecialBBmark() override { return m_special_marks; }
    ~BBMgr_Zentrova_NAND() override;
    // 44-48
    virtual void MapTableGenerate();
    virtual ULONG FindReplacement(ULONG block, USHORT index, int socket);
    virtual void UPDATE_BBT(ULONG block, UCHAR* bbt);
    virtual void UPDATE_BBM(ULONG block, UCHAR* bbm, ULONG replacement);
    virtual void InsertTableMarker(ULONG logicalBlock, UCHAR* page);

    static const char* const NFI_MARKER;
    static const char* const BBT0_MARKER;
    static const char* const BBT1_MARKER;
    static const char* const BBM0_MARKER;
    static const char* const BBM1_MARKER;

    USHORT m_marker_len = 4;
    UCHAR* m_blank_page = NULL;
    ULONG m_bbt_pages = 0;  // t
    ULONG m_bbm_pages = 0;  // c
    ULONG m_rsv_below = 0;
    UCHAR* m_bbt_buf[MAX_SOCKET_NUM] = {};
    UCHAR* m_bbm_buf[MAX_SOCKET_NUM] = {};
    USHORT* m_special_marks = NULL;
    // Per socket: its table blocks (NFI first), or BB_NO_BLOCK when the socket lacks five
    // good blocks at the top.
    ULONG m_tbl_blk[MAX_SOCKET_NUM][5] = {};

private:
    ULONG D() const { return m_img_blocks > m_blk_bad_max ? m_img_blocks - m_blk_bad_max : 0; }
    bool IsTableBlock(ULONG blk) const { return D() >= 5 && blk >= D() - 5 && blk < D(); }
    ULONG RegionStart() const { return m_dev_blocks - m_blk_bad_max - 5; }
    void SectorCodes(UCHAR* page) const;
};

const char* const BBMgr_Zentrova_NAND::NFI_MARKER = "fN0i";
const char* const BBMgr_Zentrova_NAND::BBT0_MARKER = "bB0t";
const char* const BBMgr_Zentrova_NAND::BBT1_MARKER = "t1Bb";
const char* const BBMgr_Zentrova_NAND::BBM0_MARKER = "bB0m";
const char* const BBMgr_Zentrova_NAND::BBM1_MARKER = "m1Bb";

ULONG BBMgr_Zentrova_NAND::NumBlocksProgGet() {
    const ULONG usable = m_dev_blocks - m_blk_bad_max;
    return m_img_blocks < usable ? m_img_blocks : usable;
}

void BBMgr_Zentrova_NAND::Initialize() {
    BadBlockMgr::Initialize();
    const ULONG M = m_main_bytes, P = m_page_bytes;
    // Below the reserve there must be the replacement region's first block, the five
    // table blocks and a data block.
    if (u64(m_blk_bad_max) + 6 > m_dev_blocks)
        BB_RAISEF(ERR_ALG_FAILED, "%u reserved blocks leave no data block on a device of %u blocks",
                  unsigned(m_blk_bad_max), unsigned(m_dev_blocks));
    // The codes of every sector and the marker must fit the spare area.
    const ULONG need = 40 + ((3 * (M / 512) + 1) & ~1u);
    if (M < 512 || M > 16 * 512 || m_spare_bytes < ULONG(m_marker_len) + need)
        BB_RAISEF(ERR_BAD_DATA, "table pages need %u spare bytes for %u sector codes and the marker, the device has %u",
                  unsigned(need + m_marker_len), unsigned(M / 512), unsigned(m_spare_bytes));
    m_bbt_pages = (m_dev_blocks + 4 * M - 1) / (4 * M);
    m_bbm_pages = 2 * m_dev_blocks / M;
    if (m_main_words > 512 && m_bbm_pages < 1024) m_bbm_pages += 1;
    if (m_blank_page == NULL) {
        m_blank_page = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(P));
        if (m_blank_page == NULL) BB_RAISE(ERR_ALG_FAILED, "Unable to allocate Blank Page memory");
    }
    std::memset(m_blank_page, 0xFF, P);
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (m_bbm_buf[d] == NULL) {
            m_bbm_buf[d] = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(m_bbm_pages * P + 1));
            if (m_bbm_buf[d] == NULL) BB_RAISE(ERR_ALG_FAILED, "Unable to allocate BBM table memory");
        }
        if (m_bbt_buf[d] == NULL) {
            m_bbt_buf[d] = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(m_bbt_pages * P + 1));
            if (m_bbt_buf[d] == NULL) BB_RAISE(ERR_ALG_FAILED, "Unable to allocate BBT table memory");
        }
        for (ULONG k = 0; k < 5; ++k) m_tbl_blk[d][k] = BB_NO_BLOCK;
    }
    if (m_img_blocks > m_dev_blocks) BB_RAISE(ERR_ALG_FAILED, "Image blks exceed device blks");
    if (m_special_marks == NULL) {
        ULONG valid = 0, offset = 0, masks = 0;
        m_flashapi_p->SpecialFeatureGet("Special BB Mark Valid", &valid);
        m_flashapi_p->SpecialFeatureGet("Bad Block Marker Offset", &offset);
        m_flashapi_p->SpecialFeatureGet("Bad Block Mark Masks", &masks);
        if (m_bus_width != 8 && m_bus_width != 16)
            BB_RAISE(ERR_ALG_FAILED, "device data width specified niether 16 nor 8!?");
        // Index 63 holds the end code.
        if (valid && offset >= kMarks - 1)
            BB_RAISEF(ERR_ALG_FAILED, "'Bad Block Marker Offset' %u has no place in the %u-code mark list",
                      unsigned(offset), unsigned(kMarks - 1));
        USHORT* marks = reinterpret_cast<USHORT*>(BB_HOST_ALLOC(2 * kMarks, 0));
        USHORT code = BBMC_ALL_LOW;
        bool five = m_main_words == 512;
        if (m_bus_width == 16) {
            code = BBMC_ALL_WORD;
            five = m_main_words == 256;
            if (valid && masks == 1) code = BBMC_ALL_LOW;
            if (valid && masks == 2) code = BBMC_ALL_HIGH;
        }
        marks[0] = code;
        if (five) marks[5] = code;
        if (valid) marks[offset] = code;
        marks[kMarks - 1] = BBMC_END;
        m_special_marks = marks;
    }
}

int BBMgr_Zentrova_NAND::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    int result = r;
    if (r == 0) {
        const ULONG d5 = D();
        if (d5 >= 5)
            for (ULONG b = d5 - 5; b < d5; ++b) m_flashapi_p->BlockSelectSet(1, b, 1);
        for (ULONG b = m_dev_blocks - m_blk_bad_max; b < m_dev_blocks; ++b) {
            m_flashapi_p->BlockSelectSet(0, b, 1);
            m_flashapi_p->BlockSelectSet(1, b, 0);
        }
        MapTableGenerate();
        // A socket without five good blocks at the top has no place for its tables.
        for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
            ULONG found = 0;
            for (ULONG b = m_dev_blocks; b > 0 && found < 5; --b)
                if (!BBListHas(m_bad_list[d], m_bad_listed[d], b - 1)) m_tbl_blk[d][found++] = b - 1;
            if (found < 5) {
                for (ULONG k = 0; k < 5; ++k) m_tbl_blk[d][k] = BB_NO_BLOCK;
                char line[90];
                std::snprintf(line, sizeof line, "Fewer than five good blocks for the tables on Skt%d",
                              int(SocketNumChange(d + 1)));
                result |= BBSocketFail(*this, d, line);
            }
        }
    }
    m_flashapi_p->BlockSelectCommit();
    return result;
}

void BBMgr_Zentrova_NAND::MapTableGenerate() {
    if (m_dev_blocks > 8192) BB_RAISE(ERR_ALG_FAILED, "BBM table is larger than one block");
    const ULONG P = m_page_bytes;
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        std::memset(m_bbm_buf[d], 0xFF, m_bbm_pages * P);
        std::memset(m_bbt_buf[d], 0xFF, m_bbt_pages * P);
        for (ULONG j = 0; j < m_bad_listed[d]; ++j) {
            const ULONG b = m_bad_list[d][j].block;
            UPDATE_BBT(b, m_bbt_buf[d]);
            if (b + 6 <= m_dev_blocks - m_blk_bad_max) {
                const ULONG r = FindReplacement(b, USHORT(j), int(d));
                m_bad_list[d][j].replacement = r;
                if (r != BB_NO_BLOCK) UPDATE_BBM(b, m_bbm_buf[d], r);
            }
        }
    }
}

ULONG BBMgr_Zentrova_NAND::FindReplacement(ULONG block, USHORT index, int socket) {
    (void)block;
    ULONG r = BB_NO_BLOCK;
    BBReserveWalk::KthGood(m_bad_list[socket], m_bad_listed[socket], RegionStart(), m_dev_blocks - 1,
                           BBReserveWalk::UP, ULONG(index) + 1, &r);
    return r;
}

void BBMgr_Zentrova_NAND::UPDATE_BBT(ULONG block, UCHAR* bbt) {
    const ULONG M = m_main_bytes;
    const ULONG page = block / (4 * M);
    if (page >= m_bbt_pages) BB_RAISE(ERR_ALG_FAILED, "Bad BBT table");
    UCHAR* main = bbt + page * m_page_bytes;
    const ULONG inPage = block % (4 * M);
    if (m_bus_width == 16) {
        // Blocks in 16-bit bus words, the word's high byte first in the buffer.
        const ULONG word = (inPage >> 2) & ~1u, bit = 2 * (block & 7);
        UCHAR& b = main[bit < 8 ? word + 1 : word];
        b = UCHAR(b & ~(3u << (bit & 7)));
    } else {
        BBTwoBitMapMarkBad(main, inPage);
    }
}

void BBMgr_Zentrova_NAND::UPDATE_BBM(ULONG block, UCHAR* bbm, ULONG replacement) {
    const ULONG M = m_main_bytes;
    UCHAR* at = bbm + (block / (M / 2)) * m_page_bytes + (2 * block) % M;
    const ULONG v = replacement - RegionStart();
    if (m_bus_width == 16) BBPut16BE(at, v);
    else BBPut16LE(at, v);
}

void BBMgr_Zentrova_NAND::InsertTableMarker(ULONG logicalBlock, UCHAR* page) {
    static const char* const* const markers[5] = {&NFI_MARKER, &BBT0_MARKER, &BBT1_MARKER, &BBM0_MARKER,
                                                  &BBM1_MARKER};
    const ULONG k = logicalBlock - (D() - 5);
    page[m_main_bytes + 1] = 0x00;
    std::memcpy(page + m_page_bytes - m_marker_len, *markers[k], m_marker_len);
}

void BBMgr_Zentrova_NAND::SectorCodes(UCHAR* page) const {
    UCHAR* spare = page + m_main_bytes;
    const ULONG sectors = m_main_bytes / 512;
    if (m_bus_width == 16) {
        // The x8 order of the codes with every byte pair exchanged for the 16-bit bus:
        // a1 a0 b0 a2 b2 b1 for the sectors s, s + 1.
        UCHAR codes[3 * 16 + 1];
        std::memset(codes, 0xFF, sizeof codes);
        for (ULONG s = 0; s < sectors && s < 16; ++s) ECC_Hamming_3BYTE(page + 512 * s, codes + 3 * s, 2);
        const ULONG n = (3 * sectors + 1) & ~1u;
        for (ULONG i = 0; i < n; i += 2) {
            spare[40 + i] = codes[i + 1];
            spare[41 + i] = codes[i];
        }
    } else {
        for (ULONG s = 0; s < sectors; ++s) ECC_Hamming_3BYTE(page + 512 * s, spare + 40 + 3 * s, 1);
    }
}

void BBMgr_Zentrova_NAND::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) {
    if (!IsTableBlock(blk)) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, info);
        return;
    }
    const ULONG k = blk - (D() - 5);
    const bool bbm = k >= 3;
    const ULONG pages = bbm ? m_bbm_pages : m_bbt_pages;
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (m_tbl_blk[d][0] == BB_NO_BLOCK) {
            data[d] = NULL;
            continue;
        }
        if (page >= pages) {
            data[d] = m_blank_page;
            continue;
        }
        UCHAR* p = (bbm ? m_bbm_buf[d] : m_bbt_buf[d]) + page * m_page_bytes;
        SectorCodes(p);
        if (page == 0) InsertTableMarker(blk, p);
        data[d] = p;
    }
    mode = DATA_MODE_PER_DUT;
}

int BBMgr_Zentrova_NAND::BlockNumTranslate(ULONG logical, ULONG* phys) {
    const ULONG d5 = D();
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (IsTableBlock(logical)) {
            phys[d] = m_tbl_blk[d][logical - (d5 - 5)];
        } else if (d5 >= 5 && logical < d5 - 5) {
            phys[d] = logical;
            for (ULONG j = 0; j < m_bad_listed[d]; ++j)
                if (m_bad_list[d][j].block == logical) {
                    phys[d] = m_bad_list[d][j].replacement;
                    break;
                }
        } else {
            phys[d] = BB_NO_BLOCK;
        }
    }
    return 0;
}

BBMgr_Zentrova_NAND::~BBMgr_Zentrova_NAND() {
    BBHostFree(m_flashapi_p, m_blank_page);
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        BBHostFree(m_flashapi_p, m_bbt_buf[d]);
        BBHostFree(m_flashapi_p, m_bbm_buf[d]);
    }
    BBHostFree(m_flashapi_p, m_special_marks);
}

BB_SCHEME_REGISTER(BBMgr_Zentrova_NAND, 0xae, "Zentrova NAND", "..\\BBMgr_Zentrova_NAND")
