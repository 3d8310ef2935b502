// XSR-style and Samsung file-system family: "Samsung PocketMory Filesystem". No source file
// name is fixed for this scheme; it registers its class name as its file.
//
// Seven areas ("PocketMory n Start/End/Length/Option", block numbers relative to a bank),
// repeated in one to four banks (Option1 bits 24-27 and 28-31 each double them). Each area
// has its own rule: 2 (TOC) maps its first block to the first good block of the area; 3 takes
// good block pairs (first bank only); 4 and 7 are block pairs whose bad blocks are replaced
// from area 6 through the bank's VFL context; 5 holds four candidates for the context block.
// Per socket and bank the VFL context (2012 bytes, little-endian fields) is built after each
// scan and served in page 0 of the context block with the spare layout of MakeSpareData
// (7-byte enc_reg code per 512 bytes). Image pages that are all 0xFF are not programmed.
//
// Bounds the context sets are settings checks: at most 800 reserve blocks, eight area-5
// blocks, a bank of at most 16384 blocks (the bitmap) that holds area 7. A bad area-4/7
// block takes the next context entry whose reserve block is good (a bad reserve block keeps
// its 0xFFFF mark); a socket whose reserve runs out fails, as do the TOC and VFS shortages,
// whose host answers decide the scan's result. Area-5 flag k describes candidate block
// Start5 + k, the one the context goes to when it is the first good one; a bank without a
// good candidate fails the socket. The logical blocks of the reserve and of the candidates
// after Start5 are not programmed: they would land on replacements and on the context; an
// image with data there is refused. Each bank's context block and first block (the flag
// page, on blocks of more than 126 pages) are written before the job, so an image that ends
// first still gets them; the first block is selected in every bank, not only in bank 0.
#include <cstdio>
#include <cstring>

#include "BBErasedPage.h"
#include "BBFlashField.h"
#include "BBHostMem.h"
#include "BBReserveWalk.h"
#include "BadBlockMgr.h"
#include "EccBchCodes.h"
#include "ErrorCodes.h"
#include "Kernel.h"

class BBMgr_SAMSUNG_Pocketmory : public BadBlockMgr {
public:
    enum : ULONG {
        AREAS = 7,
        BANKS_MAX = 4,
        CXT_BYTES = 2012,
        CXT_ENTRIES = 800,
        CXT_ENTRY_AT = 152,
        CXT_BITMAP_AT = 1752,
        CXT_BITMAP_BLOCKS = 256 * 64,
        CXT_FLAGS_AT = 2008,
        CXT_FLAGS = 4,
        CXT_CANDIDATE_AT = 140,
        CXT_PAGE = 0,
        FLAGS_PAGE = 126,
    };

