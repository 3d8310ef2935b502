// FlashFX block-map schemes: "Datalight FlashFX Pro 3.0" (0x4c) and its 4.1 subclasses 0xd2 and
// 0xd4. Jobs on the board with bad blocks per socket: each socket's map blocks and
// replacements, the map pages read back and decoded here (test_flashfx_reference.h), the
// spare bytes of the 4.1 pages. Shapes the board does not have (x16, 512- and 4096-byte pages,
// the part of a device a composite hands over) through SchemeDriver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "EccDatalight.h"
#include "ErrorCodes.h"
#include "SchemeFixture.h"
#include "SchemeTestHelpers.h"
#include "test_flashfx_reference.h"
#include "test_flashfx_short_image.h"
#include "test_monahans_reference.h"

namespace {

using ffxtest::Bytes;
using schemetest::Geometry;
using schemetest::kNone;
using schemetest::SchemeDriver;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;
using schemetest::SocketOutcome;
using schemetest::Settings;

constexpr uint32_t kMain = SchemeFixture::kMainBytes;
constexpr uint32_t kPage = SchemeFixture::kPageBytes;
constexpr ULONG kFree = 0xFFFFFFFFu, kBad = 0x7FFFFFFEu, kMap = 0x7FFFFFFFu, kRepl = 0x80000000u;

// Entries 0.. of a socket's map (the rest free).
std::vector<uint32_t> Entries(std::vector<uint32_t> head, size_t total) {
    head.resize(total, kFree);
    return head;
}

// A window of one block of the image at `block`, its bytes given (the rest of the image need
// not exist).
struct OneBlock {
    Bytes bytes;
    ImagePageInfo w;
    OneBlock(const Geometry& g, ULONG block, uint8_t fill = 0xFF) : bytes(g.BlockBytes(), fill) {
        std::memset(&w, 0, sizeof w);
        const uint64_t off = uint64_t(block) * g.BlockBytes();
        w.beg_data_p = bytes.data();
        w.end_data_p = bytes.data() + bytes.size() - 1;
        w.img_offset_lo = uint32_t(off);
        w.img_offset_hi = uint32_t(off >> 32);
        w.first_sector = block;
        w.num_sectors = 1;
        w.stream_offset = ImagePageInfo::STREAM_OFFSET_NONE;
    }
};

// ---- codes -----------------------------------------------------------------------------------

TEST(FlashFxCodes, DclCodeAndParityBitAsStated) {
    Bytes zero(512, 0), ones(512, 0xFF), first(512, 0), last(512, 0);
    first[0] = 0x01;
    last[511] = 0x01;
    EXPECT_EQ(DclEccGenerate(zero.data(), 512), 0xFFFFFFFFu);
    EXPECT_EQ(DclEccGenerate(ones.data(), 512), 0xFFFFFFFFu);
    EXPECT_EQ(DclEccGenerate(first.data(), 512), 0xAAAAAAAAu);
    const struct {
        const Bytes* data;
        Bytes want;
    } rows[] = {{&zero, {0xFF, 0xFF, 0xFF}}, {&ones, {0xFF, 0xFF, 0xFF}}, {&first, {0xAA, 0xAA, 0xAB}},
                {&last, {0x55, 0x55, 0xAB}}};
    for (const auto& r : rows) {
        Bytes got(3);
        DclEccStore3(DclEccGenerate(r.data->data(), 512), got.data());
        EXPECT_EQ(got, r.want);
        EXPECT_EQ(ffxtest::DclCode3(r.data->data()), r.want);  // the test's own reference agrees
    }
    // Random chunks against the bit loop.
    Bytes rnd(512);
    for (unsigned seed = 1; seed <= 20; ++seed) {
        for (unsigned i = 0; i < 512; ++i) rnd[i] = uint8_t((i * 131u + seed * 7919u) ^ (i >> 3) * seed);
        Bytes got(3);
        DclEccStore3(DclEccGenerate(rnd.data(), 512), got.data());
        EXPECT_EQ(got, ffxtest::DclCode3(rnd.data())) << seed;
    }

    ULONG v = 1000;
    EXPECT_TRUE(InsertParityBit(v, 1, 31));
    EXPECT_EQ(v, 0x800003E8u);
    USHORT h = 0x4000;  // one bit already: no parity bit
    EXPECT_TRUE(InsertParityBit(h, 1, 15));
    EXPECT_EQ(h, 0x4000);
    h = 0x8018;  // the parity position itself is not counted
    EXPECT_TRUE(InsertParityBit(h, 1, 15));
    EXPECT_EQ(h, 0x8018);
    h = 0x0003;
    EXPECT_TRUE(InsertParityBit(h, 0, 15));
    EXPECT_EQ(h, 0x0003);
    EXPECT_FALSE(InsertParityBit(h, 1, 16));
    EXPECT_FALSE(InsertParityBit(v, 1, 32));
}

// ---- 3.0 jobs ----------------------------------------------------------------------------------

// Image blocks 0, 5 and 9 and the two (erased) map blocks at logical 1000 and 1001.
SchemeJob MapJob(ULONG scheme, SchemeFixture& f) {
    SchemeJob job;
    job.scheme = scheme;
    job.imageAt = {{0, f.Block(1)}, {5, f.Block(2)}, {9, f.Block(3)}, {1000, Bytes(1, 0xFF)}, {1001, Bytes(1, 0xFF)}};
    // Socket 4 is DUT 0, the "first socket" of the lines (DUT1).
    job.bad = {{4, {1023}}, {3, {5, 9}}, {2, {5, 1021, 1023}}, {1, {}}};
    return job;
}

struct SocketWant {
    ULONG mapLow;                        // copy 0; copy 1 above it
    std::map<ULONG, ULONG> moved;        // logical -> physical of the image blocks
    std::vector<uint32_t> entries;       // the map's first entries
};
const std::map<unsigned, SocketWant> kMapWant = {
    {4, {1021, {}, {kBad, kMap, kMap}}},
    {3, {1022, {{5, 1021}, {9, 1020}}, {kMap, kMap, kRepl + 5, kRepl + 9}}},
    {2, {1019, {{5, 1022}}, {kBad, kRepl + 5, kBad, kMap, kMap}}},
    {1, {1022, {}, {kMap, kMap}}},
};

TEST(FlashFxV3, MapBlocksReplacementsAndMapPagesPerSocket) {
    SchemeFixture f;
    const SchemeOutcome o = f.RunJob(MapJob(0x4c, f));
    schemetest::ExpectAllOk(o);
    EXPECT_EQ(o.progBlocks, 1002u);  // N = 1024 - 24, and the two map blocks
    EXPECT_EQ(o.readBlocks, 1000u);
    EXPECT_TRUE(o.LogHas("Max user data size = " + std::to_string(2112u * 64 * 1000) + " bytes"));
    EXPECT_TRUE(o.LogHas("RBA area bad blocks - Skt:0 Index:0"));
    EXPECT_TRUE(o.LogHas("RBA area bad blocks - Skt:2 Index:2"));
    for (const auto& [s, want] : kMapWant) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_TRUE(o.socket[s].fails.empty());
        EXPECT_EQ(o.socket[s].imageMismatch, (std::vector<uint32_t>{1000, 1001}));  // the map pages
        for (ULONG l : {0u, 5u, 9u}) EXPECT_EQ(o.socket[s].phys[l], want.moved.count(l) ? want.moved.at(l) : l);
        EXPECT_EQ(o.socket[s].phys[1000], want.mapLow);
        EXPECT_EQ(o.socket[s].phys[1001], want.mapLow + 1);
        for (ULONG c = 0; c < 2; ++c) {
            const Bytes page = f.DevicePage(s, want.mapLow + c, 0);
            const ffxtest::Bmp b = ffxtest::DecodeBmp(page, kMain);
            EXPECT_TRUE(b.signature);
            EXPECT_TRUE(b.parityOdd);
            EXPECT_TRUE(b.repeats);
            EXPECT_EQ(b.area, 1000u);
            EXPECT_EQ(b.block, 17u);  // 131072 bytes
            EXPECT_EQ(b.copy, c == 0 ? 0x0000u : 0xFFFFu);
            EXPECT_EQ(b.pageSize, 2048u);
            EXPECT_EQ(b.reserve, 24u);
            EXPECT_EQ(b.entries, Entries(want.entries, 504));
            EXPECT_TRUE(std::all_of(page.begin() + kMain, page.end(), [](uint8_t x) { return x == 0xFF; }));
            for (uint32_t pg : {1u, 63u}) EXPECT_TRUE(f.PageErased(s, want.mapLow + c, pg));
        }
    }
    // The copy-0 header of socket 1 byte for byte.
    const Bytes head = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C, 0xE8, 0x03, 0x00, 0x80, 0x11, 0x80, 0x00, 0x00,
                        0xE8, 0x03, 0x00, 0x80, 0x11, 0x80, 0x00, 0x08, 0xFF, 0xFF, 0x18, 0x80, 0x18, 0x80, 0xFF, 0xFF};
    EXPECT_TRUE(f.PageIs(1, 1022, 0, head));
    EXPECT_EQ(f.PageHead(1, 1023, 0, 16, 0)[14], 0xFF);
}

