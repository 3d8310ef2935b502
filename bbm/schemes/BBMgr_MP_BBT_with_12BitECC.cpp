// "MP BBT with 12BitECC" (stored bad-block tables with BCH codes): 8-bit devices with
// 2048 + 128-byte pages and at most 4096 blocks. Logical blocks 0 .. E3 - 1 (partition 3 of
// the "MP BBT Partition" keys, End exclusive) are skip-mapped from block 0, with the pairs
// 7/8 .. 13/14 kept in two consecutive good blocks; partition 4's bad blocks are replaced
// from a reserve of the R = 5 % highest good blocks. Blocks 1 and 2 hold the replacement
// table page: R records of four little-endian 16-bit fields, laid out as four 538-byte
// strides (512 data bytes, 6 spare bytes, 20 BCH-12 parity bytes) with the markers BB BB at
// bytes 512 and 513. Re-programmed devices are recognised by those markers (page check);
// the bad blocks then come from byte 512 of pages 0 and 1 of every block.
#include <cstdio>
#include <cstring>
#include <new>

#include "AlgorithmTypes.h"
#include "BBMgr_Skip.h"
#include "BBPageMarkCheck.h"
#include "BBReserveWalk.h"
#include "EccStoredTable.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"

namespace {
const ULONG kMaxBlocks = 4096;
const ULONG kMaxParts = 256;  // key sets of a job, far above any real layout
const ULONG kStride = 538, kStrideData = 512;
const ULONG kMark1 = 512, kMark2 = 513;  // BBMARKPOS1, BBMARKPOS2
const ULONG kNoBlock = 0xFFFFFFFFu;
const char kTotalKey[] = "MP BBT Totoal Partition:";

struct PartRec {
    ULONG start, end, length, attr;
};
}  // namespace

class BBMgr_MP_BBT_with_12BitECC : public BBMgr_Skip {
public:
    BBMgr_MP_BBT_with_12BitECC(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BBMgr_Skip(p, markOffset) {
        dbgprintf("BBMgr_MP_BBT_with_12BitECC: Ctor\n");
    }
    BB_SCHEME_CONSTRUCT(BBMgr_MP_BBT_with_12BitECC)

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    int BlockNumTranslate(ULONG logical, ULONG* phys) override {
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i)
            phys[i] = logical < m_dev_blocks && m_dwBlockMap[i] != NULL ? m_dwBlockMap[i][logical] : kNoBlock;
        return 1;
    }
    ULONG NumBlocksProgGet() override { return m_dev_blocks - m_dev_blocks * 5 / 100; }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override;
    int BB_MarkQueryPage(int idx, int blk, int& page, USHORT* data, USHORT* mask) override;
    USHORT BB_MarkAnalyzePageResult(int idx, int blk, USHORT* result) override;
    int BB_MarkGetNumPages(int blk) override {
        (void)blk;
        return 2;
    }
    int BB_GetBadBlockInfo(UCHAR* out) override;
    ~BBMgr_MP_BBT_with_12BitECC() override;

private:
    const PartRec& P3() const { return m_part_p[2]; }
    const PartRec& P4() const { return m_part_p[3]; }
    void KeysCheck();
    int Reject(ULONG dut, const char* fmt, ULONG a, ULONG b, ULONG c);
    int MakeBRTable();
    int MapBlock();
    // The first selected logical block the walk cannot place below E3, or kNoBlock.
    ULONG MapPartition3(ULONG dut);
    int MapPartition4(ULONG dut);
    void GenBBTPage();
    ULONG Listed(ULONG dut) const { return m_bad_listed[dut] < m_list_capacity ? m_bad_listed[dut] : m_list_capacity; }
    bool IsBad(ULONG dut, ULONG b) const { return BBListHas(m_bad_list[dut], Listed(dut), b); }
    ULONG BadIn(ULONG dut, ULONG lo, ULONG hi) const;  // listed in [lo, hi)

    BBPageMarkTable m_BadBlockInfo;
    ULONG* m_dwBlockMap[MAX_SOCKET_NUM] = {};
    UCHAR* m_bBBTPageBuff[MAX_SOCKET_NUM] = {};
    ULONG* m_BB_RP_Table[MAX_SOCKET_NUM] = {};
    ULONG m_rpUsed[MAX_SOCKET_NUM] = {};  // reserve entries handed out per socket
    bool m_rejected[MAX_SOCKET_NUM] = {};
    PartRec* m_part_p = NULL;
    ULONG* m_dwPad = NULL;
    ULONG m_dwPartCount = 0;
    ULONG m_dwReserved = 0;
    ULONG m_dwDevBlocks = 0;
    UCHAR m_bTableValid = 1;
};