    BBMgr_SAMSUNG_Pocketmory(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BadBlockMgr(p, markOffset) {
        dbgprintf("BBMgr_SAMSUNG_Pocketmory: ctor\n");
    }
    BB_SCHEME_CONSTRUCT(BBMgr_SAMSUNG_Pocketmory)

    void Initialize() override;
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    ULONG NumBlocksProgGet() override { return m_img_blocks; }
    ULONG NumBlocksReadGet() override { return m_img_blocks; }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    // 22/23: per bank its first block (when the flag page fits) and its context block, the
    // scheme's own pages, which must reach the device however short the image is.
    ULONG GetNumBlocksPreProg() override;
    int GetPreProgBlock(ULONG index, ULONG* phys) override;
    ~BBMgr_SAMSUNG_Pocketmory() override;

    void MakeVFLCxtLs();
    int MapBlocks();
    void MakeSpareData(const UCHAR* page, UCHAR* spare, int kind) const;
    // 0 when the block is in the DUT's list, else 1.
    int CheckInitialBad(ULONG block, ULONG dut) const {
        return BBListHas(m_bad_list[dut], m_bad_listed[dut], block) ? 0 : 1;
    }

    ULONG m_dwStart[AREAS] = {}, m_dwEnd[AREAS] = {}, m_dwLength[AREAS] = {}, m_dwOption[AREAS] = {};
    ULONG m_dwPad[AREAS] = {};
    ULONG m_dwTotBankNum = 1;
    ULONG m_dwBankStart[BANKS_MAX] = {};
    ULONG m_dwBankBase[BANKS_MAX] = {};
    ULONG* m_block_map[MAX_SOCKET_NUM] = {};
    UCHAR* m_vfl_mem = nullptr;  // the sixteen contexts, DUT after DUT, bank after bank
    UCHAR* m_out_page[MAX_SOCKET_NUM] = {};
    UCHAR* m_ff_page = nullptr;
    // A bad area-4/7 block of the DUT and bank found no good reserve block.
    bool m_reserve_short[MAX_SOCKET_NUM][BANKS_MAX] = {};

private:
    UCHAR* Cxt(ULONG d, ULONG j) const { return m_vfl_mem + (d * BANKS_MAX + j) * CXT_BYTES; }
    ULONG S(int n) const { return m_dwStart[n - 1]; }
    ULONG E(int n) const { return m_dwEnd[n - 1]; }
    ULONG Len(int n) const { return m_dwLength[n - 1]; }
    ULONG A() const { return (m_dwOption[0] & 0x000F0000u) ? 2 : 1; }
    ULONG BankBlocks() const { return m_dev_blocks / m_dwTotBankNum; }
    bool FlagPageFits() const { return m_pages_per_blk > FLAGS_PAGE; }
    // Blocks of a bank written before the job: the flag page's (when it fits) and the
    // context's, once when they are the same block.
    ULONG PreProgPerBank() const { return FlagPageFits() && S(5) != 0 ? 2 : 1; }
    bool Bad(ULONG d, ULONG j, ULONG rel) const { return !CheckInitialBad(m_dwBankBase[j] + rel, d); }
    void MapSet(ULONG d, ULONG logical, ULONG physical) {
        if (logical < m_dev_blocks) m_block_map[d][logical] = physical < m_dev_blocks ? physical : BB_NO_BLOCK;
    }
    // Blocks u and u + 1 of every bank; a bad one to its context entry's reserve block.
    void MapPair(ULONG d, ULONG u);
    int Fail(ULONG d, const char* fmt);
};

void BBMgr_SAMSUNG_Pocketmory::Initialize() {
    dbgprintf("BBMgr_SAMSUNG_Pocketmory: Initialize\n");
    BadBlockMgr::Initialize();
    char key[40];
    static const char* const kField[4] = {"Start", "End", "Length", "Option"};
    for (int n = 1; n <= int(AREAS); ++n) {
        ULONG* dst[4] = {&m_dwStart[n - 1], &m_dwEnd[n - 1], &m_dwLength[n - 1], &m_dwOption[n - 1]};
        for (int f = 0; f < 4; ++f) {
            std::snprintf(key, sizeof key, "PocketMory %d %s", n, kField[f]);
            BB_SETTING(key, dst[f]);
        }
        if (m_dwEnd[n - 1] > m_dev_blocks && m_dwEnd[n - 1] != 0xFFFFFFFFu)
            BB_RAISE(ERR_ALG_FAILED, "Partition End Address exceeds device size.");
    }
    const ULONG opt = m_dwOption[0];
    m_dwTotBankNum = ((opt & 0x0F000000u) ? 2 : 1) * ((opt & 0xF0000000u) ? 2 : 1);
    dbgprintf("m_dwTotBankNum = %d\n", int(m_dwTotBankNum));

    // What the context and the maps index, checked before the first use.
    if (m_img_blocks > m_dev_blocks) BB_RAISE(ERR_ALG_FAILED, "Image blks exceed device blks");
    if (m_main_bytes < CXT_BYTES)
        BB_RAISEF(ERR_BAD_DATA, "PocketMory: a VFL context of %u bytes does not fit a page of %u main bytes",
                  unsigned(CXT_BYTES), unsigned(m_main_bytes));
    const ULONG bank = BankBlocks();
    if (bank > CXT_BITMAP_BLOCKS)
        BB_RAISEF(ERR_ALG_FAILED, "PocketMory: a bank of %u blocks exceeds the context bitmap of %u blocks",
                  unsigned(bank), unsigned(CXT_BITMAP_BLOCKS));
    if (E(7) >= bank)
        BB_RAISEF(ERR_ALG_FAILED, "PocketMory 7 End %u does not fit a bank of %u blocks", unsigned(E(7)), unsigned(bank));
    if (u64(S(7)) + Len(7) > u64(E(7)) + 1)
        BB_RAISEF(ERR_ALG_FAILED, "PocketMory 7 Length %u runs past End %u", unsigned(Len(7)), unsigned(E(7)));
    for (int n = 2; n <= int(AREAS); ++n)
        if (u64(S(n - 1)) + Len(n - 1) > S(n))
            BB_RAISEF(ERR_ALG_FAILED, "PocketMory %d Start %u lies inside area %d", n, unsigned(S(n)), n - 1);
    if (S(7) - S(6) > CXT_ENTRIES)
        BB_RAISEF(ERR_ALG_FAILED, "PocketMory 6: %u reserve blocks exceed the %u context entries",
                  unsigned(S(7) - S(6)), unsigned(CXT_ENTRIES));
    if (S(6) - S(5) > 2 * CXT_FLAGS)
        BB_RAISEF(ERR_ALG_FAILED, "PocketMory 5: %u candidate blocks exceed the %u context flags",
                  unsigned(S(6) - S(5)), unsigned(2 * CXT_FLAGS));

    for (ULONG j = 0; j < m_dwTotBankNum; ++j) {
        m_dwBankStart[j] = j * (E(7) + 1);
        m_dwBankBase[j] = j * bank;
    }
    // Padding in front of each area (after area 7 for area 7) is not programmed.
    for (int i = int(AREAS); i >= 1; --i) {
        const ULONG pad = i == 7 ? E(7) - S(7) - Len(7) + 1 : i == 1 ? S(1) : S(i) - (S(i - 1) + Len(i - 1));
        m_dwPad[i - 1] = pad;
        for (ULONG j = 0; j < m_dwTotBankNum; ++j) {
            const ULONG bs = m_dwBankStart[j];
            dbgprintf("dwBankCnt = %d, dwStart = %d, m_dwPad[%d] = %d\n", int(j), int(bs), i - 1, int(pad));
            const ULONG from = i == 7 ? bs + S(7) + Len(7) : bs + S(i) - pad;
            for (ULONG k = 0; k < pad; ++k) m_flashapi_p->BlockSelectSet(1, from + k, 0);
            m_flashapi_p->BlockSelectSet(1, bs + S(5), 1);
        }
        m_flashapi_p->BlockSelectSet(1, 0, 1);
    }
    // Every bank's first block carries that bank's flag page, as block 0 does bank 0's (on
    // a device whose blocks have that page).
    if (FlagPageFits())
        for (ULONG j = 1; j < m_dwTotBankNum; ++j) m_flashapi_p->BlockSelectSet(1, m_dwBankStart[j], 1);
    // The reserve's own logical blocks hold nothing: a replacement of a bad area-4/7 block
    // sits on their physical blocks, which they would overwrite. Nor do the candidates' after
    // Start5: the context may go to any of them. Image data the areas' Lengths place there
    // has no block, so such an image is refused.
    for (ULONG j = 0; j < m_dwTotBankNum; ++j)
        for (ULONG b = S(5) + 1; b < S(7); ++b) {
            const ULONG L = m_dwBankStart[j] + b;
            m_flashapi_p->BlockSelectSet(1, L, 0);
            const bool placed = b < S(6) ? b < S(5) + Len(5) : b < S(6) + Len(6);
            if (placed && L < m_img_blocks && BB_IMAGE_BLOCK_HAS_DATA(L))
                BB_RAISEF(ERR_ALG_FAILED,
                          b < S(6) ? "PocketMory 5 Length %u: image block %u holds data, but the blocks "
                                     "after Start5 are kept for the VFL context."
                                   : "PocketMory 6 Length %u: image block %u holds data, but the reserve's "
                                     "blocks are kept for replacements.",
                          unsigned(b < S(6) ? Len(5) : Len(6)), unsigned(L));
        }
    m_flashapi_p->BlockSelectCommit();

    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (!m_block_map[d])
            m_block_map[d] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(m_dev_blocks * sizeof(ULONG), 0xFF));
        if (!m_out_page[d]) m_out_page[d] = BB_HOST_ALLOC(m_page_bytes, 0xFF);
        std::memset(m_out_page[d], 0xFF, m_page_bytes);
    }
    if (!m_vfl_mem) m_vfl_mem = BB_HOST_ALLOC(MAX_SOCKET_NUM * BANKS_MAX * CXT_BYTES, 0xFF);
    if (!m_ff_page) m_ff_page = BB_HOST_ALLOC(m_page_bytes, 0xFF);
    std::memset(m_ff_page, 0xFF, m_page_bytes);
}

