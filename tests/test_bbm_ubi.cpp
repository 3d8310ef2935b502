// UBI image schemes: "YORVI UBI Style" (0xfa), "N6YY UBIFS Style" (0x104), "UBIFS Multiple
// Partition Style" (0x11a), "YORVI TK3325W Ubi Style" (0xfd). Whole jobs on the scheme fixture
// with small images (the table's layout, blank blocks, volumes made by ubinize), the EC headers
// and spare codes on the devices read back with the decoder of UbiTestImage.h and codeword
// checks over generators built in the test; refusals of bad tables through the driver.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "EccBch4Gf14.h"
#include "EccBchCodes.h"
#include "EccUbi.h"
#include "SchemeFixture.h"
#include "UbiTestImage.h"
#include "test_bch_generator.h"
#include "test_ecc_util.h"

namespace {

using schemetest::kNone;
using schemetest::SchemeDriver;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;
using ubitest::Rec;
using Ev = sim::HostStandIn::BlockSelectEvent;

constexpr uint32_t kPage = 2112, kMain = 2048, kSpare = 64, kPages = 64, kBlock = kPage * kPages;
constexpr uint32_t kDev = 1024;

std::vector<uint8_t> Bytes(std::initializer_list<int> l) {
    std::vector<uint8_t> v;
    for (int b : l) v.push_back(uint8_t(b));
    return v;
}

// ---- reference rules, written from the format ---------------------------------------------

// Good blocks of a socket from `from` on, up to the device end.
std::vector<ULONG> GoodFrom(ULONG from, const std::vector<uint32_t>& bad) {
    std::vector<ULONG> g;
    for (ULONG b = from; b < kDev; ++b)
        if (std::find(bad.begin(), bad.end(), b) == bad.end()) g.push_back(b);
    return g;
}

// The logical-to-physical map of one socket, from the table as the format states it.
std::vector<ULONG> ExpectedMap(const std::vector<Rec>& recs, const std::vector<uint32_t>& bad,
                               ULONG imgBlocks) {
    std::vector<ULONG> m(imgBlocks, kNone);
    ULONG next = 1;
    for (const Rec& r : recs) next += r.LSize;
    for (const Rec& r : recs) {
        const std::vector<ULONG> g = GoodFrom(r.PStart, bad);
        for (ULONG j = 0; j < r.LSize; ++j) m[r.LStart + 1 + j] = g[j];
    }
    for (const Rec& r : recs) {
        if (r.flag != 1) continue;
        const std::vector<ULONG> g = GoodFrom(r.PStart, bad);
        for (ULONG j = 0; j < r.PSize - r.LSize; ++j, ++next) {
            const ULONG p = r.LSize + j < g.size() ? g[r.LSize + j] : kNone;
            m[next] = p < r.PStart + r.PSize ? p : kNone;
        }
    }
    return m;
}

// BCH-4 of a 0xfa header page: sector k with nine 0xFF and its code at 16k + 9 is a codeword of
// the t = 4 code over x^14 + x^12 + x^11 + x + 1, bits from bit 7 down.
::testing::AssertionResult Bch4SpareOk(const uint8_t* page) {
    static const std::vector<uint8_t> g = ecctest::Generator(0x5803, 4);
    const uint8_t* spare = page + kMain;
    for (unsigned k = 0; k < kMain / 512; ++k) {
        std::vector<uint8_t> msg(page + 512 * k, page + 512 * k + 512);
        msg.insert(msg.end(), 9, 0xFF);
        for (unsigned i = 0; i < 9; ++i)
            if (spare[16 * k + i] != 0xFF) return ::testing::AssertionFailure() << "spare " << 16 * k + i;
        msg.insert(msg.end(), spare + 16 * k + 9, spare + 16 * k + 16);
        if (!ecctest::DividesGf2(g, ecctest::Bits(msg.data(), msg.size(), false)))
            return ::testing::AssertionFailure() << "sector " << k << " is no BCH-4 codeword";
    }
    return ::testing::AssertionSuccess();
}

// BCH-8 of a 0xfd page: sector k followed by spare 12 + 13k .. 24 + 13k is a codeword of the
// t = 8 code over x^13 + x^4 + x^3 + x + 1, bits from bit 0 up; spare 0-11 erased.
::testing::AssertionResult Bch8SpareOk(const uint8_t* page) {
    static const std::vector<uint8_t> g = ecctest::Generator(0x201B, 8);
    const uint8_t* spare = page + kMain;
    for (unsigned i = 0; i < 12; ++i)
        if (spare[i] != 0xFF) return ::testing::AssertionFailure() << "spare " << i;
    for (unsigned k = 0; k < 4; ++k) {
        std::vector<uint8_t> cw(page + 512 * k, page + 512 * k + 512);
        cw.insert(cw.end(), spare + 12 + 13 * k, spare + 25 + 13 * k);
        if (!ecctest::DividesGf2(g, ecctest::Bits(cw.data(), cw.size(), true)))
            return ::testing::AssertionFailure() << "sector " << k << " is no BCH-8 codeword";
    }
    return ::testing::AssertionSuccess();
}

enum class Hdr { Reversed, Natural, FromImage };
Hdr HdrOf(ULONG id) { return id == 0xfa ? Hdr::Reversed : id == 0xfd ? Hdr::Natural : Hdr::FromImage; }

// A header page as a device holds it: the EC header of the format with the volume's sequence
// number, the rest of the main area erased, the spare code of the scheme.
::testing::AssertionResult HeaderPageOk(const std::vector<uint8_t>& page, ULONG id, uint32_t seq) {
    const ubitest::EcDecoded d = ubitest::DecodeEc(page.data(), id == 0xfa);
    if (d.magic != "UBI#" || d.version != 1 || d.ec != 0 || d.vidOffset != 2048 ||
        d.dataOffset != 4096 || !d.zeroPadding)
        return ::testing::AssertionFailure()
               << "header fields: magic " << d.magic << " version " << d.version << " vid "
               << d.vidOffset << " data " << d.dataOffset;
    if (d.imageSeq != seq) return ::testing::AssertionFailure() << "image_seq " << std::hex << d.imageSeq;
    if (!d.Ok()) return ::testing::AssertionFailure() << "CRC " << std::hex << d.crcStored << " / " << d.crcComputed;
    for (uint32_t i = 64; i < kMain; ++i)
        if (page[i] != 0xFF) return ::testing::AssertionFailure() << "main byte " << i;
    switch (HdrOf(id)) {
    case Hdr::Reversed: return Bch4SpareOk(page.data());
    case Hdr::Natural: return Bch8SpareOk(page.data());
    case Hdr::FromImage:
        for (uint32_t i = kMain; i < kPage; ++i)
            if (page[i] != 0xFF) return ::testing::AssertionFailure() << "spare byte " << i;
    }
    return ::testing::AssertionSuccess();
}

std::vector<uint8_t> DevPage(SchemeFixture& f, unsigned s, uint32_t block, uint32_t page) {
    return f.PageHead(s, block, page, kPage);
}

// The volume's first blocks as the schemes expect them: page 0 an EC header in the scheme's
// layout, the other pages patterned.
std::vector<uint8_t> VolumeBlock(uint32_t seed, uint32_t seq, bool reversed) {
    std::vector<uint8_t> b = SchemeFixture::Block(seed);
    std::memset(b.data(), 0xFF, kPage);
    std::vector<uint8_t> h = ubitest::EcHeader(seq);
    if (reversed) ubitest::ReverseWords(h.data(), h.size());
    std::memcpy(b.data(), h.data(), h.size());
    return b;
}

// Last program selection of every block the scheme touched.
std::map<ULONG, int> ProgramSelection(const SchemeOutcome& o) {
    std::map<ULONG, int> sel;
    for (const Ev& e : o.selections)
        if (e.what == Ev::SET && e.kind == 1) sel[e.block] = e.on;
    return sel;
}

// ---- codes -----------------------------------------------------------------------------------

TEST(UbiCodes, SpareCodesAndHeaderCrcGiveTheFormatsCheckValues) {
    std::vector<uint8_t> m(521, 0xFF);
    uint8_t c[13];
    nand_calculate_ecc_BRCM_bch(m.data(), c);
    EXPECT_EQ(std::vector<uint8_t>(c, c + 7), Bytes({0x5A, 0x5C, 0xA9, 0x0D, 0x3F, 0x49, 0xC0}));
    std::fill(m.begin(), m.end(), 0);
    m[0] = 1;
    nand_calculate_ecc_BRCM_bch(m.data(), c);
    EXPECT_EQ(std::vector<uint8_t>(c, c + 7), Bytes({0x6F, 0x8C, 0x2B, 0x7A, 0x9A, 0x97, 0x07}));

    std::vector<uint8_t> s(512, 0xFF);
    BCH_8bits_m13(s.data(), c, 1);
    EXPECT_EQ(std::vector<uint8_t>(c, c + 13), Bytes({0x08, 0x75, 0x8B, 0x6F, 0x48, 0x36, 0xA6, 0xBC,
                                                       0x16, 0x61, 0x58, 0xDB, 0x52}));
    std::fill(s.begin(), s.end(), 0);
    s[0] = 1;
    BCH_8bits_m13(s.data(), c, 1);
    EXPECT_EQ(std::vector<uint8_t>(c, c + 13), Bytes({0x19, 0x9F, 0x9D, 0xB0, 0xD8, 0x5A, 0xEA, 0xC5,
                                                       0x3B, 0xA3, 0xE8, 0x6D, 0xF7}));

    // The header of image sequence 0 has CRC DC CE 7B 55; the scheme's register agrees.
    const std::vector<uint8_t> h = ubitest::EcHeader(0);
    EXPECT_EQ(std::vector<uint8_t>(h.begin() + 60, h.end()), Bytes({0xDC, 0xCE, 0x7B, 0x55}));
    EXPECT_EQ(UbiCrc32(UBI_CRC32_INIT, h.data(), 60), 0xDCCE7B55u);
}

// ---- whole jobs --------------------------------------------------------------------------------

// The two-partition table: UBI {0, 10, 100, 20}, plain {10, 5, 200, 5}; logical 1-10 and 11-15
// the data, 16-25 the appended blocks, 0 and 26 on out of the job. Socket 2 has bad blocks 103
// and 115 (two appended blocks dropped, no report), socket 1 eleven in 100-119 (reported).
// Image data block 5 is blank (header page, nothing else), block 7 has data in page 0 only
// (programmed as it is), appended block 20 has data in page 0 (nothing programmed).
struct JobRow {
    ULONG id;
    jobtest::Path path;
};
class UbiTwoPartitions : public ::testing::TestWithParam<JobRow> {};

TEST_P(UbiTwoPartitions, LaysOutTheTableAndWritesHeaderPagesWhereBlank) {
    const ULONG id = GetParam().id;
    const bool reversed = id == 0xfa;
    const uint32_t seq = 0x78563412u;  // 0xfa's volume stores 12 34 56 78 at bytes 24-27
    const std::vector<Rec> recs = {{0, 10, 100, 20, 1}, {10, 5, 200, 5, 0}};
    SchemeFixture f(GetParam().path);
    SchemeJob job;
    job.scheme = id;
    std::map<uint32_t, std::vector<uint8_t>> at;
    at[0] = ubitest::HeaderBlock(kBlock, 2, recs);
    // 0x104 and 0x11a take the header page from page 1 of the header block.
    std::vector<uint8_t> hp(kPage, 0xFF);
    const std::vector<uint8_t> natural = ubitest::EcHeader(seq);
    std::memcpy(hp.data(), natural.data(), 64);
    if (HdrOf(id) == Hdr::FromImage) std::memcpy(at[0].data() + kPage, hp.data(), kPage);
    at[1] = VolumeBlock(1, seq, reversed);
    for (uint32_t b = 2; b <= 15; ++b) at[b] = SchemeFixture::Block(b);
    at[5] = std::vector<uint8_t>(kBlock, 0xFF);
    at[7] = std::vector<uint8_t>(kBlock, 0xFF);
    std::memcpy(at[7].data(), SchemeFixture::Block(7).data(), kPage);
    for (uint32_t b = 16; b <= 25; ++b) at[b] = std::vector<uint8_t>(kBlock, 0xFF);
    std::memcpy(at[20].data(), SchemeFixture::Block(20).data(), kPage);
    job.image = SchemeFixture::ImageBlocksAt(26, at);
    if (id == 0xfd) f.SelectBlocksBelow(26);  // its range behind the table keeps the host's
    job.bad = {{2, {103, 115}}, {1, schemetest::Range(100, 111)}};
    const SchemeOutcome o = f.RunJob(job);
    ASSERT_EQ(o.results.size(), job.ops.size());
    for (size_t k = 0; k < o.results.size(); ++k) EXPECT_TRUE(o.results[k].Ok()) << k << ": " << o.results[k];
    EXPECT_EQ(o.progBlocks, kDev);

    // Maps: every socket as the format says; on socket 2 logical 1-10 go to 100-102, 104-110 and
    // 16-25 to 111-114, 116-119 with the last two left out.
    for (unsigned s = 1; s <= 4; ++s) {
        const std::vector<uint32_t> bad = job.bad.count(s) ? job.bad.at(s) : std::vector<uint32_t>{};
        std::vector<ULONG> want = ExpectedMap(recs, bad, kDev);
        if (id == 0xfd) want[0] = 0;
        EXPECT_EQ(o.socket[s].phys, want) << "socket " << s;
    }
    EXPECT_EQ(schemetest::Head(std::vector<ULONG>(o.socket[2].phys.begin() + 16, o.socket[2].phys.end()), 10),
              (std::vector<ULONG>{111, 112, 113, 114, 116, 117, 118, 119, kNone, kNone}));

    // Selection: the header block out (0xfd: in again for its page), the UBI data in, the
    // appended blocks in and then, written before the job, out of its own pass; the rest
    // behind them out (not on 0xfd).
    const std::map<ULONG, int> sel = ProgramSelection(o);
    EXPECT_EQ(sel.at(0), id == 0xfd ? 1 : 0);
    for (ULONG b = 1; b <= 10; ++b) EXPECT_EQ(sel.at(b), 1) << b;
    for (ULONG b = 16; b <= 25; ++b) EXPECT_EQ(sel.at(b), 0) << b;
    EXPECT_EQ(sel.count(11), 0u);  // plain data keep the host's selection
    if (id != 0xfd) {
        for (ULONG b = 26; b < kDev; ++b) ASSERT_EQ(sel.at(b), 0) << b;
    }

    // Socket 1 lacks blocks: reported once and out of the job; socket 2 is not reported.
    EXPECT_TRUE(o.LogHas("Not enough blocks in partition 0 on SKT 1 \n"));
    ASSERT_EQ(o.socket[1].fails.size(), 1u);
    EXPECT_EQ(o.socket[1].fails[0].address, 0u);
    EXPECT_EQ(o.socket[1].fails[0].data, 1u);
    EXPECT_FALSE(o.socket[1].inJob);
    EXPECT_TRUE(o.socket[2].fails.empty());

    const bool blankRule = id != 0x11a;
    std::vector<uint32_t> mismatch = {0};
    if (blankRule) mismatch.push_back(5);
    for (uint32_t b = 16; b <= 25; ++b) mismatch.push_back(b);
    for (unsigned s = 2; s <= 4; ++s) {
        EXPECT_EQ(o.socket[s].imageMismatch, mismatch) << "socket " << s;
        const std::vector<ULONG>& phys = o.socket[s].phys;
        for (uint32_t b = 16; b <= 25; ++b) {
            if (phys[b] == kNone) continue;
            const std::vector<uint8_t> p0 = DevPage(f, s, phys[b], 0);
            if (b == 20 && id != 0x11a) {
                EXPECT_TRUE(f.PageErased(s, phys[b], 0)) << "appended block with data got a header";
            } else if (HdrOf(id) == Hdr::FromImage) {
                EXPECT_TRUE(f.PageIs(s, phys[b], 0, hp)) << "socket " << s << " logical " << b;
            } else {
                EXPECT_TRUE(HeaderPageOk(p0, id, seq)) << "socket " << s << " logical " << b;
            }
            for (uint32_t pg = 1; pg < kPages; pg += 31) EXPECT_TRUE(f.PageErased(s, phys[b], pg));
        }
        if (blankRule) {
            // The blank data block: header in page 0, the rest not programmed.
            if (HdrOf(id) == Hdr::FromImage)
                EXPECT_TRUE(f.PageIs(s, phys[5], 0, hp));
            else
                EXPECT_TRUE(HeaderPageOk(DevPage(f, s, phys[5], 0), id, seq));
            EXPECT_TRUE(f.PageErased(s, phys[5], 63));
        }
    }
    if (reversed) {
        // 0xfa's word-reversed layout: 23 49 42 55, 00 00 00 01, sequence bytes as in the
        // volume, the CRC least significant byte first.
        const std::vector<uint8_t> p = DevPage(f, 3, o.socket[3].phys[16], 0);
        EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 8), Bytes({0x23, 0x49, 0x42, 0x55, 0, 0, 0, 1}));
        EXPECT_EQ(std::vector<uint8_t>(p.begin() + 16, p.begin() + 28),
                  Bytes({0, 0x08, 0, 0, 0, 0x10, 0, 0, 0x12, 0x34, 0x56, 0x78}));
    }
    if (id == 0xfd) {
        const std::vector<uint8_t> p = DevPage(f, 3, o.socket[3].phys[16], 0);
        EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 8), Bytes({0x55, 0x42, 0x49, 0x23, 1, 0, 0, 0}));
        EXPECT_EQ(std::vector<uint8_t>(p.begin() + 16, p.begin() + 24), Bytes({0, 0, 0x08, 0, 0, 0, 0x10, 0}));
    }
}

