// The Monahans relocation-table family: "Monahans BBM" (0x6c), its variants 0xc9, 0xe6,
// 0xe9, 0xf8, 0x11e and "Boot Rom" (0xe1). Jobs on the board with bad blocks per socket:
// each socket's physical map, its relocation-table page read back from block 0 and decoded
// here, the spare codes recomputed by the references of test_monahans_reference.h. Shapes the
// board does not have (x16, 4096 blocks, other pages) through SchemeDriver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "LM_Phapi.h"
#include "SchemeFixture.h"
#include "SimKernel.h"
#include "test_monahans_reference.h"

namespace {

using montest::Bytes;
using montest::DecodeTable;
using schemetest::kNone;
using schemetest::SchemeDriver;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;
typedef std::vector<std::pair<unsigned, unsigned>> Entries;
typedef std::vector<std::pair<std::string, ULONG>> Settings;

constexpr uint32_t kPage = SchemeFixture::kPageBytes;
constexpr uint32_t kMain = SchemeFixture::kMainBytes;
constexpr uint32_t kTablePage = 63;
constexpr uint32_t kImageBlocks = 8;

Bytes ImagePage(const std::vector<uint8_t>& img, uint32_t block, uint32_t page, uint32_t pageBytes = kPage,
                uint32_t ppb = 64) {
    const size_t off = (size_t(block) * ppb + page) * pageBytes;
    return Bytes(img.begin() + long(off), img.begin() + long(off + pageBytes));
}

bool SameFrom(const Bytes& a, const Bytes& b, size_t from, size_t to) {
    return std::equal(a.begin() + long(from), a.begin() + long(to), b.begin() + long(from));
}

// ---- tables and maps ------------------------------------------------------------------------

struct TableRow {
    const char* what;
    ULONG scheme;
    Settings settings;
    unsigned R;
    std::map<unsigned, std::vector<uint32_t>> bad;
    std::map<unsigned, Entries> table;                  // sockets with a table page
    std::map<unsigned, std::map<ULONG, ULONG>> moved;   // logical -> physical, the rest stays
    std::vector<unsigned> refused;                      // too many bad blocks
    std::vector<ULONG> deselected;                      // blocks taken out of programming
};

const TableRow kTableRows[] = {
    {"counting down from the device end, reserve bad blocks stepped over and stored as 0xFFFF",
     0x6c, {{"MON: Number of Reserved blocks", 16}}, 16,
     {{4, {5, 1023}}, {3, {5, 100, 1020}}, {2, {}}, {1, {6, 1022}}},
     {{4, {{5, 1022}, {1023, 0xFFFF}}}, {3, {{5, 1023}, {100, 1022}, {1020, 0xFFFF}}}, {2, {}},
      {1, {{6, 1023}, {1022, 0xFFFF}}}},
     {{4, {{5, 1022}}}, {3, {{5, 1023}, {100, 1022}}}, {1, {{6, 1023}}}},
     {},
     {1008, 1023}},
    {"R bad blocks are served, R + 1 refuse the socket", 0x6c, {{"MON: Number of Reserved blocks", 2}}, 2,
     {{4, {2, 3}}, {3, {2, 3, 4}}},
     {{4, {{2, 1023}, {3, 1022}}}, {2, {}}, {1, {}}},
     {{4, {{2, 1023}, {3, 1022}}}},
     {3},
     {1022, 1023}},
    {"a next reserved block below the device end", 0x6c,
     {{"MON: Number of Reserved blocks", 16}, {"MON: Next Block of Reserved Area", 1010}}, 16,
     {{4, {5}}, {3, {5, 1009}}},
     {{4, {{5, 1009}}}, {3, {{5, 1008}, {1009, 0xFFFF}}}},
     {{4, {{5, 1009}}}, {3, {{5, 1008}}}},
     {},
     {1008, 1023}},
    {"boot ROM, counted down", 0xe1, {{"RBA area: Number of blocks", 20}}, 20,
     {{4, {5, 1010}}, {3, {7, 1003}}},
     {{4, {{5, 1023}, {1010, 0xFFFF}}}, {3, {{7, 1023}, {1003, 1022}}}},
     {{4, {{5, 1023}}}, {3, {{7, 1023}, {1003, 1022}}}},
     {},
     {1004, 1023}},
    {"boot ROM, counted up from the start block", 0xe1,
     {{"RBA area: Number of blocks", 20}, {"RBA area: Start block", 1000}, {"Reserved block direction", 0}}, 20,
     {{4, {5, 100, 1000}}},
     {{4, {{5, 1001}, {100, 1002}, {1000, 0xFFFF}}}},
     {{4, {{5, 1001}, {100, 1002}, {1000, 1003}}}},
     {},
     {1004, 1023}},
    {"boot ROM, a start block too close to the end keeps the top at the device end", 0xe1,
     {{"RBA area: Number of blocks", 20}, {"RBA area: Start block", 1010}}, 20,
     {{4, {5}}},
     {{4, {{5, 1023}}}},
     {{4, {{5, 1023}}}},
     {},
     {1004, 1023}},
};

class MonahansTables : public ::testing::TestWithParam<TableRow> {};

TEST_P(MonahansTables, MapsAndTablePagePerSocket) {
    const TableRow& row = GetParam();
    SchemeFixture f;
    f.SelectBlocksBelow(kImageBlocks);
    SchemeJob job;
    job.scheme = row.scheme;
    job.settings = row.settings;
    job.imageBlocks = kImageBlocks;
    job.bad = row.bad;
    const SchemeOutcome o = f.RunJob(job);
    EXPECT_EQ(o.progBlocks, 1024 - row.R);  // the programming range is the device
    const Bytes image = ImagePage(f.host().Image(), 0, kTablePage);
    for (unsigned s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const bool refused = std::count(row.refused.begin(), row.refused.end(), s) != 0;
        if (refused) {
            const std::string line = "Found too many bad blocks: " + std::to_string(row.bad.at(s).size()) +
                                     ", on DUT" + std::to_string(s) + ", max allowed is " + std::to_string(row.R) + " \n";
            EXPECT_TRUE(o.LogHas(line)) << line;
            EXPECT_EQ(o.socket[s].fails.size(), 1u);
            EXPECT_FALSE(o.socket[s].inJob);
            for (ULONG p : o.socket[s].phys) EXPECT_EQ(p, kNone);
            EXPECT_TRUE(f.PageErased(s, 0, kTablePage));
            continue;
        }
        EXPECT_TRUE(o.socket[s].fails.empty());
        for (ULONG l = 0; l < o.socket[s].phys.size(); ++l) {
            const auto mv = row.moved.count(s) ? row.moved.at(s) : std::map<ULONG, ULONG>();
            EXPECT_EQ(o.socket[s].phys[l], mv.count(l) ? mv.at(l) : l) << "logical " << l;
        }
        // Block 0 carries the table page, every other block is the image's.
        EXPECT_EQ(o.socket[s].imageMismatch, std::vector<uint32_t>{0});
        const Bytes dev = f.DevicePage(s, 0, kTablePage);
        const montest::Table t = DecodeTable(dev, 1, row.R);
        EXPECT_TRUE(t.marker);
        const Entries want = row.table.count(s) ? row.table.at(s) : Entries();
        EXPECT_EQ(t.n, want.size());
        EXPECT_EQ(t.entries, want);
        EXPECT_TRUE(t.padErased);
        const size_t spareTo = row.scheme == 0xe1 ? kMain + 32 : kPage;  // 0xe1 always codes
        EXPECT_TRUE(SameFrom(dev, image, 4 + 4 * row.R, spareTo)) << "image bytes behind the table";
        EXPECT_TRUE(f.PageIs(s, 0, 0, ImagePage(f.host().Image(), 0, 0)));
    }
    // The last R blocks, whatever the settings, and nothing else of the device.
    ULONG lo = ~0u, hi = 0, n = 0;
    for (const auto& e : o.selections)
        if (e.what == sim::HostStandIn::BlockSelectEvent::SET && e.kind == 1 && e.on == 0 && e.block >= kImageBlocks) {
            lo = std::min(lo, e.block);
            hi = std::max(hi, e.block);
            ++n;
        }
    EXPECT_EQ(lo, row.deselected[0]);
    EXPECT_EQ(hi, row.deselected[1]);
}

// Stable test names and listings: the rows hold pointers, which gtest would print as bytes.
void PrintTo(const TableRow& r, std::ostream* os) { *os << r.what; }
std::string RowName(ULONG scheme, size_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "Scheme%lX_%u", static_cast<unsigned long>(scheme), unsigned(index));
    return name;
}
INSTANTIATE_TEST_SUITE_P(Rows, MonahansTables, ::testing::ValuesIn(kTableRows),
                         [](const ::testing::TestParamInfo<TableRow>& i) {
                             return RowName(i.param.scheme, i.index);
                         });