// Sockets the reserve cannot serve are failed and get nothing: no map page, no block.
TEST(FlashFxV3, SocketsBeyondTheReserveAreFailedAndGetNoPages) {
    const std::vector<uint32_t> alternate = {1001, 1003, 1005, 1007, 1009, 1011, 1013, 1015, 1017, 1019, 1021, 1023};
    SchemeDriver d;
    ASSERT_TRUE(d.Start(0x4c, {{4, schemetest::Range(100, 123)},   // 23 bad: one too many
                               {3, schemetest::Range(100, 122)},   // 22 pass
                               {2, alternate}})                    // no two adjacent free blocks
                    .Ok());
    EXPECT_TRUE(d.EventLogHasLine("Reserved block array too small, need:23 blocks on DUT1 \n"));
    EXPECT_TRUE(d.EventLogHasLine("No two adjacent free reserved blocks for the block map on DUT3 \n"));
    EXPECT_EQ(d.FailedSockets(), 0x2u | 0x8u);
    for (unsigned s : {4u, 2u}) {
        EXPECT_EQ(d.FailReportsOf(s).size(), 1u);
        for (ULONG l : {0u, 100u, 1000u, 1001u}) EXPECT_EQ(d.Translate(l)[s], kNone) << s << " " << l;
        EXPECT_FALSE(d.PageData(1000, 0).Programmed(s));
    }
    EXPECT_EQ(d.Translate(100)[3], 1021u);  // 22 replacements below the map blocks 1023, 1022
    EXPECT_EQ(d.Translate(121)[3], 1000u);
    EXPECT_TRUE(d.PageData(1000, 0).Programmed(3));
    EXPECT_TRUE(d.Destroy().Ok());
    EXPECT_EQ(SchemeDriver::PoolLive(), d.PoolLiveAtStart());
}

struct ShapeRow {
    const char* what;
    Geometry geo;
    uint32_t rba, area, block, pageSize, entries;
};
Geometry PageOf(ULONG blocks, ULONG ppb, ULONG main, ULONG spare) {
    Geometry g;
    g.blocks = blocks;
    g.pagesPerBlock = ppb;
    g.mainBytes = main;
    g.spareBytes = spare;
    return g;
}
const ShapeRow kShapes[] = {
    {"512-byte pages: 16384-byte blocks keep their size as code", Geometry::SmallPage(), 96, 4000, 0x4000, 512, 120},
    {"4096-byte pages carry 2048", Geometry::LargePage4K(), 48, 2000, 18, 2048, 1016},
    {"64-page 512-byte blocks: 32768 is code 15", PageOf(2048, 64, 512, 16), 48, 2000, 15, 512, 120},
};

TEST(FlashFxV3, HeaderFieldsFollowTheGeometry) {
    for (const ShapeRow& r : kShapes) {
        SCOPED_TRACE(r.what);
        SchemeDriver d(r.geo);
        ASSERT_TRUE(d.Start(0x4c, {}).Ok());
        const schemetest::PageOut p = d.PageData(r.geo.blocks - r.rba, 0);
        ASSERT_TRUE(p.call.Ok());
        const ffxtest::Bmp b = ffxtest::DecodeBmp(p.socket[1], r.geo.mainBytes);
        EXPECT_TRUE(b.signature && b.parityOdd && b.repeats);
        EXPECT_EQ(b.area, r.area);
        EXPECT_EQ(b.block, r.block);
        EXPECT_EQ(b.pageSize, r.pageSize);
        EXPECT_EQ(b.reserve, r.rba);
        EXPECT_EQ(b.entries.size(), r.entries);
        EXPECT_EQ(d.Translate(r.geo.blocks - r.rba)[1], r.geo.blocks - 2);
    }
    // A reserve with more blocks than the page has entries is refused.
    SchemeDriver d(PageOf(8192, 32, 512, 16));
    ASSERT_TRUE(d.Build(0x4c).Ok());
    const schemetest::Call c = d.Init();
    EXPECT_EQ(c.code, unsigned(ERR_BAD_DATA)) << c.Text();
    EXPECT_EQ(c.message, "192 reserved blocks do not fit the 120 entries of a 512-byte block-map page");
}

TEST(FlashFxV3, Bus16ExchangesEveryPairAndListsTheMarks) {
    SchemeDriver d(Geometry::Bus16());
    ASSERT_TRUE(d.Start(0x4c, {{1, {5}}}).Ok());
    const Bytes head = {0xC0, 0xDB, 0x77, 0x95, 0x5C, 0x7A, 0x2C, 0xF7, 0x03, 0xE8, 0x80, 0x00, 0x80, 0x11, 0x00, 0x00,
                        0x03, 0xE8, 0x80, 0x00, 0x80, 0x11, 0x08, 0x00, 0xFF, 0xFF, 0x80, 0x18, 0x80, 0x18, 0xFF, 0xFF};
    const schemetest::PageOut p = d.PageData(1000, 0);
    EXPECT_EQ(Bytes(p.socket[2].begin(), p.socket[2].begin() + 32), head);
    const ffxtest::Bmp b = ffxtest::DecodeBmp(ffxtest::Unswap(p.socket[1], 2), kMain);
    EXPECT_EQ(b.entries[2], kRepl + 5);
    EXPECT_EQ(d.Translate(5)[1], 1021u);
    BadBlockMgr* m = d.Scheme();
    ASSERT_TRUE(m->HasSpecialBBmark());
    const USHORT* marks = m->GetSpecialBBmark();
    EXPECT_EQ(std::vector<USHORT>(marks, marks + 7), (std::vector<USHORT>{3, 0, 3, 0, 0, 0, 15}));
    SchemeDriver x8;
    ASSERT_TRUE(x8.Start(0x4c, {}).Ok());
    EXPECT_FALSE(x8.Scheme()->HasSpecialBBmark());
    EXPECT_EQ(x8.Scheme()->GetSpecialBBmark(), nullptr);
}

// ---- 4.1 -----------------------------------------------------------------------------------

// The spare of a map page the way the settings say: FF but the status byte and the codes.
Bytes WantSpare41(const Bytes& page, int status, int ecc1, int ecc2, unsigned chunks) {
    Bytes want(64, 0xFF);
    if (status >= 0) want[status] = 0x0F;
    for (unsigned j = 0; j < chunks; ++j) {
        const Bytes c = ffxtest::DclCode3(&page[512 * j]);
        for (unsigned k = 0; k < 3; ++k) {
            want[ecc1 + 3 * j + k] = c[k];
            want[ecc2 + 3 * j + k] = c[k];
        }
    }
    return want;
}

struct Spare41Row {
    const char* what;
    Settings settings;
    int status, ecc1, ecc2;
    unsigned chunks;
    const char* line;  // event-log line
};
const Spare41Row kSpare41[] = {
    {"defaults: chunk 0 only", {}, 7, 12, 8, 1, "Two copies of ECC result stored from #12 and #8 of spare area, 0 based."},
    {"distance 24: four chunks", {{"ECC1 store from", 40}, {"ECC2 store from", 16}}, 15, 40, 16, 4,
     "Two copies of ECC result stored from #40 and #16 of spare area, 0 based."},
    {"62 does not fit a 64-byte spare", {{"ECC1 store from", 62}}, 7, 12, 8, 1,
     "Two copies of ECC result stored from #12 and #8 of spare area, 0 based."},
    {"hardware ECC: the status byte at 3 only", {{"Hardware ECC", 1}}, 3, 0, 0, 0, "HW ECC will be used for the header."},
    {"status position past the spare", {{"Block Status Position", 64}}, -1, 12, 8, 1, nullptr},
};

