// Mixed boot-loader and partition-window scheme ("BBM Mixed KW3047"), a family of its own.
// For large-page devices (64 spare bytes a page). Partitions come from "KW3047 Partition %d
// Attribute" (n = 1 up to the first 0xFFFFFFFF), the top byte their kind:
//   0x20-0x22 boot loader i (loader block i + 1)   0x30 RAW persistence window (3 blocks)
//   0x40-0x6F RSC partition, 0x70-0x9F its load record (same index), 25-block window
//   0xA0-0xA1 ARM DSP instance code part, 0xB0-0xB1 its second part, 80-block window
// with "KW3047 Partition %d StartBlk/StartPage/SizeByte".
//
// Block 0's last page and page 0 of the RAW window's first block hold a per-socket
// descriptor page; loader blocks 1-3 start with a boot header (versions 0-2) and carry the
// loader image one page down; the windows absorb bad blocks by skipping, every other block
// keeps its number. The top "MON: Number of Reserved blocks" blocks are not programmed.
//
// Descriptor page (u32 little-endian, the rest 0xFF): ARM DSP instance j at 200j (code
// block, pages, SizeByte, checksum; at +100 second-part block, 0, pages, SizeByte, 1, 1);
// 400 RAW window start, 404 its last block, 408 last ARM DSP start + 80, 412 D - 1, 416 RSC
// count, 420 + 32j per RSC partition (attribute AND 0xFFFFFF, load record StartBlk,
// StartPage, SizeByte, RSC block, StartPage, pages, SizeByte); 2044 34 12 55 AA when there
// is an ARM DSP instance. Two instances fit before 400 and there are three loader blocks:
// further ones are refused. The windows are computed anew on every scan, and a socket whose
// window holds too many bad blocks fails alone. Logical blocks whose blocks a moved RAW
// window takes get none there: left out when empty in the image, the socket fails otherwise.
#include <cstdio>
#include <cstring>

#include "BBErasedPage.h"
#include "BBFlashField.h"
#include "BBHostMem.h"
#include "BBReserveWalk.h"
#include "ErrorCodes.h"
#include "Kernel.h"

namespace {

enum : ULONG {
    MAX_ATTRS = 256,
    MAX_LOADERS = 3,
    MAX_RSC = 48,
    MAX_DSP = 2,
    RSC_WINDOW = 25,
    DSP_WINDOW = 80,
    RAW_BLOCKS = 3,
    NO_VALUE = 0xFFFFFFFFu,
};

struct KwPart {
    ULONG present, attr, start, page, size, pages, end;
};

// The partition tables: host memory, not the pool.
struct KwTables {
    ULONG attrs[MAX_ATTRS];
    ULONG attrCount;  // attributes read before the terminator
    KwPart loader[MAX_LOADERS];
    KwPart rsc[MAX_RSC];
    KwPart load[MAX_RSC];
    KwPart dspCode[MAX_DSP];
    KwPart dspSecond[MAX_DSP];
    ULONG dspSum[MAX_DSP];
    ULONG rscCount, loadCount, dspCount, dspSecondCount, loaderCount;
    ULONG rawPresent, rawStart;
};

// Boot header words 8 to 19 of versions 0, 1 and 2.
const ULONG kHeaderWords[3][12] = {
    {0x0104886C, 0x00000700, 0x00800000, 0x00000080, 0x12923252, 0x000A0006, 0x1F20011F, 0x02F25F13, 0x0000C621,
     0x00000759, 0x10912A0A, 0x00090005},
    {0x0104886C, 0x00000700, 0x00800000, 0x00000080, 0x12923252, 0x000A0006, 0x1F300016, 0x03F27F13, 0x0001C621,
     0x000007DF, 0x10912A0A, 0x00090005},
    {0x01080840, 0x00000200, 0x00800000, 0x00000080, 0x12923252, 0x000A0006, 0x1F200119, 0x02F24F22, 0x0000C621,
     0x00000759, 0x0A492189, 0x00070004},
};

}  // namespace