// ---- spare codes of the table page --------------------------------------------------------

enum class Code { SixByte, Atmel, OnChipFF, BootRom };
struct CodeRow {
    ULONG scheme;
    Settings settings;
    Code code;
};
void PrintTo(const CodeRow& r, std::ostream* os) { *os << "scheme 0x" << std::hex << r.scheme; }

// The spare area the scheme must have written over the image's erased spare bytes.
Bytes WantedSpare(const Bytes& page, Code code, unsigned word) {
    Bytes spare(page.begin() + kMain, page.end());
    Bytes want(64, 0xFF);
    switch (code) {
    case Code::SixByte:
    case Code::Atmel:
        for (unsigned j = 0; j < 4; ++j) {
            const Bytes e = code == Code::SixByte ? montest::Ref6Byte(&page[512 * j], word) : montest::RefAtmel(&page[512 * j]);
            for (unsigned k = 0; k < 6; ++k) want[40 + 6 * j + k] = e[k];
        }
        break;
    case Code::OnChipFF:
        break;  // 8-15 of every 16: erased like the rest here
    case Code::BootRom:
        for (unsigned k = 0; k < 30; ++k) want[32 + k] = spare[32 + k];  // checked as a codeword
        break;
    }
    return want;
}

class MonahansSpareCodes : public ::testing::TestWithParam<CodeRow> {};

