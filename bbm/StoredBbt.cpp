// The stored "Bbt0"/"1tbB" table: format rows' writer and reader (see the header).
#include "StoredBbt.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "AlgorithmTypes.h"
#include "Kernel.h"
#include "LM_Phapi.h"

namespace storedbbt {

const UCHAR kMainSig[4] = {0x42, 0x62, 0x74, 0x30};
const UCHAR kMirrorSig[4] = {0x31, 0x74, 0x62, 0x42};

namespace {
bool Active(ULONG dut) { return (ActiveDUTMaskGet() >> dut) & 1u; }

void Post(BadBlockMgr& m, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Post(BadBlockMgr& m, const char* fmt, ...) {
    char line[160];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    m.MgrLogMsg(line, int(sizeof line));
}

ULONG Listed(const BadBlockMgr& m, ULONG dut) {
    if (m.m_bad_list[dut] == NULL) return 0;
    return m.m_bad_listed[dut] < m.m_list_capacity ? m.m_bad_listed[dut] : m.m_list_capacity;
}
}  // namespace

const char* Misfit(const StoredBbtFormat& f, ULONG devBlocks, ULONG pageBytes) {
    if (devBlocks > f.maxBlocks) return "more blocks than the table holds";
    if (f.onlyPageBytes != 0 && pageBytes != f.onlyPageBytes) return "a page size the table does not fit";
    if (pageBytes < f.minPageBytes) return "a page too short for the table";
    // The signature after the 512 bytes the sector code covers.
    if (f.sigQuarterMain && f.sigPos < 512) return "a page too short for the table";
    if (devBlocks == 0 || StateByte(f, devBlocks - 1) >= pageBytes ||
        f.sigPos + (f.filler ? 7 : 5) > pageBytes)
        return "a page too short for the table";
    const ULONG n = Chunks(f, pageBytes, devBlocks);
    if (n == 0) return "a page too short for the table";
    // Every code field and every chunk inside the page.
    if ((n - 1) * f.chunkStride + 512 > pageBytes ||
        f.codeBase + (n - 1) * f.codeStride + f.codeBytes > pageBytes)
        return "a page too short for the table";
    return NULL;
}

StoredBbtFormat Resolve(const StoredBbtFormat& row, ULONG mainWords) {
    StoredBbtFormat f = row;
    if (!row.sigQuarterMain) return f;
    f.sigPos = mainWords / 4;
    f.codeBase = row.codeBase + f.sigPos;
    if (f.maxBlocks > 4 * f.sigPos) f.maxBlocks = 4 * f.sigPos;
    return f;
}

ULONG StateByte(const StoredBbtFormat& f, ULONG block) {
    if (f.gapBlock == 0) return block / 4;
    if (f.gapRepeats) return block / 4 + f.gapBytes * (block / f.gapBlock);
    return block / 4 + (block >= f.gapBlock ? f.gapBytes : 0);
}

ULONG Chunks(const StoredBbtFormat& f, ULONG pageBytes, ULONG devBlocks) {
    ULONG n = f.chunks != 0 ? f.chunks : pageBytes / 512;
    if (f.chunksByStates && devBlocks != 0) {
        const ULONG states = devBlocks / 4;
        const ULONG need = states == 0 ? 1 : 1 + (states - 1) / 512;
        if (n > need) n = need;
    }
    return n;
}

namespace {
void Line(BadBlockMgr& m, bool console, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void Line(BadBlockMgr& m, bool console, const char* fmt, ...) {
    char line[160];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    if (console)
        dbgprintf("%s", line);
    else
        m.MgrLogMsg(line, int(sizeof line));
}

// The encoder against the known code of chunk 0 (written at its place first): the first
// byte that differs is posted and refused; the place is cleared for the real code.
void SelfCheck(BadBlockMgr& m, const StoredBbtFormat& f, UCHAR* p, ULONG blk, bool mirror) {
    const UCHAR* known = f.known[mirror ? 1 : 0];
    UCHAR* at = p + f.codeBase;
    std::memcpy(at, known, f.codeBytes);
    UCHAR got[16];
    const UCHAR keep = at[0];
    at[0] = 0xFF;  // a code field's first byte counts as erased while it is computed
    f.code(p, got, 0);
    at[0] = keep;
    if (f.sanityLine)
        Post(m, "ecc-SanityChk blk:%d  %X %X %X %X %X %X %X %X %X", int(blk), got[0], got[1], got[2],
             got[3], got[4], got[5], got[6], got[7], got[8]);
    for (ULONG k = 0; k < f.codeBytes; ++k) {
        if (got[k] != at[k]) {
            Post(m, "BB-TABLE ECC Calculation Error! %X %X %X ", unsigned(k), unsigned(at[k]),
                 unsigned(got[k]));
            BB_UNIT_RAISE(m, 552, "Bbt0 Signature has wrong ECC value.");
        }
    }
    if (!f.knownStays) std::memset(at, 0xFF, f.codeBytes);
}
}  // namespace

void WritePages(BadBlockMgr& m, const StoredBbtFormat& f, ULONG blk, UCHAR* const* bufs,
                UCHAR** data, ULONG debug) {
    const ULONG dev = m.m_dev_blocks;
    const ULONG bytes = m.m_page_bytes2;
    const bool mirror = blk != dev - 1;
    const bool console = f.lines == StoredBbtFormat::LINES_CONSOLE;
    const UCHAR* image = data[0];
    const bool x16 = m.m_dev_word_size == 2;
    const bool swapLast = f.swap == StoredBbtFormat::SWAP_AFTER_CODE_LANE;
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!Active(s)) continue;
        UCHAR* p = bufs[s];
        if (f.fromImage && image != NULL) {
            std::memcpy(p, image, bytes);
            std::memset(p, 0xFF, f.sigPos);
        } else {
            std::memset(p, 0xFF, bytes);
        }
        std::memcpy(p + f.sigPos, mirror ? kMirrorSig : kMainSig, 4);
        p[f.sigPos + 4] = kVersion;
        if (f.filler) p[f.sigPos + 5] = p[f.sigPos + 6] = 0xFF;
        if (f.known[0] != NULL) SelfCheck(m, f, p, blk, mirror);
        const BadBlockMgr::BadBlkTable* list = m.m_bad_list[s];
        for (ULONG j = 0, n = Listed(m, s); j < n; ++j) {
            const ULONG b = list[j].block;
            const ULONG pos = StateByte(f, b);
            // The scheme refuses devices the table cannot hold; a listed number past the
            // device has no state to clear.
            if (b >= dev || pos >= bytes) continue;
            p[pos] &= UCHAR(~(3u << (2 * (b % 4))));
            const unsigned sock = unsigned(BadBlockMgr::SocketNumChange(s + 1));
            if (f.lines == StoredBbtFormat::LINES_TEMPLATE && debug > 1)
                Post(m, "Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x", sock,
                     unsigned(dev - blk), int(b), unsigned(pos), unsigned(p[pos]), unsigned(b % 4));
            else if (console)
                dbgprintf("skt: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x\n", sock,
                          unsigned(dev - blk), int(b), unsigned(pos), unsigned(p[pos]),
                          unsigned(b % 4));
        }
        // The controller reads the page through 16-bit words: the code covers the bytes as
        // they go to the flash (unless the row codes them first).
        if (x16 && !swapLast) m.BBMgr_SwapEndian(p, bytes, NULL, 16);
        for (ULONG c = 0, n = Chunks(f, bytes, dev); c < n; ++c) {
            UCHAR* code = p + f.codeBase + c * f.codeStride;
            f.code(p, code, int(c * f.chunkStride));
            if (f.codeLog == StoredBbtFormat::CODELOG_CHUNKS) {
                if (debug != 0)
                    Post(m, "ecc-tbl0Check %X %X %X %X   %X %X %X", p[0], p[1], p[2], p[3], code[0],
                         code[1], code[2]);
            } else if (f.codeLog == StoredBbtFormat::CODELOG_BLK) {
                if (c == 0 || (c == 1 ? debug > 1 : debug > 2))
                    Post(m, "ecc-tbl%dCheck blk:%d  %X %X %X %X %X %X %X %X %X", int(c), int(blk),
                         code[0], code[1], code[2], code[3], code[4], code[5], code[6], code[7],
                         code[8]);
            } else if (f.codeLog == StoredBbtFormat::CODELOG_SECTORS && c < 2 &&
                       (c == 0 ? debug > 1 : debug != 0)) {
                Post(m, "ecc-tbl%dCheck %X %X %X %X %X %X %X %X %X", int(c), code[0], code[1],
                     code[2], code[3], code[4], code[5], code[6], code[7], code[8]);
            }
        }
        if (x16 && swapLast && m.m_flashapi_p->JobOptionGet(8) == 0)
            m.BBMgr_SwapEndian(p, bytes, NULL, 16);
        data[s] = p;
    }
}

ULONG ListedOf(const BadBlockMgr& m, ULONG dut) { return Listed(m, dut); }

void FillPage(const StoredBbtFormat& f, UCHAR* buf, ULONG bytes,
              const BadBlockMgr::BadBlkTable* list, ULONG n, ULONG dev, PageSig sig) {
    std::memset(buf, 0xFF, bytes);
    if (sig != SIG_NONE && f.sigPos + 7 <= bytes) {
        std::memcpy(buf + f.sigPos, sig == SIG_MIRROR ? kMirrorSig : kMainSig, 4);
        buf[f.sigPos + 4] = kVersion;
    }
    for (ULONG j = 0; list != NULL && j < n; ++j) {
        const ULONG b = list[j].block;
        const ULONG pos = StateByte(f, b);
        if (b >= dev || b >= f.maxBlocks || pos >= bytes) continue;
        buf[pos] &= UCHAR(~(3u << (2 * (b % 4))));
    }
}

void CodePage(const StoredBbtFormat& f, UCHAR* buf, ULONG bytes) {
    for (ULONG c = 0, n = Chunks(f, bytes); c < n; ++c)
        f.code(buf, buf + f.codeBase + c * f.codeStride, int(c * f.chunkStride));
}

void Reader::Start(const BadBlockMgr& m) {
    pageIndex = -1;
    if (flags != NULL) std::memset(flags, 0, m.m_dev_blocks);
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) tableBlock[s] = 0;
}

