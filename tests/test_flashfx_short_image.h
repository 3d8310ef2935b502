// Whole jobs of the FlashFX schemes with an image that ends before the blocks a scheme writes
// of its own (map blocks, the 3.3 header block): the devices must end up as they do when the
// same image runs on to those blocks (erased there), every socket passing, and the scheme's
// pages must be on them.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "SchemeFixture.h"
#include "SchemeTestHelpers.h"

namespace ffxtest {

struct ShortImageRow {
    const char* what;
    ULONG scheme;
    schemetest::Settings settings;
    std::vector<uint32_t> own;      // logical blocks the scheme writes of its own
    std::vector<uint32_t> ownPhys;  // where they land on socket 1, which has no bad block
};

// Pages of a socket's device that are not erased: page number -> raw bytes.
inline std::map<uint32_t, std::vector<uint8_t>> WrittenPages(schemetest::SchemeFixture& f, unsigned s) {
    std::map<uint32_t, std::vector<uint8_t>> out;
    const uint32_t pages = f.kBlocks * f.kPagesPerBlock;
    for (uint32_t p = 0; p < pages; ++p) {
        if (f.Device(s).PageErased(p)) continue;
        std::vector<uint8_t> b(f.kPageBytes);
        f.Device(s).PageRead(p, b.data());
        out[p] = std::move(b);
    }
    return out;
}

// "block/page" of the pages that differ between two devices (short: only in the first).
inline std::string PagesApart(const std::map<uint32_t, std::vector<uint8_t>>& a,
                              const std::map<uint32_t, std::vector<uint8_t>>& b, uint32_t ppb) {
    std::string s;
    auto add = [&](uint32_t p) { s += (s.empty() ? "" : ", ") + std::to_string(p / ppb) + "/" + std::to_string(p % ppb); };
    for (const auto& kv : a) {
        auto j = b.find(kv.first);
        if (j == b.end() || j->second != kv.second) add(kv.first);
    }
    for (const auto& kv : b)
        if (!a.count(kv.first)) add(kv.first);
    return s;
}

inline void ExpectShortImageLandsTheSame(const ShortImageRow& r) {
    SCOPED_TRACE(r.what);
    // A top block bad moves the map or header blocks on socket 2; a low one on socket 4.
    const std::map<unsigned, std::vector<uint32_t>> bad = {{2, {1023}}, {4, {3}}};
    std::map<uint32_t, std::vector<uint8_t>> got[2][5];
    for (int reaching = 0; reaching < 2; ++reaching) {
        schemetest::SchemeFixture f;
        schemetest::SchemeJob job;
        job.scheme = r.scheme;
        job.settings = r.settings;
        job.bad = bad;
        job.imageAt = {{0, f.Block(1)}, {1, f.Block(2)}};
        if (reaching)
            for (uint32_t l : r.own) job.imageAt[l] = std::vector<uint8_t>(1, 0xFF);
        const schemetest::SchemeOutcome o = f.RunJob(job);
        schemetest::ExpectAllOk(o);
        for (unsigned s = 1; s <= 4; ++s) {
            EXPECT_TRUE(o.socket[s].inJob && o.socket[s].fails.empty()) << "socket " << s << (reaching ? " (image reaching)" : "");
            EXPECT_EQ(o.socket[s].overwrittenPages, 0u) << "socket " << s;
            got[reaching][s] = WrittenPages(f, s);
        }
    }
    for (unsigned s = 1; s <= 4; ++s)
        EXPECT_EQ(PagesApart(got[0][s], got[1][s], schemetest::SchemeFixture::kPagesPerBlock), "")
            << "socket " << s << ": pages the short image's job left otherwise";
    for (uint32_t p : r.ownPhys)
        EXPECT_TRUE(got[0][1].count(p * schemetest::SchemeFixture::kPagesPerBlock))
            << "socket 1: page 0 of block " << p << " erased";
}

}  // namespace ffxtest
