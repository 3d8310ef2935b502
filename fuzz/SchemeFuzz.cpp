/*
 * Runs a bad-block scheme on fuzz bytes and traps when it breaks a rule, so the fuzzer records a
 * crash. RunImage goes through a SchemeDriver from settings and image to translations and pages,
 * and an allowed error ends only the steps that depend on it. RunTableReader instead takes a
 * manager that is already initialised and feeds it pages, which InputPage and PutTableBytes can
 * prepare.
 */
#include "SchemeFuzz.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace schemefuzz {

namespace {

[[noreturn]] void Finding(const char* what, const schemetest::Call& c) {
    std::fprintf(stderr, "scheme fuzz finding: %s (%s)\n", what, c.Text().c_str());
    __builtin_trap();
}

// A raised error must be one a scheme gives for bad input.
bool Check(const Setup& s, const schemetest::Call& c, const char* what) {
    // False means an allowed error, so the caller skips what needed this call; any other code ends
    // in Finding, which does not return.
    if (!c.raised) return true;
    if (s.allowed.count(c.code) == 0) Finding(what, c);
    return false;
}

}  // namespace

void RunTableReader(BadBlockMgr* m, const std::function<USHORT*(int)>& pageOf) {
    // The 16 extra bytes are a guard: the scan below traps if one no longer holds 0xA5.
    std::vector<UCHAR> flags(m->m_dev_blocks + 16, 0xA5);
    try {
        m->BB_InitialHandleBBMark();
        for (int i = 0; i < m->BB_TableGetNumPages(); ++i) {
            int blk = 0, pg = 0;
            if (!m->BB_TableQueryPage(i, blk, pg)) break;
            // The cast turns a negative block into a huge one, so one comparison covers both ends.
            if (ULONG(blk) >= m->m_dev_blocks) __builtin_trap();
            USHORT* page = pageOf(i);
            USHORT* pages[4] = {page, page, page, page};
            if (!m->BB_TableAnalyzeResult(i, pages)) break;
        }
        if (m->BB_GetBadBlockInfo(flags.data())) {
            for (size_t b = m->m_dev_blocks; b < flags.size(); ++b)
                if (flags[b] != 0xA5) __builtin_trap();
        }
    } catch (...) {
        __builtin_trap();
    }
}

std::vector<uint8_t> InputPage(const BadBlockMgr* m, const uint8_t* data, size_t size) {
    std::vector<uint8_t> raw(size_t(m->m_page_words) * 2, 0xFF);
    // Byte 0 is left out because targets use it for switches. With size 4 the page repeats
    // data[1], data[2], data[3].
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = data[1 + i % (size - 1)];
    return raw;
}

void RunTableReader(BadBlockMgr* m, const std::vector<uint8_t>& raw) {
    std::vector<USHORT> page(raw.size() / 2);
    std::memcpy(page.data(), raw.data(), page.size() * 2);
    RunTableReader(m, [&](int) { return page.data(); });
}

std::vector<std::pair<std::string, ULONG>> QmpPartitionKeys(const std::vector<QmpPart>& parts) {
    std::vector<std::pair<std::string, ULONG>> s;
    for (unsigned n = 1; n <= 16; ++n) {
        const QmpPart p = n <= parts.size() ? parts[n - 1] : QmpPart{0xFFFFFFFFu, 0xFFFFFFFFu, 0};
        const std::string k = "QMP Partition " + std::to_string(n) + " ";
        s.push_back({k + "Start", p.start});
        s.push_back({k + "End", p.end});
        s.push_back({k + "Length", p.length});
    }
    return s;
}

void PutTableBytes(std::vector<uint8_t>& raw, size_t at, const uint8_t* bytes, size_t n, bool bus16) {
    for (size_t k = 0; k < n; ++k) {
        const size_t p = at + k;
        // Byte 514 lands at raw[515] on a 16-bit bus and at raw[1029] on an 8-bit one; bytes past
        // the page are dropped.
        const size_t i = bus16 ? (p ^ 1) : 2 * p + 1;
        if (i < raw.size()) raw[i] = bytes[k];
    }
}

int RunImage(const Setup& s, const uint8_t* data, size_t size) {
    schemetest::SchemeDriver d(s.geo);
    for (const auto& kv : s.settings) d.Set(kv.first, kv.second);
    const size_t bb = s.geo.BlockBytes();
    size = std::min(size, size_t(s.maxImageBlocks) * bb);
    // Rounds up, so a partial last block is padded with 0xFF; empty input gives zero blocks and no
    // page requests.
    const size_t blocks = (size + bb - 1) / bb;
    std::vector<uint8_t> img(blocks * bb, 0xFF);
    if (size) std::memcpy(img.data(), data, size);
    d.ImageSet(std::move(img));

    if (Check(s, d.Build(s.id), "Construct") && Check(s, d.Init(), "Initialize") &&
        Check(s, d.ReportBad(s.bad), "bad-block scan")) {
        const ULONG n = d.ProgBlocks();
        for (ULONG l = 0; l < n; ++l) {
            std::array<ULONG, 5> phys;
            schemetest::Call c = d.Translate(l, phys);
            // One refused block does not stop the check of the others.
            if (!Check(s, c, "BlockNumTranslate")) continue;
            // Sockets count from 1, so phys[0] is not looked at.
            for (unsigned k = 1; k <= 4; ++k)
                if (phys[k] != schemetest::kNone && phys[k] >= s.geo.blocks)
                    Finding("block at or beyond the device end", c);
        }
        std::vector<ULONG> pages = s.pages;
        pages.push_back(s.geo.pagesPerBlock - 1);
        for (ULONG b = 0; b < std::min<ULONG>(ULONG(blocks), n); ++b)
            for (ULONG p : pages) {
                schemetest::PageOut out = d.PageData(b, p);  // copies every page handed out
                Check(s, out.call, "PageDataGet");
            }
    }
    // Runs even after a failed build or scan, and must come before the pool count is compared.
    Check(s, d.Destroy(), "destructor");
    if (d.PoolLive() != d.PoolLiveAtStart()) Finding("pool block left", schemetest::Call());
    return 0;
}

}  // namespace schemefuzz