TEST(FlashFxV41, MapPageSpareCarriesStatusAndCodeCopies) {
    for (const Spare41Row& r : kSpare41) {
        SCOPED_TRACE(r.what);
        SchemeFixture f;
        SchemeJob job = MapJob(0xd2, f);
        job.settings = r.settings;
        const SchemeOutcome o = f.RunJob(job);
        schemetest::ExpectAllOk(o);
        if (r.line) {
            EXPECT_TRUE(o.LogHas(r.line));
        }
        const std::string status = "Block Status is stored at #" + std::to_string(r.status) +
                                   "th byte of spare area, 0 based. will be updated";
        EXPECT_EQ(o.LogFind("Block Status is stored"), r.status >= 0 ? status : "");
        for (const auto& [s, want] : kMapWant) {
            for (ULONG c = 0; c < 2; ++c) {
                const Bytes page = f.DevicePage(s, want.mapLow + c, 0);
                EXPECT_EQ(ffxtest::DecodeBmp(page, kMain).entries, Entries(want.entries, 504));
                EXPECT_EQ(Bytes(page.begin() + kMain, page.end()), WantSpare41(page, r.status, r.ecc1, r.ecc2, r.chunks))
                    << "socket " << s << " copy " << c;
            }
            EXPECT_TRUE(f.PageErased(s, want.mapLow, 1));
        }
    }
}

// Without the header code and under the OMAP scheme the pages are the 3.0 scheme's, but for
// spare byte 3 under OMAP.
TEST(FlashFxV41, HeaderEccOffAndOmapKeepTheV3Pages) {
    std::map<ULONG, std::map<unsigned, Bytes>> pages;
    for (ULONG id : {0x4cu, 0xd2u, 0xd4u}) {
        SchemeDriver d;
        if (id == 0xd2) d.Set("FlashFX: Header ECC", 0);
        ASSERT_TRUE(d.Start(id, {{4, {1023}}, {3, {5, 9}}}).Ok());
        for (unsigned s = 1; s <= 4; ++s) pages[id][s] = d.PageData(1000, 0).socket[s];
        if (id == 0xd4) {
            EXPECT_EQ(d.Scheme()->QueryExpOnChipECCState(3), 0);
            EXPECT_EQ(d.Scheme()->QueryExpOnChipECCState(4), 15);
            EXPECT_TRUE(d.EventLogHasLine("OMAP ECC result store from #2 byte of spare area, 0 based.\n"));
        }
    }
    for (unsigned s = 1; s <= 4; ++s) {
        EXPECT_EQ(pages[0xd2][s], pages[0x4c][s]);
        Bytes omap = pages[0x4c][s];
        omap[kMain + 3] = 0x00;
        EXPECT_EQ(pages[0xd4][s], omap);
    }
}

TEST(FlashFxV41, OmapSettings) {
    SchemeDriver d;
    d.Set("ECC store from", 60);
    d.Set("OMAP ECC Block Cnt", 10);
    ASSERT_TRUE(d.Start(0xd4, {}).Ok());
    EXPECT_TRUE(d.EventLogHasLine("WARNNING! The value 60 of [ECC store from] is invalid, max #51 allowed\n"));
    EXPECT_TRUE(d.EventLogHasLine("OMAP ECC result store from #2 byte of spare area, 0 based.\n"));
    EXPECT_EQ(d.Scheme()->QueryExpOnChipECCState(9), 0);
    EXPECT_EQ(d.Scheme()->QueryExpOnChipECCState(10), 15);
    SchemeDriver ok;
    ok.Set("ECC store from", 51);
    ASSERT_TRUE(ok.Start(0xd4, {}).Ok());
    EXPECT_TRUE(ok.EventLogHasLine("OMAP ECC result store from #51 byte of spare area, 0 based.\n"));
}

// The 4.1 schemes patch page 0 of their map blocks in place: a block past them (N + 2, still
// inside the image) is refused and the host's image keeps its bytes.
TEST(FlashFxV41, BlocksPastTheMapBlocksAreRefusedAndTheImageKept) {
    for (ULONG id : {0xd2u, 0xd4u}) {
        SCOPED_TRACE(id);
        SchemeDriver d;
        ASSERT_TRUE(d.Start(id, {{1, {5}}}).Ok());
        ASSERT_EQ(d.ProgBlocks(), 1002u);
        OneBlock past(d.geo(), 1002);
        const Bytes before = past.bytes;
        const schemetest::PageOut p = d.PageData(1002, 0, past.w);
        EXPECT_EQ(p.call.code, unsigned(ERR_OUT_OF_RANGE)) << p.call.Text();
        EXPECT_EQ(past.bytes, before);
        // The map blocks and the user blocks are served as before.
        EXPECT_TRUE(d.PageData(1001, 0).call.Ok());
        OneBlock user(d.geo(), 999);
        const schemetest::PageOut u = d.PageData(999, 0, user.w);
        ASSERT_TRUE(u.call.Ok());
        EXPECT_EQ(u.ptr[1], user.bytes.data());
        EXPECT_EQ(user.bytes, Bytes(d.geo().BlockBytes(), 0xFF));
    }
}

// x16: the code is taken over the 8-bit layout and exchanged with the rest; the status byte
// is written as stored.
TEST(FlashFxV41, Bus16CodesInTheEightBitLayout) {
    SchemeDriver d(Geometry::Bus16());
    ASSERT_TRUE(d.Start(0xd2, {{1, {5}}}).Ok());
    const Bytes stored = d.PageData(1001, 0).socket[1];
    const Bytes page8 = ffxtest::Unswap(stored, 2);
    EXPECT_EQ(ffxtest::DecodeBmp(page8, kMain).entries[2], kRepl + 5);
    EXPECT_EQ(stored[kMain + 7], 0x0F);
    Bytes want = WantSpare41(page8, -1, 12, 8, 1);
    want[6] = 0x0F;  // at 7 as stored: 6 in the 8-bit layout
    EXPECT_EQ(Bytes(page8.begin() + kMain, page8.end()), want);
}

// The composites build 0xd2 through the registry over a part of the device: its block 0 a
// later chip block, its own numbering throughout.
TEST(FlashFxV41, BuiltOverAPartOfTheDevice) {
    const struct {
        ULONG blocks;  // 6..1003 and 600..1023
        ULONG rba;
        std::map<unsigned, std::vector<uint32_t>> bad;
        ULONG mapLow1;  // socket 1's copy 0
        ULONG repl5;    // socket 1's replacement of its block 5
        Geometry g;
    } rows[] = {
        {998, 23, {{1, {5, 997}}, {2, {}}}, 995, 994, Geometry()},
        {424, 9, {{1, {5}}, {4, {420, 423}}}, 422, 421, Geometry()},
        {998, 23, {{1, {5, 997}}}, 995, 994, Geometry::Bus16()},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.blocks);
        const int pool = SchemeDriver::PoolLive();
        {
            SchemeDriver d(r.g);
            d.Params().dev_blocks = r.blocks;
            d.Params().img_blocks = r.blocks;
            ASSERT_TRUE(d.Start(0xd2, r.bad).Ok());
            const ULONG N = r.blocks - r.rba;
            EXPECT_EQ(d.ProgBlocks(), N + 2);
            EXPECT_EQ(d.Translate(N)[1], r.mapLow1);
            EXPECT_EQ(d.Translate(N + 1)[1], r.mapLow1 + 1);
            EXPECT_EQ(d.Translate(5)[1], r.repl5);
            EXPECT_EQ(d.Translate(N + 1)[2], r.blocks - 1);
            for (ULONG l = 0; l < N + 2; ++l)
                for (unsigned s = 1; s <= 4; ++s) ASSERT_LT(d.Translate(l)[s], r.blocks);
            const Bytes page = ffxtest::Unswap(d.PageData(N, 0).socket[1], r.g.WordBytes());
            const ffxtest::Bmp b = ffxtest::DecodeBmp(page, kMain);
            EXPECT_TRUE(b.signature && b.parityOdd);
            EXPECT_EQ(Bytes(page.begin() + kMain + 8, page.begin() + kMain + 11), ffxtest::DclCode3(page.data()));
            EXPECT_EQ(b.area, N);
            EXPECT_EQ(b.reserve, r.rba);
            EXPECT_EQ(b.entries[r.blocks - 1 - r.repl5], kRepl + 5);
            EXPECT_TRUE(d.Destroy().Ok());
        }
        EXPECT_EQ(SchemeDriver::PoolLive(), pool);
    }
}