TEST_P(MonahansSpareCodes, TablePageCarriesTheSchemesCode) {
    const CodeRow& row = GetParam();
    SchemeFixture f;
    f.SelectBlocksBelow(kImageBlocks);
    SchemeJob job;
    job.scheme = row.scheme;
    job.settings = row.settings;
    job.image = SchemeFixture::PatternImage(kImageBlocks);  // spare bytes erased
    job.bad = {{4, {5}}, {2, {3, 1020}}};
    const SchemeOutcome o = f.RunJob(job);
    EXPECT_TRUE(o.AllOk());
    for (unsigned s : {4u, 2u, 1u}) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const Bytes dev = f.DevicePage(s, 0, kTablePage);
        EXPECT_TRUE(DecodeTable(dev, 1, 16).marker);
        const Bytes spare(dev.begin() + kMain, dev.end());
        EXPECT_EQ(spare, WantedSpare(dev, row.code, 1));
        if (row.code == Code::BootRom) {
            Bytes b(30);
            for (unsigned k = 0; k < 30; ++k) b[29 - k] = spare[32 + k];  // stored reversed
            EXPECT_TRUE(montest::BootRomCodeword(dev.data(), b));
            EXPECT_NE(b, Bytes(30, 0xFF));
        }
    }
}

const Settings kCoded = {{"MON: Number of Reserved blocks", 16}, {"Spare area", 1}};
Settings With(Settings s, const std::string& k, ULONG v) {
    s.push_back({k, v});
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MonahansSpareCodes,
    ::testing::Values(CodeRow{0x6c, kCoded, Code::SixByte}, CodeRow{0x6c, {{"MON: Number of Reserved blocks", 16}}, Code::OnChipFF},
                      CodeRow{0xc9, With(kCoded, "ECC Byte Swap Enable", 1), Code::Atmel},
                      CodeRow{0xe6, kCoded, Code::OnChipFF}, CodeRow{0xe9, kCoded, Code::SixByte},
                      CodeRow{0xe9, With(kCoded, "OMAP ECC Block Cnt", 0), Code::OnChipFF},
                      CodeRow{0xf8, kCoded, Code::BootRom}, CodeRow{0x11e, kCoded, Code::SixByte},
                      CodeRow{0xe1, {{"RBA area: Number of blocks", 16}}, Code::BootRom}),
    [](const ::testing::TestParamInfo<CodeRow>& i) { return RowName(i.param.scheme, i.index); });

