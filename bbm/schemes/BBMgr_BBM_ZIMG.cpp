// MTD-style tables from other bases: "BBM ZIMG". Sixteen QMP partitions, used from partition
// 1 on without holes, each skip-mapped per socket inside itself; everything outside their
// data areas is taken out of the program selection. Per socket the scheme writes:
// - a table pair in page 0 of the two highest good blocks: the socket's bad blocks, two bits
//   each from main byte 0 (up to 8192 blocks), "Bbt0" (upper block) or "1tbB" with version 1
//   at spare bytes 8-12;
// - two block heads, each 0x7FFF words (least significant byte first) of the software
//   version, the relative physical positions of the blocks behind the head and a check word
//   (crc32word), written into the first three blocks of partition N and of partition N + 1
//   ("ZIMG: BlockHeadStartPartition" N);
// - in every page it builds, per 512-byte sector three check bytes, "AFM" and a
//   line-parity byte in the sector's spare chunk; the table page's codes cover the bytes as
//   written, the head page's the sector with every group of four bytes reversed.
// The table blocks and the six head blocks are written before the job, whatever the
// image's length: a short image reaches none of them.
// The table pair is read back at power-up (table-style detection): "Bbt0" first, "1tbB"
// only on a socket whose "Bbt0" did not read; only 11 is a good block; a table that marks
// its own block changes nothing. Sockets without a table among sockets with one are
// reported (READ, 0x4242, 1). The partitions and maps are the base's (BBMgr_MappedMPF.h).
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "AlgorithmTypes.h"
#include "BBFlashField.h"
#include "BBHostMem.h"
#include "BBMgr_MappedMPF.h"
#include "BBMgr_QualcommMPF.h"  // the QMP key texts and the reserve line
#include "EccChecksum.h"
#include "EccHamming.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"
#include "PartitionTable.h"
#include "StoredBbt.h"

namespace {
const ULONG kNoBlock = 0xFFFFFFFFu;
const ULONG kHeadBytes = 0x20000;
const ULONG kHeadWords = kHeadBytes / 4;
const ULONG kMaxEntries = 0x7FFE;  // words 1 .. 0x7FFE
const ULONG kTableBytes = 2048;    // 8192 blocks
const ULONG BLOCKHEADTOTAL = 3;
const UCHAR kAfm[3] = {0x41, 0x46, 0x4D};
const BBMgr_MappedMPF::Keys kQmpKeys = {kQmpStartKeys, kQmpEndKeys, kQmpLengthKeys};
bool Active(ULONG dut) { return (ActiveDUTMaskGet() >> dut) & 1u; }
ULONG Socket(ULONG dut) { return BadBlockMgr::SocketNumChange(dut + 1); }
}  // namespace

class BBMgr_BBM_ZIMG : public BBMgr_MappedMPF {
public:
    BBMgr_BBM_ZIMG(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_MappedMPF(p, markOffset, kQmpKeys, 0), m_table(), m_pageBuf(), m_head0(),
          m_head1(), m_gap(), m_swVersion(0), m_TotalBlocks(0), m_BlockHeadStartPartition(2),
          m_readBuf(), m_lastTable(-1), m_bbInfo(NULL), m_tableFound(), m_tableBlock(), m_debug(0),
          m_fmt() {}
    BB_SCHEME_CONSTRUCT(BBMgr_BBM_ZIMG)
    ~BBMgr_BBM_ZIMG() override {
        dbgprintf("BBMgr_BBM_ZIMG: dtor\n");
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            BBHostFree(m_flashapi_p, m_table[i]);
            BBHostFree(m_flashapi_p, m_pageBuf[i]);
            BBHostFree(m_flashapi_p, m_head0[i]);
            BBHostFree(m_flashapi_p, m_head1[i]);
            BBHostFree(m_flashapi_p, m_readBuf[i]);
        }
        BBHostFree(m_flashapi_p, m_bbInfo);
    }

