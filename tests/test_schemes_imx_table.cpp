// The i.MX controller table schemes: "Generic MPF NFC_IMX_ECC & BBT" (0xAD), "Generic MPF
// IMX27 BBT" (0x10E), "Generic MPF NFC BBT ECC" (0xDC) and "Generic MPF NFC IMX25 BBT"
// (0xFC). Table pages are read from the devices and decoded here from the MTD table rules
// (two bits per block, low pair first, 11 good; pattern and version where each layout puts
// them); the spare codes are recomputed by the references below, written from the code
// definitions (the i.MX NFC Hamming code and the Reed-Solomon code over GF(2^9)).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "MtdTable.h"
#include "SchemeFixture.h"
#include "SchemeTestHelpers.h"
#include "SimKernel.h"

namespace {

using schemetest::Driven;
using schemetest::Listed;
using schemetest::kNone;
using schemetest::SchemeDriver;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;
using schemetest::WordsSwapped;
using Settings = std::vector<std::pair<std::string, ULONG>>;
using Bytes = std::vector<uint8_t>;

constexpr ULONG kUnused = 0xFFFFFFFFu;

using Part = schemetest::PartitionKeyRow;
using schemetest::operator+;
// The 48 "QMP Partition n ..." keys: the given partitions, the others unused.
Settings Keys(const std::vector<Part>& parts) {
    return schemetest::PartitionKeyRows(parts, "QMP", Part{kUnused, kUnused, 0});
}

// ---- reference codes ---------------------------------------------------------------------

// i.MX NFC Hamming: every parity starts at 1 and folds the bits it covers.
unsigned NfcEcc(const uint8_t* d, int n, int lines) {
    int lp[18], cp[6];
    std::fill(lp, lp + 18, 1);
    std::fill(cp, cp + 6, 1);
    static const int cpBits[6][4] = {{0, 2, 4, 6}, {1, 3, 5, 7}, {0, 1, 4, 5},
                                     {2, 3, 6, 7}, {0, 1, 2, 3}, {4, 5, 6, 7}};
    for (int i = 0; i < n; ++i) {
        int bit[8], par = 0;
        for (int k = 0; k < 8; ++k) par ^= bit[k] = (d[i] >> k) & 1;
        for (int c = 0; c < 6; ++c)
            for (int k : cpBits[c]) cp[c] ^= bit[k];
        for (int k = 0; k < lines; ++k) lp[2 * k + ((i >> k) & 1)] ^= par;
    }
    unsigned v = 0;
    int at = 0;
    for (int j = 2; j < 2 * lines; ++j) v |= unsigned(lp[j]) << at++;
    for (int c = 0; c < 6; ++c) v |= unsigned(cp[c]) << at++;
    v |= unsigned(lp[0]) << at++;
    v |= unsigned(lp[1]) << at;
    return v;
}
unsigned Nfc512(const uint8_t* d) { return NfcEcc(d, 512, 9); }
unsigned Nfc3(const uint8_t* d) { return NfcEcc(d, 3, 2); }

// Reed-Solomon over GF(2^9), x^9 + x^4 + 1, g(x) = (x + a)(x + a^2) .. (x + a^8).
struct Rs9 {
    int exp[1024], log[512];
    int g[9];
    Rs9() {
        int x = 1;
        for (int i = 0; i < 511; ++i) {
            exp[i] = exp[i + 511] = x;
            log[x] = i;
            x <<= 1;
            if (x & 0x200) x ^= 0x211;
        }
        std::fill(g, g + 9, 0);
        g[0] = 1;
        for (int r = 1; r <= 8; ++r) {  // multiply by (x + a^r)
            int n[9] = {};
            for (int k = 0; k < 9; ++k) {
                if (k > 0) n[k] ^= g[k - 1];
                n[k] ^= Mul(g[k], exp[r]);
            }
            std::copy(n, n + 9, g);
        }
    }
    int Mul(int a, int b) const { return a && b ? exp[log[a] + log[b]] : 0; }
    // Nine check bytes over 519 bytes.
    Bytes Code(const uint8_t* d) const {
        auto bit = [&](int k) { return k < 519 * 8 ? ((d[k / 8] ^ 0xFF) >> (k % 8)) & 1 : 0; };
        int r[8] = {};
        for (int j = 0; j < 462; ++j) {
            int s = 0;
            for (int b = 0; b < 9; ++b) s |= bit(9 * j + b) << b;
            const int fb = s ^ r[7];
            for (int k = 7; k > 0; --k) r[k] = r[k - 1] ^ Mul(fb, g[k]);
            r[0] = Mul(fb, g[0]);
        }
        Bytes out(9, 0);
        int at = 0;
        for (int k = 7; k >= 0; --k)
            for (int b = 0; b < 9; ++b, ++at) out[at / 8] |= uint8_t(((r[k] >> b) & 1) << (at % 8));
        for (auto& o : out) o ^= 0xFF;
        return out;
    }
};
const Rs9& Rs() {
    static const Rs9 rs;
    return rs;
}

TEST(ImxTableCodes, ReferencesGiveTheKnownVectors) {
    Bytes ff(519, 0xFF), z(519, 0), abc(519, 0xFF);
    abc[0] = 'a', abc[1] = 'b', abc[2] = 'c';
    EXPECT_EQ(Rs().Code(ff.data()), Bytes(9, 0xFF));
    EXPECT_EQ(Rs().Code(z.data()), (Bytes{0x0F, 0xBD, 0xB0, 0x78, 0xC0, 0x40, 0x41, 0xB5, 0x28}));
    EXPECT_EQ(Rs().Code(abc.data()), (Bytes{0xCF, 0x69, 0xB3, 0xA3, 0x4B, 0x2E, 0x9A, 0x76, 0xB3}));
    Bytes sec(519, 0xFF);
    std::memcpy(&sec[512], "Bbt0\x01", 5);
    EXPECT_EQ(Rs().Code(sec.data()), (Bytes{0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
    std::memcpy(&sec[512], "1tbB\x01", 5);
    EXPECT_EQ(Rs().Code(sec.data()), (Bytes{0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}));

    Bytes one(512, 0), last(512, 0);
    one[0] = 1, last[511] = 0x80;
    EXPECT_EQ(Nfc512(ff.data()), 0xFFFFFFu);
    EXPECT_EQ(Nfc512(z.data()), 0xFFFFFFu);
    EXPECT_EQ(Nfc512(one.data()), 0xAAAAAAu);
    EXPECT_EQ(Nfc512(last.data()), 0x555555u);
    EXPECT_EQ(Nfc3(reinterpret_cast<const uint8_t*>("abc")), 0x0C3u);
    EXPECT_EQ(Nfc3(reinterpret_cast<const uint8_t*>("Bbt")), 0x1AAu);
}

// ---- the test's table decoder --------------------------------------------------------------

enum class View { Nfc, Sectors4, SmallPage };
using Table = schemetest::MtdTable;
// View Nfc: states from byte 0, signature at n = 512, NFC codes at n + 6 (24-bit over bytes
// 0-511 low byte first, 10-bit over n .. n + 2). Sectors4: states through the data areas of
// four 528-byte sectors, RS code at 528k + 519 over 528k .. + 518. SmallPage: states of
// blocks from 2048 on 16 bytes up, RS at 519 (and 1047 only above 2051 blocks).
Table Decode(View v, const Bytes& page, ULONG blocks) {
    const ULONG sig = 512;
    Table t = schemetest::ReadMtdTable(page, sig, blocks, [v](ULONG b) {
        const ULONG j = b / 4;
        return v == View::Sectors4 ? j + 16 * (j / 512) : v == View::SmallPage && b > 2047 ? j + 16 : j;
    });
    if (v == View::Nfc) {
        const unsigned e = Nfc512(page.data()), l = Nfc3(page.data() + sig);
        t.codesOk = page[sig + 6] == uint8_t(e) && page[sig + 7] == uint8_t(e >> 8) &&
                    page[sig + 8] == uint8_t(e >> 16) && page[sig + 9] == uint8_t(l) &&
                    page[sig + 10] == uint8_t(l >> 8);
    } else {
        const int sectors = v == View::Sectors4 ? 4 : blocks / 4 > 512 ? 2 : 1;
        for (int k = 0; k < sectors; ++k) {
            const Bytes want = Rs().Code(page.data() + 528 * k);
            t.codesOk &= std::equal(want.begin(), want.end(), page.begin() + 528 * k + 519);
        }
        if (v == View::SmallPage && sectors == 1)
            t.codesOk &= std::all_of(page.begin() + 1047, page.begin() + 1056, [](uint8_t c) { return c == 0xFF; });
    }
    return t;
}
// Bytes as the algorithm hands a read page to the reader: one 16-bit element per bus word,
// high byte first; on an 8-bit bus the byte is the low one.
std::vector<USHORT> AsRead(const Bytes& page, bool x16) {
    const size_t words = x16 ? page.size() / 2 : page.size();
    std::vector<USHORT> v(words);
    uint8_t* b = reinterpret_cast<uint8_t*>(v.data());
    for (size_t w = 0; w < words; ++w) {
        b[2 * w] = x16 ? page[2 * w] : 0;
        b[2 * w + 1] = x16 ? page[2 * w + 1] : page[w];
    }
    return v;
}

// ---- whole jobs: tables on the devices and read back ---------------------------------------

// A raw image block whose page 0 begins with the signature 0xAD wants from the image.
Bytes SignedBlock(uint32_t seed) {
    Bytes b = SchemeFixture::Block(seed);
    const uint8_t sig[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
    std::memcpy(b.data(), sig, 6);
    return b;
}

struct JobRow {
    const char* name;
    ULONG scheme;
    Settings settings;
    std::map<unsigned, std::vector<uint32_t>> bad;
    ULONG main[5];    // physical block of the main table per socket
    ULONG mirror[5];  // of the mirror; kNone: the scheme writes none
    View view;
    enum Others { IMAGE, ERASED } others;  // pages above 0 of the table blocks
    const char* stopLine;  // the reader's last line; nullptr: all four pages read
};
void PrintTo(const JobRow& r, std::ostream* os) { *os << r.name; }

const std::vector<Part> kTop = {{0, 9, 4}, {1016, 1023, 2}};
const Settings kDetect = {{"bad block detection", 2}, {"Debug Messages in Eventlog", 2}};

const JobRow kJobRows[] = {
    // The image's table page: main table only, moved below a bad top block.
    // Its table partition is selected from its Start: Length = Size brings in dev - 1, so a
    // bad block there is a shortage (the move down is a driver test).
    {"ImageTablePage", 0xAD, Keys({{0, 9, 4}, {1016, 1023, 8}}) + kDetect, {{4, {2}}, {3, {}}, {2, {8}}, {1, {5, 6, 7}}},
     {0, 1023, 1023, 1023, 1023}, {0, kNone, kNone, kNone, kNone}, View::Nfc, JobRow::IMAGE, nullptr},
    // The built pair above the partitions; the reader stops at the mirror in index 2.
    {"BuiltPair", 0x10E, Keys({{0, 9, 4}, {10, 1019, 2}}) + kDetect, {{4, {}}, {3, {1023}}, {2, {1022}}, {1, {5}}},
     {0, 1023, 1023, 1022, 1023}, {0, 1022, 1021, 1021, 1022}, View::Nfc, JobRow::ERASED,
     "BB-Signature found in device: 1  block: 1022  index: 2"},
    // Reed-Solomon sectors, the template's pair.
    {"RsSectors", 0xDC, Keys(kTop) + kDetect + Settings{{"BBT Enabled", 0}},
     {{4, {2}}, {3, {1023}}, {2, {1018, 1022}}, {1, {5, 6, 7}}},
     {0, 1023, 1023, 1022, 1023}, {0, 1022, 1021, 1021, 1022}, View::Sectors4, JobRow::IMAGE, nullptr},
    // The last partition's top four mapped top-down.
    {"TopDownFour", 0xFC, Keys(kTop) + kDetect, {{4, {2}}, {3, {1021, 1023}}, {2, {}}, {1, {5}}},
     {0, 1023, 1023, 1022, 1023}, {0, 1022, 1022, 1020, 1022}, View::SmallPage, JobRow::ERASED, nullptr},
};

class ImxTableJobs : public ::testing::TestWithParam<JobRow> {};

TEST_P(ImxTableJobs, EachSocketsTablesHoldExactlyItsBadBlocksAndComeBack) {
    const JobRow& c = GetParam();
    SchemeFixture f;
    SchemeJob job;
    job.scheme = c.scheme;
    job.settings = c.settings;
    job.bad = c.bad;
    job.imageAt = {{0, f.Block(1)}, {1, f.Block(2)}, {1023, SignedBlock(4)}};
    // The mirror's logical block; 0xAD has none (its logical 1022 is an image block).
    if (c.mirror[1] != kNone) job.imageAt[1022] = f.Block(3);
    SchemeOutcome o = f.RunJob(job);
    ASSERT_TRUE(o.AllOk()) << o.results.size();
    EXPECT_EQ(o.FailedSockets(), 0u);
    for (unsigned s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(o.socket[s].phys[1023], c.main[s]);
        if (c.mirror[s] != kNone) {
            EXPECT_EQ(o.socket[s].phys[1022], c.mirror[s]);
        }
        EXPECT_TRUE(o.socket[s].badTouched.empty());
        const std::vector<ULONG> bad(job.bad[s].begin(), job.bad[s].end());
        for (int m = 0; m < 2; ++m) {
            const ULONG blk = m == 0 ? c.main[s] : c.mirror[s];
            if (blk == kNone) continue;
            const Bytes page = f.DevicePage(s, blk, 0);
            const Table t = Decode(c.view, page, 1024);
            EXPECT_EQ(t.pattern, m == 0 ? "Bbt0" : "1tbB") << "block " << blk;
            EXPECT_EQ(t.version, 1);
            EXPECT_EQ(page[516 + 1], 0xFF);
            EXPECT_EQ(t.bad, bad) << "block " << blk;
            EXPECT_TRUE(t.codesOk) << "block " << blk;
            const Bytes img = f.ImageBlock(m == 0 ? 1023 : 1022);
            if (c.scheme == 0xAD) {
                // The rest of the image's page stays.
                EXPECT_TRUE(std::equal(page.begin() + 523, page.end(), img.begin() + 523));
            } else if (c.view == View::Nfc) {
                EXPECT_TRUE(std::all_of(page.begin() + 523, page.end(), [](uint8_t b) { return b == 0xFF; }));
            }
            if (c.others == JobRow::ERASED)
                EXPECT_TRUE(f.PageErased(s, blk, 1));
            else
                EXPECT_EQ(f.DevicePage(s, blk, 1), Bytes(img.begin() + 2112, img.begin() + 2 * 2112));
        }
    }

    // The next job reads the tables back; the one on socket 4 is erased first (a fresh
    // device among programmed ones) in a second round.
    ASSERT_TRUE(f.NextJob().Ok());
    BadBlockMgr* m = f.Scheme();
    for (unsigned s = 1; s <= 4; ++s)
        EXPECT_EQ(Listed(m, s), std::vector<ULONG>(c.bad.at(s).begin(), c.bad.at(s).end())) << s;
    EXPECT_TRUE(f.FailReportsOf(AlgorithmTypes::READ).empty());
    if (c.stopLine != nullptr) {
        EXPECT_TRUE(f.EventLogHas(c.stopLine));
        EXPECT_FALSE(f.EventLogHas("index: 3"));
    }

    f.DevicePageWrite(4, c.main[4], 0, Bytes(2112, 0xFF));
    if (c.mirror[4] != kNone) f.DevicePageWrite(4, c.mirror[4], 0, Bytes(2112, 0xFF));
    ASSERT_TRUE(f.NextJob().Ok());
    m = f.Scheme();
    EXPECT_TRUE(Listed(m, 4).empty());
    const auto fr = f.FailReportsOf(AlgorithmTypes::READ);
    ASSERT_FALSE(fr.empty());
    EXPECT_EQ(fr.back().dutMask, 1u << 0);
    EXPECT_EQ(fr.back().address, 0x4242u);
    EXPECT_TRUE(f.EventLogHas("Fresh and Reprogram devices are mixed"));
}

INSTANTIATE_TEST_SUITE_P(Schemes, ImxTableJobs, ::testing::ValuesIn(kJobRows),
                         [](const ::testing::TestParamInfo<JobRow>& i) { return std::string(i.param.name); });

// Tables where the image leaves them out: a two-block image, and for the image's table
// page a Length below the partition's size (the table block is then no image block of the
// selection). The tables reach every socket, or the job is refused where the image must
// carry the table page and does not.
TEST(ImxTableImages, TablesReachTheDeviceOrTheJobIsRefused) {
    const std::vector<Part> shortTop = {{0, 9, 4}, {1016, 1023, 2}};
    struct Case {
        const char* name;
        ULONG scheme;
        Settings settings;
        int image;  // 0: two pattern blocks; 1: blocks 0, 1 and a signed 1023; 2: 1023 unsigned
        View view;
        bool mirror;
        UINT error;  // 0: passes
        const char* message;
    } cases[] = {
        {"Reed-Solomon pair, short image", 0xDC, Keys(kTop) + Settings{{"BBT Enabled", 0}}, 0, View::Sectors4,
         true, 0, nullptr},
        {"top-down pair, short image", 0xFC, Keys(kTop), 0, View::SmallPage, true, 0, nullptr},
        {"image's table page, Length below Size", 0xAD, Keys(shortTop), 1, View::Nfc, false, 0, nullptr},
        {"image's table page, short image", 0xAD, Keys(shortTop), 0, View::Nfc, false, UINT(ERR_ALG_FAILED),
         "The image ends before the end of block 1023, whose page 0 must be the table page (\"Bbt0\")."},
        {"image's table page unsigned, Length below Size", 0xAD, Keys(shortTop), 2, View::Nfc, false,
         UINT(ERR_BAD_DATA), "Bbt0 Signature not found in image.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeFixture f;
        SchemeJob job;
        job.scheme = c.scheme;
        job.settings = c.settings;
        job.bad = {{3, {1023}}};
        if (c.image == 0)
            job.imageBlocks = 2;
        else
            job.imageAt = {{0, f.Block(1)}, {1, f.Block(2)}, {1023, c.image == 1 ? SignedBlock(4) : f.Block(4)}};
        SchemeOutcome o = f.RunJob(job);
        if (c.error != 0) {
            bool refused = false;
            for (const auto& r : o.results)
                if (r.raised) {
                    refused = true;
                    EXPECT_EQ(r.error, c.error);
                    EXPECT_EQ(r.message, c.message);
                }
            EXPECT_TRUE(refused);
            continue;
        }
        ASSERT_TRUE(o.AllOk());
        EXPECT_EQ(o.FailedSockets(), 0u);
        for (unsigned s = 1; s <= 4; ++s) {
            SCOPED_TRACE("socket " + std::to_string(s));
            EXPECT_EQ(o.socket[s].overwrittenPages, 0u);
            const ULONG mainAt = s == 3 ? 1022 : 1023, mirrorAt = s == 3 ? 1021 : 1022;
            ASSERT_EQ(o.socket[s].phys[1023], mainAt);
            const std::vector<ULONG> bad(job.bad[s].begin(), job.bad[s].end());
            const Table t0 = Decode(c.view, f.DevicePage(s, mainAt, 0), 1024);
            EXPECT_EQ(t0.pattern, "Bbt0");
            EXPECT_EQ(t0.bad, bad);
            EXPECT_TRUE(t0.codesOk);
            if (!c.mirror) continue;
            ASSERT_EQ(o.socket[s].phys[1022], mirrorAt);
            const Table t1 = Decode(c.view, f.DevicePage(s, mirrorAt, 0), 1024);
            EXPECT_EQ(t1.pattern, "1tbB");
            EXPECT_EQ(t1.bad, bad);
            EXPECT_TRUE(t1.codesOk);
        }
    }
}

// ---- settings, placement and readers, call by call ---------------------------------------

TEST(ImxTableSettings, RefusalsNameWhatDoesNotFit) {
    const std::vector<Part> ok = {{0, 9, 4}, {1016, 1023, 2}};
    const Settings bbt = {{"BBT Enabled", 0}};
    schemetest::Geometry small = schemetest::Geometry::SmallPage();  // 4096 blocks of 528 bytes
    schemetest::Geometry small2k = small;
    small2k.blocks = 2048;
    struct Case {
        const char* name;
        ULONG scheme;
        Settings settings;
        const char* message;  // nullptr: accepted
        schemetest::Geometry geo;
    } cases[] = {
        {"0xAD Length above Size", 0xAD, Keys({{0, 3, 5}}), "Partition length exceeds partition size.", {}},
        {"0xAD End at the device end", 0xAD, Keys({{0, 1024, 4}}), "Partition End Address exceeds device size.", {}},
        {"0xAD under 2048 main words", 0xAD, Keys(ok),
         "Stored bad block table: a device of 1024 blocks with 2112-byte pages has a page too short for the table.",
         schemetest::Geometry::Bus16()},
        {"0x10E last partition at dev - 5", 0x10E, Keys({{0, 9, 4}, {10, 1019, 2}}), nullptr, {}},
        {"0x10E last partition at dev - 4", 0x10E, Keys({{0, 9, 4}, {10, 1020, 2}}), "There are no enough blocks for BBTs.", {}},
        {"0x10E no partition", 0x10E, Keys({}), "There are no enough blocks for BBTs.", {}},
        {"0x10E four blocks", 0x10E, Keys({}), "There are no enough blocks for BBTs.", schemetest::Geometry::Blocks(4)},
        {"0xDC without BBT Enabled", 0xDC, Keys(ok), "Missing parameter: BBT Enabled", {}},
        {"0xDC on 528-byte pages", 0xDC, Keys({{0, 9, 4}, {4088, 4095, 2}}) + bbt,
         "Stored bad block table: a device of 4096 blocks with 528-byte pages has a page size the table does not fit.", small},
        {"0xFC Length above Size", 0xFC, Keys({{0, 3, 5}}), "Partition length exceeds part size.", {}},
        {"0xFC no partition", 0xFC, Keys({}), "No partition is in use: the tables need a last partition.", {}},
        {"0xFC over 4096 blocks", 0xFC, Keys(ok),
         "Stored bad block table: a device of 8192 blocks with 2112-byte pages has more blocks than the table holds.",
         schemetest::Geometry::Blocks(8192)},
        {"0xFC 528-byte pages over 2048 blocks", 0xFC, Keys({{0, 9, 4}, {4088, 4095, 2}}),
         "Stored bad block table: a device of 4096 blocks with 528-byte pages has a page too short for the table.", small},
        {"0xFC 528-byte pages of 2048 blocks", 0xFC, Keys({{0, 9, 4}, {2040, 2047, 2}}), nullptr, small2k},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Driven r(c.scheme, c.settings, c.geo);
        schemetest::ExpectInitOutcome(r.init, c.message);
    }
}

TEST(ImxTableSettings, ASecondInitializeDoesNotInheritTheDebugLevel) {
    Driven r(0xAD, Keys({{0, 9, 4}, {1016, 1023, 8}}) + Settings{{"Debug Messages in Eventlog", 2}});
    ASSERT_TRUE(r.init.Ok()) << r.init.Text();
    ASSERT_TRUE(r.d.ReportBad({{4, {3}}}).Ok());
    EXPECT_TRUE(r.d.EventLogHas("SKT:4, Blocks mapped 3 --> 4"));
    const size_t listed = r.d.EventLog().size();
    r.d.Unset("Debug Messages in Eventlog");
    ASSERT_TRUE(r.d.Init().Ok());
    ASSERT_TRUE(r.d.ReportBad({{4, {3}}}).Ok());
    const auto log = r.d.EventLog();
    for (size_t i = listed; i < log.size(); ++i) EXPECT_EQ(log[i].find("Blocks mapped"), std::string::npos) << log[i];
}

TEST(ImxTablePlacement, TableBlocksPerScheme) {
    // 0xAD: the main table below a bad top block; none left: 0x4444.
    {
        Driven r(0xAD, Keys({{0, 9, 4}, {1016, 1023, 8}}));
        ASSERT_TRUE(r.init.Ok()) << r.init.Text();
        ASSERT_TRUE(r.d.ReportBad({{3, {1022, 1023}}, {2, schemetest::Range(1016, 1024)}}).Ok());
        EXPECT_EQ(r.d.Translate(1023)[3], 1021u);
        // No mirror: 1022 is an image block, bad there, and 1021 holds the table; with every
        // other good block of the partition in use neither has a block (the reserve report
        // stands for them).
        EXPECT_EQ(r.d.Translate(1022)[3], kNone);
        EXPECT_EQ(r.d.Translate(1021)[3], kNone);
        EXPECT_EQ(r.d.Translate(1020)[3], 1020u);
        ASSERT_EQ(r.d.FailReportsOf(3).size(), 1u);
        EXPECT_EQ(r.d.FailReportsOf(3)[0].data, 1u);
        EXPECT_TRUE(r.d.EventLogHas("Mapped socket: 3  BB/PP-table blocks to: 1021 "));
        EXPECT_EQ(r.d.Translate(1023)[2], kNone);
        const auto f2 = r.d.FailReportsOf(2);
        ASSERT_EQ(f2.size(), 2u);
        EXPECT_EQ(f2[1].address, 8u);
        EXPECT_EQ(f2[1].data, 0x4444u);
        EXPECT_EQ(r.d.Scheme()->GetNumBlocksPreProg(), 1u);
        EXPECT_FALSE(r.d.EventLogHas("Skt P StartB EndB Size BB"));  // debug level 0
    }
    // 0x10E: the first two good of the top four; three bad: (4 - found = 3, 0x5555).
    {
        Driven r(0x10E, Keys({{0, 9, 4}, {10, 1019, 2}}));
        ASSERT_TRUE(r.init.Ok()) << r.init.Text();
        ASSERT_TRUE(r.d.ReportBad({{4, {1023}}, {3, {1023, 1022}}, {2, {1023, 1022, 1020}}}).Ok());
        EXPECT_EQ(r.d.Translate(1023)[4], 1022u);
        EXPECT_EQ(r.d.Translate(1022)[4], 1021u);
        EXPECT_EQ(r.d.Translate(1021)[4], kNone);  // its own block holds the mirror
        EXPECT_EQ(r.d.Translate(1020)[4], 1020u);
        EXPECT_EQ(r.d.Translate(1023)[3], 1021u);
        EXPECT_EQ(r.d.Translate(1022)[3], 1020u);
        EXPECT_EQ(r.d.Translate(1023)[2], 1021u);
        EXPECT_EQ(r.d.Translate(1022)[2], kNone);
        EXPECT_TRUE(r.d.EventLogHas("SKT:4 BBT[0] mapped 1023 --> 1022, BBT[1] mapped 1022 --> 1021\n"));
        EXPECT_TRUE(r.d.EventLogHas("Too many bad (3) blocks in BBTs reserved blocks on DUT2"));
        const auto f2 = r.d.FailReportsOf(2);
        ASSERT_EQ(f2.size(), 1u);
        EXPECT_EQ(f2[0].address, 3u);
        EXPECT_EQ(f2[0].data, 0x5555u);
        EXPECT_TRUE(r.d.FailReportsOf(3).empty());
        BadBlockMgr* m = r.d.Scheme();
        EXPECT_EQ(m->GetNumBlocksPreProg(), 2u);
        ULONG phys[4];
        EXPECT_EQ(m->GetPreProgBlock(1, phys), 1022);
        EXPECT_EQ(phys[0], 1021u);  // socket 4
        EXPECT_TRUE(r.d.EventLogHas("GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # 1022 "));
        // The last partition is skip-mapped too.
        EXPECT_TRUE(r.d.host().BlockSelected(1, 1023) && r.d.host().BlockSelected(1, 1022));
        EXPECT_FALSE(r.d.host().BlockSelected(1, 1021));
        r.d.ImageBlocksAt(1024, {{1023, r.d.PatternBlock(1)}});
        const schemetest::PageOut p1 = r.d.PageData(1023, 1);
        for (unsigned s = 1; s <= 4; ++s) EXPECT_FALSE(p1.Programmed(s));
    }
    // 0xFC: top-down with dev - 1 and dev - 3 bad; a partition without four good blocks.
    {
        Driven r(0xFC, Keys({{0, 9, 4}, {1016, 1023, 2}}));
        ASSERT_TRUE(r.init.Ok()) << r.init.Text();
        ASSERT_TRUE(r.d.ReportBad({{4, {1021, 1023}}, {3, schemetest::Range(1017, 1023)}}).Ok());
        EXPECT_EQ(r.d.PhysMap(4, 1024).back(), 1022u);
        EXPECT_EQ(r.d.Translate(1022)[4], 1020u);
        EXPECT_EQ(r.d.Translate(1021)[4], 1019u);
        EXPECT_EQ(r.d.Translate(1020)[4], 1018u);
        // The partition's other blocks keep their numbers, but 1019 now holds logical 1021.
        EXPECT_EQ(r.d.Translate(1019)[4], kNone);
        EXPECT_EQ(r.d.Translate(1017)[4], 1017u);
        EXPECT_TRUE(r.d.FailReportsOf(4).empty());
        // Socket 3: 1023 and 1016 are its only good blocks there; nothing below the Start.
        EXPECT_EQ(r.d.Translate(1023)[3], 1023u);
        EXPECT_EQ(r.d.Translate(1022)[3], 1016u);
        EXPECT_EQ(r.d.Translate(1021)[3], kNone);
        EXPECT_EQ(r.d.Translate(1020)[3], kNone);
        EXPECT_TRUE(r.d.EventLogHas("Too many bad (6) blocks in part 1 on DUT3"));
        const auto f3 = r.d.FailReportsOf(3);
        ASSERT_FALSE(f3.empty());
        EXPECT_EQ(f3.back().address, 6u);
        EXPECT_EQ(f3.back().data, 0x4444u);
        EXPECT_EQ(sim::kernel::ConsoleCount("Mapped socket: 4  BB/PP-table 1020 blocks to: 1018 \n"), 1u);
        EXPECT_FALSE(r.d.EventLogHas("Skt P StartB EndB Size BB"));
        EXPECT_EQ(r.d.Scheme()->GetNumBlocksPreProg(), 2u);  // the two tables
        // Only the top four of the last partition are selected there.
        for (ULONG b = 1016; b < 1024; ++b) EXPECT_EQ(r.d.host().BlockSelected(1, b), b >= 1020) << b;
        // Mark list: code 3 at the default position 0 (and at the offset when given).
        EXPECT_EQ(r.d.Scheme()->GetSpecialBBmark()[0], 3u);
    }
}

TEST(ImxTablePages, ImageTablePageNeedsItsSignature) {
    Driven r(0xAD, Keys({{0, 9, 4}, {1016, 1023, 8}}));
    ASSERT_TRUE(r.init.Ok()) << r.init.Text();
    ASSERT_TRUE(r.d.ReportBad({}).Ok());
    r.d.ImageBlocksAt(1024, {{1023, r.d.PatternBlock(2)}});
    const schemetest::PageOut p = r.d.PageData(1023, 0);
    EXPECT_EQ(p.call.code, UINT(ERR_BAD_DATA)) << p.call.Text();
    EXPECT_EQ(p.call.message, "Bbt0 Signature not found in image.bin");
    EXPECT_TRUE(r.d.EventLogHas("BB-TABLE not found in image.bin - 0"));
    // Other pages of the block are the image's.
    EXPECT_TRUE(r.d.PageData(1023, 1).call.Ok());
}

// The reader takes a table block out of the job when the device's own table marks it: the
// pre-programmed block then goes to no block, so that an image ending below it does not
// write over the table kept there.
TEST(ImxTablePages, ATableBlockTheReaderTakesOutIsNotPreProgrammed) {
    Driven r(0xDC, Keys(kTop) + Settings{{"BBT Enabled", 0}});
    ASSERT_TRUE(r.init.Ok()) << r.init.Text();
    ASSERT_TRUE(r.d.ReportBad({}).Ok());
    BadBlockMgr* m = r.d.Scheme();
    Bytes page(2112, 0xFF);
    std::memcpy(&page[512], "Bbt0\x01", 5);
    page[1023 / 4] &= uint8_t(~(3u << (2 * (1023 % 4))));  // block 1023, read at index 3
    std::vector<USHORT> read = AsRead(page, false);
    USHORT* pages[4] = {read.data(), read.data(), read.data(), read.data()};
    ULONG phys[4];
    ASSERT_EQ(m->GetPreProgBlock(0, phys), 1023);
    EXPECT_EQ(phys[0], 1023u);
    m->BB_InitialHandleBBMark();
    EXPECT_EQ(m->BB_TableAnalyzeResult(3, pages), 1);
    EXPECT_TRUE(r.d.EventLogFind("Disabling Erase & Program for BBTABLE block.") != "");
    ASSERT_EQ(m->GetPreProgBlock(0, phys), 1023);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(phys[i], kNone) << i;
    ASSERT_EQ(m->GetPreProgBlock(1, phys), 1022);
    EXPECT_EQ(phys[0], 1022u);
}

TEST(ImxTablePages, RsSelfCheckLinesAtEveryLevelAndTheByteLane) {
    for (int lane : {0, 1}) {
        SCOPED_TRACE(lane);
        Driven r(0xDC, Keys({{0, 9, 4}, {1016, 1023, 2}}) + Settings{{"BBT Enabled", 0}, {"Debug Messages in Eventlog", 0}},
                 schemetest::Geometry::Bus16());
        ASSERT_TRUE(r.init.Ok()) << r.init.Text();
        r.d.host().JobOptionSet(8, lane);
        ASSERT_TRUE(r.d.ReportBad({{4, {5, 2049}}}).Ok());
        r.d.ImageBlocksAt(1024, {});
        const schemetest::PageOut p = r.d.PageData(1023, 0);
        ASSERT_TRUE(p.call.Ok()) << p.call.Text();
        EXPECT_TRUE(r.d.EventLogHas("ecc-SanityChk blk:1023  C8 7C A1 AC F5 D9 62 B7 EB"));
        EXPECT_TRUE(r.d.EventLogFind("ecc-tbl0Check blk:1023 ") != "");
        EXPECT_TRUE(r.d.EventLogFind("Added BB-TABLE in image.bin 1023 0") != "");
        const Bytes stored = p.socket[4];
        const Bytes page = lane == 0 ? WordsSwapped(stored) : stored;
        EXPECT_EQ(stored[512], lane == 0 ? 'b' : 'B');
        EXPECT_EQ(stored[513], lane == 0 ? 'B' : 'b');
        // Codes over the bytes before the exchange.
        const Table t = Decode(View::Sectors4, page, 1024);
        EXPECT_TRUE(t.codesOk);
        EXPECT_EQ(t.bad, (std::vector<ULONG>{5}));
        EXPECT_EQ(page[1], 0xF3);
        // An empty socket carries the known code.
        const Bytes empty = lane == 0 ? WordsSwapped(p.socket[3]) : p.socket[3];
        EXPECT_EQ(Bytes(empty.begin() + 512, empty.begin() + 528),
                  (Bytes{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
    }
}

TEST(ImxTablePages, SmallPageLayoutOnA16BitBusAndOnLargeDevices) {
    {
        Driven r(0xFC, Keys({{0, 9, 4}, {1016, 1023, 2}}), schemetest::Geometry::Bus16());
        ASSERT_TRUE(r.init.Ok()) << r.init.Text();
        ASSERT_TRUE(r.d.ReportBad({{2, {0, 5, 6}}}).Ok());
        r.d.ImageBlocksAt(1024, {});
        const schemetest::PageOut p = r.d.PageData(1023, 0), m = r.d.PageData(1022, 0);
        ASSERT_TRUE(p.call.Ok()) << p.call.Text();
        EXPECT_EQ(Bytes(p.socket[1].begin() + 512, p.socket[1].begin() + 519),
                  (Bytes{0x62, 0x42, 0x30, 0x74, 0xFF, 0x01, 0xC8}));
        EXPECT_EQ(Bytes(m.socket[1].begin() + 512, m.socket[1].begin() + 519),
                  (Bytes{0x74, 0x31, 0x42, 0x62, 0xFF, 0x01, 0xC8}));
        // The code covers the exchanged bytes; the fields read right once swapped back.
        EXPECT_TRUE(Decode(View::SmallPage, p.socket[2], 0).codesOk);
        const Table t = Decode(View::SmallPage, WordsSwapped(p.socket[2]), 1024);
        EXPECT_EQ(t.bad, (std::vector<ULONG>{0, 5, 6}));
        EXPECT_EQ(WordsSwapped(p.socket[2])[0], 0xFC);
        EXPECT_EQ(WordsSwapped(p.socket[2])[1], 0xC3);
        EXPECT_EQ(sim::kernel::ConsoleCount("skt: 2 Tbl:1: Adding B.Blk#    5"), 1u);
        // Pages above 0: erased, handed to every socket.
        const schemetest::PageOut p1 = r.d.PageData(1023, 1);
        EXPECT_EQ(p1.mode, BadBlockMgr::DATA_MODE_SAME);
        ASSERT_TRUE(p1.Programmed(1));
        EXPECT_TRUE(std::all_of(p1.socket[1].begin(), p1.socket[1].end(), [](uint8_t b) { return b == 0xFF; }));
    }
    {
        Driven r(0xFC, Keys({{0, 9, 4}, {4088, 4095, 2}}), schemetest::Geometry::Blocks(4096));
        ASSERT_TRUE(r.init.Ok()) << r.init.Text();
        ASSERT_TRUE(r.d.ReportBad({{1, {2048, 4000}}}).Ok());
        r.d.ImageBlocksAt(4096, {});
        const schemetest::PageOut p = r.d.PageData(4095, 0);
        ASSERT_TRUE(p.call.Ok()) << p.call.Text();
        const Table t = Decode(View::SmallPage, p.socket[1], 4096);
        EXPECT_EQ(t.bad, (std::vector<ULONG>{2048, 4000}));
        EXPECT_TRUE(t.codesOk);  // both sectors
        EXPECT_EQ(p.socket[1][528], 0xFC);
        EXPECT_EQ(Bytes(p.socket[2].begin() + 1047, p.socket[2].begin() + 1056), Rs().Code(p.socket[2].data() + 528));
    }
}

// A table page written by the test in a scheme's layout, with the given blocks 00, 01 or 10.
Bytes TablePage(View v, const char* sig, std::vector<std::pair<ULONG, unsigned>> fields) {
    Bytes p(2112, 0xFF);
    std::memcpy(&p[512], sig, 4);
    p[516] = 1;
    for (const auto& bf : fields) {
        const ULONG j = bf.first / 4, pos = v == View::Sectors4 ? j + 16 * (j / 512) : j;
        p[pos] = uint8_t((p[pos] & ~(3u << (2 * (bf.first % 4)))) | (bf.second << (2 * (bf.first % 4))));
    }
    return p;
}

TEST(ImxTableReaders, OnlyElevenIsGoodAndTheOwnBlockRulePerScheme) {
    struct Case {
        ULONG scheme;
        Settings settings;
        View view;
        int ownOn;  // -1: the own block is left alone; else the selection it gets
    } cases[] = {
        {0xAD, Keys({{0, 9, 4}, {1016, 1023, 8}}) + Settings{{"Debug Messages in Eventlog", 2}}, View::Nfc, -1},
        {0x10E, Keys({{0, 9, 4}, {10, 1019, 2}}) + Settings{{"Debug Messages in Eventlog", 2}}, View::Nfc, -1},
        {0xDC, Keys({{0, 9, 4}, {1016, 1023, 2}}) + Settings{{"BBT Enabled", 0}, {"Debug Messages in Eventlog", 2}},
         View::Sectors4, 0},
        {0xFC, Keys({{0, 9, 4}, {1016, 1023, 2}}), View::Nfc /* no gap below 2048 */, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme);
        Driven r(c.scheme, c.settings);
        ASSERT_TRUE(r.init.Ok()) << r.init.Text();
        BadBlockMgr* m = r.d.Scheme();
        ASSERT_EQ(m->BB_QueryStyle(), int(BadBlockMgr::BBMARK_TABLE));
        // Index 2 (block 1022): blocks 4, 5, 6 as 00, 01, 10, and its own block 1022 bad.
        const Bytes t = TablePage(c.view, "Bbt0", {{4, 0}, {5, 1}, {6, 2}, {1022, 0}});
        const Bytes blank(2112, 0xFF);
        std::vector<USHORT> rt = AsRead(t, false), rb = AsRead(blank, false);
        USHORT* pages[4] = {rt.data(), rt.data(), rt.data(), rb.data()};  // socket 1: none
        USHORT* none[4] = {rb.data(), rb.data(), rb.data(), rb.data()};
        const size_t before = r.d.host().BlockSelectEvents().size();
        m->BB_InitialHandleBBMark();
        for (int i = 0; i < 4; ++i) {
            int blk = 0, pg = 0;
            ASSERT_EQ(m->BB_TableQueryPage(i, blk, pg), 1);
            EXPECT_EQ(blk, int(1020 + i));
            const int more = m->BB_TableAnalyzeResult(i, i == 2 ? pages : none);
            if (!more) break;
        }
        std::vector<UCHAR> flags(1024, 0xEE);
        ASSERT_EQ(m->BB_GetBadBlockInfo(flags.data()), 1);
        for (ULONG b : {4u, 5u, 6u}) EXPECT_EQ(flags[b], 0x7u) << b;
        EXPECT_EQ(flags[1022], 0u);
        EXPECT_EQ(std::count(flags.begin(), flags.end(), 0), 1024 - 3);
        const auto& ev = r.d.host().BlockSelectEvents();
        if (c.ownOn < 0) {
            EXPECT_EQ(ev.size(), before);
        } else {
            ASSERT_GT(ev.size(), before);
            EXPECT_EQ(ev[before].block, 1023u);
            EXPECT_EQ(ev[before].on, c.ownOn);
        }
        ASSERT_EQ(r.d.FailReportsOf(1).size(), 1u);
        EXPECT_EQ(r.d.FailReportsOf(1)[0].address, 0x4242u);
    }
    // 0x10E takes a mirror where no main table was found, and only there.
    Driven r(0x10E, Keys({{0, 9, 4}, {10, 1019, 2}}));
    ASSERT_TRUE(r.init.Ok());
    BadBlockMgr* m = r.d.Scheme();
    const Bytes mirror = TablePage(View::Nfc, "1tbB", {{7, 0}}), main = TablePage(View::Nfc, "Bbt0", {{8, 0}});
    std::vector<USHORT> rm = AsRead(mirror, false), rn = AsRead(main, false);
    USHORT* p1[4] = {rn.data(), rn.data(), rm.data(), rm.data()};
    USHORT* p2[4] = {rm.data(), rm.data(), rn.data(), rn.data()};
    m->BB_InitialHandleBBMark();
    EXPECT_EQ(m->BB_TableAnalyzeResult(1, p1), 0);  // every socket has a table now
    EXPECT_EQ(m->BB_TableAnalyzeResult(2, p2), 0);  // sockets 2, 1 add a main table
    std::vector<UCHAR> flags(1024, 0);
    ASSERT_EQ(m->BB_GetBadBlockInfo(flags.data()), 1);
    EXPECT_EQ(flags[8], 0xFu);
    EXPECT_EQ(flags[7], 0xCu);  // the mirrors of sockets 2 and 1 only
}

}  // namespace