// The on-chip scheme's 0xFF bytes over image spare bytes that are not erased.
TEST(MonahansOnChip, SpareBytesEightToFifteenOfEverySixteen) {
    SchemeFixture f;
    f.SelectBlocksBelow(kImageBlocks);
    SchemeJob job;
    job.scheme = 0xe6;
    job.settings = kCoded;
    job.settings.push_back({"Check BB Marker In DataFile", 0});
    job.image = SchemeFixture::SparePatternImage(kImageBlocks);
    const SchemeOutcome o = f.RunJob(job);
    EXPECT_TRUE(o.AllOk());
    const Bytes image = ImagePage(f.host().Image(), 0, kTablePage);
    const Bytes dev = f.DevicePage(3, 0, kTablePage);
    for (unsigned k = 0; k < 64; ++k)
        EXPECT_EQ(dev[kMain + k], (k % 16) >= 8 ? 0xFF : image[kMain + k]) << "spare " << k;
}

TEST(MonahansForceFF, PagesBelowTheTableStayErasedOnEverySocket) {
    SchemeFixture f;
    f.SelectBlocksBelow(kImageBlocks);
    SchemeJob job;
    job.scheme = 0x6c;
    job.settings = {{"MON: Number of Reserved blocks", 16}, {"MON: Force filling FF to reserved bad block tables", 1}};
    job.imageBlocks = kImageBlocks;
    job.bad = {{4, {5}}};
    const SchemeOutcome o = f.RunJob(job);
    EXPECT_TRUE(o.AllOk());
    for (unsigned s = 1; s <= 4; ++s) {
        for (uint32_t pg = 40; pg <= 62; ++pg) EXPECT_TRUE(f.PageErased(s, 0, pg)) << s << ":" << pg;
        EXPECT_TRUE(f.PageIs(s, 0, 39, ImagePage(f.host().Image(), 0, 39)));
        EXPECT_TRUE(DecodeTable(f.DevicePage(s, 0, kTablePage), 1, 16).marker);
    }
    // Without the setting (value other than 1) those pages are the image's.
    SchemeFixture g;
    g.SelectBlocksBelow(kImageBlocks);
    job.settings[1].second = 2;
    EXPECT_TRUE(g.RunJob(job).AllOk());
    EXPECT_TRUE(g.PageIs(4, 0, 50, ImagePage(g.host().Image(), 0, 50)));
}

// ---- on-chip ECC states and the Turbo-Lane path ----------------------------------------------

struct OnChipRow {
    ULONG scheme;
    Settings settings;
    int block0, block1, block7;  // states
    bool tlOff;
};

TEST(MonahansOnChip, StatesAndTurboLane) {
    const Settings r16 = {{"MON: Number of Reserved blocks", 16}};
    const OnChipRow rows[] = {
        {0x6c, r16, 0, 0, 0, false},
        {0xe6, r16, 15, 15, 15, true},
        {0xe9, r16, 0, 15, 15, true},  // "OMAP ECC Block Cnt" absent: 1
        {0xe9, With(r16, "OMAP ECC Block Cnt", 0), 15, 15, 15, true},
        {0xe9, With(r16, "OMAP ECC Block Cnt", 8), 0, 0, 0, false},
        {0xe9, With(r16, "OMAP ECC Block Cnt", 0xFFFFFFFFu), 15, 15, 15, true},  // -1, signed
    };
    for (const OnChipRow& r : rows) {
        SCOPED_TRACE("scheme " + std::to_string(r.scheme) + " settings " + std::to_string(r.settings.size()));
        SchemeFixture f(jobtest::Path::TL);
        f.SelectBlocksBelow(kImageBlocks);
        SchemeJob job;
        job.scheme = r.scheme;
        job.settings = r.settings;
        job.imageBlocks = kImageBlocks;
        job.ops = {jobtest::Op::PowerUp, jobtest::Op::Erase, jobtest::Op::Program};
        const SchemeOutcome o = f.RunJob(job);
        EXPECT_TRUE(o.AllOk());
        EXPECT_EQ(f.Scheme()->QueryExpOnChipECCState(0), r.block0);
        EXPECT_EQ(f.Scheme()->QueryExpOnChipECCState(1), r.block1);
        EXPECT_EQ(f.Scheme()->QueryExpOnChipECCState(7), r.block7);
        EXPECT_EQ(!o.LogFind("Disable TL as On-Chip ECC enabled").empty(), r.tlOff);
    }
}

// ---- other shapes, through the registry ---------------------------------------------------------

schemetest::Geometry Shape(ULONG blocks, ULONG main, ULONG spare, UCHAR bus) {
    schemetest::Geometry g;
    g.blocks = blocks;
    g.mainBytes = main;
    g.spareBytes = spare;
    g.busWidth = bus;
    g.imgBlocks = kImageBlocks;
    return g;
}