BBMgr_MP_BBT_with_12BitECC::~BBMgr_MP_BBT_with_12BitECC() {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_dwBlockMap[i]) m_flashapi_p->MemFree(m_dwBlockMap[i]);
        if (m_bBBTPageBuff[i]) m_flashapi_p->MemFree(m_bBBTPageBuff[i]);
        if (m_BB_RP_Table[i]) m_flashapi_p->MemFree(m_BB_RP_Table[i]);
    }
    m_BadBlockInfo.Release();
    delete[] m_part_p;
    delete[] m_dwPad;
    dbgprintf("BBMgr_MP_BBT_with_12BitECC: dtor\n");
}

void BBMgr_MP_BBT_with_12BitECC::KeysCheck() {
    // Every record the keys set: data and spare inside the record, the record inside the
    // device (End is exclusive). Partition 3 (skip area) must hold the table blocks 1 and 2
    // and lie below partition 4 (replacement area), which lies below the reserve.
    char key[64];
    const ULONG D = m_dev_blocks, top = D - m_dwReserved;
    for (ULONG r = 1; r + 1 < m_dwPartCount; ++r) {
        const PartRec& p = m_part_p[r];
        if (p.start == kNoBlock) continue;
        std::snprintf(key, sizeof key, "MP BBT Partition %u", unsigned(r + 1));
        if (u64(p.start) + p.length > p.end || p.end > D)
            BB_RAISEF(ERR_ALG_FAILED, "%s: Start %u + Length %u must not pass End %u, nor End the device (%u blocks).",
                      key, unsigned(p.start), unsigned(p.length), unsigned(p.end), unsigned(D));
    }
    if (P3().start == kNoBlock || P4().start == kNoBlock)
        BB_RAISE(ERR_ALG_FAILED, "MP BBT Partition 3 and MP BBT Partition 4 must be used.");
    if (P3().end < 3 || P3().end > top)
        BB_RAISEF(ERR_ALG_FAILED, "MP BBT Partition 3 End = %u: the skip area must hold blocks 1 and 2 and end by block %u.",
                  unsigned(P3().end), unsigned(top));
    if (P4().end > top || (P4().end > P4().start && P4().start < P3().end))
        BB_RAISEF(ERR_ALG_FAILED,
                  "MP BBT Partition 4 = blocks %u to %u: it must lie above partition 3 (End %u) and below the reserve (%u).",
                  unsigned(P4().start), unsigned(P4().end), unsigned(P3().end), unsigned(top));
}