// Every scheme on the CPU path; the page-building ones also on the state-machine and Turbo-Lane
// boards.
INSTANTIATE_TEST_SUITE_P(Schemes, UbiTwoPartitions,
                         ::testing::Values(JobRow{0xfa, jobtest::Path::CPU}, JobRow{0x104, jobtest::Path::CPU},
                                           JobRow{0x11a, jobtest::Path::CPU}, JobRow{0xfd, jobtest::Path::CPU},
                                           JobRow{0xfa, jobtest::Path::SM}, JobRow{0xfd, jobtest::Path::TL}),
                         [](const ::testing::TestParamInfo<JobRow>& i) {
                             char b[24];

                             std::snprintf(b, sizeof b, "Id0x%lx_%s", (unsigned long)i.param.id,
                                           jobtest::PathName(i.param.path));
                             return std::string(b);
                         });

// An image that ends with its data (the header block and one volume block): the blank blocks
// appended behind it lie past the image's end and still get their headers, on every path.
class UbiShortImage : public ::testing::TestWithParam<JobRow> {};

TEST_P(UbiShortImage, AppendedBlocksPastTheImageEndGetTheirHeaders) {
    const ULONG id = GetParam().id;
    const uint32_t seq = 0x78563412u;
    const std::vector<Rec> recs = {{0, 1, 10, 4, 1}};
    SchemeFixture f(GetParam().path);
    SchemeJob job;
    job.scheme = id;
    std::vector<uint8_t> img = ubitest::HeaderBlock(kBlock, 1, recs);
    std::vector<uint8_t> hp(kPage, 0xFF);
    const std::vector<uint8_t> natural = ubitest::EcHeader(seq);
    std::memcpy(hp.data(), natural.data(), 64);
    if (HdrOf(id) == Hdr::FromImage) std::memcpy(img.data() + kPage, hp.data(), kPage);
    const std::vector<uint8_t> vol = VolumeBlock(1, seq, id == 0xfa);
    img.insert(img.end(), vol.begin(), vol.end());
    job.image = img;
    job.bad = {{2, {11}}};
    const SchemeOutcome o = f.RunJob(job);
    for (size_t k = 0; k < o.results.size(); ++k) EXPECT_TRUE(o.results[k].Ok()) << k << ": " << o.results[k];
    for (unsigned s = 1; s <= 4; ++s) {
        EXPECT_TRUE(o.socket[s].fails.empty() && o.socket[s].inJob) << "socket " << s;
        EXPECT_EQ(o.socket[s].overwrittenPages, 0u) << "socket " << s;
        for (uint32_t b = 2; b <= 4; ++b) {
            const ULONG p = o.socket[s].phys[b];
            if (s == 2 && b == 4) {
                EXPECT_EQ(p, kNone);  // the partition's four blocks hold one bad one
                continue;
            }
            ASSERT_NE(p, kNone) << "socket " << s << " logical " << b;
            if (HdrOf(id) == Hdr::FromImage)
                EXPECT_TRUE(f.PageIs(s, uint32_t(p), 0, hp)) << "socket " << s << " logical " << b;
            else
                EXPECT_TRUE(HeaderPageOk(DevPage(f, s, p, 0), id, seq)) << "socket " << s << " logical " << b;
            EXPECT_TRUE(f.PageErased(s, uint32_t(p), 1));
        }
    }
    // Socket 2 skips its bad block 11 inside the partition's blocks 10-13: the volume on 10,
    // two appended blocks on 12 and 13, the third dropped.
    EXPECT_EQ(schemetest::Head(o.socket[2].phys, 5), (std::vector<ULONG>{kNone, 10, 12, 13, kNone}));
}