    void Initialize() override;
    void PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    void NewDevicesNotify() override {
        BadBlockMgr::NewDevicesNotify();
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) m_tableFound[i] = 0;
    }
    int BadBlocksReadNotify() override;
    // The table pair, then the three blocks of each block head: all of them the scheme's
    // own pages, which must reach the device however short the image is.
    ULONG GetNumBlocksPreProg() override { return 2 + 2 * BLOCKHEADTOTAL; }
    int GetPreProgBlock(ULONG n, ULONG* phys) override;
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    // Every scan starts afresh, also one the algorithm repeats within a power-up: a socket
    // that took its mirror before must be able to take it again.
    int BB_InitialHandleBBMark() override {
        m_lastTable = -1;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) m_tableFound[i] = 0;
        if (m_bbInfo != NULL) std::memset(m_bbInfo, 0, m_dev_blocks);
        return 1;
    }
    int BB_TableQueryPage(int q, int& blk, int& pg) override {
        if (q < 0 || q > 1) return 0;
        blk = int(m_dev_blocks - 1 - ULONG(q));
        pg = 0;
        return 1;
    }
    int BB_TableAnalyzeResult(int q, USHORT** res) override;
    int BB_TableGetNumPages() override { return 2; }
    int BB_GetBadBlockInfo(UCHAR* dst) override;

    UCHAR* m_table[MAX_SOCKET_NUM];    // kTableBytes: the socket's states
    UCHAR* m_pageBuf[MAX_SOCKET_NUM];  // built pages
    UCHAR* m_head0[MAX_SOCKET_NUM];    // "KFS0", kHeadBytes
    UCHAR* m_head1[MAX_SOCKET_NUM];    // "KFS1"
    ULONG m_gap[PARTS];                // blocks deselected in front of each partition
    ULONG m_swVersion;
    ULONG m_TotalBlocks;
    ULONG m_BlockHeadStartPartition;   // partition number, from 1
    UCHAR* m_readBuf[MAX_SOCKET_NUM];
    int m_lastTable;                   // last table page accepted, -1 none
    UCHAR* m_bbInfo;                   // per block, bit i = bad in DUT i's table
    ULONG m_tableFound[MAX_SOCKET_NUM];  // block of the accepted table, 0 none
    ULONG m_tableBlock[MAX_SOCKET_NUM][2];  // the table pair's physical blocks
    ULONG m_debug;                     // "Debug Messages in Eventlog", read per analysis
    StoredBbtFormat m_fmt;             // signature at main bytes + 8, states from byte 0

private:
    ULONG HeadStart(int h) const { return m_start[m_BlockHeadStartPartition - 1 + h]; }
    void Post(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    int MapBlocks();
    int GETBBTBLOCK(ULONG dut);
    void mapBBT();
    void GenerateBlockHead();
    void SetSpareECC(UCHAR* page, bool reversed);
};

void BBMgr_BBM_ZIMG::Post(const char* fmt, ...) {
    char line[120];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    MgrLogMsg(line, int(sizeof line));
}