class BBMgr_Mixed_KW3047 : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    BB_SCHEME_CONSTRUCT(BBMgr_Mixed_KW3047)

    void Initialize() override;
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    ULONG NumBlocksProgGet() override;
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    int BBMDisturbBlankCheck() override { return 1; }
    ~BBMgr_Mixed_KW3047() override;

    // The windows and maps of every socket; 1 when the host refused a socket failure.
    int MapBlocks();

    ULONG m_reserved = 16;
    ULONG m_bootHeaderVersion = 0;
    ULONG m_startBootAddr = 0;
    KwTables* m_tables = NULL;
    ULONG* m_dwBlockMap[MAX_SOCKET_NUM] = {NULL, NULL, NULL, NULL};
    ULONG m_rawStart[MAX_SOCKET_NUM] = {};
    ULONG m_endRaw[MAX_SOCKET_NUM] = {};
    UCHAR* m_descriptor[MAX_SOCKET_NUM] = {NULL, NULL, NULL, NULL};
    UCHAR* m_loaderPage[MAX_LOADERS] = {NULL, NULL, NULL};

private:
    void ReadAttributes();
    void ReadPart(ULONG n, KwPart& p, bool sized, const char* overMessage);
    int WindowFail(ULONG dut, const char* line);
    void BootHeaderWrite(ULONG loader);
    void DescriptorWrite(ULONG dut);
    bool InWindow(ULONG blk) const;
};

ULONG BBMgr_Mixed_KW3047::NumBlocksProgGet() {
    const ULONG room = m_dev_blocks > m_reserved ? m_dev_blocks - m_reserved : 0;
    return m_img_blocks < room ? m_img_blocks : room;
}

void BBMgr_Mixed_KW3047::ReadPart(ULONG n, KwPart& p, bool sized, const char* overMessage) {
    char key[64];
    std::snprintf(key, sizeof key, "KW3047 Partition %u StartBlk", unsigned(n));
    BB_SETTING(key, &p.start);
    // A start at the device end would index past the block maps.
    if (p.start >= m_dev_blocks) BB_RAISE(ERR_ALG_FAILED, overMessage);
    p.present = 1;
    p.attr = m_tables->attrs[n - 1];
    if (!sized) return;
    std::snprintf(key, sizeof key, "KW3047 Partition %u StartPage", unsigned(n));
    BB_SETTING(key, &p.page);
    std::snprintf(key, sizeof key, "KW3047 Partition %u SizeByte", unsigned(n));
    BB_SETTING(key, &p.size);
    p.pages = p.size / m_main_bytes + (p.size % m_main_bytes != 0);
    p.end = p.start + p.pages / m_pages_per_blk + (p.pages % m_pages_per_blk != 0);
}