// ---- 3.0 with the 6-byte code ------------------------------------------------------------------

struct WalkRow {
    const char* what;
    std::map<unsigned, std::vector<uint32_t>> bad;  // on socket 1
    ULONG mapLow;
    std::map<ULONG, ULONG> moved;
    std::vector<uint32_t> entries;
};
const WalkRow kWalk[] = {
    {"no bad block", {}, 1022, {}, {kMap, kMap}},
    {"user block 7 and reserve block dev - 3", {{1, {7, 1021}}}, 1022, {{7, 1020}}, {kMap, kMap, kBad, kRepl + 7}},
    {"dev - 2 bad: the top block given up beside it", {{1, {1022}}}, 1020, {}, {kBad, kBad, kMap, kMap}},
    {"top block bad", {{1, {5, 1023}}}, 1021, {{5, 1020}}, {kBad, kMap, kMap, kRepl + 5}},
};

TEST(FlashFxMvecc, TopDownWalkAndSixByteCodes) {
    for (const WalkRow& r : kWalk) {
        SCOPED_TRACE(r.what);
        SchemeDriver d;
        ASSERT_TRUE(d.Start(0x8e, r.bad).Ok());
        EXPECT_EQ(d.ProgBlocks(), 1002u);
        EXPECT_EQ(d.Translate(1000)[1], r.mapLow);
        EXPECT_EQ(d.Translate(1001)[1], r.mapLow + 1);
        for (const auto& [l, p] : r.moved) EXPECT_EQ(d.Translate(l)[1], p);
        for (ULONG c = 0; c < 2; ++c) {
            const Bytes page = d.PageData(1000 + c, 0).socket[1];
            const ffxtest::Bmp b = ffxtest::DecodeBmp(page, kMain);
            EXPECT_TRUE(b.signature && b.parityOdd && b.repeats);
            EXPECT_EQ(b.copy, c ? 0xFFFFu : 0u);
            EXPECT_EQ(b.area, 1000u);
            EXPECT_EQ(b.entries, Entries(r.entries, 504));
            Bytes want(64, 0xFF);
            for (unsigned j = 0; j < 4; ++j) {
                const Bytes e = montest::Ref6Byte(&page[512 * j], 1);
                std::copy(e.begin(), e.end(), want.begin() + 40 + 6 * j);
            }
            EXPECT_EQ(Bytes(page.begin() + kMain, page.end()), want);
        }
    }
    // With no bad block the map pages are the 3.0 scheme's up to spare byte 40.
    SchemeDriver v3, mv;
    ASSERT_TRUE(v3.Start(0x4c, {}).Ok());
    ASSERT_TRUE(mv.Start(0x8e, {}).Ok());
    const Bytes a = v3.PageData(1000, 0).socket[2], b = mv.PageData(1000, 0).socket[2];
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + kMain + 40, b.begin()));
}

TEST(FlashFxMvecc, RefusalsAndBus16) {
    // A walk that leaves the reserve: every other block bad from 1022 down.
    SchemeDriver d;
    ASSERT_TRUE(d.Start(0x8e, {{4, {1000, 1002, 1004, 1006, 1008, 1010, 1012, 1014, 1016, 1018, 1020, 1022}}}).Ok());
    EXPECT_TRUE(d.EventLogHasLine("Reserved block array too small, need:12 blocks on DUT1 \n"));
    EXPECT_EQ(d.FailedSockets(), 0x8u);
    EXPECT_EQ(d.Translate(1000)[4], kNone);
    EXPECT_FALSE(d.PageData(1000, 0).Programmed(4));

    SchemeDriver small(Geometry::SmallPage());
    ASSERT_TRUE(small.Build(0x8e).Ok());
    const schemetest::Call c = small.Init();
    EXPECT_EQ(c.code, unsigned(ERR_BAD_DATA)) << c.Text();
    EXPECT_EQ(c.message, "16-byte spare area: the map page's 6-byte codes need 46 bytes");

    SchemeDriver x16(Geometry::Bus16());
    ASSERT_TRUE(x16.Start(0x8e, {}).Ok());
    const Bytes page = x16.PageData(1001, 0).socket[3];
    EXPECT_EQ(ffxtest::DecodeBmp(ffxtest::Unswap(page, 2), kMain).copy, 0xFFFFu);
    for (unsigned j = 0; j < 4; ++j) {
        const Bytes e = montest::Ref6Byte(&page[512 * j], 2);  // the exchanged buffer, as words
        EXPECT_EQ(Bytes(page.begin() + kMain + 40 + 6 * j, page.begin() + kMain + 46 + 6 * j),
                  (Bytes{e[1], e[0], e[3], e[2], e[5], e[4]}));
    }
}

// ---- TI X-Loader and FlashFX 3.0 ------------------------------------------------------------------

TEST(FlashFxTiXl, ImagesShiftIntoTheirPaddingAndTheFsAreaIsMapped) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x8d;
    for (uint32_t b : {0u, 3u, 11u, 51u, 53u, 60u, 108u, 200u}) job.imageAt[b] = f.Block(b + 1);
    job.imageAt[1004] = Bytes(1, 0xFF);
    job.imageAt[1005] = Bytes(1, 0xFF);
    job.bad = {{4, {10}}, {3, {52, 60}}, {2, {200}}, {1, {1023}}};
    const SchemeOutcome o = f.RunJob(job);
    schemetest::ExpectAllOk(o);
    EXPECT_TRUE(o.LogHas("1st ptn, start at blk #0, total #52 blks\n"));
    EXPECT_TRUE(o.LogHas("2nd ptn, start at blk #53, total #56 blks\n"));
    EXPECT_TRUE(o.LogHas("FFX ptn, start at blk #165\n"));
    EXPECT_EQ(o.progBlocks, 1006u);  // the job's 20 reserved blocks
    const std::map<unsigned, std::map<ULONG, ULONG>> moved = {
        {4, {{11, 12}, {51, 52}}}, {3, {{60, 61}, {108, 109}}}, {2, {{200, 1021}}}, {1, {}}};
    const std::map<unsigned, ULONG> mapLow = {{4, 1022}, {3, 1022}, {2, 1022}, {1, 1021}};
    const std::map<unsigned, std::vector<uint32_t>> entries = {
        {4, {kMap, kMap}}, {3, {kMap, kMap}}, {2, {kMap, kMap, 0x00000023}}, {1, {kBad, kMap, kMap}}};
    for (unsigned s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_TRUE(o.socket[s].fails.empty());
        EXPECT_EQ(o.socket[s].imageMismatch, (std::vector<uint32_t>{1004, 1005}));
        for (ULONG l : {0u, 3u, 11u, 51u, 53u, 60u, 108u, 200u})
            EXPECT_EQ(o.socket[s].phys[l], moved.at(s).count(l) ? moved.at(s).at(l) : l) << l;
        for (ULONG pad : {52u, 109u, 164u}) EXPECT_EQ(o.socket[s].phys[pad], kNone);
        EXPECT_EQ(o.socket[s].phys[1004], mapLow.at(s));
        const ffxtest::Bmp b = ffxtest::DecodeBmp(f.DevicePage(s, mapLow.at(s) + 1, 0), kMain);
        EXPECT_TRUE(b.signature && b.parityOdd && b.repeats);
        EXPECT_EQ(b.copy, 0xFFFFu);
        EXPECT_EQ(b.area, 859u - 20);  // FlashFX area less its reserve 859 x 3 / 128
        EXPECT_EQ(b.block, 0u);        // 2048 x 64 main words: low 16 bits 0
        EXPECT_EQ(b.reserve, 20u);
        EXPECT_EQ(b.entries, Entries(entries.at(s), 504));
    }
    EXPECT_TRUE(f.PageHead(1, 1022, 0, 16).size() == 16 && f.PageHead(1, 1022, 0, 16)[12] == 0x00 &&
                f.PageHead(1, 1022, 0, 16)[13] == 0x80);
    // The paddings are out of the program selection.
    std::vector<ULONG> off;
    for (const auto& e : o.selections)
        if (e.what == schemetest::SelectEvent::SET && e.kind == 1 && e.on == 0 && e.block < 1004) off.push_back(e.block);
    EXPECT_EQ(off, schemetest::Cat({{52}, schemetest::Range(109, 165)}));
}