void BBMgr_MP_BBT_with_12BitECC::Initialize() {
    BadBlockMgr::Initialize();
    const ULONG D = m_dev_blocks;
    m_dwReserved = D - NumBlocksProgGet();
    m_dwDevBlocks = D;
    if (m_dev_word_size != 1) BB_RAISE(ERR_ALG_FAILED, "Current only support 8 bit device.");
    if (m_main_words != 2048 || m_spare_words != 128) BB_RAISE(ERR_ALG_FAILED, "Current only support 2048+128 8bit.");
    if (D > kMaxBlocks)
        BB_RAISE(ERR_ALG_FAILED, "Unsupport dev_block.currently only support <= 4096: page buff should change in SW");
    if (!m_BadBlockInfo.Allocated()) {
        if (!m_BadBlockInfo.Alloc(D)) BB_RAISE(ERR_ALG_FAILED, "Not Enough Available Memory.");
        m_BadBlockInfo.Clear();
    }
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_dwBlockMap[i] == NULL) {
            m_dwBlockMap[i] = static_cast<ULONG*>(m_flashapi_p->MemAlloc(D * 4));
            if (m_dwBlockMap[i] == NULL) BB_RAISE(ERR_WORKSPACE, "No engoht memory for m_dwBlockMap\n");
        }
        for (ULONG b = 0; b < D; ++b) m_dwBlockMap[i][b] = kNoBlock;
        if (m_bBBTPageBuff[i] == NULL) {
            m_bBBTPageBuff[i] = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(m_page_bytes));
            if (m_bBBTPageBuff[i] == NULL) BB_RAISE(ERR_WORKSPACE, "No engoht memory for m_bBBTPageBuff\n");
        }
        if (m_BB_RP_Table[i] == NULL && m_dwReserved > 0) {
            m_BB_RP_Table[i] = static_cast<ULONG*>(m_flashapi_p->MemAlloc(m_dwReserved * 4));
            if (m_BB_RP_Table[i] == NULL) BB_RAISE(ERR_WORKSPACE, "No engoht memory for m_BB_RP_Table\n");
        }
    }
    dbgprintf("BBMARKPOS1 = %d\n", int(kMark1));
    dbgprintf("BBMARKPOS2 = %d\n", int(kMark2));

    ULONG n = 0;
    BB_SETTING(kTotalKey, &n);
    // Records 2 and 3 carry the rules (keys 2 .. N - 1 fill records 1 .. N - 2).
    if (n < 5 || n > kMaxParts)
        BB_RAISEF(ERR_ALG_FAILED, "%s = %u: the table needs partitions 3 and 4 (5 to %u partitions).", kTotalKey,
                  unsigned(n), unsigned(kMaxParts));
    if (m_part_p != NULL && m_dwPartCount != n) {
        delete[] m_part_p;
        delete[] m_dwPad;
        m_part_p = NULL;
        m_dwPad = NULL;
    }
    m_dwPartCount = n;
    if (m_dwPad == NULL) {
        m_dwPad = new (std::nothrow) ULONG[n];
        if (m_dwPad == NULL) BB_RAISE(ERR_ALG_FAILED, "Not Enough Available Memory. for m_dwPad");
    }
    if (m_part_p == NULL) {
        m_part_p = new (std::nothrow) PartRec[n];
        if (m_part_p == NULL) BB_RAISE(ERR_ALG_FAILED, "Not Enough Available Memory. for m_part_p");
    }
    std::memset(m_part_p, 0xFF, n * sizeof(PartRec));
    char key[64];
    for (ULONG k = 2; k < n; ++k) {
        PartRec& r = m_part_p[k - 1];
        std::snprintf(key, sizeof key, "MP BBT Partition %u Attribute", unsigned(k));
        BB_SETTING(key, &r.attr);
        std::snprintf(key, sizeof key, "MP BBT Partition %u Start", unsigned(k));
        BB_SETTING(key, &r.start);
        std::snprintf(key, sizeof key, "MP BBT Partition %u End", unsigned(k));
        BB_SETTING(key, &r.end);
        std::snprintf(key, sizeof key, "MP BBT Partition %u Length", unsigned(k));
        BB_SETTING(key, &r.length);
    }
    KeysCheck();
    for (ULONG r = n - 1; r >= 1; --r) {
        const PartRec& p = m_part_p[r];
        if (p.start == kNoBlock) continue;
        for (ULONG b = p.start + p.length; b < p.end; ++b)
            if (m_flashapi_p->BlockSelectGet(1, b)) m_flashapi_p->BlockSelectSet(1, b, 0);
        m_flashapi_p->BlockSelectCommit();
    }
    for (ULONG b = 1; b <= 2; ++b)
        if (!m_flashapi_p->BlockSelectGet(1, b)) m_flashapi_p->BlockSelectSet(1, b, 1);
    m_flashapi_p->BlockSelectCommit();
}

ULONG BBMgr_MP_BBT_with_12BitECC::BadIn(ULONG dut, ULONG lo, ULONG hi) const {
    ULONG c = 0;
    for (ULONG j = 0; j < Listed(dut); ++j)
        if (m_bad_list[dut][j].block >= lo && m_bad_list[dut][j].block < hi) ++c;
    return c;
}

int BBMgr_MP_BBT_with_12BitECC::Reject(ULONG dut, const char* fmt, ULONG a, ULONG b, ULONG c) {
    char line[100];
    std::snprintf(line, sizeof line, fmt, int(a), int(b), int(c));
    m_rejected[dut] = true;
    return BBSocketFail(*this, dut, line);
}

int BBMgr_MP_BBT_with_12BitECC::MakeBRTable() {
    int stop = 0;
    const ULONG R = m_dwReserved;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        m_rpUsed[i] = 0;
        if (Listed(i) > R) {
            stop |= Reject(i, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", Listed(i),
                           SocketNumChange(i + 1), R);
            continue;
        }
        BBReserveWalk w(m_bad_list[i], Listed(i), m_dev_blocks - 1, 0, BBReserveWalk::DOWN);
        for (ULONG k = 0; k < R; ++k)
            if (!w.Next(&m_BB_RP_Table[i][k])) m_BB_RP_Table[i][k] = kNoBlock;
    }
    return stop;
}

