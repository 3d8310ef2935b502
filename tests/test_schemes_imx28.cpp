// "Generic MPF NFC IMX28 BBT" (0x119): the i.MX28 boot area. Device pages are decoded here
// from the i.MX28 formats: the BCH-8 page layout (10 metadata bytes, 512-byte chunks 525
// bytes apart, 13 parity bytes after each), the FCB (checksum and Hamming (13,8) parity
// bytes), the DBBT header and list pages and the chip-ID page. The BCH parity comes from a
// slow bit-serial division by the generator polynomial written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <iostream>
#include <cstring>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "SchemeFixture.h"
#include "SchemeTestHelpers.h"

namespace {

using schemetest::Le32;
using schemetest::Listed;
using schemetest::PutLe32;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;
using Settings = std::vector<std::pair<std::string, ULONG>>;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kPage = 2112;
constexpr ULONG kUnused = 0xFFFFFFFFu;

// ---- reference codes -----------------------------------------------------------------------

// g(x) of the t = 8 code over GF(2^13), bit i = coefficient of x^i.
std::bitset<105> Generator() {
    const char* hex = "115F914E07B0C138741C5C4FB23";
    std::bitset<105> g;
    const size_t n = std::strlen(hex);
    for (size_t i = 0; i < n; ++i) {
        const char c = hex[n - 1 - i];
        const int v = c <= '9' ? c - '0' : c - 'A' + 10;
        for (int b = 0; b < 4; ++b)
            if ((v >> b) & 1) g.set(4 * i + b);
    }
    return g;
}
// Remainder of x^104 d(x) mod g(x); d's bits from byte 0 bit 0 (highest degree) on. Parity
// byte q bit b = coefficient of x^(103 - 8q - b).
Bytes Bch(const uint8_t* d, size_t n) {
    static const std::bitset<105> g = Generator();
    std::bitset<104> r;
    std::bitset<104> gl;
    for (int i = 0; i < 104; ++i) gl[i] = g[i];
    for (size_t j = 0; j < n; ++j)
        for (int b = 0; b < 8; ++b) {
            const bool fb = ((d[j] >> b) & 1) ^ r[103];
            r <<= 1;
            if (fb) r ^= gl;
        }
    Bytes p(13, 0);
    for (int q = 0; q < 13; ++q)
        for (int b = 0; b < 8; ++b)
            if (r[103 - 8 * q - b]) p[q] |= uint8_t(1u << b);
    return p;
}
// Every chunk's parity of a page as the BCH engine lays it out.
void Parity(Bytes& page) {
    const size_t chunks = page.size() / 512;
    for (size_t j = 0; j < chunks; ++j) {
        const size_t from = j == 0 ? 0 : 10 + 525 * j, len = j == 0 ? 522 : 512;
        const Bytes p = Bch(&page[from], len);
        std::copy(p.begin(), p.end(), page.begin() + long(522 + 525 * j));
    }
}
uint8_t Ham(uint8_t v) {
    auto d = [v](int i) { return (v >> i) & 1; };
    return uint8_t((d(6) ^ d(5) ^ d(3) ^ d(2)) | (d(7) ^ d(5) ^ d(4) ^ d(2) ^ d(1)) << 1 |
                   (d(7) ^ d(6) ^ d(5) ^ d(1) ^ d(0)) << 2 | (d(7) ^ d(4) ^ d(3) ^ d(0)) << 3 |
                   (d(6) ^ d(4) ^ d(3) ^ d(2) ^ d(1) ^ d(0)) << 4);
}
uint32_t Sum(const Bytes& p, size_t from, size_t n) {
    uint32_t s = 0;
    for (size_t i = 0; i < n; ++i) s += p[from + i];
    return ~s;
}

TEST(Imx28Reference, MatchesTheCodesKnownValues) {
    Bytes ff(512, 0xFF);
    EXPECT_EQ(Bch(ff.data(), 512), (Bytes{0x08, 0x75, 0x8B, 0x6F, 0x48, 0x36, 0xA6, 0xBC, 0x16,
                                          0x61, 0x58, 0xDB, 0x52}));
    Bytes abc(512, 0);
    abc[0] = 'a', abc[1] = 'b', abc[2] = 'c';
    EXPECT_EQ(Bch(abc.data(), 512), (Bytes{0x76, 0xFE, 0x33, 0xFB, 0x1A, 0x20, 0xC3, 0xB2, 0x6F,
                                           0x39, 0xE8, 0xBE, 0x0D}));
    EXPECT_EQ(Ham(0x01), 0x1C);
    EXPECT_EQ(Ham(0x80), 0x0E);
    EXPECT_EQ(Ham(0xFF), 0x06);
}

// ---- images --------------------------------------------------------------------------------

using Part = schemetest::PartitionKeyRow;
using schemetest::operator+;
// The 48 "QMP Partition n ..." keys: the given partitions, the others unused.
Settings Keys(const std::vector<Part>& parts) {
    return schemetest::PartitionKeyRows(parts, "QMP", Part{kUnused, kUnused, 0});
}
// Boot area 0-7 (FCB copies 0-3, DBBT copies 4-7), partition 2 8-20, partition 3 21-40.
const std::vector<Part> kParts = {{0, 7, 8}, {8, 20, 4}, {21, 40, 4}};

// Block 0 with a valid FCB in page 0 (ecc: stored parity byte 524 + i changed).
Bytes FcbBlock(bool sumOk = true, int badParity = -1) {
    Bytes b = SchemeFixture::Block(7);
    Bytes p(b.begin(), b.begin() + kPage);
    std::memcpy(&p[16], "FCB ", 4);
    PutLe32(p, 12, Sum(p, 16, 508) ^ (sumOk ? 0u : 1u));
    for (int i = 0; i < 512; ++i) p[524 + i] = Ham(p[12 + i]);
    if (badParity >= 0) p[524 + badParity] ^= 0x01;
    std::copy(p.begin(), p.end(), b.begin());
    return b;
}
// A DBBT block of the image: page 0 carries "DBBT" and a version.
Bytes DbbtBlock(uint32_t seed) {
    Bytes b = SchemeFixture::Block(seed);
    std::memcpy(&b[14], "DBBT", 4);
    PutLe32(b, 18, 1);
    return b;
}

SchemeJob BootJob(SchemeFixture& f, Settings extra) {
    SchemeJob job;
    job.scheme = 0x119;
    job.settings = Keys(kParts) + extra;
    job.imageAt = {{0, FcbBlock()}, {4, DbbtBlock(4)}, {5, DbbtBlock(5)}, {6, DbbtBlock(6)},
                   {7, DbbtBlock(7)}, {8, f.Block(8)},    {9, f.Block(9)},   {10, f.Block(10)},
                   {12, f.Block(12)}};
    return job;
}

Bytes PageOf(const Bytes& block, uint32_t page) {
    return Bytes(block.begin() + long(page * kPage), block.begin() + long((page + 1) * kPage));
}

// The header page as the format states it, from the image's page and the socket's list.
Bytes ExpectedHeader(const Bytes& image, uint32_t n) {
    Bytes p = image;
    PutLe32(p, 22, n);
    PutLe32(p, 26, 4 * n / 2048 + 1);
    PutLe32(p, 10, Sum(p, 14, 508));
    Parity(p);
    return p;
}
Bytes ExpectedList(const std::vector<uint32_t>& bad) {
    Bytes p(kPage, 0x00);
    for (int i = 1; i <= 9; ++i) p[i] = 0xFF;
    p[2048] = 0xFF;
    PutLe32(p, 14, uint32_t(bad.size()));
    for (size_t j = 0; j < bad.size(); ++j) PutLe32(p, 18 + 4 * j, bad[j]);
    Parity(p);
    return p;
}

// ---- DBBT pages ----------------------------------------------------------------------------

struct DbbtRow {
    const char* name;
    ULONG lastPart;  // "iMX DBBT last partition included in DBBT"
    std::map<unsigned, std::vector<uint32_t>> listed;  // what each socket's DBBT lists
};
void PrintTo(const DbbtRow& r, std::ostream* os) { *os << r.name; }
class Imx28Dbbt : public ::testing::TestWithParam<DbbtRow> {};

TEST_P(Imx28Dbbt, EverySocketsCopiesListItsBadBlocks) {
    const DbbtRow& c = GetParam();
    SchemeFixture f;
    SchemeJob job = BootJob(f, {{"iMX DBBT Create?", 1},
                                {"iMX DBBT last partition included in DBBT", c.lastPart}});
    // 4: a bad block in the DBBT copies; 3: one in partition 2 (kept in place); 2: one in the
    // FCB copies and one in partition 3 (skipped).
    job.bad = {{4, {5}}, {3, {9}}, {2, {2, 25}}, {1, {}}};
    const SchemeOutcome o = f.RunJob(job);
    ASSERT_TRUE(o.AllOk()) << o.results.back();
    EXPECT_EQ(o.FailedSockets(), 0u);
    for (unsigned s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_TRUE(o.socket[s].badTouched.empty());
        const std::vector<uint32_t>& n = c.listed.at(s);
        for (uint32_t b = 4; b < 8; ++b) {
            if (b == 5 && s == 4) continue;  // factory bad: untouched (badTouched above)
            // Every copy's header is the image's DBBT page (block 4) with the socket's fields.
            const Bytes img = f.ImageBlock(b);
            const Bytes h = f.DevicePage(s, b, 0);
            EXPECT_EQ(h, ExpectedHeader(PageOf(f.ImageBlock(4), 0), uint32_t(n.size())))
                << "block " << b;
            EXPECT_EQ(Le32(h, 10), Sum(h, 14, 508));
            EXPECT_TRUE(f.PageIs(s, b, 4, ExpectedList(n))) << "block " << b;
            EXPECT_EQ(f.DevicePage(s, b, 1), PageOf(img, 1));  // other pages: the image
        }
    }
    // Partition 2 keeps socket 3's bad block in place, partition 3 skips socket 2's.
    EXPECT_EQ(o.socket[3].phys[9], 9u);
    EXPECT_EQ(o.socket[3].phys[10], 10u);
    EXPECT_EQ(o.socket[2].phys[25], 26u);
    EXPECT_TRUE(o.LogHas("BB found & ignored for Skt: 3 P: 1 i:1 LogB:    9 Map2:    9 EndP:   20"));
    EXPECT_TRUE(o.LogHas("PageDataGet-Device bad block igored DUT 4 block: 5"));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Imx28Dbbt,
    ::testing::Values(DbbtRow{"AllBadBlocks", 0, {{1, {}}, {2, {2, 25}}, {3, {9}}, {4, {5}}}},
                      DbbtRow{"UpToPartition1", 1, {{1, {}}, {2, {2}}, {3, {}}, {4, {5}}}}),
    [](const ::testing::TestParamInfo<DbbtRow>& i) { return std::string(i.param.name); });

TEST(Imx28Map, PartitionTwoIsSkippedWithoutTheDbbt) {
    SchemeFixture f;
    SchemeJob job = BootJob(f, {});
    job.bad = {{3, {9}}, {2, {4}}};
    const SchemeOutcome o = f.RunJob(job);
    ASSERT_TRUE(o.AllOk()) << o.results.back();
    EXPECT_EQ(o.socket[3].phys[9], 10u);
    EXPECT_EQ(o.socket[2].phys[4], 4u);  // the boot area keeps it
    // No DBBT: page 0 of block 4 is the image's on every socket.
    EXPECT_EQ(f.DevicePage(1, 4, 0), PageOf(f.ImageBlock(4), 0));
    // A bad boot-area block is not programmed on its socket; the others carry the image.
    EXPECT_TRUE(o.LogHas("PageDataGet-Device bad block igored DUT 2 block: 4"));
    EXPECT_TRUE(o.socket[2].badTouched.empty());
    EXPECT_TRUE(o.LogHas("FCB  Blk:0 P:0 S:840 ECC-SED: recalculated & Verified with image."));
}

// ---- read-back -----------------------------------------------------------------------------

TEST(Imx28ReadBack, TheDbbtsGiveTheSameListsAndAFreshSocketIsReported) {
    SchemeFixture f;
    SchemeJob job = BootJob(f, {{"iMX DBBT Create?", 1}, {"bad block detection", 2}});
    job.bad = {{4, {5}}, {3, {9, 30}}, {2, {2}}};
    const SchemeOutcome o = f.RunJob(job);
    ASSERT_TRUE(o.AllOk()) << o.results.back();
    // Socket 1 (no bad blocks) becomes a fresh device.
    for (uint32_t b = 4; b < 8; ++b) f.DevicePageWrite(1, b, 0, Bytes(kPage, 0xFF));
    ASSERT_TRUE(f.NextJob().Ok());
    BadBlockMgr* m = f.Scheme();
    EXPECT_EQ(Listed(m, 4), (std::vector<ULONG>{5}));
    EXPECT_EQ(Listed(m, 3), (std::vector<ULONG>{9, 30}));
    EXPECT_EQ(Listed(m, 2), (std::vector<ULONG>{2}));
    EXPECT_TRUE(Listed(m, 1).empty());
    EXPECT_TRUE(f.EventLogHas("DBBT-Table found in Dut: 1  indx: 1  BB Count: 2"));
    EXPECT_TRUE(f.EventLogHas("Fresh and Reprogram devices are mixed  skt:1 badDUT:8"));
    const auto fr = f.FailReportsOf(AlgorithmTypes::READ);
    ASSERT_FALSE(fr.empty());
    EXPECT_EQ(fr.back().dutMask, 1u << 3);
    EXPECT_EQ(fr.back().address, 0x4242u);
}

// ---- FCB and chip-ID page ------------------------------------------------------------------

TEST(Imx28Fcb, AParityByteOffIsRefusedAfterItsLine) {
    SchemeFixture f;
    SchemeJob job = BootJob(f, {});
    job.imageAt[0] = FcbBlock(true, 3);
    job.stopAtFailure = true;  // the refusal is the job's last result
    const SchemeOutcome o = f.RunJob(job);
    // The first operation that refused it (the job goes on to its power-down).
    auto refused = std::find_if(o.results.begin(), o.results.end(),
                                [](const jobtest::OpResult& r) { return r.raised; });
    ASSERT_NE(refused, o.results.end());
    EXPECT_EQ(refused->error, UINT(ERR_BAD_DATA));
    EXPECT_EQ(refused->message, "FCB ECC error in Image!");
    EXPECT_FALSE(o.LogFind("ECC: ").empty());
    EXPECT_NE(o.LogFind("does not match image!"), "");
}

TEST(Imx28Fcb, AWrongChecksumIsNoFcbUnlessAChipIdIsToGoOut) {
    {
        SchemeFixture f;
        SchemeJob job = BootJob(f, {});
        job.imageAt[0] = FcbBlock(false);
        const SchemeOutcome o = f.RunJob(job);
        EXPECT_TRUE(o.AllOk());
        EXPECT_EQ(o.LogFind("FCB  Blk:"), "");
    }
    // With a chip identifier to write, the image cannot serve: refused, with a line.
    schemetest::SchemeDriver d;
    for (const auto& kv : Keys(kParts) + Settings{{"ChipID-Programming", 1}, {"ChipID-Sector", 12}})
        d.Set(kv.first, kv.second);
    d.ImageBlocksAt(2, {{0, FcbBlock(false)}});
    ASSERT_TRUE(d.Build(0x119).Ok());
    const schemetest::Call r = d.Init();
    EXPECT_TRUE(r.raised);
    EXPECT_EQ(r.code, UINT(ERR_BAD_DATA));
    bool seen = false;
    for (const auto& l : d.host().EventLog())
        seen |= l.text.find("CHIP-ID - FCB checksum of the image does not match") == 0;
    EXPECT_TRUE(seen);
}

struct ChipRow {
    const char* name;
    Bytes signature;  // empty: no "SIGNATURE"
};
void PrintTo(const ChipRow& r, std::ostream* os) { *os << r.name; }
class Imx28ChipId : public ::testing::TestWithParam<ChipRow> {};

TEST_P(Imx28ChipId, TheIdentifierGoesToBytes10To41WithNewParity) {
    const ChipRow& c = GetParam();
    SchemeFixture f;
    if (!c.signature.empty()) f.host().SettingDataSet("SIGNATURE", c.signature);
    SchemeJob job = BootJob(f, {{"ChipID-Programming", 1}, {"ChipID-Sector", 12}});
    // Block 12's page 0 starts with 32 bytes of 0xFF.
    Bytes b12 = f.Block(12);
    std::memset(b12.data(), 0xFF, 32);
    job.imageAt[12] = b12;
    const SchemeOutcome o = f.RunJob(job);
    ASSERT_TRUE(o.AllOk()) << o.results.back();
    Bytes want = PageOf(b12, 0);
    if (!c.signature.empty()) {
        Bytes id(32, 0xFF);
        std::copy(c.signature.begin(), c.signature.begin() + long(std::min<size_t>(32, c.signature.size())),
                  id.begin());
        std::memset(&want[0], 0xFF, 10);
        std::copy(id.begin(), id.end(), want.begin() + 10);
        Parity(want);
    }
    for (unsigned s = 1; s <= 4; ++s) EXPECT_TRUE(f.PageIs(s, 12, 0, want)) << "socket " << s;
    EXPECT_TRUE(o.LogHas("iMX28 - Enabled CHIP_ID Block: 12"));
}

Bytes Seq(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(0x30 + i);
    return b;
}
INSTANTIATE_TEST_SUITE_P(Rows, Imx28ChipId,
                         ::testing::Values(ChipRow{"Full", Seq(40)}, ChipRow{"Short", Seq(3)},
                                           ChipRow{"None", {}}),
                         [](const ::testing::TestParamInfo<ChipRow>& i) {
                             return std::string(i.param.name);
                         });

// ---- refused settings and images ----------------------------------------------------------

struct ErrRow {
    const char* name;
    Settings settings;
    bool dbbtPage;   // the image has its DBBT page in block 4
    ULONG maxBad;    // bad blocks allowed
    UINT error;
    const char* message;  // contained
    const char* line;     // posted before, or ""
};
void PrintTo(const ErrRow& r, std::ostream* os) { *os << r.name; }
class Imx28Refused : public ::testing::TestWithParam<ErrRow> {};

TEST_P(Imx28Refused, InitializeNamesWhatIsWrong) {
    const ErrRow& c = GetParam();
    schemetest::SchemeDriver d;
    for (const auto& kv : Keys(kParts) + c.settings) d.Set(kv.first, kv.second);
    std::map<uint32_t, Bytes> at = {{0, FcbBlock()}};
    at[4] = c.dbbtPage ? DbbtBlock(4) : SchemeFixture::Block(4);
    d.ImageBlocksAt(c.dbbtPage ? 8 : 5, at);
    if (c.maxBad != 0) d.Params().blk_bad_max = c.maxBad;
    ASSERT_TRUE(d.Build(0x119).Ok());
    const schemetest::Call r = d.Init();
    EXPECT_TRUE(r.raised);
    EXPECT_EQ(r.code, c.error);
    EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    if (*c.line != 0) {
        bool seen = false;
        for (const auto& l : d.host().EventLog()) seen |= l.text == c.line;
        EXPECT_TRUE(seen) << c.line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Imx28Refused,
    ::testing::Values(
        ErrRow{"ChipIdBeyondDevice", {{"ChipID-Programming", 1}}, true, 0, ERR_ALG_FAILED,
               "ChipID-Sector = 4096", ""},
        ErrRow{"LastPartition17", {{"iMX DBBT last partition included in DBBT", 17}}, true, 0,
               ERR_ALG_FAILED, "= 17 names no partition", ""},
        ErrRow{"FcbAboveFirmware", {{"iMX FCB Copies", 9}}, true, 0, ERR_ALG_FAILED,
               "iMX FCB Copies = 9", ""},
        ErrRow{"ShortImage", {{"iMX DBBT Create?", 1}, {"iMX FCB Copies", 7}}, false, 0,
               ERR_ALG_FAILED, "ImageBufGet failed", ""},
        ErrRow{"NoFingerprint", {{"iMX DBBT Create?", 1}}, false, 0, ERR_ALG_FAILED,
               "Image: DBBT signature incorrect", ""},
        ErrRow{"ListTooLong", {{"iMX DBBT Create?", 1}}, true, 200, ERR_ALG_FAILED,
               "a DBBT page lists 126", ""},
        ErrRow{"PartitionBeyondDevice", {{"QMP Partition 3 End", 1024}}, true, 0, ERR_ALG_FAILED,
               "Partition End Address exceeds device size.",
               "Partition Table Error: Partition End Address exceeds device size 2  1024 1024 "}),
    [](const ::testing::TestParamInfo<ErrRow>& i) { return std::string(i.param.name); });

}  // namespace