int Reader::QueryPage(const BadBlockMgr& m, int i, int& blk, int& pg) {
    if (i < 0 || i > 3 || m.m_dev_blocks < 4) return 0;
    blk = int(m.m_dev_blocks - 4 + ULONG(i));
    pg = 0;
    return 1;
}

int Reader::Analyze(BadBlockMgr& m, const StoredBbtFormat& f, int i, USHORT** pages,
                    UCHAR* const* bufs, ULONG debug, const char* who) {
    const ULONG dev = m.m_dev_blocks;
    const ULONG here = dev - 4 + ULONG(i);
    const bool tmpl = f.lines == StoredBbtFormat::LINES_TEMPLATE;
    const bool console = f.lines == StoredBbtFormat::LINES_CONSOLE;
    if (tmpl && i == 0 && debug != 0)
        Post(m, "%s- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X", who, i, unsigned(here),
             unsigned(m.m_main_words));
    if (tmpl && debug > 2 && i < 10)
        Post(m, "%s- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X", who, i, unsigned(here),
             unsigned(m.m_main_words));
    if (i < 0 || i >= 4 || pages == NULL || flags == NULL) return 0;
    const ULONG bytes = m.m_page_bytes2;
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!Active(s) || pages[s] == NULL) continue;
        UCHAR* p = bufs[s];
        m.BBTable_Flexmemcpy(p, reinterpret_cast<UCHAR*>(pages[s]), m.m_page_words, 0);
        if (m.m_dev_word_size == 2) m.BBMgr_SwapEndian(p, 0, NULL, 0);
        if ((tmpl && debug > 1) || console)
            Line(m, console, console ? "%s- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x\n"
                                     : "%s- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x",
                 who, int(s), unsigned(here), i, unsigned(m.m_main_words),
                 unsigned(ActiveDUTMaskGet()), unsigned(s), unsigned(p[f.sigPos]),
                 unsigned(p[f.sigPos + 1]));
        const bool tail = p[f.sigPos + 4] == kVersion && (!f.filler || p[f.sigPos + 5] == 0xFF);
        const bool isMain = std::memcmp(p + f.sigPos, kMainSig, 4) == 0;
        // A mirror stands in only where no table was taken yet.
        const bool isMirror = f.readsMirror && tableBlock[s] == 0 &&
                              std::memcmp(p + f.sigPos, kMirrorSig, 4) == 0;
        if (!tail || (!isMain && !isMirror)) continue;
        const int sock = int(BadBlockMgr::SocketNumChange(s + 1));
        if ((tmpl && debug != 0) || (f.lines == StoredBbtFormat::LINES_QUIET && debug > 1) || console)
            Line(m, console, console ? "BB-Signature found in device: %d  block: %d  index: %d\n"
                                     : "BB-Signature found in device: %d  block: %d  index: %d",
                 sock, int(here), i);
        const ULONG blocks = dev < f.maxBlocks ? dev : f.maxBlocks;
        for (ULONG b = 0; b < blocks; ++b) {
            const ULONG pos = StateByte(f, b);
            if (b / 4 >= m.m_main_bytes || pos >= bytes) break;
            if (((p[pos] >> (2 * (b % 4))) & 3u) == 3u) continue;
            if (b != here) {
                flags[b] |= UCHAR(1u << s);
                continue;
            }
            // The table marks its own block: not a bad block of the scan; the row says
            // whether that block is written again.
            if (f.ownBlock == StoredBbtFormat::OWN_NONE) continue;
            const int on = f.ownBlock == StoredBbtFormat::OWN_SELECT ? 1 : 0;
            if (on == 0)
                Post(m, "BBmark found: s:%d b:%d i:%d ofst:%x, Disabling Erase & Program for BBTABLE block.",
                     sock, int(b), i, unsigned(pos - b / 4));
            else if (console)
                dbgprintf("BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.\n",
                          sock, int(b), i);
            else if (debug != 0)
                Post(m, "BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.",
                     sock, int(b), i);
            m.m_flashapi_p->BlockSelectSet(0, dev - 1, on);
            m.m_flashapi_p->BlockSelectSet(1, dev - 1, on);
            m.m_flashapi_p->BlockSelectCommit();
        }
        tableBlock[s] = here;
        pageIndex = i;
    }
    if (!f.readsMirror) return 1;
    // Reading stops once every active socket has a table.
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s)
        if (Active(s) && tableBlock[s] == 0) return 1;
    return 0;
}

int Reader::Result(BadBlockMgr& m, UCHAR* dst) {
    if (dst == NULL || pageIndex == -1 || flags == NULL) return 0;
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!Active(s) || tableBlock[s] != 0) continue;
        Post(m, "Fresh and Reprogram devices are mixed %x", unsigned(pageIndex));
        (void)m.m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << s), 0x4242, 1);
    }
    std::memcpy(dst, flags, m.m_dev_blocks);
    return 1;
}

}  // namespace storedbbt