void BBMgr_SAMSUNG_Pocketmory::MakeVFLCxtLs() {
    const ULONG a = A(), bank = BankBlocks();
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        for (ULONG j = 0; j < m_dwTotBankNum; ++j) {
            UCHAR* c = Cxt(d, j);
            std::memset(c, 0xFF, CXT_BYTES);
            BBPut32LE(c, j);
            for (ULONG k = 0; k < 10; ++k) BBPut16LE(c + 4 + 2 * k, S(7) / a + k);
            BBPut16LE(c + 134, 0);
            BBPut32LE(c + 136, 0xFFFFFFFFu);
            BBPut32LE(c + CXT_CANDIDATE_AT, 3);
            BBPut16LE(c + 146, 0);
            BBPut16LE(c + 148, 0);
            std::memset(c + CXT_ENTRY_AT, 0, 2 * CXT_ENTRIES);
            UCHAR* bitmap = c + CXT_BITMAP_AT;
            ULONG count = 0;

            for (ULONG b = S(6); b < S(7); ++b) {
                if (!Bad(d, j, b)) continue;
                BBPut16LE(c + CXT_ENTRY_AT + 2 * (b - S(6)), 0xFFFF);
                ++count;
            }
            const ULONG reserve = S(7) - S(6);
            ULONG k = 0;
            bool shortOf = false;
            auto replace = [&](ULONG b) {
                ++count;
                bitmap[b >> 6] = UCHAR(bitmap[b >> 6] & ~(0x80u >> ((b >> 3) & 7)));
                while (k < reserve && BBGet16LE(c + CXT_ENTRY_AT + 2 * k) == 0xFFFF) ++k;
                if (k >= reserve) {
                    shortOf = true;
                    return;
                }
                BBPut16LE(c + CXT_ENTRY_AT + 2 * k, b);
                ++k;
            };
            for (ULONG b = S(4); b < S(5); ++b)
                if (Bad(d, j, b)) replace(b);
            for (ULONG b = S(5); b < S(6); b += a) count += Bad(d, j, b);
            // Flag k names candidate Start5 + k, the block MapBlocks takes for it (one flag
            // per block: a shared flag let a good neighbour hide a bad candidate). Flags
            // past the area stay 0xFF: no candidate.
            for (ULONG k = 0; k < CXT_FLAGS && S(5) + k < S(6); ++k)
                c[CXT_FLAGS_AT + k] = Bad(d, j, S(5) + k) ? 1 : 0;
            // Area 7 to the end of the bank: the blocks above belong to the next bank.
            for (ULONG b = S(7); b < bank; ++b)
                if (Bad(d, j, b)) replace(b);
            BBPut16LE(c + 144, count);
            BBPut16LE(c + 150, a == 2 ? (count + 1) / 2 : count);
            m_reserve_short[d][j] = shortOf;
        }
    }
}