INSTANTIATE_TEST_SUITE_P(Schemes, UbiShortImage,
                         ::testing::Values(JobRow{0xfa, jobtest::Path::CPU}, JobRow{0x104, jobtest::Path::SM},
                                           JobRow{0x11a, jobtest::Path::TL}),
[](const ::testing::TestParamInfo<JobRow>& i) {
                             char b[24];

                             std::snprintf(b, sizeof b, "Id0x%lx_%s", (unsigned long)i.param.id,
                                           jobtest::PathName(i.param.path));
                             return std::string(b);
                         });

// ---- volumes made by ubinize -----------------------------------------------------------------

struct Volume {
    std::vector<std::vector<uint8_t>> pebs;  // 128 KiB each
    std::string error;
};

// One dynamic volume of `dataBytes` patterned bytes, ubinize -m 2048 -p 128KiB -s 2048 -Q seq.
Volume Ubinize(uint32_t seq, size_t dataBytes) {
    Volume v;
    char dir[] = "/tmp/ubitestXXXXXX";
    if (mkdtemp(dir) == nullptr) {
        v.error = "mkdtemp failed";
        return v;
    }
    const std::string d = dir;
    {
        std::ofstream data(d + "/vol.bin", std::ios::binary);
        for (size_t i = 0; i < dataBytes; ++i) data.put(char((i * 7 + i / 2048) & 0xFF));
        std::ofstream ini(d + "/ubi.ini");
        ini << "[data]\nmode=ubi\nimage=" << d << "/vol.bin\nvol_id=0\nvol_type=dynamic\n"
            << "vol_name=data\nvol_size=1MiB\n";
    }
    char cmd[512];
    std::snprintf(cmd, sizeof cmd,
                  "PATH=\"$PATH:/usr/sbin:/sbin\" ubinize -o %s/out.ubi -m 2048 -p 128KiB -s 2048 -Q %u %s/ubi.ini >%s/log 2>&1",
                  d.c_str(), unsigned(seq), d.c_str(), d.c_str());
    if (std::system(cmd) != 0) {
        v.error = "ubinize failed (install mtd-utils: scripts/install-deps.sh)";
    } else {
        std::ifstream in(d + "/out.ubi", std::ios::binary);
        std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (size_t o = 0; o + 131072 <= all.size(); o += 131072)
            v.pebs.emplace_back(all.begin() + long(o), all.begin() + long(o + 131072));
        if (v.pebs.empty()) v.error = "ubinize wrote no PEB";
    }
    std::system(("rm -rf " + d).c_str());
    return v;
}