void BBMgr_Mixed_KW3047::ReadAttributes() {
    KwTables& t = *m_tables;
    char key[64];
    for (ULONG n = 1; n <= MAX_ATTRS; ++n) {
        std::snprintf(key, sizeof key, "KW3047 Partition %u Attribute", unsigned(n));
        BB_SETTING(key, &t.attrs[n - 1]);
        t.attrCount = n;
        if (t.attrs[n - 1] == 0xFFFFFFFFu) break;
    }
    for (ULONG n = 1; n <= t.attrCount; ++n) {
        const ULONG a = t.attrs[n - 1], type = a >> 24;
        if (a == 0xFFFFFFFFu) break;
        auto refuse = [&](const char* what, ULONG index, ULONG room) {
            BB_RAISEF(ERR_ALG_FAILED, "KW3047 Partition %u Attribute = 0x%08X: %s index %u, only %u supported",
                      unsigned(n), unsigned(a), what, unsigned(index), unsigned(room));
        };
        if (type >= 0x20 && type <= 0x2F) {
            if (type - 0x20 >= MAX_LOADERS) refuse("boot loader", type - 0x20, MAX_LOADERS);
            ReadPart(n, t.loader[type - 0x20], true, "Partition start block over the device size\n");
            ++t.loaderCount;
        } else if (type == 0x30) {
            KwPart raw = {};
            ReadPart(n, raw, false, "Partition RAW start block over the device size\n");
            if (u64(raw.start) + RAW_BLOCKS > m_dev_blocks)
                BB_RAISEF(ERR_ALG_FAILED, "KW3047 Partition %u StartBlk = %u: the RAW window passes the device end",
                          unsigned(n), unsigned(raw.start));
            t.rawPresent = 1;
            t.rawStart = raw.start;
        } else if (type >= 0x40 && type <= 0x6F) {
            ReadPart(n, t.rsc[type - 0x40], true, "Partition RSC start block over the device size\n");
            ++t.rscCount;
        } else if (type >= 0x70 && type <= 0x9F) {
            ReadPart(n, t.load[type - 0x70], true, "Partition start block over the device size\n");
            ++t.loadCount;
        } else if (type >= 0xA0 && type <= 0xAF) {
            if (type - 0xA0 >= MAX_DSP) refuse("ARM DSP", type - 0xA0, MAX_DSP);
            ReadPart(n, t.dspCode[type - 0xA0], true, "Partition start block over the device size\n");
            ++t.dspCount;
        } else if (type >= 0xB0 && type <= 0xBF) {
            if (type - 0xB0 >= MAX_DSP) refuse("ARM DSP", type - 0xB0, MAX_DSP);
            ReadPart(n, t.dspSecond[type - 0xB0], true, "Partition start block over the device size\n");
            ++t.dspSecondCount;
        }
    }
    // The descriptor lists RSC partitions 0 .. count-1, and instances 0 .. count-1.
    for (ULONG j = 0; j < t.rscCount; ++j)
        if (!t.rsc[j].present)
            BB_RAISEF(ERR_ALG_FAILED, "KW3047: %u RSC partitions but none with index %u", unsigned(t.rscCount),
                      unsigned(j));
    for (ULONG j = 0; j < t.dspCount; ++j)
        if (!t.dspCode[j].present || !t.dspSecond[j].present)
            BB_RAISEF(ERR_ALG_FAILED, "KW3047: ARM DSP instance %u needs its code and its second part", unsigned(j));
    for (ULONG j = 0; j < t.rscCount; ++j)
        if (u64(t.rsc[j].start) + RSC_WINDOW > m_dev_blocks)
            BB_RAISEF(ERR_ALG_FAILED, "KW3047: the window of RSC partition %u (StartBlk %u) passes the device end",
                      unsigned(j), unsigned(t.rsc[j].start));
    for (ULONG j = 0; j < t.dspCount; ++j)
        if (u64(t.dspCode[j].start) + DSP_WINDOW > m_dev_blocks)
            BB_RAISEF(ERR_ALG_FAILED, "KW3047: the window of ARM DSP instance %u (StartBlk %u) passes the device end",
                      unsigned(j), unsigned(t.dspCode[j].start));
}

void BBMgr_Mixed_KW3047::Initialize() {
    BadBlockMgr::Initialize();
    if (m_tables == NULL) m_tables = reinterpret_cast<KwTables*>(BB_HOST_ALLOC(sizeof(KwTables), -1));
    std::memset(m_tables, 0, sizeof(KwTables));
    ReadAttributes();
    if (m_spare_words * m_dev_word_size != 64)
        BB_RAISE(ERR_ALG_FAILED, "Only Large page devices supportted by this BBM now");
    if (!m_flashapi_p->SpecialFeatureGet("MON: Number of Reserved blocks", &m_reserved))
        BB_RAISE(ERR_ALG_FAILED, "Missed Special Feature 'MON: Number of Reserved blocks'");
    if (m_reserved > m_dev_blocks)
        BB_RAISE(ERR_ALG_FAILED, "the value of 'MON: Number of Reserved blocks' is over range!");
    if (u64(4) * m_reserved + 4 >= m_main_bytes) BB_RAISE(ERR_ALG_FAILED, "No Enough space for the BB table\n");
    dbgprintf("Number of Reserved blocks=#%d\n", int(m_reserved));
    m_bootHeaderVersion = 0;
    m_startBootAddr = 0;
    m_flashapi_p->SpecialFeatureGet("bootHeaderVersion", &m_bootHeaderVersion);
    m_flashapi_p->SpecialFeatureGet("StartBootAddr", &m_startBootAddr);
    for (ULONG j = 0; j < m_tables->dspCount; ++j) {
        char key[40];
        std::snprintf(key, sizeof key, "ARMDSP Checksum %u ", unsigned(j));
        BB_SETTING(key, &m_tables->dspSum[j]);
    }
    for (ULONG b = m_dev_blocks - m_reserved; b < m_dev_blocks; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
    m_flashapi_p->BlockSelectCommit();

    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_dwBlockMap[i] == NULL)
            m_dwBlockMap[i] = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(4 * m_dev_blocks, -1));
        for (ULONG b = 0; b < m_dev_blocks; ++b) m_dwBlockMap[i][b] = b;
        if (m_descriptor[i] == NULL) m_descriptor[i] = BB_HOST_ALLOC(m_page_bytes, 0xFF);
    }
    for (ULONG k = 0; k < MAX_LOADERS; ++k)
        if (m_loaderPage[k] == NULL) m_loaderPage[k] = BB_HOST_ALLOC(m_page_bytes, 0xFF);
}