// A driver through Init with the settings, a pattern image with patterned spare bytes.
struct Rig {
    SchemeDriver d;
    schemetest::Call init;
    Rig(const schemetest::Geometry& g, ULONG id, const Settings& s) : d(g) {
        for (const auto& kv : s) d.Set(kv.first, kv.second);
        for (ULONG b = kImageBlocks; b < g.blocks; ++b) d.host().BlockSelectPreset(1, b, false);  // the image's blocks only
        std::vector<uint8_t> img;
        for (uint32_t b = 0; b < kImageBlocks; ++b) {
            std::vector<uint8_t> blk = d.PatternBlock(b + 1);
            for (size_t i = 0; i < blk.size(); ++i)
                if (i % g.PageBytes() >= g.mainBytes) blk[i] = uint8_t(i * 7 + b);
            img.insert(img.end(), blk.begin(), blk.end());
        }
        d.ImageSet(img);
        EXPECT_TRUE(d.Build(id).Ok());
        init = d.Init();
    }
};

TEST(MonahansDirect, SettingAndGeometryRefusals) {
    struct Refusal {
        const char* what;
        ULONG id;
        schemetest::Geometry g;
        Settings s;
        UINT code;
        const char* message;  // nullptr: accepted
    };
    const schemetest::Geometry dev = Shape(1024, 2048, 64, 8);
    const Settings r16 = {{"MON: Number of Reserved blocks", 16}};
    const Refusal rows[] = {
        {"R missing", 0x6c, dev, {}, ERR_ALG_FAILED, "Missed Special Feature 'MON: Number of Reserved blocks'"},
        {"R over the device", 0x6c, dev, {{"MON: Number of Reserved blocks", 1025}}, ERR_ALG_FAILED,
         "the value of 'MON: Number of Reserved blocks' is over range!"},
        {"R = 510 fits 2048 bytes", 0x6c, dev, {{"MON: Number of Reserved blocks", 510}}, 0, nullptr},
        {"R = 511 does not", 0x6c, dev, {{"MON: Number of Reserved blocks", 511}}, ERR_ALG_FAILED,
         "No Enough space for the BB table\n"},
        {"small pages", 0x6c, schemetest::Geometry::SmallPage(), r16, ERR_ALG_FAILED,
         "Only Large page devices supportted by this BBM now"},
        {"4096-byte main area uncoded", 0x6c, Shape(1024, 4096, 64, 8), r16, 0, nullptr},
        {"4096-byte main area coded", 0x6c, Shape(1024, 4096, 64, 8), kCoded, ERR_BAD_DATA,
         "4096-byte main area: the table page's spare code does not fit the 64-byte spare area"},
        {"4096 bytes, AtmelECC", 0xc9, Shape(1024, 4096, 64, 8), kCoded, ERR_BAD_DATA, ""},
        {"4096 bytes, InternalECC", 0xe6, Shape(1024, 4096, 64, 8), kCoded, ERR_BAD_DATA, ""},
        {"4096 bytes, V2", 0xe9, Shape(1024, 4096, 64, 8), kCoded, ERR_BAD_DATA, ""},
        {"4096 bytes, Reserve BBT", 0x11e, Shape(1024, 4096, 64, 8), kCoded, ERR_BAD_DATA, ""},
        {"1024 bytes, BCH", 0xf8, Shape(1024, 1024, 64, 8), kCoded, ERR_BAD_DATA, ""},
        {"1024 bytes, 6-byte code fits", 0x6c, Shape(1024, 1024, 64, 8), kCoded, 0, nullptr},
        {"4096 bytes, boot ROM", 0xe1, Shape(1024, 4096, 64, 8), {{"RBA area: Number of blocks", 16}}, ERR_BAD_DATA, ""},
        {"boot ROM R missing", 0xe1, dev, {}, ERR_ALG_FAILED, "Missed Special Feature 'RBA area: Number of blocks'"},
        {"boot ROM R over the device", 0xe1, dev, {{"RBA area: Number of blocks", 2000}}, ERR_ALG_FAILED,
         "the value of 'RBA area: Number of blocks' is over range!"},
        {"boot ROM table too large", 0xe1, dev, {{"RBA area: Number of blocks", 511}}, ERR_ALG_FAILED,
         "No Enough space for the BB table\n"},
        // The reserve a setting moves must keep off the programmed blocks 0-7 and the device end.
        {"next 24", 0x6c, dev, With(r16, "MON: Next Block of Reserved Area", 24), 0, nullptr},
        {"next 23", 0x6c, dev, With(r16, "MON: Next Block of Reserved Area", 23), ERR_ALG_FAILED,
         "'MON: Next Block of Reserved Area' = 23: reserved block 7 is selected for programming"},
        {"next 15", 0x6c, dev, With(r16, "MON: Next Block of Reserved Area", 15), ERR_ALG_FAILED, ""},
        {"next 1025", 0x6c, dev, With(r16, "MON: Next Block of Reserved Area", 1025), ERR_ALG_FAILED,
         "'MON: Next Block of Reserved Area' = 1025: the 16 reserved blocks leave the device of 1024 blocks"},
        {"start 8 down", 0xe1, dev, {{"RBA area: Number of blocks", 20}, {"RBA area: Start block", 8}}, 0, nullptr},
        {"start 4 down", 0xe1, dev, {{"RBA area: Number of blocks", 20}, {"RBA area: Start block", 4}}, ERR_ALG_FAILED,
         "'RBA area: Start block' = 4: reserved block 4 is selected for programming"},
        {"start 1010 up", 0xe1, dev,
         {{"RBA area: Number of blocks", 20}, {"RBA area: Start block", 1010}, {"Reserved block direction", 0}},
         ERR_ALG_FAILED, ""},
        {"start 1004 up", 0xe1, dev,
         {{"RBA area: Number of blocks", 20}, {"RBA area: Start block", 1004}, {"Reserved block direction", 0}}, 0,
         nullptr},
    };
    for (const Refusal& r : rows) {
        SCOPED_TRACE(r.what);
        Rig rig(r.g, r.id, r.s);
        if (r.message == nullptr) {
            EXPECT_TRUE(rig.init.Ok()) << rig.init.Text();
            continue;
        }
        ASSERT_TRUE(rig.init.raised);
        EXPECT_EQ(rig.init.code, r.code);
        if (*r.message != 0) {
            EXPECT_EQ(rig.init.message, r.message);
        }
    }
}