void BBMgr_BBM_ZIMG::Initialize() {
    dbgprintf("Build ALGO data and time : %s  %s\n", __DATE__, __TIME__);
    BBMgr_Qualcomm::Initialize();
    const ULONG dev = m_dev_blocks;
    const bbpart::Table t = Parts();
    bbpart::ReadKeys(*this, t);
    // Before the selection changes: used partitions from partition 1 on, in order, on the
    // device (the maps stop at End), and a device and page the table and codes fit.
    for (ULONG k = 0; k < PARTS; ++k)
        if (t.Used(k) && t.end[k] >= dev)
            BB_RAISE(ERR_ALG_FAILED, "Partition End Address exceeds device size.");
    bbpart::CheckLayout(*this, t);
    const ULONG M = m_main_bytes, n = M / 512, c = n != 0 ? m_spare_bytes / n : 0;
    if (dev > 4 * kTableBytes || dev < 5)
        BB_RAISEF(ERR_ALG_FAILED, "BBM ZIMG: a device of %u blocks; the table holds 5 to 8192.",
                  unsigned(dev));
    if (M % 512 != 0 || n == 0 || c < 7 || (n > 1 && c < 13) || M + 13 > m_page_bytes2)
        BB_RAISEF(ERR_ALG_FAILED, "BBM ZIMG: pages of %u + %u bytes do not hold the spare layout.",
                  unsigned(M), unsigned(m_spare_bytes));
    const StoredBbtFormat f = {M + 8, false, 0, 0, 4 * kTableBytes, M + 13, 0,
                               NULL, 0, 0, 0, 0, 0, StoredBbtFormat::CODELOG_SECTORS};
    m_fmt = f;

    bbpart::DeselectOutsideData(*this, t, m_gap, true, true);
    MapsAlloc();
    FlashProgAPI* api = m_flashapi_p;
    api->BlockSelectSet(1, dev - 1, 1);
    api->BlockSelectSet(1, dev - 2, 1);

    m_swVersion = 0;
    m_TotalBlocks = 0;
    m_BlockHeadStartPartition = 2;
    api->SpecialFeatureGet("ZIMG: SwVersion", &m_swVersion);
    dbgprintf("ZIMG: SwVersion = 0x%X\n", unsigned(m_swVersion));
    api->SpecialFeatureGet("ZIMG: TotalBlocks", &m_TotalBlocks);
    dbgprintf("ZIMG: TotalBlocks = 0x%X\n", unsigned(m_TotalBlocks));
    api->SpecialFeatureGet("ZIMG: BlockHeadStartPartition", &m_BlockHeadStartPartition);
    dbgprintf("ZIMG: BlockHeadStartPartition = 0x%X\n", unsigned(m_BlockHeadStartPartition));
    const ULONG N = m_BlockHeadStartPartition;
    if (N < 1 || N > PARTS - 1 || !t.Used(N - 1) || !t.Used(N))
        BB_RAISEF(ERR_ALG_FAILED,
                  "ZIMG: BlockHeadStartPartition = %u: partitions %u and %u must be used (1 to 15).",
                  unsigned(N), unsigned(N), unsigned(N + 1));
    dbgprintf("m_dwDevicePartitionStartBlock[m_BlockHeadStartPartition] = 0x%X\n",
              unsigned(HeadStart(0)));
    dbgprintf("BLOCKHEADTOTAL = 0x%X\n", unsigned(BLOCKHEADTOTAL));
    // A head takes the first three blocks of its partition: in a smaller one it would land
    // on the next partition's blocks, or on the table pair's.
    for (ULONG h = 0; h < 2; ++h) {
        const ULONG k = N - 1 + h;
        if (t.end[k] - t.start[k] + 1 < BLOCKHEADTOTAL || t.start[k] + BLOCKHEADTOTAL > dev - 2)
            BB_RAISEF(ERR_ALG_FAILED,
                      "ZIMG: BlockHeadStartPartition = %u: partition %u (blocks %u to %u) does not "
                      "hold the 3 blocks of a block head below the table blocks.",
                      unsigned(N), unsigned(k + 1), unsigned(t.start[k]), unsigned(t.end[k]));
    }
    // Each head lists the blocks behind its three own blocks; the later head reaches
    // furthest.
    if (m_TotalBlocks > kMaxEntries || HeadStart(1) + BLOCKHEADTOTAL + m_TotalBlocks > dev)
        BB_RAISEF(ERR_ALG_FAILED,
                  "ZIMG: TotalBlocks = %u: at most %u, and block %u + 3 + TotalBlocks - 1 below "
                  "the device (%u blocks).",
                  unsigned(m_TotalBlocks), unsigned(kMaxEntries), unsigned(HeadStart(1)),
                  unsigned(dev));
    // An entry is a difference of two map entries: one for a block no partition maps (nor
    // the tables) would be a wrapped number the target takes for a place.
    for (int h = 0; h < 2; ++h)
        for (ULONG j = 0; j < m_TotalBlocks; ++j) {
            const ULONG b = HeadStart(h) + BLOCKHEADTOTAL + j;
            bool mapped = b + 2 >= dev;
            for (ULONG k = 0; k < PARTS && !mapped; ++k) mapped = t.Used(k) && b >= t.start[k] && b <= t.end[k];
            if (!mapped)
                BB_RAISEF(ERR_ALG_FAILED,
                          "ZIMG: TotalBlocks = %u: block %u of the block head at block %u lies in no "
                          "partition.",
                          unsigned(m_TotalBlocks), unsigned(b), unsigned(HeadStart(h)));
        }
    for (int h = 0; h < 2; ++h)
        for (ULONG b = 0; b < BLOCKHEADTOTAL; ++b) api->BlockSelectSet(1, HeadStart(h) + b, 1);
    api->BlockSelectCommit();

    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_table[i] == NULL) m_table[i] = BB_HOST_ALLOC(kTableBytes, 0xFF);
        if (m_pageBuf[i] == NULL) m_pageBuf[i] = BB_HOST_ALLOC(m_page_bytes + 100, 0xFF);
        if (m_head0[i] == NULL) m_head0[i] = BB_HOST_ALLOC(kHeadBytes, 0);
        if (m_head1[i] == NULL) m_head1[i] = BB_HOST_ALLOC(kHeadBytes, 0);
        if (m_readBuf[i] == NULL) m_readBuf[i] = BB_HOST_ALLOC(m_page_bytes2, 0xFF);
    }
    if (m_bbInfo == NULL) m_bbInfo = BB_HOST_ALLOC(dev, 0);
}