int BBMgr_Mixed_KW3047::WindowFail(ULONG dut, const char* line) { return BBSocketFail(*this, dut, line); }

int BBMgr_Mixed_KW3047::MapBlocks() {
    const KwTables& t = *m_tables;
    int result = 0;
    char line[128];
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        ULONG* map = m_dwBlockMap[i];
        const BadBlkTable* list = m_bad_list[i];
        const ULONG listed = m_bad_listed[i];
        for (ULONG b = 0; b < m_dev_blocks; ++b) map[b] = b;
        for (ULONG b = 1; b <= 3; ++b)
            if (BBListHas(list, listed, b)) map[b] = BB_NO_BLOCK;
        m_flashapi_p->BlockSelectSet(1, 0, 1);

        if (t.rawPresent) {
            // From the setting on every scan: a second device set starts afresh.
            ULONG start = t.rawStart, end = t.rawStart + 2;
            for (ULONG j = 0; j < listed; ++j)
                if (list[j].block >= start && list[j].block <= end) {
                    start = list[j].block + 1;
                    end = list[j].block + 3;
                }
            const ULONG limit = t.rscCount > 0 ? t.rsc[0].start : m_dev_blocks;
            if (end >= limit) {
                dbgprintf("m_endRaw[socket]=%d,m_dwRSCStartBlk[0]=%d", int(end), int(limit));
                m_rawStart[i] = m_endRaw[i] = BB_NO_BLOCK;
                for (ULONG k = 0; k < RAW_BLOCKS; ++k) map[t.rawStart + k] = BB_NO_BLOCK;
                result |= WindowFail(i, "Too many bad blocks in RAW Persitence Partition\n");
                continue;
            }
            m_rawStart[i] = start;
            m_endRaw[i] = end;
            for (ULONG k = 0; k < RAW_BLOCKS; ++k) map[t.rawStart + k] = start + k;
            m_flashapi_p->BlockSelectSet(1, start, 1);
        }
        bool failed = false;
        for (ULONG j = 0; j < t.rscCount && !failed; ++j) {
            const ULONG s = t.rsc[j].start;
            const ULONG end = SkipMap(i, t.rsc[j].end, s);
            if (end >= u64(s) + RSC_WINDOW) {
                dbgprintf("m_dwRSCEndBlk[%d] = %d, m_dwBlockMap[socket] = %d\n", int(j), int(t.rsc[j].end), int(end));
                for (ULONG k = 0; k < RSC_WINDOW; ++k) map[s + k] = BB_NO_BLOCK;
                result |= WindowFail(i, "Too many bad blocks in RSC Partition\n");
                failed = true;
                break;
            }
            for (ULONG k = 0; k < RSC_WINDOW; ++k) {
                const ULONG p = SkipMap(i, s + k, s);
                map[s + k] = p < m_dev_blocks ? p : BB_NO_BLOCK;
            }
        }
        for (ULONG j = 0; j < t.dspCount && !failed; ++j) {
            const ULONG s = t.dspCode[j].start;
            const ULONG end = SkipMap(i, t.dspSecond[j].end, s);
            if (end >= u64(s) + DSP_WINDOW) {
                for (ULONG k = 0; k < DSP_WINDOW; ++k) map[s + k] = BB_NO_BLOCK;
                std::snprintf(line, sizeof line, "Too many bad blocks in ARM DSP instance %d Partition\n", int(j));
                result |= WindowFail(i, line);
                failed = true;
                break;
            }
            for (ULONG k = 0; k < DSP_WINDOW; ++k) {
                const ULONG p = SkipMap(i, s + k, s);
                map[s + k] = p < m_dev_blocks ? p : BB_NO_BLOCK;
            }
        }
        // A moved RAW window occupies blocks that other logical blocks (those behind it, or a
        // window's) were given: they get none on this socket, so no block is written twice.
        // An empty one is just not programmed; one with data cannot be placed.
        if (!failed && t.rawPresent && m_rawStart[i] != t.rawStart) {
            const ULONG prog = NumBlocksProgGet();
            for (ULONG b = 0; b < m_dev_blocks; ++b) {
                if (b - t.rawStart < RAW_BLOCKS || map[b] < m_rawStart[i] || map[b] > m_endRaw[i]) continue;
                map[b] = BB_NO_BLOCK;
                if (!failed && b < prog && BB_IMAGE_BLOCK_HAS_DATA(b)) {
                    std::snprintf(line, sizeof line,
                                  "Block %d of the image has data where the RAW window moved on DUT%d\n", int(b),
                                  int(SocketNumChange(i + 1)));
                    result |= WindowFail(i, line);
                    failed = true;
                }
            }
        }
    }
    m_flashapi_p->BlockSelectCommit();
    return result;
}