struct Entry {
    ULONG id;
    const char* name;
    const char* file;   // named by the errors it raises
    const char* cls;    // in its debug lines
    const char* dtor;
};
const Entry kEntries[] = {
    {0x6c, "Monahans BBM", "BBMgr_Monahans.cpp", "BBMgr_Monahans", "BBMgr_Monahans"},
    {0xc9, "Monahans with AtmelECC", "BBMgr_Monahans_AtmelECC.cpp", "BBMgr_Monahans_AtmelECC", "BBMgr_Monahans_AtmelECC"},
    {0xe6, "Monahans with InternalECC", "BBMgr_Monahans_InternalECC.cpp", "BBMgr_Monahans_InternalECC",
     "BBMgr_Monahans_InternalECC"},
    {0xe9, "Monahans with InternalECC V2", "BBMgr_Monahans_InternalECC_V2.cpp", "BBMgr_Monahans_InternalECC_V2",
     "BBMgr_Monahans_InternalECC_V2"},
    {0xf8, "Monahans with BCH ECC", "BBMgr_Monahans_with_BCH_ECC.cpp", "BBMgr_Monahans", "BBMgr_Monahans"},
    {0x11e, "BBM_Reserve_BBT", "BBMgr_Reserve_BBT.cpp", "BBMgr_Monahans_AtmelECC", "BBMgr_Monahans_AtmelECC"},
    {0xe1, "Boot Rom", "BBMgr_BootRom.cpp", "BBMgr_BootRom", "BBMgr_Monahans"},
};

TEST(MonahansDirect, EachSchemeNamesItsOwnFileAndLines) {
    for (const Entry& e : kEntries) {
        SCOPED_TRACE(e.name);
        sim::kernel::ConsoleClear();
        {
            Rig rig(Shape(1024, 2048, 64, 8), e.id, {});
            ASSERT_TRUE(rig.init.raised);
            EXPECT_EQ(rig.init.file, e.file);
            EXPECT_EQ(sim::kernel::ConsoleCount(std::string(e.cls) + "::Initialize () m_dev_word_size = #1Byte\n"), 1u);
        }
        EXPECT_EQ(sim::kernel::ConsoleCount(std::string(e.dtor) + ": dtor\n"), 1u);
    }
}