struct TiRefusal {
    const char* what;
    Settings settings;
    std::vector<uint32_t> bad;  // socket 4 (DUT 0)
    const char* line;           // nullptr: served
};
const TiRefusal kTiSockets[] = {
    {"two bad blocks below image 2", {}, {3, 10}, "There are too many bad blocks in Image 1 on the device need:2 blocks of padding on DUT4 \n"},
    {"block 53 counts for image 2", {}, {3, 53}, nullptr},
    {"three bad blocks in image 2 with two padding blocks", {{"TI Partition: 2nd Image Code Size (blocks)", 110}},
     {60, 70, 80}, "There are too many bad blocks in Image 2 on the device need:3 blocks of padding on DUT4 \n"},
    {"a bad block below a later image 1", {{"TI Parition: 1st Image Start Block", 2}, {"TI Partition: 1st Image Code Size (blocks)", 50}},
     {0}, "There are 1 bad blocks below Image 1 at blk #2 on DUT4 \n"},
    {"second-highest block bad: both top blocks given up", {}, {1022}, nullptr},
};

TEST(FlashFxTiXl, SocketsThePartitionsCannotServe) {
    for (const TiRefusal& r : kTiSockets) {
        SCOPED_TRACE(r.what);
        SchemeDriver d;
        for (const auto& e : r.settings) d.Set(e.first, e.second);
        ASSERT_TRUE(d.Start(0x8d, {{4, r.bad}}).Ok());
        if (r.line == nullptr) {
            EXPECT_EQ(d.FailedSockets(), 0u);
            for (ULONG l = 0; l < 1006; ++l)
                if (l != 52 && (l < 109 || l > 164)) {
                    ASSERT_LT(d.Translate(l)[4], 1024u) << l;
                }
            continue;
        }
        EXPECT_TRUE(d.EventLogHasLine(r.line)) << d.EventLogFind("DUT4");
        EXPECT_EQ(d.FailedSockets(), 0x8u);
        for (ULONG l : {0u, 60u, 300u, 1004u}) EXPECT_EQ(d.Translate(l)[4], kNone);
        EXPECT_FALSE(d.PageData(1004, 0).Programmed(4));
        EXPECT_TRUE(d.PageData(1004, 0).Programmed(3));
    }
    SchemeDriver top;
    ASSERT_TRUE(top.Start(0x8d, {{1, {1022}}}).Ok());
    EXPECT_EQ(top.Translate(1004)[1], 1020u);
    EXPECT_EQ(ffxtest::DecodeBmp(top.PageData(1004, 0).socket[1], kMain).entries, Entries({kBad, kBad, kMap, kMap}, 504));
}