int BBMgr_BBM_ZIMG::GETBBTBLOCK(ULONG i) {
    const ULONG dev = m_dev_blocks;
    const BadBlkTable* list = m_bad_list[i];
    const ULONG n = storedbbt::ListedOf(*this, i);
    int stop = 0;
    ULONG b = dev - 1;
    for (int c = 0; c < 2; ++c) {
        for (ULONG j = n; j-- > 0;)
            if (list[j].block == b) --b;
        if (b < dev - 4) {
            Post("Dut %d BB in the BBT area exceed 2, cause BBT to block %d\n", int(i), int(b));
            stop |= m_flashapi_p->SocketFailReport(AlgorithmTypes::PROGRAM, UCHAR(1u << i), dev - 1,
                                                   USHORT((dev - 5) & 0xFFFF)) == 0;
        }
        m_tableBlock[i][c] = b;
        --b;
    }
    return stop;
}

int BBMgr_BBM_ZIMG::MapBlocks() {
    // A partition's blocks stay inside it: an image block past End has no place there.
    int stop = MapPartitions(kQmpReserveSkt);
    const ULONG dev = m_dev_blocks;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        stop |= GETBBTBLOCK(i);
        ULONG* map = m_map[i];
        // The tables are written into their blocks: a programmed image block mapped there
        // would be overwritten, so that socket is reported and the block left out.
        bool reported = false;
        for (ULONG L = 0; L + 2 < dev; ++L) {
            if (map[L] != m_tableBlock[i][0] && map[L] != m_tableBlock[i][1]) continue;
            if (!reported && m_flashapi_p->BlockSelectGet(1, L)) {
                Post("Skt%d: image block %d reaches BB table block %d", int(Socket(i)), int(L), int(map[L]));
                stop |= m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << i), 0, 1) == 0;
                reported = true;
            }
            map[L] = kNoBlock;
        }
        map[dev - 1] = m_tableBlock[i][0];
        map[dev - 2] = m_tableBlock[i][1];
    }
    return stop;
}