// A PEB as a raw block: 64 pages of 2048 data bytes and 64 spare bytes of 0xFF.
std::vector<uint8_t> RawPeb(const std::vector<uint8_t>& peb, bool reversed) {
    std::vector<uint8_t> b(kBlock, 0xFF);
    for (uint32_t p = 0; p < kPages; ++p) {
        std::memcpy(b.data() + p * kPage, peb.data() + p * kMain, kMain);
        if (reversed) ubitest::ReverseWords(b.data() + p * kPage, kMain);
    }
    return b;
}

class UbiUbinize : public ::testing::TestWithParam<ULONG> {};

TEST_P(UbiUbinize, AppendsHeadersThatMatchTheToolsVolume) {
    const ULONG id = GetParam();
    const bool reversed = id == 0xfa;
    const uint32_t seq = 0x1A2B3C4Du;
    const Volume vol = Ubinize(seq, 300000);
    ASSERT_TRUE(vol.error.empty()) << vol.error;
    const uint32_t n = uint32_t(vol.pebs.size());
    ASSERT_GE(n, 3u);
    ASSERT_LE(n, 8u);
    // The tool's own header: what the appended ones must agree with.
    const ubitest::EcDecoded tool = ubitest::DecodeEc(vol.pebs[0].data(), false);
    ASSERT_EQ(tool.magic, "UBI#");
    ASSERT_EQ(tool.imageSeq, seq);
    ASSERT_EQ(tool.vidOffset, 2048u);
    ASSERT_TRUE(tool.Ok());

    const std::vector<Rec> recs = {{0, n, 100, 20, 1}, {n, 2, 200, 4, 0}};
    std::map<uint32_t, std::vector<uint8_t>> at;
    at[0] = ubitest::HeaderBlock(kBlock, 2, recs);
    std::vector<uint8_t> hp(kPage, 0xFF);  // the tool's page 0: its EC header
    std::memcpy(hp.data(), vol.pebs[0].data(), kMain);
    if (HdrOf(id) == Hdr::FromImage) std::memcpy(at[0].data() + kPage, hp.data(), kPage);
    for (uint32_t k = 0; k < n; ++k) at[1 + k] = RawPeb(vol.pebs[k], reversed);
    at[n + 1] = SchemeFixture::Block(50);
    at[n + 2] = SchemeFixture::Block(51);
    const uint32_t total = 1 + n + 2 + (20 - n);
    at[total - 1] = std::vector<uint8_t>(kBlock, 0xFF);

    SchemeFixture f;
    SchemeJob job;
    job.scheme = id;
    job.image = SchemeFixture::ImageBlocksAt(total, at);
    if (id == 0xfd) f.SelectBlocksBelow(total);
    // Socket 2: bad blocks inside the volume's range; socket 3: enough to drop appended PEBs.
    job.bad = {{2, {103, 115}}, {3, schemetest::Range(104, 114)}};
    const SchemeOutcome o = f.RunJob(job);
    for (size_t k = 0; k < o.results.size(); ++k) ASSERT_TRUE(o.results[k].Ok()) << k << ": " << o.results[k];

    for (unsigned s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const std::vector<uint32_t> bad = job.bad.count(s) ? job.bad.at(s) : std::vector<uint32_t>{};
        const std::vector<ULONG>& phys = o.socket[s].phys;
        std::vector<ULONG> want = ExpectedMap(recs, bad, kDev);
        if (id == 0xfd) want[0] = 0;
        EXPECT_EQ(phys, want);
        EXPECT_TRUE(o.socket[s].fails.empty());
        // The PEBs in order on the good blocks, as the tool wrote them.
        std::vector<uint32_t> mismatch = {0};
        size_t dropped = 0;
        for (uint32_t b = n + 3; b < total; ++b) {
            mismatch.push_back(b);
            if (phys[b] == kNone) {
                ++dropped;
                continue;
            }
            const std::vector<uint8_t> p0 = DevPage(f, s, phys[b], 0);
            if (HdrOf(id) == Hdr::FromImage) {
                EXPECT_TRUE(f.PageIs(s, phys[b], 0, hp)) << "logical " << b;
            }
            EXPECT_TRUE(HeaderPageOk(p0, id, seq)) << "logical " << b;
            for (uint32_t pg = 1; pg < kPages; ++pg) ASSERT_TRUE(f.PageErased(s, phys[b], pg)) << b << "/" << pg;
        }
        EXPECT_EQ(o.socket[s].imageMismatch, mismatch);
        EXPECT_EQ(dropped, s == 2 ? 2u : s == 3 ? 10u : 0u);
    }
    if (id == 0xfd) {
        // Block 0: record 1 starts at 200, with the socket's bad blocks below it counted in.
        for (unsigned s = 1; s <= 4; ++s) {
            const std::vector<uint8_t> p = DevPage(f, s, 0, 0);
            const uint32_t below = s == 2 ? 2 : s == 3 ? 10 : 0;
            std::vector<uint8_t> v(4);
            ubitest::Put32LE(v.data(), (200 + below) * 64);
            EXPECT_EQ(std::vector<uint8_t>(p.begin() + 24, p.begin() + 28), v) << s;
            EXPECT_TRUE(Bch8SpareOk(p.data()));
            EXPECT_TRUE(f.PageErased(s, 0, 1));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, UbiUbinize, ::testing::Values(0xfa, 0x104, 0x11a, 0xfd),
                         [](const ::testing::TestParamInfo<ULONG>& i) {
                             char b[16];
                             std::snprintf(b, sizeof b, "Id0x%lx", (unsigned long)i.param);
                             return std::string(b);
                         });

// ---- the driver: page rules, block 0, refusals ------------------------------------------------

struct Drv {
    SchemeDriver d;
    explicit Drv(schemetest::Geometry g = schemetest::Geometry()) : d(g) {}
    // Header block, the volume's first block with a header (0xfa: reversed) at image block
    // LStart + 1 of each UBI record, and further raw blocks.
    void Image(ULONG id, uint32_t n, const std::vector<Rec>& recs, uint32_t blocks,
               std::map<uint32_t, std::vector<uint8_t>> at = {}, uint32_t seq = 0x01020304) {
        const size_t bb = d.geo().BlockBytes();
        if (!at.count(0)) at[0] = ubitest::HeaderBlock(bb, n, recs);
        for (const Rec& r : recs)
            if (r.flag == 1 && r.LSize > 0 && !at.count(r.LStart + 1)) {
                std::vector<uint8_t> b(bb, 0xFF);
                std::vector<uint8_t> h = ubitest::EcHeader(seq);
                if (id == 0xfa) ubitest::ReverseWords(h.data(), h.size());
                std::memcpy(b.data(), h.data(), 64);
                std::memset(b.data() + d.geo().PageBytes(), 0x5A, 16);  // page 1 holds data
                at[r.LStart + 1] = b;
            }
        d.ImageBlocksAt(blocks, at);
    }
};

TEST(UbiDriver, BlanknessComesFromPageZeroOfTheSameBlockAndHeaderPagesServeEverySocket) {
    // UBI {0, 3, 1020, 4} at the device end: with bad blocks 1021 and 1022 on socket 1 the last
    // data block has no block there.
    Drv x;
    const std::vector<Rec> recs = {{0, 3, 1020, 4, 1}};
    std::map<uint32_t, std::vector<uint8_t>> at;
    at[2] = SchemeFixture::Block(2);
    std::memset(at[2].data() + 5 * kPage, 0xFF, kPage);  // page 5 blank, page 0 has data
    x.Image(0xfa, 1, recs, 5, at);                        // image block 3 and 4 blank
    SchemeDriver& d = x.d;
    ASSERT_TRUE(d.Build(0xfa).Ok());
    ASSERT_TRUE(d.Init().Ok());
    ASSERT_TRUE(d.ReportBad({{1, {1021, 1022}}}).Ok());
    EXPECT_EQ(d.Translate(3)[1], kNone);
    EXPECT_EQ(d.Translate(3)[2], 1022u);
    EXPECT_EQ(d.Translate(4)[1], kNone);  // the appended block does not fit on socket 1

    // Later pages first: block 3's page 0 is blank, so page 9 is not programmed anywhere.
    schemetest::PageOut p = d.PageData(3, 9);
    for (unsigned s = 1; s <= 4; ++s) EXPECT_FALSE(p.Programmed(s)) << s;
    // Page 0 of it: the header page on every socket that has the block, none on socket 1.
    p = d.PageData(3, 0);
    EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_FALSE(p.Programmed(1));
    for (unsigned s = 2; s <= 4; ++s) {
        ASSERT_TRUE(p.Programmed(s));
        EXPECT_TRUE(HeaderPageOk(p.socket[s], 0xfa, 0x01020304u)) << s;
    }
    // Block 2 has data in page 0: its blank page 5 is the image's.
    p = d.PageData(2, 5);
    EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_SAME);
    ASSERT_TRUE(p.Programmed(1));
    EXPECT_EQ(p.socket[1], std::vector<uint8_t>(kPage, 0xFF));
    p = d.PageData(3, 1);
    EXPECT_FALSE(p.Programmed(2));
    // The appended block: page 0 header (socket 1 none), other pages nothing.
    p = d.PageData(4, 0);
    EXPECT_FALSE(p.Programmed(1));
    EXPECT_TRUE(p.Programmed(2) && HeaderPageOk(p.socket[2], 0xfa, 0x01020304u));
    p = d.PageData(4, 1);
    for (unsigned s = 1; s <= 4; ++s) EXPECT_FALSE(p.Programmed(s));

    // A second Initialize on a new table rebuilds the header pages.
    x.Image(0xfa, 1, recs, 5, at, 0x0A0B0C0D);
    ASSERT_TRUE(d.Init().Ok());
    ASSERT_TRUE(d.ReportBad({}).Ok());
    p = d.PageData(4, 0);
    ASSERT_TRUE(p.Programmed(1));
    EXPECT_TRUE(HeaderPageOk(p.socket[1], 0xfa, 0x0A0B0C0Du));
    EXPECT_TRUE(d.Destroy().Ok());
    EXPECT_EQ(d.PoolLive(), d.PoolLiveAtStart());
}

TEST(UbiDriver, BlockZeroRecordCountsEachSocketsBadBlocksBelowRecordsOneAndTwo) {
    // N = 2; record 2 lies beyond N and is still read (PStart 400).
    Drv x;
    const std::vector<Rec> recs = {{0, 2, 10, 4, 1}, {2, 2, 100, 4, 0}, {0, 0, 400, 0, 0}};
    x.Image(0xfd, 2, recs, 8);
    SchemeDriver& d = x.d;
    ASSERT_TRUE(d.Build(0xfd).Ok());
    ASSERT_TRUE(d.Init().Ok());
    ASSERT_TRUE(d.ReportBad({{4, {5, 300}}}).Ok());
    const schemetest::PageOut p = d.PageData(0, 0);
    EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const std::vector<uint8_t> head = Bytes({0x53, 0x34, 0x35, 0x33, 0x1F, 0x0B, 0x0E, 0x0E, 0x0F, 0x0E, 0x00, 0x00,
                                             0x33, 0x00, 0x00, 0x00, 0x05, 0x03, 0x03, 0x01, 0x40, 0x40, 0x01, 0x01});
    for (unsigned s = 1; s <= 4; ++s) {
        ASSERT_TRUE(p.Programmed(s));
        const std::vector<uint8_t>& g = p.socket[s];
        EXPECT_EQ(std::vector<uint8_t>(g.begin(), g.begin() + 24), head);
        const std::vector<uint8_t> want = s == 4 ? Bytes({0x40, 0x19, 0, 0, 0x80, 0x64, 0, 0})
                                                 : Bytes({0x00, 0x19, 0, 0, 0x00, 0x64, 0, 0});
        EXPECT_EQ(std::vector<uint8_t>(g.begin() + 24, g.begin() + 32), want) << s;
        EXPECT_EQ(std::vector<uint8_t>(g.begin() + 32, g.begin() + 48), std::vector<uint8_t>(16, 0xFF));
        EXPECT_EQ(std::vector<uint8_t>(g.begin() + 48, g.begin() + 60), Bytes({0, 4, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255}));
        EXPECT_TRUE(std::all_of(g.begin() + 60, g.begin() + kMain, [](uint8_t b) { return b == 0xFF; }));
        EXPECT_TRUE(Bch8SpareOk(g.data()));
    }
    EXPECT_NE(p.socket[4], p.socket[3]);
    const schemetest::PageOut p1 = d.PageData(0, 1);
    for (unsigned s = 1; s <= 4; ++s) EXPECT_FALSE(p1.Programmed(s));
    EXPECT_EQ(d.Translate(0)[4], 0u);
    EXPECT_TRUE(d.Destroy().Ok());
}

TEST(UbiDriver, MultiplePartitionStyleCarriesTheCutRangeIntoBlockZero) {
    // Range of 16 blocks: UBI {0, 2, 10, 20} appends 18 from block 3; cut at 16, block 0 takes
    // over on the device's last block where a socket has no bad block.
    schemetest::Geometry g;
    g.imgBlocks = 16;
    Drv x(g);
    std::map<uint32_t, std::vector<uint8_t>> at;
    at[0] = ubitest::HeaderBlock(g.BlockBytes(), 1, {{0, 2, 10, 20, 1}});
    std::vector<uint8_t> h = ubitest::EcHeader(7);
    std::memcpy(at[0].data() + kPage, h.data(), 64);
    x.Image(0x11a, 1, {{0, 2, 10, 20, 1}}, 16, at);
    SchemeDriver& d = x.d;
    ASSERT_TRUE(d.Build(0x11a).Ok());
    ASSERT_TRUE(d.Init().Ok());
    ASSERT_TRUE(d.ReportBad({{1, {12}}}).Ok());
    EXPECT_EQ(d.Translate(0)[2], kDev - 1);
    EXPECT_EQ(d.Translate(0)[1], kNone);
    EXPECT_EQ(d.Translate(15)[2], 24u);
    schemetest::PageOut p = d.PageData(0, 0);
    EXPECT_FALSE(p.Programmed(1));
    ASSERT_TRUE(p.Programmed(2));
    EXPECT_EQ(std::vector<uint8_t>(p.socket[2].begin(), p.socket[2].begin() + 64), h);
    p = d.PageData(0, 1);
    EXPECT_FALSE(p.Programmed(2));
    bool block0On = false;
    for (const Ev& e : d.host().BlockSelectEvents())
        if (e.what == Ev::SET && e.kind == 1 && e.block == 0) block0On = e.on != 0;
    EXPECT_TRUE(block0On);
    EXPECT_TRUE(d.Destroy().Ok());
}

// Refusals: each bad field of the table gives its error naming the record, the field, the value.
struct Refusal {
    const char* name;
    ULONG id;
    uint32_t n;
    std::vector<Rec> recs;
    UINT code;
    const char* text;  // part of the message
    ULONG imgBlocks = 64;
    size_t imageBytes = 0;  // 0 = the whole image; else the image cut to this many bytes
    bool noVolumeHeader = false;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class UbiRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(UbiRefusals, BadTableFieldIsRefusedBeforeUse) {
    const Refusal& r = GetParam();
    schemetest::Geometry g;
    g.imgBlocks = r.imgBlocks;
    Drv x(g);
    std::map<uint32_t, std::vector<uint8_t>> at;
    if (r.noVolumeHeader) at[1] = SchemeFixture::Block(9);
    x.Image(r.id, r.n, r.recs, 8, at);
    if (r.imageBytes != 0) {
        std::vector<uint8_t> img = x.d.Image();
        img.resize(r.imageBytes);
        x.d.ImageSet(img);
    }
    SchemeDriver& d = x.d;
    ASSERT_TRUE(d.Build(r.id).Ok());
    const schemetest::Call c = d.Init();
    ASSERT_TRUE(c.raised);
    EXPECT_EQ(c.code, r.code) << c.message;
    EXPECT_NE(c.message.find(r.text), std::string::npos) << c.message;
    if (r.code == 553 && r.n == 0) {
        EXPECT_TRUE(d.host().BlockSelectEvents().empty());
    }
    EXPECT_TRUE(d.Destroy().Ok());
    EXPECT_EQ(d.PoolLive(), d.PoolLiveAtStart());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UbiRefusals,
    ::testing::Values(
        Refusal{"NZero", 0xfa, 0, {{0, 2, 10, 4, 1}}, 553, "Image Error: Number of Partitions set to 0."},
        Refusal{"NAbove15", 0x104, 16, {{0, 2, 10, 4, 1}}, 552, "Number of Partitions (N) = 16"},
        Refusal{"DataAfterEnd", 0xfa, 3, {{0, 2, 10, 4, 0}, {2, 0, 20, 4, 0}, {2, 1, 30, 4, 0}}, 552,
                "partition record 2: LSize = 1 follows record 1 with LSize 0"},
        Refusal{"PSizeBelowLSize", 0x11a, 1, {{0, 4, 10, 3, 0}}, 552, "partition record 0: PSize = 3 is below LSize = 4"},
        Refusal{"DataPastRange", 0xfd, 1, {{0, 64, 10, 70, 0}}, 552,
                "partition record 0: LSize = 64 from LStart = 0 runs past the 64-block range"},
        Refusal{"PastDevice", 0xfa, 1, {{0, 2, 1000, 30, 0}}, 552,
                "partition record 0: PStart = 1000, PSize = 30 runs past the device (1024 blocks)"},
        Refusal{"NotBackToBack", 0x104, 2, {{0, 2, 10, 4, 0}, {3, 2, 20, 4, 0}}, 552,
                "partition record 1: LStart = 3, expected 2"},
        Refusal{"Overlap", 0xfd, 2, {{0, 2, 10, 10, 0}, {2, 2, 15, 4, 0}}, 552,
                "partition record 1: PStart = 15, PSize = 4 overlaps record 0 (blocks 10 to 19)"},
        Refusal{"AppendedPastRangeUbi", 0x104, 1, {{0, 10, 100, 65, 1}}, 552,
                "partition record 0: PSize = 65, LSize = 10: the 55 blank blocks from block 11 run past the 64-block range"},
        Refusal{"ShortImage", 0xfa, 1, {{0, 2, 10, 4, 1}}, 552, "ImageBufGet Failed", 64, 700},
        Refusal{"NoVolumeHeader", 0xfa, 1, {{0, 2, 10, 4, 1}}, 552,
                "partition record 0: image block 1 holds no UBI EC header", 64, 0, true},
        Refusal{"NoVolumeHeaderNatural", 0xfd, 1, {{0, 2, 10, 4, 1}}, 552,
                "partition record 0: image block 1 holds no UBI EC header", 64, 0, true}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

TEST(UbiDriver, AppendedRangeMayEndAtTheRangeEndAndOtherGeometriesAreRefusedByTheBlockZeroScheme) {
    {
        schemetest::Geometry g;
        g.imgBlocks = 64;
        Drv x(g);
        x.Image(0xfa, 1, {{0, 10, 100, 63, 1}}, 12);  // appended 11 .. 63
        std::vector<uint8_t> img = x.d.Image();
        img.resize(size_t(64) * g.BlockBytes(), 0xFF);
        x.d.ImageSet(img);
        ASSERT_TRUE(x.d.Build(0xfa).Ok());
        ASSERT_TRUE(x.d.Init().Ok());
        ASSERT_TRUE(x.d.ReportBad({}).Ok());
        EXPECT_EQ(x.d.Translate(63)[1], 162u);
        EXPECT_TRUE(x.d.Destroy().Ok());
    }
    {
        Drv x(schemetest::Geometry::LargePage4K());
        x.Image(0xfd, 1, {{0, 2, 10, 4, 1}}, 4);
        ASSERT_TRUE(x.d.Build(0xfd).Ok());
        const schemetest::Call c = x.d.Init();
        EXPECT_EQ(c.code, 553u);
        EXPECT_NE(c.message.find("2048 + 64-byte pages with 64 pages per block only"), std::string::npos) << c.message;
        EXPECT_TRUE(x.d.Destroy().Ok());
    }
}

TEST(UbiDriver, SixteenBitDeviceReadsTheRecordsAndWritesTheHeaderPageInBytePairs) {
    // The image of a 16-bit device holds its bytes swapped in pairs: the 240 record bytes,
    // the volume's header and, on the device, the header page.
    auto swapPairs = [](uint8_t* p, size_t n) {
        for (size_t i = 0; i + 1 < n; i += 2) std::swap(p[i], p[i + 1]);
    };
    const schemetest::Geometry g = schemetest::Geometry::Bus16();
    Drv x(g);
    std::map<uint32_t, std::vector<uint8_t>> at;
    at[0] = ubitest::HeaderBlock(g.BlockBytes(), 1, {{0, 2, 10, 4, 1}});
    swapPairs(at[0].data() + 512, 240);
    at[1] = std::vector<uint8_t>(g.BlockBytes(), 0xFF);
    std::vector<uint8_t> h = ubitest::EcHeader(0x11223344);
    ubitest::ReverseWords(h.data(), h.size());
    swapPairs(h.data(), h.size());
    std::memcpy(at[1].data(), h.data(), h.size());
    std::memset(at[1].data() + kPage, 0x00, 8);
    x.d.ImageBlocksAt(6, at);
    ASSERT_TRUE(x.d.Build(0xfa).Ok());
    ASSERT_TRUE(x.d.Init().Ok());
    ASSERT_TRUE(x.d.ReportBad({}).Ok());
    EXPECT_EQ(x.d.Translate(2)[1], 11u);
    EXPECT_EQ(x.d.Translate(3)[1], 12u);
    const schemetest::PageOut p = x.d.PageData(3, 0);
    ASSERT_TRUE(p.Programmed(1));
    std::vector<uint8_t> page = p.socket[1];
    swapPairs(page.data(), page.size());
    EXPECT_TRUE(HeaderPageOk(page, 0xfa, 0x11223344u));
    EXPECT_TRUE(x.d.Destroy().Ok());
}

TEST(UbiDriver, RefusedAllocationsRaise553AndLeaveNothingBehind) {
    for (uint64_t nth = 1;; ++nth) {
        ASSERT_LT(nth, 40u);
        Drv x;
        x.Image(0xfd, 1, {{0, 2, 10, 4, 1}}, 4);
        ASSERT_TRUE(x.d.Build(0xfd).Ok());
        x.d.host().MemAllocFailNth(nth);
        const schemetest::Call c = x.d.Init();
        EXPECT_TRUE(x.d.Destroy().Ok());
        EXPECT_TRUE(x.d.host().MemLive().empty()) << nth;
        if (!c.raised) break;
        EXPECT_EQ(c.code, 553u) << nth;
        EXPECT_NE(c.message.find("MemAlloc"), std::string::npos) << c.message;
    }
}

TEST(UbiDriver, BlockZeroSchemeLeavesLogicalBlockOneOutUnlessItIsUbiData) {
    for (uint8_t flag : {0, 1}) {
        Drv x;
        x.Image(0xfd, 1, {{0, 2, 10, 4, flag}}, 4);
        ASSERT_TRUE(x.d.Build(0xfd).Ok());
        ASSERT_TRUE(x.d.Init().Ok());
        std::map<ULONG, int> sel;
        for (const Ev& e : x.d.host().BlockSelectEvents())
            if (e.what == Ev::SET && e.kind == 1) sel[e.block] = e.on;
        EXPECT_EQ(sel.at(0), 1);
        EXPECT_EQ(sel.at(1), flag) << int(flag);
        EXPECT_TRUE(x.d.Destroy().Ok());
    }
}

}  // namespace