int BBMgr_SAMSUNG_Pocketmory::Fail(ULONG d, const char* fmt) {
    char line[96];
    std::snprintf(line, sizeof line, fmt, int(SocketNumChange(d + 1)));
    return BBSocketFail(*this, d, line);
}

void BBMgr_SAMSUNG_Pocketmory::MapPair(ULONG d, ULONG u) {
    for (ULONG j = 0; j < m_dwTotBankNum; ++j) {
        for (ULONG block = u; block <= u + 1; ++block) {
            const ULONG logical = m_dwBankStart[j] + block;
            ULONG physical = m_dwBankBase[j] + block;
            if (!CheckInitialBad(physical, d)) {
                // No entry (the reserve ran out, the socket fails): no block rather than
                // the bad one.
                const UCHAR* c = Cxt(d, j);
                physical = BB_NO_BLOCK;
                for (ULONG k = 0; k < S(7) - S(6); ++k) {
                    if (BBGet16LE(c + CXT_ENTRY_AT + 2 * k) != block) continue;
                    physical = S(6) + m_dwBankBase[j] + k;
                    break;
                }
            }
            MapSet(d, logical, physical);
        }
    }
}

int BBMgr_SAMSUNG_Pocketmory::MapBlocks() {
    MakeVFLCxtLs();
    int result = 0;
    const ULONG bank = BankBlocks();
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        const BadBlkTable* L = m_bad_list[d];
        const ULONG n = m_bad_listed[d];
        ULONG* map = m_block_map[d];
        std::memset(map, 0xFF, m_dev_blocks * sizeof(ULONG));
        for (ULONG j = 0; j < m_dwTotBankNum; ++j)
            for (ULONG u = 0; u < bank; ++u) MapSet(d, m_dwBankStart[j] + u, m_dwBankBase[j] + u);

        ULONG toc = 0;
        for (ULONG i = 0; i < n; ++i) toc += L[i].block >= S(2) && L[i].block <= E(2);
        if (int64_t(toc) > int64_t(E(2)) - int64_t(S(2)) - int64_t(Len(2)) + 1)
            result |= Fail(d, "Not enough blocks in TOC on DUT%d \n");
        for (ULONG j = 0; j < m_dwTotBankNum; ++j) {
            ULONG vfs = 0;
            for (ULONG i = 0; i < n; ++i) {
                if (L[i].block < m_dwBankBase[j] || L[i].block - m_dwBankBase[j] >= bank) continue;
                const ULONG b = L[i].block - m_dwBankBase[j];
                vfs += (b >= S(4) && b <= E(4)) || (b >= S(7) && b <= E(7));
            }
            if (int64_t(vfs) > int64_t(E(6)) - int64_t(S(6)) || m_reserve_short[d][j])
                result |= Fail(d, "Not enough blocks in VFS reserved area on DUT%d \n");
        }

        for (ULONG j = 0; j < m_dwTotBankNum; ++j) {
            ULONG u = S(2);
            while (u < E(2) && Bad(d, j, u)) ++u;
            MapSet(d, m_dwBankStart[j] + S(2), m_dwBankBase[j] + u);
        }
        ULONG w = S(3);
        for (ULONG u = S(3); u <= S(3) + Len(3); u += 2) {
            if (Bad(d, 0, u) || Bad(d, 0, u + 1)) continue;
            MapSet(d, w, u);
            MapSet(d, w + 1, u + 1);
            w += 2;
        }
        for (ULONG u = S(4); u <= S(4) + Len(4); u += 2) MapPair(d, u);
        for (ULONG j = 0; j < m_dwTotBankNum; ++j) {
            UCHAR* c = Cxt(d, j);
            ULONG k = 0;
            while (k < CXT_FLAGS && c[CXT_FLAGS_AT + k] != 0) ++k;
            if (k < CXT_FLAGS) {
                BBPut32LE(c + CXT_CANDIDATE_AT, (k + 3) & 3);
                MapSet(d, m_dwBankStart[j] + S(5), m_dwBankBase[j] + S(5) + k);
            } else {
                // Every candidate is bad: the context goes nowhere rather than onto a bad block.
                MapSet(d, m_dwBankStart[j] + S(5), BB_NO_BLOCK);
                result |= Fail(d, "No good block for the VFL context on DUT%d \n");
            }
        }
        for (ULONG u = S(7); u <= S(7) + Len(7); u += 2) MapPair(d, u);
    }
    return result;
}