// x16: the table's pairs exchanged, the codes in the words' order, the image bytes behind.
TEST(MonahansDirect, SixteenBitTablePageAndCodes) {
    struct X16Row {
        ULONG id;
        Settings s;
        Code code;
        bool naturalOrder;  // the code bytes in their own order (AtmelECC with the swap setting)
    };
    const X16Row rows[] = {
        {0x6c, kCoded, Code::SixByte, false},
        {0xe9, kCoded, Code::SixByte, false},
        {0xc9, kCoded, Code::Atmel, false},
        {0xc9, With(kCoded, "ECC Byte Swap Enable", 1), Code::Atmel, true},
        {0xf8, kCoded, Code::BootRom, false},
        {0xe1, {{"RBA area: Number of blocks", 16}}, Code::BootRom, false},
    };
    for (const X16Row& r : rows) {
        SCOPED_TRACE("scheme " + std::to_string(r.id) + (r.naturalOrder ? " swap" : ""));
        Rig rig(schemetest::Geometry::Bus16(), r.id, r.s);
        ASSERT_TRUE(rig.init.Ok()) << rig.init.Text();
        EXPECT_EQ(rig.d.ReportBad({{4, {5, 1023}}, {3, {}}}).result, 0);
        EXPECT_EQ(rig.d.Translate(5)[4], 1022u);
        EXPECT_EQ(rig.d.Translate(5)[3], 5u);
        schemetest::PageOut p = rig.d.PageData(0, kTablePage);
        ASSERT_TRUE(p.call.Ok());
        ASSERT_TRUE(p.Programmed(4));
        const Bytes& pg = p.socket[4];
        const montest::Table t = DecodeTable(pg, 2, 16);
        EXPECT_TRUE(t.marker);
        EXPECT_EQ(pg[2], 0x00);
        EXPECT_EQ(pg[3], 0x02);  // n high byte first
        EXPECT_EQ(t.entries, (Entries{{5, 1022}, {1023, 0xFFFF}}));
        EXPECT_TRUE(t.padErased);
        const Bytes image = ImagePage(rig.d.Image(), 0, kTablePage);
        const Bytes spare(pg.begin() + kMain, pg.end());
        if (r.code == Code::BootRom) {
            EXPECT_TRUE(SameFrom(pg, image, 4 + 4 * 16, kMain + 32));
            EXPECT_TRUE(SameFrom(pg, image, kMain + 62, kPage));
            Bytes b(30);
            if (r.id == 0xf8) {
                // Over the device's byte order: in the pair-swapped page the layout is x8's.
                Bytes sw = pg;
                for (size_t k = 0; k < sw.size(); k += 2) std::swap(sw[k], sw[k + 1]);
                for (unsigned k = 0; k < 30; ++k) b[29 - k] = sw[kMain + 32 + k];
                EXPECT_TRUE(montest::BootRomCodeword(sw.data(), b));
            } else {
                // Over the buffer as it holds the words; spare 32 + 2i = b(28 - 2i), 33 + 2i = b(29 - 2i).
                for (unsigned i = 0; i < 15; ++i) {
                    b[28 - 2 * i] = spare[32 + 2 * i];
                    b[29 - 2 * i] = spare[33 + 2 * i];
                }
                EXPECT_TRUE(montest::BootRomCodeword(pg.data(), b));
            }
            continue;
        }
        EXPECT_TRUE(SameFrom(pg, image, 4 + 4 * 16, kMain + 40));
        for (unsigned j = 0; j < 4; ++j) {
            const Bytes e = r.code == Code::SixByte ? montest::Ref6Byte(&pg[512 * j], 2) : montest::RefAtmel(&pg[512 * j]);
            for (unsigned k = 0; k < 6; ++k)
                EXPECT_EQ(spare[40 + 6 * j + k], e[r.naturalOrder ? k : k ^ 1]) << j << ":" << k;
        }
    }
}

