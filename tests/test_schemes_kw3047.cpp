// "BBM Mixed KW3047" (0x11F): partitions by attribute type, boot headers on loader blocks 1-3
// with the loader image one page down, the RAW, RSC and ARM DSP windows, and the descriptor
// page of each socket, decoded here from the format as stated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "SchemeFixture.h"
#include "SchemeTestHelpers.h"

namespace {

using schemetest::Le32;
using schemetest::kNone;
using schemetest::SchemeDriver;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;
using schemetest::Settings;
using schemetest::operator+;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kPage = 2112;

struct Part {
    uint32_t attr, start, page, size;
};
Settings Parts(const std::vector<Part>& parts) {
    Settings s;
    unsigned n = 1;
    for (const Part& p : parts) {
        const std::string k = "KW3047 Partition " + std::to_string(n++) + " ";
        s.push_back({k + "Attribute", p.attr});
        s.push_back({k + "StartBlk", p.start});
        s.push_back({k + "StartPage", p.page});
        s.push_back({k + "SizeByte", p.size});
    }
    s.push_back({"KW3047 Partition " + std::to_string(n) + " Attribute", 0xFFFFFFFFu});
    return s;
}

const std::vector<Part> kLayout = {
    {0x20000000, 1, 0, 3 * 2048},          // loader 0: 3 pages
    {0x21000000, 2, 0, 2048 + 1},          // loader 1: 2 pages
    {0x30000000, 10, 0, 0},                // RAW window from 10
    {0x40000005, 100, 4, 20 * 64 * 2048},  // RSC 0: 1280 pages, blocks 100-119, end 120
    {0x70000000, 7, 3, 999},               // its load record
    {0xA0000000, 200, 0, 65 * 2048},       // ARM DSP 0 code: 65 pages, end 202
    {0xB0000000, 240, 0, 10 * 2048},       // its second part: 10 pages, end 241
};
const Settings kSettings = Parts(kLayout) + Settings{{"MON: Number of Reserved blocks", 16},
                                                     {"ARMDSP Checksum 0 ", 0x1234ABCD},
                                                     {"bootHeaderVersion", 1},
                                                     {"StartBootAddr", 0x80000000}};

// The descriptor page a socket should carry, from the table of the format.
Bytes Descriptor(uint32_t rawStart, uint32_t rscBlock, uint32_t dspBlock, uint32_t secondBlock) {
    Bytes d(kPage, 0xFF);
    auto put = [&d](size_t o, uint32_t v) {
        for (int k = 0; k < 4; ++k) d[o + k] = uint8_t(v >> (8 * k));
    };
    put(0, dspBlock), put(4, 65), put(8, 65 * 2048), put(12, 0x1234ABCD);
    put(100, secondBlock), put(104, 0), put(108, 10), put(112, 10 * 2048), put(116, 1), put(120, 1);
    put(400, rawStart), put(404, rawStart + 2), put(408, 280), put(412, 1023), put(416, 1);
    put(420, 0x000005), put(424, 7), put(428, 3), put(432, 999);
    put(436, rscBlock), put(440, 4), put(444, 1280), put(448, 20 * 64 * 2048);
    d[2044] = 0x34, d[2045] = 0x12, d[2046] = 0x55, d[2047] = 0xAA;
    return d;
}

TEST(Kw3047, WindowsHeadersAndDescriptorsPerSocket) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x11F;
    job.settings = kSettings;
    for (uint32_t b : {0u, 1u, 2u, 3u, 10u, 11u, 12u, 100u, 101u, 200u, 205u})
        job.imageAt[b] = SchemeFixture::Block(b + 1);
    job.bad = {{4, {11}}, {3, {2}}, {2, {1, 2, 3}}, {1, {101, 205}}};
    const SchemeOutcome o = f.RunJob(job);
    EXPECT_EQ(o.FailedSockets(), 1u << 1);
    EXPECT_TRUE(o.LogHas("All three bootloader block are bad. Bad device \n"));
    EXPECT_EQ(o.progBlocks, 1008u);