int BBMgr_SAMSUNG_Pocketmory::BadBlocksReadNotify() {
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result) return result;
    for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
        for (ULONG j = 0; j < m_dwTotBankNum; ++j) {
            if (CheckInitialBad(m_dwBankBase[j], d)) continue;
            char line[96];
            std::snprintf(line, sizeof line, "System block is bad, %d bad block in socket %d \n",
                          int(m_dwBankBase[j]), int(SocketNumChange(d + 1)));
            result |= BBSocketFail(*this, d, line);
        }
    }
    if (result == 0) result = MapBlocks();
    return result;
}

ULONG BBMgr_SAMSUNG_Pocketmory::GetNumBlocksPreProg() {
    return m_block_map[0] == NULL ? 0 : PreProgPerBank() * m_dwTotBankNum;
}

int BBMgr_SAMSUNG_Pocketmory::GetPreProgBlock(ULONG index, ULONG* phys) {
    const ULONG per = PreProgPerBank();
    if (m_block_map[0] == NULL || index >= per * m_dwTotBankNum) return -1;
    const ULONG L = m_dwBankStart[index / per] + (index % per == per - 1 ? S(5) : 0);
    BlockNumTranslate(L, phys);
    return int(L);
}

int BBMgr_SAMSUNG_Pocketmory::BlockNumTranslate(ULONG logical, ULONG* phys) {
    if (logical >= m_dev_blocks) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) phys[d] = m_block_map[d] ? m_block_map[d][logical] : BB_NO_BLOCK;
    return 0;
}