TEST(MonahansDirect, Block4015MustBeGoodOnEverySocket) {
    Rig rig(Shape(4096, 2048, 64, 8), 0x11e, {{"MON: Number of Reserved blocks", 16}});
    ASSERT_TRUE(rig.init.Ok()) << rig.init.Text();
    EXPECT_EQ(rig.d.ReportBad({{4, {4015}}, {3, {5}}}).result, 0);
    size_t lines = 0;
    for (const std::string& l : rig.d.EventLog()) lines += l == "Block 4015 is bad on Skt4 \n";
    EXPECT_EQ(lines, 1u);
    EXPECT_EQ(rig.d.FailReportsOf(4).size(), 1u);
    EXPECT_TRUE(rig.d.FailReportsOf(3).empty());
    // The socket still gets its table (the host decides what to do with it).
    schemetest::PageOut p = rig.d.PageData(0, kTablePage);
    ASSERT_TRUE(p.Programmed(4));
    EXPECT_EQ(DecodeTable(p.socket[4], 1, 16).entries, (Entries{{4015, 4095}}));
    EXPECT_EQ(DecodeTable(p.socket[3], 1, 16).entries, (Entries{{5, 4095}}));
    // The template has no such rule.
    Rig plain(Shape(4096, 2048, 64, 8), 0x6c, {{"MON: Number of Reserved blocks", 16}});
    EXPECT_EQ(plain.d.ReportBad({{4, {4015}}}).result, 0);
    EXPECT_TRUE(plain.d.FailReports().empty());
}

// A refused socket: no block for any logical block, no table page, whatever was built before.
TEST(MonahansDirect, RefusedSocketGetsNoBlockAndNoTablePage) {
    Rig rig(Shape(1024, 2048, 64, 8), 0x6c, {{"MON: Number of Reserved blocks", 2}});
    ASSERT_TRUE(rig.init.Ok());
    EXPECT_EQ(rig.d.ReportBad({{4, {5}}}).result, 0);
    EXPECT_EQ(rig.d.Translate(5)[4], 1023u);
    rig.d.host().FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
    EXPECT_EQ(rig.d.ReportBad({{4, {2, 5, 6}}}).result, 1);
    for (ULONG l : {0u, 2u, 5u, 7u}) EXPECT_EQ(rig.d.Translate(l)[4], kNone) << l;
    EXPECT_EQ(rig.d.Translate(5)[3], 5u);
    schemetest::PageOut p = rig.d.PageData(0, kTablePage);
    EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_FALSE(p.Programmed(4));
    EXPECT_TRUE(p.Programmed(3));
    EXPECT_EQ(rig.d.PageData(kImageBlocks, 0).call.code, UINT(ERR_OUT_OF_RANGE));
    EXPECT_EQ(rig.d.PageData(0, 64).call.code, UINT(ERR_OUT_OF_RANGE));
}

// What the Monahans and FlashFX composite does with its inner 0x6c: built by ID through the
// registry from a record of its own, initialised, fed the scan, asked for blocks and pages,
// destroyed; nothing left in the pool.
TEST(MonahansDirect, BuiltByAnotherSchemeThroughTheRegistry) {
    SchemeDriver d(Shape(1024, 2048, 64, 8));
    d.Set("MON: Number of Reserved blocks", 20);
    d.PatternImage(kImageBlocks);
    const int pool = SchemeDriver::PoolLive();
    BadBlockMgr::BB_QUERY_FUNC q = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x6c, &q));
    const char* name = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(q, &name));
    EXPECT_STREQ(name, "Monahans BBM");
    BadBlockMgr::BB_SCHEME_PARAMS rec = d.Params();
    BadBlockMgr* m = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(q, &rec, &m));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(SchemeDriver::PoolLive(), pool + 1);
    m->Initialize();
    m->NewImageDataNotify();
    m->NewDevicesNotify();
    m->ReportBadBlock(0x1, 3);   // socket 4
    m->ReportBadBlock(0x3, 7);   // sockets 4 and 3
    EXPECT_EQ(m->BadBlocksReadNotify(), 0);
    ULONG phys[4] = {};
    m->BlockNumTranslate(3, phys);
    EXPECT_EQ(phys[0], 1023u);
    EXPECT_EQ(phys[1], 3u);
    m->BlockNumTranslate(7, phys);
    EXPECT_EQ(phys[0], 1022u);
    EXPECT_EQ(phys[1], 1023u);
    EXPECT_EQ(m->NumBlocksProgGet(), kImageBlocks);
    ImagePageInfo w = d.Window(0, kImageBlocks);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SAME;
    UCHAR* data[4] = {};
    m->PageDataGet(0, kTablePage, mode, data, w);
    ASSERT_NE(data[0], nullptr);
    const Bytes page(data[0], data[0] + kPage);
    EXPECT_EQ(DecodeTable(page, 1, 20).entries, (Entries{{3, 1023}, {7, 1022}}));
    m->DeleteObj();
    EXPECT_EQ(SchemeDriver::PoolLive(), pool);
}

}  // namespace
