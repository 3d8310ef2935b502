// ICERA boot layouts: "BBM ICERA" (0x98, 14-bit slice codes) and "BBM ICERA 4bit ECC" (0xF0,
// 52-bit slice parities, header field 56). Header and bitmap pages are read from the devices
// and checked against the format as stated: the checksum, the slice codes and the parities
// are computed here from their definitions (the parity by the loader's LFSR), never by the
// scheme's encoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "LfsrParity.h"
#include "SchemeFixture.h"
#include "SchemeTestHelpers.h"

namespace {

using schemetest::Driven;
using schemetest::Le32;
using schemetest::LfsrParity;
using schemetest::Listed;
using schemetest::PutLe32;
using schemetest::kNone;
using schemetest::SchemeDriver;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;
using schemetest::Settings;
using schemetest::operator+;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kMain = 2048, kPage = 2112;

// ---- the format's codes, from their definitions ----------------------------------------

uint32_t Checksum(const uint8_t* d) {  // over 56 bytes
    uint32_t sum = 0;
    for (int k = 0; k < 56; k += 4) sum += d[k + 1] * 65536u + d[k] * 256u + d[k + 2];
    while (sum >= 0x10000) sum = (sum & 0xFFFF) | (sum >> 16);
    return ~sum;
}
uint32_t SliceCode(const uint8_t* d) {  // 528 bytes
    uint32_t x = 0, c = 0;
    for (int i = 0; i < 528; ++i) {
        if (__builtin_popcount(d[i]) & 1) x ^= uint32_t(i);
        c ^= d[i];
    }
    auto b = [c](int k) { return (c >> k) & 1u; };
    return (b(0) ^ b(1) ^ b(5) ^ b(6) ^ b(7)) | (b(1) ^ b(3) ^ b(4) ^ b(7)) << 1 |
           (b(0) ^ b(1) ^ b(2) ^ b(4) ^ b(6)) << 2 | (b(0) ^ b(2) ^ b(3) ^ b(5)) << 3 | x << 4;
}

// The page with the codes it should carry: slot contents recomputed in place.
Bytes WithCodes(Bytes p, bool fourBit) {
    const size_t slices = p.size() / 528, main = p.size() - 64;
    for (size_t s = 0; s < slices; ++s) {
        const size_t slot = main + 16 * s + 8;
        if (!fourBit) {
            p[slot] = p[slot + 1] = 0;
            const uint32_t c = SliceCode(&p[528 * s]);
            p[slot] = uint8_t(c), p[slot + 1] = uint8_t(c >> 8);
        } else {
            const uint64_t v = LfsrParity(&p[528 * s], s + 1 == slices ? 520 : 528);
            for (int k = 0; k < 8; ++k) p[slot + k] = uint8_t(v >> (8 * k));
        }
    }
    return p;
}

struct Variant {
    const char* name;
    ULONG id;
    bool fourBit;
};
const Variant kVariants[] = {{"ICERA", 0x98, false}, {"ICERA4bit", 0xF0, true}};

class IceraJobs : public ::testing::TestWithParam<Variant> {};

// Defaults (N 4, B 1, K 4, FS 16); socket 4 has block 5 bad, socket 2 block 20 (partition 0).
TEST_P(IceraJobs, HeaderBitmapBootCopiesAndPartition) {
    const Variant v = GetParam();
    SchemeFixture f;
    SchemeJob job;
    job.scheme = v.id;
    for (uint32_t b = 0; b < 8; ++b) job.imageAt[b] = SchemeFixture::Block(b + 1);
    job.imageAt[16] = SchemeFixture::Block(17);
    job.imageAt[17] = SchemeFixture::Block(18);
    job.bad = {{4, {5}}, {2, {17}}};
    const SchemeOutcome o = f.RunJob(job);
    ASSERT_TRUE(o.AllOk());
    EXPECT_EQ(o.FailedSockets(), 0u);

    // Socket 4: boot copies skip block 5, partition 0 from 16 is untouched.
    EXPECT_EQ(schemetest::Head(o.socket[4].phys, 18),
              (std::vector<ULONG>{0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16, 17}));
    EXPECT_EQ(o.socket[2].phys[16], 16u);
    EXPECT_EQ(o.socket[2].phys[17], 18u);
    EXPECT_EQ(o.socket[3].phys[7], 7u);

    for (unsigned s = 1; s <= 4; ++s) {
        const uint32_t fields[4] = {4, s == 4 ? 6u : 5u, s == 4 ? 7u : 6u, s == 4 ? 8u : 7u};
        for (uint32_t h = 0; h < 4; ++h) {
            SCOPED_TRACE("socket " + std::to_string(s) + " header " + std::to_string(h));
            const Bytes img = f.ImageBlock(h);
            const Bytes dev = f.DevicePage(s, h, 0);
            Bytes want(img.begin(), img.begin() + kPage);
            PutLe32(want, 16, 1024);
            PutLe32(want, 20, h);
            for (int c = 0; c < 4; ++c) PutLe32(want, 24 + 4 * c, fields[c]);
            if (v.fourBit) PutLe32(want, 56, fields[3]);
            PutLe32(want, 0, Checksum(&want[4]));
            EXPECT_EQ(dev, WithCodes(want, v.fourBit));
            EXPECT_EQ(dev[2], 0xFF);
            EXPECT_EQ(dev[3], 0xFF);

            // Bitmap: main area 0 but the socket's bad blocks, spare 0xFF but the slots.
            Bytes bm(kPage, 0);
            std::fill(bm.begin() + kMain, bm.end(), 0xFF);
            if (s == 4) bm[0] = 1u << 5;
            if (s == 2) bm[2] = 1u << 1;
            EXPECT_EQ(f.DevicePage(s, h, 1), WithCodes(bm, v.fourBit));
            // Pages 2 on: the image.
            EXPECT_EQ(f.DevicePage(s, h, 2), Bytes(img.begin() + 2 * kPage, img.begin() + 3 * kPage));
        }
        for (uint32_t b = 8; b < 16; ++b)
            if (!(s == 4 && b == 8)) {
                EXPECT_TRUE(f.PageErased(s, b, 0)) << "socket " << s << " block " << b;
            }
    }
    EXPECT_EQ(f.DeviceBlock(4, 6), f.ImageBlock(5));
    EXPECT_EQ(f.DeviceBlock(2, 18), f.ImageBlock(17));
}

TEST_P(IceraJobs, HeaderBlockBadAllowedIsNotProgrammedThere) {
    const Variant v = GetParam();
    SchemeFixture f;
    SchemeJob job;
    job.scheme = v.id;
    job.settings = {{"ICERA: Max BB in Header Area", 1}};
    job.bad = {{4, {2}}};
    const SchemeOutcome o = f.RunJob(job);
    ASSERT_TRUE(o.AllOk());
    EXPECT_EQ(o.FailedSockets(), 0u);
    EXPECT_EQ(o.socket[4].phys[2], 2u);  // header blocks never move
    EXPECT_TRUE(o.socket[4].badTouched.empty());
    for (unsigned s = 1; s <= 3; ++s) EXPECT_FALSE(f.PageErased(s, 2, 0)) << s;
    // A second bad header block fails that socket alone.
    SchemeFixture g;
    job.bad = {{4, {1, 2}}};
    const SchemeOutcome o2 = g.RunJob(job);
    EXPECT_EQ(o2.FailedSockets(), 1u << 3);
    EXPECT_TRUE(o2.LogHas("There are too many bad blocks(2) within header copy area on DUT4, only #1 BB allowed\n"));
}

// A socket refused for its header area is out of the job when the host drops it: nothing of
// the job reaches its device. Kept in by a host that goes on, it is still reported failed.
TEST_P(IceraJobs, AHeaderAreaRefusalKeepsTheSocketFromPassing) {
    const Variant v = GetParam();
    for (auto policy : {sim::HostStandIn::FailPolicy::DropSockets, sim::HostStandIn::FailPolicy::Continue}) {
        const bool drop = policy == sim::HostStandIn::FailPolicy::DropSockets;
        SCOPED_TRACE(drop ? "drop" : "continue");
        SchemeFixture f;
        SchemeJob job;
        job.scheme = v.id;
        job.policy = policy;
        job.bad = {{4, {1}}};
        const SchemeOutcome o = f.RunJob(job);
        schemetest::ExpectAllOk(o);
        EXPECT_EQ(o.FailedSockets(), 1u << 3);
        EXPECT_TRUE(o.LogHas("There are too many bad blocks(1) within header copy area on DUT4, only #0 BB allowed\n"));
        ASSERT_FALSE(o.socket[4].fails.empty());
        EXPECT_EQ(o.socket[4].fails[0].op, AlgorithmTypes::READ);
        EXPECT_EQ(o.socket[4].inJob, !drop);
        for (uint32_t b : {0u, 2u, 3u, 4u}) EXPECT_EQ(f.PageErased(4, b, 0), drop) << "block " << b;
        for (unsigned s = 1; s <= 3; ++s) {
            EXPECT_TRUE(o.socket[s].inJob && o.socket[s].fails.empty()) << s;
            EXPECT_EQ(f.DeviceBlock(s, 4), f.ImageBlock(4)) << s;  // boot-code copy 0
        }
    }
}

// Each header copy takes its header page from the image: an image that ends before the last
// copy's block is refused at power-up, before any device is touched.
TEST_P(IceraJobs, AnImageWithoutEveryHeaderPageIsRefused) {
    const Variant v = GetParam();
    const size_t block = 64 * kPage;
    struct Case {
        const char* name;
        size_t bytes;
        ULONG copies;
        int missing;  // the first copy without its page; -1 accepted
    } cases[] = {
        {"two blocks", 2 * block, 4, 2},
        {"three blocks", 3 * block, 4, 3},
        {"into the last header block", 3 * block + kPage, 4, 3},
        {"four blocks", 4 * block, 4, -1},
        {"two blocks, two copies", 2 * block, 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeFixture f;
        SchemeJob job;
        job.scheme = v.id;
        job.settings = {{"ICERA: Header Copies", c.copies}, {"ICERA: Filesystem Start Block", 16}};
        job.image = SchemeFixture::PatternImage(4);
        job.image.resize(c.bytes);
        job.stopAtFailure = true;
        const SchemeOutcome o = f.RunJob(job);
        ASSERT_FALSE(o.results.empty());
        if (c.missing < 0) {
            schemetest::ExpectAllOk(o);
            EXPECT_EQ(o.FailedSockets(), 0u);
            EXPECT_FALSE(f.PageErased(1, c.copies - 1, 0));
            continue;
        }
        const jobtest::OpResult& up = o.results[0];
        EXPECT_TRUE(up.raised) << up;
        EXPECT_EQ(up.error, UINT(ERR_ALG_FAILED));
        EXPECT_EQ(up.message, "ICERA: the image (" + std::to_string(c.bytes) + " bytes) ends before header copy " +
                                  std::to_string(c.missing) + " (block " + std::to_string(c.missing) +
                                  "): each of the 4 header copies takes its header page from the image");
        EXPECT_EQ(o.results.size(), 1u);
        for (unsigned s = 1; s <= 4; ++s) EXPECT_TRUE(f.PageErased(s, 0, 0)) << s;
    }
}

// The bitmaps come back in the next job and stand in for the marks; a copy with a wrong
// code makes the table unusable and the marks are read instead.
TEST_P(IceraJobs, BitmapsReadBackAndAWrongCodeIsRefused) {
    const Variant v = GetParam();
    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip ? "flipped code" : "codes intact");
        SchemeFixture f;
        SchemeJob job;
        job.scheme = v.id;
        job.settings = {{"bad block detection", 2}};
        job.bad = {{4, {5}}, {3, {30}}};
        ASSERT_TRUE(f.RunJob(job).AllOk());
        // Socket 3's block 30 loses its mark: only the bitmaps still say it is bad.
        f.DevicePageWrite(3, 30, 0, Bytes(kPage, 0xFF));
        if (flip) {
            Bytes p = f.DevicePage(2, 3, 1);
            p[kMain + 16 * 3 + 8] ^= 0x01;  // the last slice's slot of the last copy
            f.DevicePageWrite(2, 3, 1, p);
        }
        const size_t before = f.EventLogCount("BB_TableAnalyzeResult ECC mismatch!");
        f.NextJob();
        BadBlockMgr* m = f.Scheme();
        EXPECT_EQ(Listed(m, 4), std::vector<ULONG>{5});
        EXPECT_EQ(Listed(m, 3), flip ? std::vector<ULONG>{} : std::vector<ULONG>{30});
        // (the scan may run more than once per power-up)
        EXPECT_EQ(f.EventLogCount("BB_TableAnalyzeResult ECC mismatch!") > before, flip);
        UCHAR info[1024] = {};
        EXPECT_EQ(m->BB_GetBadBlockInfo(info), flip ? 0 : 1);
        if (!flip) {
            EXPECT_EQ(info[5], 1u << 0);
            EXPECT_EQ(info[30], 1u << 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, IceraJobs, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& i) { return std::string(i.param.name); });

// ---- settings, layout and reserves, call by call --------------------------------------------

TEST(IceraSettings, RefusalsAndAcceptedLayouts) {
    struct Case {
        const char* name;
        Settings settings;
        const char* message;  // nullptr: accepted
        UINT code = ERR_ALG_FAILED;
    } cases[] = {
        {"defaults", {}, nullptr},
        {"max 3 of 4 header copies", {{"ICERA: Max BB in Header Area", 3}}, "Too many BB allowed in header area!"},
        {"max 2 of 4", {{"ICERA: Max BB in Header Area", 2}}, nullptr},
        {"no header copies", {{"ICERA: Header Copies", 0}},
         "ICERA: Header Copies = 0: at least one header copy is needed"},
        {"overlap", {{"ICERA: Filesystem 1st Partition Blocks", 100}, {"ICERA: Filesystem 2nd Partition Start Block", 110}},
         "FS partition settings overlapped!"},
        {"boot area too big", {{"ICERA: Boot Code Blocks", 4}}, "Filesystem start block error"},
        {"FS start beyond the range", {{"ICERA: Filesystem Start Block", 1005}},
         "ICERA: Filesystem Start Block = 1005 lies beyond the 1004 programmed blocks"},
    };
    for (const Case& c : cases) {
        for (ULONG id : {0x98u, 0xF0u}) {
            SCOPED_TRACE(std::string(c.name) + (id == 0x98 ? " 0x98" : " 0xF0"));
            Driven r(id, c.settings);
            schemetest::ExpectInitOutcome(r.init, c.message, c.code);
        }
    }
    // A bitmap cannot name more blocks than its main area has bits.
    schemetest::Geometry g = schemetest::Geometry::SmallPage();  // 512-byte main area
    g.blocks = 4096;
    EXPECT_TRUE(Driven(0x98, {}, g).init.Ok());
    g.blocks = 4104;
    Driven big(0x98, {}, g);
    EXPECT_EQ(big.init.code, UINT(ERR_BAD_DATA));
    EXPECT_EQ(big.init.message, "ICERA bad block bitmap: 4104 device blocks do not fit the 4096 bits of a page's main area");
}

TEST(IceraLayout, PartitionsReservesAndSelection) {
    const Settings s = {{"ICERA: Filesystem 1st Partition Blocks", 100},
                        {"ICERA: Filesystem 2nd Partition Start Block", 120},
                        {"ICERA: Filesystem 2nd Partition Blocks", 50},
                        {"ICERA: Filesystem 3rd Partition Start Block", 120}};  // not above: absent
    Driven r(0x98, s);
    ASSERT_TRUE(r.init.Ok()) << r.init.Text();
    auto* m = r.d.Scheme();
    auto deselected = [&](ULONG b) { return !r.d.host().BlockSelected(1, b); };
    EXPECT_TRUE(deselected(8) && deselected(15));          // boot reserve
    EXPECT_FALSE(deselected(16) || deselected(115));       // partition 0 data
    EXPECT_TRUE(deselected(116) && deselected(119));       // its reserve of 4
    EXPECT_FALSE(deselected(120) || deselected(169));      // partition 1 data
    EXPECT_TRUE(deselected(170) && deselected(1003));      // the rest
    EXPECT_EQ(m->BBMDisturbBlankCheck(), 0);
    // Partition 0 takes up to 4 bad blocks (16 to 119), partition 1 up to 20.
    ASSERT_TRUE(r.d.ReportBad({{4, {20, 30, 40, 50}}, {3, {20, 30, 40, 50, 119}}, {2, {121}}}).Ok());
    EXPECT_EQ(r.d.Translate(20)[4], 21u);
    EXPECT_EQ(r.d.Translate(115)[4], 119u);
    EXPECT_EQ(r.d.Translate(120)[2], 120u);
    EXPECT_EQ(r.d.Translate(121)[2], 122u);
    EXPECT_EQ(r.d.FailedSockets(), 1u << 2);
    EXPECT_TRUE(r.d.EventLogHas("There are too many bad blocks(5) within FS partition(0) on DUT3, only #4 BB allowed\n"));
}

// Four boot-copy fields whatever the copy count; field 56 follows the block count.
TEST(IceraLayout, BootCopyFields) {
    struct Case {
        ULONG id;
        Settings s;
        uint32_t f24, f36, f56;
    } cases[] = {
        {0xF0, {}, 4, 7, 7},
        {0xF0, {{"ICERA: Boot Code Blocks", 2}}, 4, 10, 11},
        {0x98, {{"ICERA: Boot Code Copies", 2}}, 4, 7, 0},  // bytes 56-59 stay the image's
    };
    for (const Case& c : cases) {
        Driven r(c.id, c.s);
        ASSERT_TRUE(r.init.Ok());
        ASSERT_TRUE(r.d.ReportBad({}).Ok());
        r.d.ImageBlocksAt(8, {{0, Bytes(64 * kPage, 0)}});
        const schemetest::PageOut p = r.d.PageData(1, 0);
        ASSERT_TRUE(p.call.Ok());
        ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        const Bytes& h = p.socket[1];
        EXPECT_EQ(Le32(h, 24), c.f24);
        EXPECT_EQ(Le32(h, 36), c.f36);
        EXPECT_EQ(Le32(h, 56), c.id == 0xF0 ? c.f56 : 0xFFFFFFFFu);
        EXPECT_EQ(Le32(h, 20), 1u);
    }
}

// On a 16-bit bus the fields and codes are written into byte-exchanged words.
TEST(IceraLayout, SixteenBitBusExchangesBytePairs) {
    Driven r(0xF0, {}, schemetest::Geometry::Bus16());
    ASSERT_TRUE(r.init.Ok()) << r.init.Text();
    ASSERT_TRUE(r.d.ReportBad({{4, {5}}}).Ok());
    r.d.PatternImage(4);
    const schemetest::PageOut p = r.d.PageData(0, 0);
    ASSERT_TRUE(p.call.Ok());
    Bytes stream = p.socket[4];
    for (size_t k = 0; k < stream.size(); k += 2) std::swap(stream[k], stream[k + 1]);
    EXPECT_EQ(Le32(stream, 16), 1024u);
    EXPECT_EQ(Le32(stream, 28), 6u);
    EXPECT_EQ(Le32(stream, 0), Checksum(&stream[4]));
    EXPECT_EQ(stream, WithCodes(stream, true));
}

}  // namespace