TEST(FlashFx, LayoutsThatCannotWorkAreRefused) {
    const schemetest::Refusal rows[] = {
        {"images out of order", 0x8d, {{"TI Partition: 2nd Image Start Block", 170}}, ERR_ALG_FAILED,
         "Image 1 followed by 2 then File System"},
        {"image 1 longer than its slot", 0x8d, {{"TI Partition: 1st Image Code Size (blocks)", 54}}, ERR_ALG_FAILED,
         "'TI Partition: 1st Image Code Size (blocks)' = 54 does not fit blocks 0 to 52"},
        {"image 2 longer than its slot", 0x8d, {{"TI Partition: 2nd Image Code Size (blocks)", 113}}, ERR_ALG_FAILED,
         "'TI Partition: 2nd Image Code Size (blocks)' = 113 does not fit blocks 53 to 164"},
        {"FS start in the reserve", 0x8d, {{"TI Partition: FS Image Start Block", 1010}}, ERR_ALG_FAILED,
         "'TI Partition: FS Image Start Block' = 1010 leaves no FlashFX area below block 1004"},
        {"FS start at the device end", 0x8d, {{"TI Partition: FS Image Start Block", 1024}}, ERR_ALG_FAILED,
         "'TI Partition: FS Image Start Block' = 1024 is beyond the device of 1024 blocks"},
        {"3.3: a reserve of max + 2 blocks larger than the device", 0xce, {{"BB: max allowed", 1023}}, ERR_ALG_FAILED,
         "1025 reserved blocks and 1024 image blocks do not fit the device of 1024 blocks"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        SchemeDriver d;
        for (const auto& e : r.settings) d.Set(e.first, e.second);
        ASSERT_TRUE(d.Build(r.scheme).Ok());
        const schemetest::Call c = d.Init();
        EXPECT_EQ(c.code, r.error) << c.Text();
        EXPECT_EQ(c.message, r.message);
    }
}

// ---- 3.3 header ------------------------------------------------------------------------------------

struct Header33 {
    uint32_t serial, ppb, log2main, R, devLessR, next, crc;
    bool fixed;  // "dBBM5.00", 12, the zeros and the 1 where the format has them
    bool crcOk;  // CRC-32 over the header with 44-47 zero
    std::vector<uint32_t> entries;
};
Header33 DecodeHeader33(Bytes h, unsigned wordBytes) {
    h = ffxtest::Unswap(h, wordBytes);
    Header33 d;
    const uint32_t R = ffxtest::Le16(&h[20]);
    d.serial = ffxtest::Le32(&h[8]);
    d.ppb = ffxtest::Le16(&h[16]);
    d.log2main = h[18];
    d.R = R;
    d.devLessR = ffxtest::Le32(&h[24]);
    d.next = ffxtest::Le32(&h[36]);
    d.crc = ffxtest::Le32(&h[44]);
    if (48 + 4 * size_t(R) > h.size()) {  // not a header: nothing more to read
        d.fixed = d.crcOk = false;
        return d;
    }
    d.fixed = std::string(h.begin(), h.begin() + 8) == "dBBM5.00" && ffxtest::Le32(&h[12]) == 12 && h[19] == 0 &&
              ffxtest::Le16(&h[22]) == 0 && ffxtest::Le32(&h[28]) == R && ffxtest::Le32(&h[32]) == 1 &&
              h[39] == 0 && ffxtest::Le32(&h[40]) == 0;
    Bytes z(h.begin(), h.begin() + 48 + 4 * R);
    std::fill(z.begin() + 44, z.begin() + 48, 0);
    d.crcOk = ffxtest::Crc32(z.data(), z.size()) == d.crc;
    for (uint32_t k = 0; k < R; ++k) d.entries.push_back(ffxtest::Le32(&h[48 + 4 * k]));
    return d;
}
constexpr uint32_t kHdr = 0x10000000u;

TEST(FlashFxV33, HeaderBlockEntriesAndCrcPerSocket) {
    {
        const char* check = "123456789";
        EXPECT_EQ(ffxtest::Crc32(reinterpret_cast<const uint8_t*>(check), 9), 0xCBF43926u);  // zlib's
    }
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xce;
    job.settings = {{"Serial Number", 1}};
    job.imageAt = {{0, f.Block(1)}, {5, f.Block(2)}, {9, f.Block(3)}, {1022, f.Block(4)}};
    job.bad = {{4, {}}, {3, {1023}}, {2, {5}}, {1, {5, 9}}};
    const SchemeOutcome o = f.RunJob(job);
    schemetest::ExpectAllOk(o);
    EXPECT_EQ(o.progBlocks, 1024u);
    EXPECT_TRUE(o.LogHas("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n"));
    // The long line in pieces of at most 85 characters.
    EXPECT_NE(o.LogFind("Please note the blocks from #1000 to #1023"), "");
    for (const auto& l : o.eventLog) EXPECT_LE(l.size(), 85u) << l;
    const struct {
        unsigned s;
        ULONG header, next;
        std::map<ULONG, ULONG> moved;
        std::vector<uint32_t> entries;
    } want[] = {
        {4, 1022, 1023, {}, {kHdr + 1023, kHdr + 1022}},
        {3, 1021, 1022, {}, {1023, kHdr + 1022, kHdr + 1021}},
        {2, 1022, 1023, {{5, 1021}}, {kHdr + 1023, kHdr + 1022, 5}},
        {1, 1022, 1023, {{5, 1021}, {9, 1020}}, {kHdr + 1023, kHdr + 1022, 5, 9}},
    };
    for (const auto& w : want) {
        SCOPED_TRACE("socket " + std::to_string(w.s));
        EXPECT_EQ(o.socket[w.s].phys[1022], w.header);
        for (ULONG l : {0u, 5u, 9u}) EXPECT_EQ(o.socket[w.s].phys[l], w.moved.count(l) ? w.moved.at(l) : l);
        EXPECT_EQ(o.socket[w.s].imageMismatch, std::vector<uint32_t>{1022});
        const Bytes page = f.DevicePage(w.s, w.header, 0);
        const Header33 h = DecodeHeader33(page, 1);
        EXPECT_TRUE(h.fixed);
        EXPECT_TRUE(h.crcOk);
        EXPECT_EQ(h.serial, 1u);
        EXPECT_EQ(h.ppb, 64u);
        EXPECT_EQ(h.log2main, 11u);
        EXPECT_EQ(h.R, 26u);
        EXPECT_EQ(h.devLessR, 998u);
        EXPECT_EQ(h.next, w.next);
        EXPECT_EQ(h.entries, Entries(w.entries, 26));
        EXPECT_TRUE(std::all_of(page.begin() + 152, page.begin() + kMain, [](uint8_t x) { return x == 0xFF; }));
        const Bytes image = f.ImageBlock(1022);
        EXPECT_TRUE(std::equal(page.begin() + kMain, page.end(), image.begin() + kMain));  // the image's spare
        EXPECT_TRUE(f.PageIs(w.s, w.header, 1, Bytes(image.begin() + kPage, image.begin() + 2 * kPage)));
    }
    EXPECT_TRUE(f.PageIs(4, 1022, 0, {0x64, 0x42, 0x42, 0x4D, 0x35, 0x2E, 0x30, 0x30, 0x01, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00,
                                      0x00, 0x40, 0x00, 0x0B, 0x00, 0x1A, 0x00, 0x00, 0x00, 0xE6, 0x03, 0x00, 0x00, 0x1A, 0x00,
                                      0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3C,
                                      0x68, 0x71, 0xC8, 0xFF, 0x03, 0x00, 0x10, 0xFE, 0x03, 0x00, 0x10, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(f.PageIs(2, 1022, 0, {0x25, 0x44, 0x84, 0x98, 0xFF, 0x03, 0x00, 0x10, 0xFE, 0x03, 0x00, 0x10, 0x05, 0x00,
                                      0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
                         44));
    // The top 24 logical blocks but the header block are out of programming; the two lowest
    // reserve blocks are not. (The scheme's selection ends with the header block's; the
    // algorithm then takes that block out of the job proper while it writes it beforehand.)
    std::vector<ULONG> off;
    for (const auto& e : o.selections) {
        if (e.what != schemetest::SelectEvent::SET || e.kind != 1) continue;
        if (e.block == 1022 && e.on == 1) break;
        if (e.on == 0) off.push_back(e.block);
    }
    std::sort(off.begin(), off.end());
    EXPECT_EQ(off, schemetest::Cat({schemetest::Range(1000, 1022), {1023}}));
}

TEST(FlashFxV33, SocketsWithoutHeaderBlocksOrReplacementsGetNothing) {
    const struct {
        const char* what;
        std::vector<uint32_t> bad;  // socket 4 (DUT 0)
        const char* line;           // nullptr: served
        ULONG lowestRepl;
    } rows[] = {
        {"23 top blocks bad: no header block above 1000", schemetest::Range(1001, 1024),
         "FAILED to found m_HeaderPhyBlockNext at dut0", 0},
        {"22 top blocks bad: the header blocks are 1001 and 1000", schemetest::Range(1002, 1024), nullptr, 0},
        {"22 user blocks bad: the last replacement is block 1000", schemetest::Range(100, 122), nullptr, 1000},
        {"23 user blocks bad: none from the two image-holding reserve blocks", schemetest::Range(100, 123),
         "FAILED to found a reserved block for block 122 at dut0", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        SchemeDriver d;
        ASSERT_TRUE(d.Start(0xce, {{4, r.bad}}).Ok());
        if (r.line == nullptr) {
            EXPECT_EQ(d.FailedSockets(), 0u);
            for (ULONG l = 0; l < 1024; ++l) {
                const ULONG p = d.Translate(l)[4];
                ASSERT_TRUE(p == kNone || (p < 1024 && (p < 998 || p >= 1000 || p == l))) << l << " -> " << p;
            }
            if (r.lowestRepl) {
                EXPECT_EQ(d.Translate(121)[4], r.lowestRepl);
            }
            continue;
        }
        EXPECT_TRUE(d.EventLogHasLine(r.line));
        EXPECT_EQ(d.FailedSockets(), 0x8u);
        for (ULONG l : {0u, 100u, 1022u}) EXPECT_EQ(d.Translate(l)[4], kNone);
        OneBlock b(d.geo(), 1022);
        EXPECT_FALSE(d.PageData(1022, 0, b.w).Programmed(4));
        EXPECT_TRUE(d.PageData(1022, 0, b.w).Programmed(3));
    }
}

TEST(FlashFxV33, OtherShapes) {
    {  // 512-byte pages: log2 9, and a header longer than one page continues on page 1
        Geometry g = Geometry::SmallPage();
        SchemeDriver d(g);
        d.Set("BB: max allowed", 120);
        ASSERT_TRUE(d.Start(0xce, {}).Ok());
        OneBlock b(g, 4094);
        const Bytes p0 = d.PageData(4094, 0, b.w).socket[1], p1 = d.PageData(4094, 1, b.w).socket[1];
        Bytes h(p0.begin(), p0.begin() + 512);
        h.insert(h.end(), p1.begin(), p1.begin() + 512);
        const Header33 dh = DecodeHeader33(h, 1);
        EXPECT_EQ(dh.log2main, 9u);
        EXPECT_EQ(dh.R, 122u);
        EXPECT_TRUE(dh.crcOk);
        EXPECT_EQ(dh.entries[0], kHdr + 4095);
        EXPECT_TRUE(std::all_of(p1.begin() + 536 - 512, p1.begin() + 512, [](uint8_t x) { return x == 0xFF; }));
        EXPECT_TRUE(d.PageData(4094, 2, b.w).ptr[1] == b.bytes.data() + 2 * g.PageBytes());  // the image's own
    }
    {  // "BB: max allowed" at the device size is ignored; x16 exchanges the header
        SchemeDriver d(Geometry::Bus16());
        d.Set("BB: max allowed", 1024);
        ASSERT_TRUE(d.Start(0xce, {{2, {7}}}).Ok());
        OneBlock b(d.geo(), 1022);
        const Bytes page = d.PageData(1022, 0, b.w).socket[2];
        EXPECT_EQ(Bytes(page.begin(), page.begin() + 4), (Bytes{0x42, 0x64, 0x4D, 0x42}));
        const Header33 h = DecodeHeader33(page, 2);
        EXPECT_TRUE(h.crcOk && h.fixed);
        EXPECT_EQ(h.R, 26u);
        EXPECT_EQ(h.entries[2], 7u);
    }
}

// ---- 3.3 with software codes -----------------------------------------------------------------

Bytes SpareOf(const Bytes& page, size_t main) { return Bytes(page.begin() + long(main), page.end()); }

TEST(FlashFxBcm5892, HeaderPageTagCodesAndTagCode) {
    {  // 2048 + 64, image spare FF
        SchemeDriver d;
        ASSERT_TRUE(d.Start(0xd0, {}).Ok());
        EXPECT_TRUE(d.EventLogHasLine("ECC result store from #32 byte of spare area, 0 based.\n"));
        OneBlock b(d.geo(), 1022);
        const Bytes page = d.PageData(1022, 0, b.w).socket[1];
        Bytes want(64, 0xFF);
        const Bytes tag = {0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12};
        std::copy(tag.begin(), tag.end(), want.begin());
        for (unsigned j = 0; j < 4; ++j) {
            const Bytes c = ffxtest::SwCode3(&page[512 * j]);
            std::copy(c.begin(), c.end(), want.begin() + 32 + 3 * j);
        }
        want[44] = want[45] = 0xC2;
        EXPECT_EQ(SpareOf(page, kMain), want);
        EXPECT_EQ(Bytes(want.begin() + 35, want.begin() + 44), Bytes(9, 0xFF));  // chunks of FF
        EXPECT_TRUE(DecodeHeader33(page, 1).crcOk);
    }
    {  // 512 + 16
        SchemeDriver d(Geometry::SmallPage());
        ASSERT_TRUE(d.Start(0xd0, {}).Ok());
        OneBlock b(d.geo(), 4094);
        const Bytes page = d.PageData(4094, 0, b.w).socket[1];
        Bytes want = {0x42, 0x64, 0xD9, 0x12, 0x0F, 0xFF, 0xFF, 0xFF};
        const Bytes c = ffxtest::SwCode3(page.data());
        want.insert(want.end(), c.begin(), c.end());
        want.insert(want.end(), {0xE2, 0xE2, 0xFF, 0xFF, 0xFF});
        EXPECT_EQ(SpareOf(page, 512), want);
    }
    {  // a position whose codes and tag code would pass the spare
        SchemeDriver d;
        d.Set("ECC store from", 60);
        ASSERT_TRUE(d.Start(0xd0, {}).Ok());
        EXPECT_TRUE(d.EventLogHasLine("WARNNING! The value 60 of [ECC store from] is invalid, max #50 allowed\n"));
        EXPECT_TRUE(d.EventLogHasLine("ECC result store from #32 byte of spare area, 0 based.\n"));
        SchemeDriver last;
        last.Set("ECC store from", 50);
        ASSERT_TRUE(last.Start(0xd0, {}).Ok());
        OneBlock b(last.geo(), 1022);
        const Bytes spare = SpareOf(last.PageData(1022, 0, b.w).socket[1], kMain);
        EXPECT_EQ(Bytes(spare.begin() + 62, spare.end()), (Bytes{0xC2, 0xC2}));
    }
    {  // the code is the first chunk's: FF 0F 00 for a chunk starting 01 then 00
        Bytes chunk(512, 0);
        chunk[0] = 1;
        Bytes got(3);
        NANDSwEccStore3(NANDCalcSwEcc(chunk.data(), 512), got.data());
        EXPECT_EQ(got, (Bytes{0xFF, 0x0F, 0x00}));
        EXPECT_EQ(NANDCalcSwEcc(chunk.data(), 512), 0xFFF000u);
        chunk[0] = 0;
        chunk[511] = 0x80;
        EXPECT_EQ(NANDCalcSwEcc(chunk.data(), 512), 0x000FFFu);
        Bytes rnd(512);
        for (unsigned i = 0; i < 512; ++i) rnd[i] = uint8_t(i * 37u + (i >> 4));
        NANDSwEccStore3(NANDCalcSwEcc(rnd.data(), 512), got.data());
        EXPECT_EQ(got, ffxtest::SwCode3(rnd.data()));
    }
}

TEST(FlashFxTera, HeaderInTheLastBlockWithTagAndCodes) {
    SchemeDriver none;
    ASSERT_TRUE(none.Build(0x107).Ok());
    const schemetest::Call c = none.Init();
    EXPECT_EQ(c.code, unsigned(ERR_WORKSPACE));
    EXPECT_EQ(c.message, "<<ECC store from>> missed, check Database !!!");

    SchemeDriver d;
    d.Set("ECC store from", 16);
    ASSERT_TRUE(d.Start(0x107, {{3, {1023}}}).Ok());
    EXPECT_EQ(d.Translate(1023)[1], 1023u);
    EXPECT_EQ(d.Translate(1023)[3], 1022u);
    for (ULONG l = 1002; l < 1024; ++l) EXPECT_EQ(d.host().BlockSelectGet(1, l) != 0, l < 1004 || l == 1023) << l;
    OneBlock b(d.geo(), 1023);
    const schemetest::PageOut p = d.PageData(1023, 0, b.w);
    const Header33 h = DecodeHeader33(p.socket[1], 1);
    EXPECT_TRUE(h.fixed && h.crcOk);
    EXPECT_EQ(h.R, 22u);
    EXPECT_EQ(h.next, 1022u);
    EXPECT_EQ(Bytes(p.socket[1].begin() + 36, p.socket[1].begin() + 39), (Bytes{0xFE, 0x03, 0x00}));
    EXPECT_EQ(h.entries, Entries({kHdr + 1023, kHdr + 1022}, 22));
    EXPECT_EQ(DecodeHeader33(p.socket[3], 1).entries, Entries({1023, kHdr + 1022, kHdr + 1021}, 22));
    Bytes want(64, 0xFF);
    const Bytes tag = {0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12};
    std::copy(tag.begin(), tag.end(), want.begin());
    want[44] = want[45] = 0xC2;
    for (unsigned j = 0; j < 4; ++j) {
        const Bytes code = ffxtest::SwCode3(&p.socket[1][512 * j]);
        std::copy(code.begin(), code.end(), want.begin() + 16 + 3 * j);
    }
    EXPECT_EQ(SpareOf(p.socket[1], kMain), want);

    SchemeDriver x16(Geometry::Bus16());
    x16.Set("ECC store from", 32);
    ASSERT_TRUE(x16.Start(0x107, {}).Ok());
    OneBlock b16(x16.geo(), 1023);
    const Bytes page16 = x16.PageData(1023, 0, b16.w).socket[2];
    EXPECT_EQ(Bytes(page16.begin() + kMain, page16.begin() + kMain + 6), (Bytes{0x0F, 0xFF, 0x64, 0x42, 0x12, 0xD9}));

    SchemeDriver past;
    past.Set("ECC store from", 60);
    ASSERT_TRUE(past.Build(0x107).Ok());
    const schemetest::Call cp = past.Init();
    EXPECT_EQ(cp.code, unsigned(ERR_ALG_FAILED));
    EXPECT_EQ(cp.message, "'ECC store from' = 60: the 4 codes do not fit the 64-byte spare area");

    SchemeDriver big(Geometry::LargePage4K());
    big.Set("ECC store from", 32);
    ASSERT_TRUE(big.Start(0x107, {}).Ok());
    OneBlock b4(big.geo(), 2047);
    const schemetest::PageOut p4 = big.PageData(2047, 0, b4.w);
    EXPECT_EQ(p4.call.code, unsigned(ERR_WORKSPACE));
    EXPECT_FALSE(p4.call.hasMessage);
}


// ---- board jobs of the schemes above driven call by call ----------------------------------

// The spare of a table page, the image's spare being erased.
Bytes SpareOmap(const Bytes&) {
    Bytes w(64, 0xFF);
    w[3] = 0x00;
    return w;
}
Bytes SpareMvecc(const Bytes& page) {
    Bytes w(64, 0xFF);
    for (unsigned j = 0; j < 4; ++j) {
        const Bytes e = montest::Ref6Byte(&page[512 * j], 1);
        std::copy(e.begin(), e.end(), w.begin() + 40 + 6 * j);
    }
    return w;
}
Bytes SpareBcm5892(const Bytes& page) {
    Bytes w(64, 0xFF);
    const Bytes tag = {0x0F, 0x42, 0x64, 0xD9, 0x12};
    std::copy(tag.begin(), tag.end(), w.begin() + 1);
    for (unsigned j = 0; j < 4; ++j) {
        const Bytes c = ffxtest::SwCode3(&page[512 * j]);
        std::copy(c.begin(), c.end(), w.begin() + 32 + 3 * j);
    }
    // The tag code: the code of a 512-byte block of the first 32 spare bytes, then FF.
    Bytes block(512, 0xFF);
    std::copy(w.begin(), w.begin() + 32, block.begin());
    const Bytes t = ffxtest::SwCode3(block.data());
    w[44] = t[0];
    w[45] = uint8_t(t[1] >> 4 | (t[2] & 0x0F) << 4);
    return w;
}
Bytes SpareTera16(const Bytes& page) {
    Bytes w(64, 0xFF);
    const Bytes tag = {0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12};
    std::copy(tag.begin(), tag.end(), w.begin());
    w[44] = w[45] = 0xC2;
    for (unsigned j = 0; j < 4; ++j) {
        const Bytes c = ffxtest::SwCode3(&page[512 * j]);
        std::copy(c.begin(), c.end(), w.begin() + 16 + 3 * j);
    }
    return w;
}

struct BoardSocket {
    unsigned s;
    std::vector<uint32_t> bad;
    std::map<ULONG, ULONG> moved;  // image blocks 0, 5, 7, 9 not named stay in place
    ULONG table;                   // the lower map block, or the header block
    ULONG next;                    // the other header block the header names
    std::vector<uint32_t> entries;
};
struct BoardRow {
    const char* what;
    ULONG scheme;
    Settings settings;
    bool header33;       // the 3.3 header; else the two map pages
    ULONG tableLogical;  // the lower map block or the header block
    ULONG reserve;
    Bytes (*spare)(const Bytes& page);
    std::vector<BoardSocket> sockets;
};
const BoardRow kBoard[] = {
    {"0xd4: the 3.0 pages with spare byte 3 cleared", 0xd4, {}, false, 1000, 24, SpareOmap,
     {{4, {1023}, {}, 1021, 0, {kBad, kMap, kMap}},
      {3, {5, 9}, {{5, 1021}, {9, 1020}}, 1022, 0, {kMap, kMap, kRepl + 5, kRepl + 9}},
      {2, {5, 1021, 1023}, {{5, 1022}}, 1019, 0, {kBad, kRepl + 5, kBad, kMap, kMap}},
      {1, {}, {}, 1022, 0, {kMap, kMap}}}},
    {"0x8e: the top-down walk and the 6-byte codes", 0x8e, {}, false, 1000, 24, SpareMvecc,
     {{4, {}, {}, 1022, 0, {kMap, kMap}},
      {3, {7, 1021}, {{7, 1020}}, 1022, 0, {kMap, kMap, kBad, kRepl + 7}},
      {2, {1022}, {}, 1020, 0, {kBad, kBad, kMap, kMap}},
      {1, {5, 1023}, {{5, 1020}}, 1021, 0, {kBad, kMap, kMap, kRepl + 5}}}},
    {"0xd0: the 3.3 header with tag, codes and tag code", 0xd0, {}, true, 1022, 26, SpareBcm5892,
     {{4, {}, {}, 1022, 1023, {kHdr + 1023, kHdr + 1022}},
      {3, {5, 1022}, {{5, 1020}}, 1021, 1023, {kHdr + 1023, 1022, kHdr + 1021, 5}},
      {2, {7, 9}, {{7, 1021}, {9, 1020}}, 1022, 1023, {kHdr + 1023, kHdr + 1022, 7, 9}},
      {1, {1021, 1023}, {}, 1020, 1022, {1023, kHdr + 1022, 1021, kHdr + 1020}}}},
    {"0x107: the header in the last block, on the highest good one", 0x107, {{"ECC store from", 16}}, true, 1023, 22,
     SpareTera16,
     {{4, {}, {}, 1023, 1022, {kHdr + 1023, kHdr + 1022}},
      {3, {1023}, {}, 1022, 1021, {1023, kHdr + 1022, kHdr + 1021}},
      {2, {5, 9}, {{5, 1021}, {9, 1020}}, 1023, 1022, {kHdr + 1023, kHdr + 1022, 5, 9}},
      {1, {7, 1022}, {{7, 1020}}, 1023, 1021, {kHdr + 1023, 1022, kHdr + 1021, 7}}}},
};

TEST(FlashFxBoard, MapAndHeaderPagesPerSocket) {
    for (const BoardRow& r : kBoard) {
        SCOPED_TRACE(r.what);
        SchemeFixture f;
        SchemeJob job;
        job.scheme = r.scheme;
        job.settings = r.settings;
        job.imageAt = {{0, f.Block(1)}, {5, f.Block(2)}, {7, f.Block(3)}, {9, f.Block(4)}};
        if (r.header33) {
            job.imageAt[r.tableLogical] = f.Block(5);
        } else {
            job.imageAt[r.tableLogical] = job.imageAt[r.tableLogical + 1] = Bytes(1, 0xFF);
        }
        for (const BoardSocket& w : r.sockets) job.bad[w.s] = w.bad;
        const SchemeOutcome o = f.RunJob(job);
        schemetest::ExpectAllOk(o);
        EXPECT_EQ(o.progBlocks, r.header33 ? 1024u : 1002u);
        for (const BoardSocket& w : r.sockets) {
            SCOPED_TRACE("socket " + std::to_string(w.s));
            const SocketOutcome& so = o.socket[w.s];
            EXPECT_TRUE(so.fails.empty());
            EXPECT_TRUE(so.badTouched.empty());
            for (ULONG l : {0u, 5u, 7u, 9u}) EXPECT_EQ(so.phys[l], w.moved.count(l) ? w.moved.at(l) : l) << l;
            EXPECT_EQ(so.phys[r.tableLogical], w.table);
            if (!r.header33) {
                EXPECT_EQ(so.imageMismatch, (std::vector<uint32_t>{r.tableLogical, r.tableLogical + 1}));
                EXPECT_EQ(so.phys[r.tableLogical + 1], w.table + 1);
                for (ULONG c = 0; c < 2; ++c) {
                    const Bytes page = f.DevicePage(w.s, w.table + c, 0);
                    const ffxtest::Bmp b = ffxtest::DecodeBmp(page, kMain);
                    EXPECT_TRUE(b.signature && b.parityOdd && b.repeats) << "copy " << c;
                    EXPECT_EQ(b.area, 1000u);
                    EXPECT_EQ(b.block, 17u);
                    EXPECT_EQ(b.copy, c == 0 ? 0x0000u : 0xFFFFu);
                    EXPECT_EQ(b.pageSize, 2048u);
                    EXPECT_EQ(b.reserve, r.reserve);
                    EXPECT_EQ(b.entries, Entries(w.entries, 504)) << "copy " << c;
                    EXPECT_EQ(SpareOf(page, kMain), r.spare(page)) << "copy " << c;
                    EXPECT_TRUE(f.PageErased(w.s, w.table + c, 1));
                }
                continue;
            }
            EXPECT_EQ(so.imageMismatch, std::vector<uint32_t>{r.tableLogical});
            const Bytes page = f.DevicePage(w.s, w.table, 0);
            const Header33 h = DecodeHeader33(page, 1);
            EXPECT_TRUE(h.fixed && h.crcOk);
            EXPECT_EQ(h.ppb, 64u);
            EXPECT_EQ(h.log2main, 11u);
            EXPECT_EQ(h.R, r.reserve);
            EXPECT_EQ(h.devLessR, 1024u - r.reserve);
            EXPECT_EQ(h.next, w.next);
            EXPECT_EQ(h.entries, Entries(w.entries, r.reserve));
            EXPECT_TRUE(std::all_of(page.begin() + 48 + 4 * r.reserve, page.begin() + kMain,
                                    [](uint8_t x) { return x == 0xFF; }));
            EXPECT_EQ(SpareOf(page, kMain), r.spare(page));
            const Bytes image = f.ImageBlock(r.tableLogical);
            EXPECT_TRUE(f.PageIs(w.s, w.table, 1, Bytes(image.begin() + kPage, image.begin() + 2 * kPage)));
        }
    }
}

// ---- images that end before the scheme's own blocks --------------------------------------------

TEST(FlashFxBoard, ShortImageStillGetsTheMapAndHeaderBlocks) {
    const ffxtest::ShortImageRow rows[] = {
        {"3.0: map blocks at logical N and N + 1", 0x4c, {}, {1000, 1001}, {1022, 1023}},
        {"4.1", 0xd2, {}, {1000, 1001}, {1022, 1023}},
        {"4.1 with OMAP", 0xd4, {}, {1000, 1001}, {1022, 1023}},
        {"3.0 with the 6-byte codes", 0x8e, {}, {1000, 1001}, {1022, 1023}},
        {"TI X-Loader: the job's 20 bad blocks as reserve", 0x8d, {}, {1004, 1005}, {1022, 1023}},
        {"3.3: header at logical image - 2", 0xce, {}, {1022}, {1022}},
        {"3.3 BCM5892", 0xd0, {}, {1022}, {1022}},
        {"Tera: header at logical image - 1", 0x107, {{"ECC store from", 32}}, {1023}, {1023}},
    };
    for (const auto& r : rows) ffxtest::ExpectShortImageLandsTheSame(r);
}

}  // namespace