void BBMgr_Mixed_KW3047::BootHeaderWrite(ULONG k) {
    UCHAR* h = m_loaderPage[k];
    std::memset(h, 0xFF, m_page_bytes);
    const KwPart& l = m_tables->loader[k];
    if (!l.present) return;
    std::memset(h, 0, 512);
    const ULONG head[8] = {0xA1ACED00, m_startBootAddr, l.pages, l.start, 1, 0x40900000, 0x12345678, 0xA1ACEDEF};
    for (ULONG w = 0; w < 8; ++w) BBPut32LE(h + 4 * w, head[w]);
    for (ULONG w = 0; w < 12; ++w) BBPut32LE(h + 4 * (8 + w), kHeaderWords[m_bootHeaderVersion][w]);
}

void BBMgr_Mixed_KW3047::DescriptorWrite(ULONG i) {
    const KwTables& t = *m_tables;
    UCHAR* d = m_descriptor[i];
    const ULONG* map = m_dwBlockMap[i];
    for (ULONG j = 0; j < t.dspCount; ++j) {
        UCHAR* e = d + 200 * j;
        const KwPart &c = t.dspCode[j], &s = t.dspSecond[j];
        BBPut32LE(e + 0, map[c.start]);
        BBPut32LE(e + 4, c.pages);
        BBPut32LE(e + 8, c.size);
        BBPut32LE(e + 12, t.dspSum[j]);
        BBPut32LE(e + 100, map[s.start]);
        BBPut32LE(e + 104, 0);
        BBPut32LE(e + 108, s.pages);
        BBPut32LE(e + 112, s.size);
        BBPut32LE(e + 116, 1);
        BBPut32LE(e + 120, 1);
    }
    if (t.rawPresent) {
        BBPut32LE(d + 400, m_rawStart[i]);
        BBPut32LE(d + 404, m_endRaw[i]);
    }
    if (t.dspCount > 0) BBPut32LE(d + 408, t.dspCode[t.dspCount - 1].start + DSP_WINDOW);
    BBPut32LE(d + 412, m_dev_blocks - 1);
    BBPut32LE(d + 416, t.rscCount);
    for (ULONG j = 0; j < t.rscCount; ++j) {
        UCHAR* e = d + 420 + 32 * j;
        const KwPart &r = t.rsc[j], &l = t.load[j];
        BBPut32LE(e + 0, r.attr & 0x00FFFFFFu);
        BBPut32LE(e + 4, l.start);
        BBPut32LE(e + 8, l.page);
        BBPut32LE(e + 12, l.size);
        BBPut32LE(e + 16, map[r.start]);
        BBPut32LE(e + 20, r.page);
        BBPut32LE(e + 24, r.pages);
        BBPut32LE(e + 28, r.size);
    }
    if (t.dspCount > 0) {
        static const UCHAR kSig[4] = {0x34, 0x12, 0x55, 0xAA};
        std::memcpy(d + 2044, kSig, 4);
    }
}