void BBMgr_SAMSUNG_Pocketmory::MakeSpareData(const UCHAR* page, UCHAR* spare, int kind) const {
    spare[0] = 0xFF;
    spare[1] = 0x00;
    spare[2] = 0xFF;
    spare[3] = 0xFF;
    ULONG sectors, meta;
    if (m_main_bytes == 2048 && m_spare_bytes >= 64) {
        sectors = 4;
        meta = 12;
    } else if (m_main_bytes == 4096 && m_spare_bytes >= 128) {
        sectors = 8;
        meta = 20;
    } else {
        return;
    }
    std::memset(spare + 4, 0xFF, meta);
    spare[8] = kind ? 0x00 : 0xFF;
    UCHAR* codes = spare + 4 + meta;
    for (ULONG s = 0; s < sectors; ++s) {
        enc_reg(512, page + 512 * s, codes + 8 * s);
        codes[8 * s + 7] = 0x00;
    }
    // The meta block: the spare bytes from 4 up to the sector codes' end, then 0xFF.
    const ULONG covered = meta + 8 * sectors;
    UCHAR m[512];
    std::memset(m, 0xFF, sizeof m);
    std::memcpy(m, spare + 4, covered);
    UCHAR* mc = spare + 4 + covered;
    enc_reg(512, m, mc);
    mc[7] = 0x00;
    std::memcpy(mc + 8, mc, 8);
}

void BBMgr_SAMSUNG_Pocketmory::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                           ImagePageInfo& info) {
    mode = DATA_MODE_SAME;
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    for (ULONG j = 0; j < m_dwTotBankNum; ++j) {
        const bool flags = blk == m_dwBankStart[j] && page == FLAGS_PAGE;
        const bool cxt = blk == m_dwBankStart[j] + S(5) && page == CXT_PAGE;
        if (!flags && !cxt) continue;
        mode = DATA_MODE_PER_DUT;
        for (ULONG d = 0; d < MAX_SOCKET_NUM; ++d) {
            UCHAR* out = m_out_page[d];
            std::memset(out, 0xFF, m_page_bytes);
            if (cxt) {
                std::memset(out, 0x00, m_main_bytes);
                std::memcpy(out, Cxt(d, j), CXT_BYTES);
            } else {
                std::memcpy(out, Cxt(d, j) + CXT_FLAGS_AT, CXT_FLAGS);
            }
            MakeSpareData(out, out + m_main_bytes, cxt ? 1 : 0);
            data[d] = out;
        }
    }
    if (mode == DATA_MODE_SAME) BBErasedPageSkip(m_flashapi_p, m_ff_page, m_page_bytes, blk, page, data);
}

BBMgr_SAMSUNG_Pocketmory::~BBMgr_SAMSUNG_Pocketmory() {
    dbgprintf("BBMgr_SAMSUNG_Pocketmory: dtor\n");
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        BBHostFree(m_flashapi_p, m_block_map[d]);
        BBHostFree(m_flashapi_p, m_out_page[d]);
    }
    BBHostFree(m_flashapi_p, m_vfl_mem);
    BBHostFree(m_flashapi_p, m_ff_page);
}

BB_SCHEME_REGISTER(BBMgr_SAMSUNG_Pocketmory, 0x6f, "Samsung PocketMory Filesystem", "BBMgr_SAMSUNG_Pocketmory")