    // RAW 10 with 11 bad: window 12-14.
    EXPECT_EQ(schemetest::Head(o.socket[4].phys, 10, 3), (std::vector<ULONG>{12, 13, 14}));
    EXPECT_EQ(schemetest::Head(o.socket[3].phys, 10, 3), (std::vector<ULONG>{10, 11, 12}));
    // RSC and ARM DSP windows skip their bad blocks; other blocks keep their numbers.
    EXPECT_EQ(o.socket[1].phys[100], 100u);
    EXPECT_EQ(o.socket[1].phys[101], 102u);
    EXPECT_EQ(o.socket[1].phys[205], 206u);
    EXPECT_EQ(o.socket[1].phys[300], 300u);
    EXPECT_EQ(o.socket[3].phys[2], kNone);

    for (unsigned s : {4u, 3u, 1u}) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const uint32_t raw = s == 4 ? 12 : 10;
        // Socket 1's bad block 205 moves the second part at 240 to 241 inside the window.
        const Bytes d = Descriptor(raw, 100, 200, s == 1 ? 241 : 240);
        EXPECT_EQ(f.DevicePage(s, 0, 63), d);
        EXPECT_EQ(f.DevicePage(s, raw, 0), d);
        for (uint32_t p = 0; p < 63; ++p) EXPECT_TRUE(f.PageErased(s, 0, p)) << p;
        for (uint32_t p = 1; p < 64; ++p) EXPECT_TRUE(f.PageErased(s, raw, p)) << p;
        // Loader 0: the header of version 1, then the loader image one page down.
        const Bytes h = f.DevicePage(s, 1, 0), img = f.ImageBlock(1);
        const uint32_t want[20] = {0xA1ACED00, 0x80000000, 3,          1,          1,          0x40900000, 0x12345678,
                                   0xA1ACEDEF, 0x0104886C, 0x00000700, 0x00800000, 0x00000080, 0x12923252, 0x000A0006,
                                   0x1F300016, 0x03F27F13, 0x0001C621, 0x000007DF, 0x10912A0A, 0x00090005};
        for (int w = 0; w < 20; ++w) EXPECT_EQ(Le32(h, 4 * w), want[w]) << "word " << w;
        EXPECT_TRUE(std::all_of(h.begin() + 80, h.begin() + 512, [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(std::all_of(h.begin() + 512, h.end(), [](uint8_t b) { return b == 0xFF; }));
        EXPECT_EQ(f.DevicePage(s, 1, 1), Bytes(img.begin(), img.begin() + kPage));
        EXPECT_EQ(f.DevicePage(s, 1, 63), Bytes(img.begin() + 62 * kPage, img.begin() + 63 * kPage));
    }
    // Loader block 2 is bad on socket 3: nothing of it is programmed there, socket 4 has it.
    EXPECT_TRUE(o.socket[3].badTouched.empty());
    EXPECT_EQ(Le32(f.DevicePage(4, 2, 0), 8), 2u);  // loader 1: 2 pages
    // Inside the windows the plain image (RSC 100-124, ARM DSP 200-279).
    EXPECT_EQ(f.DeviceBlock(1, 102), f.ImageBlock(101));
    EXPECT_EQ(f.DeviceBlock(1, 206), f.ImageBlock(205));
    EXPECT_EQ(f.DeviceBlock(4, 13), f.ImageBlock(11));
}

// The RAW window moved past a bad block takes the blocks behind it, which are otherwise their
// own: those logical blocks get no block there; an empty one is left out, one with data
// fails that socket (no two blocks on one).
TEST(Kw3047, MovedRawWindowDisplacesTheBlocksBehindIt) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x11F;
    job.settings = kSettings;
    for (uint32_t b : {10u, 11u, 12u, 14u}) job.imageAt[b] = SchemeFixture::Block(b + 1);
    job.imageAt[13] = Bytes(64 * kPage, 0xFF);
    job.bad = {{4, {11}}, {3, {10}}};
    const SchemeOutcome o = f.RunJob(job);
    // Socket 4: window 12-14, and logical 14 holds data.
    EXPECT_EQ(o.FailedSockets(), 1u << 3);
    EXPECT_TRUE(o.LogHas("Block 14 of the image has data where the RAW window moved on DUT4\n"));
    EXPECT_EQ(schemetest::Head(o.socket[4].phys, 10, 5), (std::vector<ULONG>{12, 13, 14, kNone, kNone}));
    EXPECT_TRUE(f.PageErased(4, 14, 1));
    // Socket 3: window 11-13; logical 13 is empty and is simply not programmed.
    EXPECT_TRUE(o.socket[3].fails.empty());
    EXPECT_EQ(schemetest::Head(o.socket[3].phys, 10, 5), (std::vector<ULONG>{11, 12, 13, kNone, 14}));
    EXPECT_EQ(f.DeviceBlock(3, 12), f.ImageBlock(11));
    EXPECT_EQ(f.DeviceBlock(3, 13), f.ImageBlock(12));
    EXPECT_EQ(f.DeviceBlock(3, 14), f.ImageBlock(14));
    EXPECT_EQ(Le32(f.DevicePage(3, 11, 0), 400), 11u);
    EXPECT_EQ(Le32(f.DevicePage(3, 11, 0), 404), 13u);
    // Socket 1: no bad block, the window stays.
    EXPECT_TRUE(o.socket[1].fails.empty());
    EXPECT_EQ(f.DeviceBlock(1, 14), f.ImageBlock(14));
}

struct Driven {
    SchemeDriver d;
    schemetest::Call init;
    Driven(const Settings& s, const schemetest::Geometry& g = schemetest::Geometry()) : d(g) {
        for (const auto& kv : s) d.Set(kv.first, kv.second);
        EXPECT_TRUE(d.Build(0x11F).Ok());
        init = d.Init();
    }
};

TEST(Kw3047, BootHeaderVersions) {
    const uint32_t words14[3] = {0x1F20011F, 0x1F300016, 0x1F200119};
    const uint32_t words8[3] = {0x0104886C, 0x0104886C, 0x01080840};
    for (ULONG v = 0; v <= 3; ++v) {
        Driven r(kSettings + Settings{{"bootHeaderVersion", v}});
        ASSERT_TRUE(r.init.Ok()) << r.init.Text();
        const schemetest::Call scan = r.d.ReportBad({});
        if (v == 3) {
            EXPECT_EQ(scan.code, UINT(ERR_ALG_FAILED));
            EXPECT_EQ(scan.message, "Not valid bootloader header version \n");
            continue;
        }
        ASSERT_TRUE(scan.Ok()) << scan.Text();
        r.d.PatternImage(4);
        const schemetest::PageOut p = r.d.PageData(1, 0);
        ASSERT_TRUE(p.call.Ok());
        EXPECT_EQ(Le32(p.socket[1], 32), words8[v]);
        EXPECT_EQ(Le32(p.socket[1], 56), words14[v]);
        // Loader block 3 has no partition: its header page is empty.
        EXPECT_EQ(r.d.PageData(3, 0).socket[1], Bytes(kPage, 0xFF));
    }
}

// Each scan starts the windows from the settings again; a window with too many bad blocks
// fails that socket only.
TEST(Kw3047, WindowsPerScanAndShortages) {
    Driven r(kSettings);
    ASSERT_TRUE(r.init.Ok()) << r.init.Text();
    ASSERT_TRUE(r.d.ReportBad({{4, {11, 13}}, {3, {11}}}).Ok());
    EXPECT_EQ(r.d.PhysMap(4, 10, 13), (std::vector<ULONG>{14, 15, 16}));
    EXPECT_EQ(r.d.PhysMap(3, 10, 13), (std::vector<ULONG>{12, 13, 14}));
    const schemetest::Call second = r.d.ReportBad({{4, {}}, {3, {}}});
    ASSERT_TRUE(second.Ok());
    EXPECT_EQ(r.d.PhysMap(4, 10, 13), (std::vector<ULONG>{10, 11, 12}));
    EXPECT_EQ(r.d.PhysMap(3, 10, 13), (std::vector<ULONG>{10, 11, 12}));

    // RSC 100 with 20 data blocks: 4 bad blocks fit, 5 do not.
    const schemetest::Call rsc = r.d.ReportBad({{4, {100, 101, 102, 103}}, {3, {100, 101, 102, 103, 104}}});
    ASSERT_TRUE(rsc.Ok()) << rsc.Text();
    EXPECT_EQ(r.d.Translate(120)[4], 124u);
    EXPECT_EQ(r.d.Translate(100)[3], kNone);
    EXPECT_EQ(r.d.FailedSockets(), 1u << 2);
    EXPECT_TRUE(r.d.EventLogHasLine("Too many bad blocks in RSC Partition\n"));
}

// The windows end before start + 25 / start + 80: the block right behind an ARM DSP window
// keeps its own page rule (here the RAW window's descriptor page).
TEST(Kw3047, WindowBoundIsExclusive) {
    Driven r(Parts({{0xA0000000, 20, 0, 2048}, {0xB0000000, 30, 0, 2048}, {0x30000000, 100, 0, 0}}) +
             Settings{{"MON: Number of Reserved blocks", 16}, {"ARMDSP Checksum 0 ", 7}});
    ASSERT_TRUE(r.init.Ok()) << r.init.Text();
    ASSERT_TRUE(r.d.ReportBad({}).Ok());
    r.d.PatternImage(101);
    const schemetest::PageOut last = r.d.PageData(99, 0), behind = r.d.PageData(100, 0);
    ASSERT_TRUE(last.call.Ok() && behind.call.Ok());
    EXPECT_EQ(last.mode, BadBlockMgr::DATA_MODE_SAME);  // the image, inside the window
    ASSERT_EQ(behind.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(Le32(behind.socket[2], 400), 100u);
    EXPECT_EQ(Le32(behind.socket[2], 408), 100u);  // last ARM DSP start + 80
    EXPECT_EQ(Le32(behind.socket[2], 416), 0u);
}

TEST(Kw3047, Refusals) {
    auto with = [](std::vector<Part> parts, const Part& extra) {
        parts.push_back(extra);
        return Parts(parts) + Settings{{"MON: Number of Reserved blocks", 16}, {"ARMDSP Checksum 0 ", 1}};
    };
    struct Case {
        const char* name;
        Settings s;
        const char* message;
        schemetest::Geometry g;
    } cases[] = {
        {"no terminator", schemetest::Without(kSettings, "KW3047 Partition 8 Attribute"),
         "Missing parameter: KW3047 Partition 8 Attribute", {}},
        {"fourth loader", with(kLayout, {0x23000000, 4, 0, 1}),
         "KW3047 Partition 8 Attribute = 0x23000000: boot loader index 3, only 3 supported", {}},
        {"third ARM DSP instance", with(kLayout, {0xA2000000, 300, 0, 1}),
         "KW3047 Partition 8 Attribute = 0xA2000000: ARM DSP index 2, only 2 supported", {}},
        {"start at the device end", with(kLayout, {0x41000000, 1024, 0, 1}),
         "Partition RSC start block over the device size\n", {}},
        {"RAW at the device end", with({}, {0x30000000, 1024, 0, 0}), "Partition RAW start block over the device size\n", {}},
        {"no reserve count", schemetest::Without(kSettings, "MON: Number of Reserved blocks"),
         "Missed Special Feature 'MON: Number of Reserved blocks'", {}},
        {"reserve over the device", kSettings + Settings{{"MON: Number of Reserved blocks", 1025}},
         "the value of 'MON: Number of Reserved blocks' is over range!", {}},
        {"no checksum", schemetest::Without(kSettings, "ARMDSP Checksum 0 "), "Missing parameter: ARMDSP Checksum 0 ", {}},
        {"small pages", Parts({}) + Settings{{"MON: Number of Reserved blocks", 16}},
         "Only Large page devices supportted by this BBM now", schemetest::Geometry::SmallPage()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Driven r(c.s, c.g);
        EXPECT_EQ(r.init.code, UINT(ERR_ALG_FAILED)) << r.init.Text();
        EXPECT_EQ(r.init.message, c.message);
    }
}

}  // namespace