int BBMgr_Mixed_KW3047::BadBlocksReadNotify() {
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    char line[128];
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        const ULONG listed = m_bad_listed[i];
        if (listed > m_reserved) {
            std::snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", int(listed),
                          int(SocketNumChange(i + 1)), int(m_reserved));
            result |= BBSocketFail(*this, i, line);
        } else if (BBListHas(m_bad_list[i], listed, 1) && BBListHas(m_bad_list[i], listed, 2) &&
                   BBListHas(m_bad_list[i], listed, 3)) {
            result |= BBSocketFail(*this, i, "All three bootloader block are bad. Bad device \n");
        }
        std::memset(m_descriptor[i], 0xFF, m_page_bytes);
    }
    if (result == 0) result = MapBlocks();
    if (m_bootHeaderVersion > 2) BB_RAISE(ERR_ALG_FAILED, "Not valid bootloader header version \n");
    for (ULONG k = 0; k < MAX_LOADERS; ++k) BootHeaderWrite(k);
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) DescriptorWrite(i);
    return result;
}

int BBMgr_Mixed_KW3047::BlockNumTranslate(ULONG logical, ULONG* phys) {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i)
        phys[i] = logical < m_dev_blocks && m_dwBlockMap[i] != NULL ? m_dwBlockMap[i][logical] : BB_NO_BLOCK;
    return 0;
}

// The RSC and ARM DSP windows: [start, start + window), the bound excluded.
bool BBMgr_Mixed_KW3047::InWindow(ULONG blk) const {
    const KwTables& t = *m_tables;
    if (t.rscCount > 0 && blk >= t.rsc[0].start && blk - t.rsc[0].start < RSC_WINDOW) return true;
    for (ULONG j = 0; j < t.dspCount; ++j)
        if (blk >= t.dspCode[j].start && blk - t.dspCode[j].start < DSP_WINDOW) return true;
    return false;
}

void BBMgr_Mixed_KW3047::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (InWindow(blk)) return;
    const KwTables& t = *m_tables;
    if (blk == 0) {
        if (page + 1 == m_pages_per_blk) {
            mode = DATA_MODE_PER_DUT;
            for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_descriptor[i];
        } else {
            mode = DATA_MODE_SAME;
            data[0] = NULL;
        }
        return;
    }
    if (blk >= 1 && blk <= 3) {
        UCHAR* p = m_loaderPage[blk - 1];
        if (page >= 1) {
            DATA_MODE_E m2 = DATA_MODE_SAME;
            UCHAR* img[MAX_SOCKET_NUM] = {NULL, NULL, NULL, NULL};
            BadBlockMgr::PageDataGet(blk, page - 1, m2, img, info);
            p = img[0];
        }
        mode = DATA_MODE_PER_DUT;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_dwBlockMap[i][blk] == BB_NO_BLOCK ? NULL : p;
        return;
    }
    if (t.rawPresent && blk == t.rawStart) {
        if (page == 0) {
            mode = DATA_MODE_PER_DUT;
            for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = m_descriptor[i];
        } else {
            mode = DATA_MODE_SAME;
            data[0] = NULL;
        }
    }
}

BBMgr_Mixed_KW3047::~BBMgr_Mixed_KW3047() {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        BBHostFree(m_flashapi_p, m_dwBlockMap[i]);
        BBHostFree(m_flashapi_p, m_descriptor[i]);
    }
    for (ULONG k = 0; k < MAX_LOADERS; ++k) BBHostFree(m_flashapi_p, m_loaderPage[k]);
    BBHostFree(m_flashapi_p, m_tables);
}

BB_SCHEME_REGISTER(BBMgr_Mixed_KW3047, 0x11F, "BBM Mixed KW3047", "..\\BBMgr_Mixed_KW3047")