ULONG BBMgr_MP_BBT_with_12BitECC::MapPartition3(ULONG dut) {
    const ULONG D = m_dev_blocks, E3 = P3().end;
    ULONG* map = m_dwBlockMap[dut];
    ULONG next = 0;  // first physical block not yet handed out
    for (ULONG k = 0; k < E3; ++k) {
        ULONG t = next;
        while (t < D && IsBad(dut, t)) ++t;
        // The pairs 7/8 .. 13/14 take two consecutive good blocks.
        if (t < D && k % 2 == 1 && k >= 7 && k <= 13 && IsBad(dut, t + 1)) {
            for (ULONG m = 0; m < E3; ++m) {
                const ULONG u = t + m + 2;
                if (u + 1 >= D) break;
                if (!IsBad(dut, u) && !IsBad(dut, u + 1)) {
                    t = u;
                    break;
                }
            }
        }
        // The reserve test counts only the bad blocks of partition 3's data, but the walk
        // runs from block 0 and the pair detours cost blocks too: it can reach past E3 into
        // partition 4, whose blocks map onto themselves. Nothing goes past E3; a logical
        // block still to be programmed that finds no block there fails the socket.
        if (t >= E3) {
            for (ULONG l = k; l < E3; ++l)
                if (m_flashapi_p->BlockSelectGet(1, l)) return l;
            break;
        }
        map[k] = t;
        next = t + 1;
    }
    return kNoBlock;
}

int BBMgr_MP_BBT_with_12BitECC::MapPartition4(ULONG dut) {
    const ULONG S4 = P4().start, E4 = P4().end;
    ULONG* map = m_dwBlockMap[dut];
    for (ULONG k = S4; k < E4; ++k) {
        if (!IsBad(dut, k)) {
            map[k] = k;
            continue;
        }
        const ULONG r = m_rpUsed[dut] < m_dwReserved ? m_BB_RP_Table[dut][m_rpUsed[dut]] : kNoBlock;
        // A reserve block inside the partition would serve two logical blocks.
        if (r == kNoBlock || (r >= S4 && r < E4)) return 1;
        map[k] = r;
        ++m_rpUsed[dut];
    }
    return 0;
}

int BBMgr_MP_BBT_with_12BitECC::MapBlock() {
    const PartRec &p3 = P3(), &p4 = P4();
    const ULONG spare3 = p3.end - p3.start - p3.length;
    int stop = 0;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (ULONG b = 0; b < m_dev_blocks; ++b) m_dwBlockMap[i][b] = kNoBlock;
        if (m_rejected[i]) continue;
        const ULONG bad3 = BadIn(i, p3.start, p3.start + p3.length);
        // Every listed block of partition 4 takes a reserve block, inside its data or not.
        const ULONG bad4 = BadIn(i, p4.start, p4.end);
        if (bad3 > spare3) {
            stop |= Reject(i, "Not enough blocks in partition 3: %d bad, %d spare, on DUT%d \n", bad3, spare3,
                           SocketNumChange(i + 1));
            continue;
        }
        if (bad4 > m_dwReserved) {
            stop |= Reject(i, "Not enough reserve blocks for partition 4: %d bad, %d reserve, on DUT%d \n", bad4,
                           m_dwReserved, SocketNumChange(i + 1));
            continue;
        }
        const ULONG unplaced = MapPartition3(i);
        if (unplaced != kNoBlock) {
            for (ULONG b = 0; b < m_dev_blocks; ++b) m_dwBlockMap[i][b] = kNoBlock;
            stop |= Reject(i, "Not enough blocks in partition 3: block %d passes its End %d, on DUT%d \n", unplaced,
                           p3.end, SocketNumChange(i + 1));
            continue;
        }
        if (MapPartition4(i) != 0) {
            for (ULONG b = 0; b < m_dev_blocks; ++b) m_dwBlockMap[i][b] = kNoBlock;
            stop |= Reject(i, "Reserve block %d lies in partition 4 (from %d), on DUT%d \n",
                           m_BB_RP_Table[i][m_rpUsed[i]], p4.start, SocketNumChange(i + 1));
        }
    }
    return stop;
}