void BBMgr_BBM_ZIMG::mapBBT() {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i)
        storedbbt::FillPage(m_fmt, m_table[i], kTableBytes, m_bad_list[i],
                            storedbbt::ListedOf(*this, i), m_dev_blocks, storedbbt::SIG_NONE);
}

void BBMgr_BBM_ZIMG::GenerateBlockHead() {
    dbgprintf("m_TotalBlocks = %d\n", int(m_TotalBlocks));
    ULONG* w = reinterpret_cast<ULONG*>(m_flashapi_p->MemAlloc(kHeadBytes));
    if (w == NULL) BB_RAISE(ERR_ALG_FAILED, "Error while malloc for tmp_buff: no memory\n");
    for (int h = 0; h < 2; ++h) {
        const ULONG X = HeadStart(h);
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
            const ULONG* map = m_map[i];
            std::memset(w, 0, kHeadBytes);
            w[0] = m_swVersion;
            for (ULONG j = 0; j < m_TotalBlocks; ++j) w[1 + j] = map[X + BLOCKHEADTOTAL + j] - map[X];
            w[kHeadWords - 1] = crc32word(w, (kHeadWords - 1) * 4);
            dbgprintf(h == 0 ? "KFS0 tmp_CRC = 0x%X\n" : "KFS1 tmp_CRC = 0x%X\n",
                      unsigned(w[kHeadWords - 1]));
            UCHAR* head = h == 0 ? m_head0[i] : m_head1[i];
            for (ULONG k = 0; k < kHeadWords; ++k) BBPut32LE(head + 4 * k, w[k]);
        }
    }
    m_flashapi_p->MemFree(w);
}

int BBMgr_BBM_ZIMG::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    int stop = 0;
    if (r == 0) stop = MapBlocks();
    mapBBT();
    GenerateBlockHead();
    return r != 0 ? r : stop;
}

int BBMgr_BBM_ZIMG::GetPreProgBlock(ULONG n, ULONG* phys) {
    if (n >= GetNumBlocksPreProg()) BB_RAISE(ERR_ALG_FAILED, "GetPreProgBlock =>Paremeter Out of range");
    if (n >= 2) {
        const ULONG h = (n - 2) / BLOCKHEADTOTAL;
        const ULONG blk = HeadStart(int(h)) + (n - 2) % BLOCKHEADTOTAL;
        BlockNumTranslate(blk, phys);
        dbgprintf("BBMgr_BBM_ZIMG- PreProgram (block head %u) Block # %d\n", unsigned(h), int(blk));
        return int(blk);
    }
    const ULONG blk = m_dev_blocks - 1 - n;
    BlockNumTranslate(blk, phys);
    Post("BBMgr_BBM_ZIMG- PreProgram (BB-table) Block # %d ", int(blk));
    return int(blk);
}

void BBMgr_BBM_ZIMG::SetSpareECC(UCHAR* page, bool reversed) {
    const ULONG M = m_main_bytes, n = M / 512, c = m_spare_bytes / n;
    for (ULONG s = 0; s < n; ++s) {
        UCHAR* spare = page + M + s * c;
        if (reversed)
            stm_ecc_gen_reversed(page + 512 * s, spare);
        else
            stm_ecc_gen(page + 512 * s, spare, 512);
        std::memcpy(spare + 3, kAfm, 3);
        spare[6] = stm_afm_lp1617(spare);
    }
}

