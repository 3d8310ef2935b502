// FMD5 region headers and entries as the image holds them, the group searches, and the
// space page frame, checked against the formats written out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "MtkFmd5.h"
#include "SchemeDriver.h"

namespace {

using schemetest::Geometry;
using schemetest::SchemeDriver;

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

struct Hdr {
    uint32_t x, groups, entries, data, rvd, table;
};

// A raw block: header words 0, 1, 2, 3, 5, 7 and the entries from byte 48.
std::vector<uint8_t> RegionBlock(const Geometry& g, const Hdr& h, const std::vector<uint32_t>& ent) {
    std::vector<uint8_t> b(g.BlockBytes(), 0xFF);
    Put32(b, 0, h.x);
    Put32(b, 4, h.groups);
    Put32(b, 8, h.entries);
    Put32(b, 12, h.data);
    Put32(b, 16, 0);
    Put32(b, 20, h.rvd);
    Put32(b, 24, 0);
    Put32(b, 28, h.table);
    for (size_t i = 0; i < ent.size(); ++i) Put32(b, 48 + 4 * i, ent[i]);
    return b;
}

// On a 16-bit bus the image holds each 16-bit word with its bytes exchanged.
std::vector<uint8_t> Bus16Image(std::vector<uint8_t> b) {
    for (size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
    return b;
}

struct Rig {
    explicit Rig(const Geometry& g) : d(g) {}
    SchemeDriver d;
    void Start(const std::map<uint32_t, std::vector<uint8_t>>& at) {
        d.ImageBlocksAt(8, at);
        ASSERT_TRUE(d.Build(0x1).Ok());
        ASSERT_TRUE(d.Init().Ok());
    }
    const BadBlockMgr& m() { return *d.Scheme(); }
};

TEST(MtkFmd5Header, ReadsHeaderAndEntriesOnBothBuses) {
    for (UCHAR bus : {UCHAR(8), UCHAR(16)}) {
        Geometry g = bus == 16 ? Geometry::Bus16() : Geometry();
        Rig r(g);
        const Hdr h{2, 3, 6, 2, 4, 600};
        std::vector<uint8_t> blk = RegionBlock(g, h, {10 << 8 | 0, 11 << 8 | 1, 12 << 8 | 2, 13 << 8 | 0,
                                                      14 << 8 | 1, 15 << 8 | 0});
        r.Start({{3, bus == 16 ? Bus16Image(blk) : blk}});
        mtkfmd5::RegionHeader out{};
        char why[160] = "";
        ASSERT_TRUE(mtkfmd5::HeaderRead(r.m(), 3, 0, 8, 1, &out, why, sizeof(why))) << why;
        EXPECT_EQ(out.X, 2u);
        EXPECT_EQ(out.GroupNum, 3u);
        EXPECT_EQ(out.PhysicalBlkNum, 6u);
        EXPECT_EQ(out.DataBlknum, 2u);
        EXPECT_EQ(out.RvdBlkStartAddr, 4u);
        EXPECT_EQ(out.TableBytes, 600u);
        std::vector<ULONG> e(6);
        ASSERT_TRUE(mtkfmd5::EntriesRead(r.m(), 3, 0, out, e.data(), why, sizeof(why))) << why;
        EXPECT_EQ(e, (std::vector<ULONG>{10 << 8, 11 << 8 | 1, 12 << 8 | 2, 13 << 8, 14 << 8 | 1, 15 << 8}));
    }
}

struct BadHeader {
    const char* name;
    Hdr h;
    uint32_t areaEnd;
    const char* message;
};

TEST(MtkFmd5Header, RefusesImpossibleHeadersNamingTheField) {
    const BadHeader rows[] = {
        {"no group", {0, 0, 4, 1, 2, 16}, 8, "FMD5 region 5 at block 3: GroupNum 0 is not 1 to 256."},
        {"257 groups", {0, 257, 4, 1, 2, 16}, 8, "GroupNum 257 is not 1 to 256."},
        {"no entries", {0, 1, 0, 0, 0, 16}, 8, "PhysicalBlkNum 0 is not 1 to 1024."},
        {"more entries than blocks", {0, 1, 1025, 1, 2, 16}, 8, "PhysicalBlkNum 1025 is not 1 to 1024."},
        {"reserve past the entries", {0, 1, 4, 1, 4, 16}, 8, "RvdBlkStartAddr 4 is not below PhysicalBlkNum 4."},
        {"data into the reserve", {0, 1, 4, 3, 2, 16}, 8, "DataBlknum 3 reaches the reserved entries from RvdBlkStartAddr 2."},
        {"table past its block", {0, 1, 4, 1, 2, 64 * 2048 + 1}, 8, "mapping-table size 131073 exceeds its 1 table block(s)."},
        {"region past the area", {3, 1, 4, 2, 2, 16}, 8, "X 3 and DataBlknum 2 do not fit its area ending at block 8."},
        {"wrapping X", {0xFFFFFFFF, 1, 4, 2, 2, 16}, 8, "X 4294967295 and DataBlknum 2 do not fit"},
    };
    Geometry g;
    for (const BadHeader& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r(g);
        r.Start({{3, RegionBlock(g, row.h, {})}});
        mtkfmd5::RegionHeader out{};
        char why[200] = "";
        EXPECT_FALSE(mtkfmd5::HeaderRead(r.m(), 3, 5, row.areaEnd, 1, &out, why, sizeof(why)));
        EXPECT_NE(std::string(why).find(row.message), std::string::npos) << why;
    }
    // A region with no block at all (V310 table blocks from a zero table) cannot be walked.
    mtkfmd5::RegionHeader empty{0, 1, 4, 0, 2, 0, 0};
    Rig r(g);
    r.Start({});
    char why[200] = "";
    EXPECT_FALSE(mtkfmd5::HeaderCheck(r.m(), empty, 0, 3, 8, mtkfmd5::TableBlocksOf(r.m(), empty), why,
                                      sizeof(why)));
}

TEST(MtkFmd5Header, RefusesEntriesOutsideTheDeviceOrTheGroupsAndImagesTooShort) {
    Geometry g;
    struct Row {
        uint32_t entry;
        const char* message;
    } rows[] = {
        {1024u << 8, "FMD5 region 2 entry 1: block 1024 lies beyond the device."},
        {5u << 8 | 2, "FMD5 region 2 entry 1: group 2 is not below GroupNum 2."},
    };
    for (const Row& row : rows) {
        Rig r(g);
        const Hdr h{0, 2, 3, 1, 1, 16};
        r.Start({{1, RegionBlock(g, h, {4 << 8, row.entry, 6 << 8})}});
        mtkfmd5::RegionHeader out{};
        char why[200] = "";
        ASSERT_TRUE(mtkfmd5::HeaderRead(r.m(), 1, 2, 8, 1, &out, why, sizeof(why))) << why;
        std::vector<ULONG> e(3);
        EXPECT_FALSE(mtkfmd5::EntriesRead(r.m(), 1, 2, out, e.data(), why, sizeof(why)));
        EXPECT_STREQ(why, row.message);
    }
    // A header beyond the image's end.
    Rig r(g);
    r.Start({});
    mtkfmd5::RegionHeader out{};
    char why[200] = "";
    EXPECT_FALSE(mtkfmd5::HeaderRead(r.m(), 9, 0, 20, 1, &out, why, sizeof(why)));
    EXPECT_NE(std::string(why).find("are not in the image"), std::string::npos) << why;
}

bool BadSet(const void* ctx, ULONG b) {
    const std::vector<ULONG>& v = *static_cast<const std::vector<ULONG>*>(ctx);
    return std::find(v.begin(), v.end(), b) != v.end();
}

TEST(MtkFmd5Search, GroupSearchesEndAtTheirBounds) {
    // entries: block << 8 | group
    const ULONG e[] = {10 << 8, 11 << 8 | 1, 12 << 8, 13 << 8 | 1, 14 << 8, 15 << 8 | 1};
    EXPECT_EQ(mtkfmd5::NextInGroup(e, 6, 0, 1), 1u);
    EXPECT_EQ(mtkfmd5::NextInGroup(e, 6, 4, 1), 5u);
    EXPECT_EQ(mtkfmd5::NextInGroup(e, 6, 6, 1), mtkfmd5::kNone);
    EXPECT_EQ(mtkfmd5::NextInGroup(e, 5, 4, 1), mtkfmd5::kNone);
    const std::vector<ULONG> none, bad14 = {14}, bad = {10, 12, 14};
    EXPECT_EQ(mtkfmd5::TopGroup0(e, 5, 0, &BadSet, &none), 4u);
    EXPECT_EQ(mtkfmd5::TopGroup0(e, 5, 0, &BadSet, &bad14), 2u);
    EXPECT_EQ(mtkfmd5::TopGroup0(e, 5, 3, &BadSet, &bad14), mtkfmd5::kNone);
    EXPECT_EQ(mtkfmd5::TopGroup0(e, 5, 0, &BadSet, &bad), mtkfmd5::kNone);
    EXPECT_EQ(mtkfmd5::TopGroup0(e, 0, 0, &BadSet, &none), 0u);
}

TEST(MtkFmd5Space, FrameRecordsHalvesTailAndSum) {
    // YFR: fourteen records, zero tail; V310: twenty, words 0, 1 and 66 kept.
    for (int v310 = 0; v310 < 2; ++v310) {
        std::vector<uint8_t> page(2112);
        for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i * 7 + 1);
        const std::vector<uint8_t> image = page;
        mtkfmd5::SpacePage s{};
        s.countSet = !v310;
        s.count = 3;
        s.records = v310 ? 20 : 14;
        for (ULONG r = 0; r < s.records; ++r)
            s.rec[r] = r == 1 ? mtkfmd5::SpaceRecord{mtkfmd5::SPACE_KEEP, 0, 0, 0}
                       : r % 3 == 0 ? mtkfmd5::SpaceRecord{mtkfmd5::SPACE_SET, 100 + r, 200 + r, 300 + r}
                                    : mtkfmd5::SpaceRecord{mtkfmd5::SPACE_ZERO, 1, 1, 1};
        s.uimage = {true, 40, 41};
        s.bimage = {false, 0, 0};
        s.zeroTail = !v310;
        mtkfmd5::SpacePagePut(page.data(), s);
        SCOPED_TRACE(v310 ? "V310 frame" : "YFR frame");
        EXPECT_EQ(Get32(&page[4]), v310 ? Get32(&image[4]) : 3u);
        for (ULONG r = 0; r < s.records; ++r) {
            const size_t at = r < 10 ? 8 + 12 * r : 144 + 12 * (r - 10);
            const uint8_t* p = &page[at];
            if (r == 1) {
                EXPECT_EQ(0, std::memcmp(p, &image[at], 12)) << r;
            } else if (r % 3 == 0) {
                EXPECT_EQ(Get32(p), 100 + r);
                EXPECT_EQ(Get32(p + 4), 200 + r);
                EXPECT_EQ(Get32(p + 8), 300 + r);
            } else {
                EXPECT_EQ(Get32(p) | Get32(p + 4) | Get32(p + 8), 0u) << r;
            }
        }
        EXPECT_EQ(Get32(&page[128]), 40u);
        EXPECT_EQ(Get32(&page[132]), 41u);
        EXPECT_EQ(Get32(&page[136]) & Get32(&page[140]), 0xFFFFFFFFu);
        if (!v310)
            for (size_t i = 192; i < 268; ++i) EXPECT_EQ(page[i], 0) << i;
        else
            EXPECT_EQ(Get32(&page[264]), Get32(&image[264]));
        uint32_t sum = 0;
        for (size_t w = 0; w < 67; ++w) sum += Get32(&page[4 * w]);
        EXPECT_EQ(Get32(&page[268]), sum);
        EXPECT_EQ(0, std::memcmp(&page[272], &image[272], page.size() - 272));
        EXPECT_EQ(0, std::memcmp(&page[0], &image[0], 4));
    }
}

}  // namespace