void BBMgr_MP_BBT_with_12BitECC::GenBBTPage() {
    const ULONG R = m_dwReserved;
    UCHAR records[2048];
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        std::memset(records, 0xFF, sizeof records);
        ULONG n = 0, used = 0;
        auto put = [&](USHORT a, USHORT b, USHORT c, ULONG d) {
            const USHORT f[4] = {a, b, c, USHORT(d)};
            for (ULONG k = 0; k < 4; ++k) {
                records[8 * n + 2 * k] = UCHAR(f[k]);
                records[8 * n + 2 * k + 1] = UCHAR(f[k] >> 8);
            }
            ++n;
        };
        const bool served = !m_rejected[i] && Listed(i) <= R;
        // The list is ascending: its entries inside partition 4 in order.
        for (ULONG j = 0; served && j < Listed(i) && n < R; ++j) {
            const ULONG k = m_bad_list[i][j].block;
            if (k >= P4().start && k < P4().end) put(0x0000, USHORT(k), 0x0000, m_BB_RP_Table[i][used++]);
        }
        while (n < R) put(0xEEEE, 0xFFFE, 0x0000, served ? m_BB_RP_Table[i][used++] : 0xFFFF);
        UCHAR* page = m_bBBTPageBuff[i];
        std::memset(page, 0xFF, m_page_bytes);
        for (ULONG s = 0; s < 4; ++s) std::memcpy(page + kStride * s, records + kStrideData * s, kStrideData);
        page[kMark1] = 0xBB;
        page[kMark2] = 0xBB;
        for (ULONG s = 0; s < 4; ++s) BCH12_Encode518(page + kStride * s, page + kStride * s + BCH12_DATA_BYTES);
    }
}

int BBMgr_MP_BBT_with_12BitECC::BadBlocksReadNotify() {
    int result = BadBlockMgr::BadBlocksReadNotify();
    const u16 active = ActiveDUTMaskGet();
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        m_rejected[i] = false;
        if ((active & (1u << i)) && Listed(i) > 0 && m_bad_list[i][0].block < 3)
            if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << i), 0, 1) == 0) result = 1;
    }
    if (result == 0) {
        result = MakeBRTable();
        result |= MapBlock();
        GenBBTPage();
    }
    return result;
}

void BBMgr_MP_BBT_with_12BitECC::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                             ImagePageInfo& info) {
    if (blk != 1 && blk != 2) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, info);
        return;
    }
    if (page == 0) {
        mode = DATA_MODE_PER_DUT;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_bBBTPageBuff[i];
    } else {
        mode = DATA_MODE_SAME;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = NULL;
    }
}

// ---- read-back -----------------------------------------------------------------------------

int BBMgr_MP_BBT_with_12BitECC::BB_InitialHandleBBMark() {
    m_BadBlockInfo.Clear();
    m_bTableValid = 1;
    return 1;
}

int BBMgr_MP_BBT_with_12BitECC::BB_MarkQueryPage(int idx, int blk, int& page, USHORT* data, USHORT* mask) {
    page = idx;
    if (data == NULL || mask == NULL) return 1;
    const bool table = idx == 0 && (blk == 1 || blk == 2);
    const ULONG marks[2] = {kMark1, kMark2};
    for (ULONG w = 0; w < m_page_words; ++w) data[w] = 0;
    BBPageMarkQuery(data, mask, m_page_words, marks, table ? 2 : 1, table ? 0x00BB : 0x0000, 0xFF00);
    return 1;
}

USHORT BBMgr_MP_BBT_with_12BitECC::BB_MarkAnalyzePageResult(int idx, int blk, USHORT* result) {
    if (result == NULL || m_page_words <= kMark2) return 0;
    const UCHAR active = UCHAR(ActiveDUTMaskGet() & 0xF);
    const bool table = idx == 0 && (blk == 1 || blk == 2);
    // Table pages: the markers missing; any other page: byte 512 reading 0x00.
    const UCHAR bad = table ? UCHAR((result[kMark1] | result[kMark2]) & active) : UCHAR(~result[kMark1] & active);
    if (bad != 0) {
        dbgprintf("pageidx = 0x%X, blkcnt = 0x%X, bb_val = 0x%X\n", unsigned(idx), unsigned(blk), unsigned(bad));
        m_BadBlockInfo.Record(blk, bad);
        if (table) m_bTableValid = 0;
    }
    return 0;
}

int BBMgr_MP_BBT_with_12BitECC::BB_GetBadBlockInfo(UCHAR* out) {
    if (m_bTableValid != 1 || out == NULL) return 0;
    m_BadBlockInfo.CopyOut(out);
    return 1;
}

BB_SCHEME_REGISTER(BBMgr_MP_BBT_with_12BitECC, 0x12e, "MP BBT with 12BitECC", "..\\BBMgr_MP_BBT_with_12BitECC")