void BBMgr_BBM_ZIMG::PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                                  ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, pg, mode, data, info);
    mode = DATA_MODE_SAME;
    const ULONG dev = m_dev_blocks, M = m_main_bytes;
    if ((blk == dev - 1 || blk == dev - 2) && pg == 0) {
        mode = DATA_MODE_PER_DUT;
        dbgprintf("%d ActiveDUTMaskGet = 0x%X\n", int(blk), unsigned(ActiveDUTMaskGet()));
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
            data[i] = NULL;
            if (!Active(i)) continue;
            UCHAR* p = m_pageBuf[i];
            // Only the bytes behind the states are blanked: the page is built between bus
            // cycles.
            const ULONG n = M < kTableBytes ? M : kTableBytes;
            std::memcpy(p, m_table[i], n);
            std::memset(p + n, 0xFF, m_page_bytes2 - n);
            SetSpareECC(p, false);
            std::memcpy(p + m_fmt.sigPos, blk == dev - 1 ? storedbbt::kMainSig : storedbbt::kMirrorSig, 4);
            p[m_fmt.sigPos + 4] = storedbbt::kVersion;
            data[i] = p;
        }
        return;
    }
    for (int h = 0; h < 2; ++h) {
        const ULONG X = HeadStart(h);
        if (blk < X || blk >= X + BLOCKHEADTOTAL) continue;
        mode = DATA_MODE_PER_DUT;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
            UCHAR* p = m_pageBuf[i];
            const ULONG from = pg * M;
            const ULONG n = from >= kHeadBytes ? 0 : kHeadBytes - from < M ? kHeadBytes - from : M;
            if (n != 0) std::memcpy(p, (h == 0 ? m_head0[i] : m_head1[i]) + from, n);
            std::memset(p + n, 0xFF, m_page_bytes2 - n);
            SetSpareECC(p, true);
            data[i] = p;
        }
        return;
    }
}

int BBMgr_BBM_ZIMG::BB_TableAnalyzeResult(int q, USHORT** res) {
    m_flashapi_p->SpecialFeatureGet("Debug Messages in Eventlog", &m_debug);
    if (q < 0 || q >= 2 || res == NULL || m_bbInfo == NULL) return 0;
    const ULONG dev = m_dev_blocks, here = dev - 1 - ULONG(q), P = m_fmt.sigPos;
    bool missing = false;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (!Active(i)) continue;
        UCHAR* p = m_readBuf[i];
        if (res[i] != NULL) {
            BBTable_Flexmemcpy(p, reinterpret_cast<UCHAR*>(res[i]), m_page_words, 0);
            BBMgr_SwapEndian(p, 0, NULL, 0);
            const bool main = std::memcmp(p + P, storedbbt::kMainSig, 4) == 0;
            const bool mirror = std::memcmp(p + P, storedbbt::kMirrorSig, 4) == 0 && m_tableFound[i] == 0;
            if ((main || mirror) && p[P + 4] == storedbbt::kVersion) {
                if (m_debug > 1)
                    Post("BB-Signature found in device: %d  block: %d  index: %d", int(Socket(i)),
                         int(here), q);
                for (ULONG b = 0; b < dev && b / 4 < m_main_bytes && b < m_fmt.maxBlocks; ++b) {
                    if (storedbbt::StateOf(m_fmt, p, b) == 3) continue;
                    // The table's own block stays as it is: it is written again either way.
                    if (b == here) continue;
                    m_bbInfo[b] |= UCHAR(1u << i);
                }
                m_tableFound[i] = here;
                m_lastTable = q;
            }
        }
        missing |= m_tableFound[i] == 0;
    }
    return missing ? 1 : 0;
}

int BBMgr_BBM_ZIMG::BB_GetBadBlockInfo(UCHAR* dst) {
    if (dst == NULL || m_lastTable == -1 || m_bbInfo == NULL) return 0;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (!Active(i) || m_tableFound[i] != 0) continue;
        Post("Fresh and Reprogram devices are mixed %x", unsigned(m_lastTable));
        (void)m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << i), 0x4242, 1);
    }
    std::memcpy(dst, m_bbInfo, m_dev_blocks);
    return 1;
}

BB_SCHEME_REGISTER(BBMgr_BBM_ZIMG, 0x4B, "BBM ZIMG", "..\\BBMgr_BBM_ZIMG")
