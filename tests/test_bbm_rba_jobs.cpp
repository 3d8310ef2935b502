// Reserved-area schemes with a replacement table in whole jobs on the simulated board
// (1024 blocks of 2048 + 64 bytes): "RBAVRT14" (0x115), "BCM Rererved Style" (0xc1) and
// "SOLMERE" (0xda). Bad user, RBA and table blocks per socket in; per socket the physical
// map, the table pages read from the devices and decoded here, blank pages, untouched bad
// blocks, failure reports and messages out. Shortages of reserve blocks fail their socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SchemeFixture.h"
#include "test_rba_decode.h"

namespace {

using jobtest::Op;
using rbaref::Pairs;
using schemetest::kNone;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;

constexpr uint32_t kPage = SchemeFixture::kPageBytes;

bool Has(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

// ---- RBAVRT14: the table in block 0 ------------------------------------------------------------

TEST(RbaVrt14Job, TableInBlockZeroPerSocket) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x115;
    // Page byte 2048, where the algorithm looks for a mark in the data, is sector 3's data
    // byte 464 in this scheme's sector layout (0x00 in its pages): the check judges only
    // the image's own pages, so the job runs with it on.
    job.bad[2] = {7};
    job.bad[3] = {5, 1023};
    job.bad[4] = {0};
    const SchemeOutcome out = f.RunJob(job);
    EXPECT_EQ(out.progBlocks, 960u);
    EXPECT_EQ(out.readBlocks, 960u);
    EXPECT_TRUE(Has(out.eventLog, "Device Total Blocks=1024, Reserved Area Blocks = 64"));
    // Nothing from the RBA start on is programmed.
    EXPECT_TRUE(f.host().BlockSelectGet(1, 0));
    EXPECT_FALSE(f.host().BlockSelectGet(1, 960));
    EXPECT_FALSE(f.host().BlockSelectGet(1, 1023));

    struct Row {
        unsigned socket;
        uint32_t count, next;
        Pairs pairs;
        size_t zero;
    } rows[] = {
        {1, 0, 1023, {}, 0},
        {2, 1, 1022, {{7, 1023}}, 0},
        {3, 2, 1021, {{5, 1022}}, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("socket " + std::to_string(r.socket));
        const auto& so = out.socket[r.socket];
        EXPECT_TRUE(so.inJob);
        EXPECT_TRUE(so.fails.empty());
        EXPECT_EQ(so.phys[0], 0u);
        for (const auto& pr : r.pairs) EXPECT_EQ(so.phys[pr.first], pr.second);
        EXPECT_EQ(so.phys[8], 8u);
        EXPECT_EQ(so.imageMismatch, std::vector<uint32_t>{0});  // block 0 holds the table
        EXPECT_TRUE(so.badTouched.empty());
        EXPECT_EQ(rbaref::SectorTableProblem(f.DevicePage(r.socket, 0, 0), r.count, r.next, r.pairs, r.zero), "");
        // Every other page of block 0: zero sectors, spare 0xFF with the code of a zero sector.
        for (uint32_t page : {1u, 63u}) {
            const std::vector<uint8_t> p = f.DevicePage(r.socket, 0, page);
            for (int s = 0; s < 4; ++s) {
                EXPECT_TRUE(std::all_of(&p[528 * s], &p[528 * s] + 512, [](uint8_t b) { return b == 0; }));
                EXPECT_EQ(std::vector<uint8_t>(&p[528 * s + 512], &p[528 * s + 528]),
                          ecctest::Hex("FF FF FF FF FF FF 83 5D 1B FB F9 E3 C5 0A D1 CA"));
            }
        }
    }
    // A bad block 0: the table has nowhere to go; the socket fails and block 0 is left alone.
    const auto& s4 = out.socket[4];
    EXPECT_TRUE(Has(out.eventLog, "0 block is bad block on DUT4 \n"));
    EXPECT_FALSE(s4.inJob);
    ASSERT_EQ(s4.fails.size(), 1u);
    EXPECT_EQ(s4.fails[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(s4.phys[0], kNone);
    EXPECT_TRUE(s4.badTouched.empty());
}

// ---- BCM reserved style: copies at the top of the user area ------------------------------------

TEST(RbaBcmJob, ReplacementsAndTableCopiesKeptOffBadBlocks) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xc1;
    job.bad[2] = {3, 1023};
    job.bad[3] = {960, 965};
    job.bad[4] = {991};
    // The image ends far below the table area: the copies still reach every socket.
    const SchemeOutcome out = f.RunJob(job);
    ASSERT_TRUE(out.AllOk());
    EXPECT_EQ(out.progBlocks, 994u);
    EXPECT_TRUE(Has(out.eventLog, "Device Total Blocks=1024, Reserved Area Blocks"));
    for (uint32_t b : {960u, 991u}) EXPECT_TRUE(f.host().BlockSelectGet(1, b)) << b;
    for (uint32_t b : {992u, 993u, 1023u}) EXPECT_FALSE(f.host().BlockSelectGet(1, b)) << b;

    using rbaref::SpareCode;
    struct Row {
        unsigned socket;
        ULONG primary, copy;
        uint32_t count, next;
        Pairs pairs;
        size_t zero;
        std::vector<std::pair<uint32_t, ULONG>> phys;  // further map entries
    } rows[] = {
        {1, 960, 991, 0, 1023, {}, 0, {{961, 961}, {990, 990}}},
        // 3 replaced, 1023 stepped over: both counted.
        {2, 960, 991, 2, 1021, {{3, 1022}}, 1, {{4, 4}}},
        // The bad table block is replaced but gets no pair; the primary moves to 961, whose
        // own logical block (and the bad 965) is then no block.
        {3, 961, 991, 1, 1022, {}, 2, {{961, kNone}, {965, kNone}, {962, 962}}},
        // The bad copy block moves the copy to 990; logical 990 is then no block.
        {4, 960, 990, 0, 1023, {}, 1, {{990, kNone}, {989, 989}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("socket " + std::to_string(r.socket));
        const auto& so = out.socket[r.socket];
        EXPECT_TRUE(so.inJob);
        EXPECT_TRUE(so.fails.empty());
        EXPECT_TRUE(so.imageMismatch.empty());
        EXPECT_TRUE(so.badTouched.empty());
        EXPECT_EQ(so.overwrittenPages, 0u);
        EXPECT_EQ(so.phys[960], r.primary);
        EXPECT_EQ(so.phys[991], r.copy);
        for (const auto& pr : r.pairs) EXPECT_EQ(so.phys[pr.first], pr.second);
        for (const auto& e : r.phys) EXPECT_EQ(so.phys[e.first], e.second) << e.first;
        for (ULONG b : {r.primary, r.copy})
            EXPECT_EQ(rbaref::BeTableProblem(f.DevicePage(r.socket, uint32_t(b), 0), r.count, r.next, r.pairs, r.zero,
                                             SpareCode::Bch13),
                      "")
                << b;
        // The table blocks' other pages are the image's, which has nothing there.
        for (ULONG b : {r.primary, r.copy}) EXPECT_TRUE(f.PageErased(r.socket, uint32_t(b), 5)) << b;
    }
    EXPECT_TRUE(f.DutBlockErased(4 - 2, 993));  // logical blocks past the user area stay unprogrammed
}

// An image that reaches the table area: the copies' other pages are its pages, and a socket
// that would lose one of the area's image blocks (bad, or under a moved copy) fails.
TEST(RbaBcmJob, ImageBlocksOfTheTableAreaReachTheDeviceOrFailTheSocket) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xc1;
    job.bad[2] = {3, 960, 970, 1023};  // the primary moves to 961; 970 has no block
    job.bad[3] = {991};                // the copy moves to 990
    for (uint32_t b : {0u, 960u, 961u, 970u, 990u, 991u}) job.imageAt[b] = f.Block(b + 1);
    const SchemeOutcome out = f.RunJob(job);
    EXPECT_TRUE(Has(out.eventLog, "No block for image block 961 in bad block table area on DUT2"));
    EXPECT_TRUE(Has(out.eventLog, "No block for image block 990 in bad block table area on DUT3"));
    EXPECT_EQ(out.FailedSockets(), 0x6u);
    for (unsigned s : {2u, 3u}) EXPECT_EQ(out.socket[s].fails.size(), 1u) << s;
    for (unsigned s : {1u, 4u}) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const auto& so = out.socket[s];
        EXPECT_TRUE(so.fails.empty());
        EXPECT_EQ(so.overwrittenPages, 0u);
        // Only the table pages differ from the image.
        EXPECT_EQ(so.imageMismatch, (std::vector<uint32_t>{960, 991}));
        for (uint32_t b : {960u, 991u}) {
            EXPECT_EQ(rbaref::BeTableProblem(f.DevicePage(s, b, 0), 0, 1023, {}, 0, rbaref::SpareCode::Bch13),
                      "")
                << b;
            const std::vector<uint8_t> img = f.ImageBlock(b);
            EXPECT_EQ(f.DevicePage(s, b, 5), std::vector<uint8_t>(img.begin() + 5 * kPage, img.begin() + 6 * kPage));
        }
    }
}

TEST(RbaBcmJob, ReserveShortageFailsTheSocket) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xc1;
    job.settings = {{"BB: max allowed", 40}};  // the scheme cuts it to its 32 RBA blocks
    for (uint32_t b = 10; b < 26; ++b) job.bad[2].push_back(b);
    for (uint32_t b = 1008; b < 1024; ++b) job.bad[2].push_back(b);
    job.bad[1] = {4};
    const SchemeOutcome out = f.RunJob(job);
    // 15 good candidates (993..1007) for 16 bad user blocks: the last has none.
    EXPECT_TRUE(Has(out.eventLog, "Not enough blocks in RBA area for block 25 on DUT2"));
    const auto& s2 = out.socket[2];
    EXPECT_FALSE(s2.inJob);
    EXPECT_EQ(s2.fails.size(), 1u);
    EXPECT_EQ(s2.phys[24], 993u);
    EXPECT_EQ(s2.phys[25], kNone);
    EXPECT_TRUE(s2.badTouched.empty());
    EXPECT_TRUE(out.socket[1].inJob);
    EXPECT_EQ(out.socket[1].phys[4], 1023u);
    EXPECT_TRUE(out.socket[1].imageMismatch.empty());
}

// ---- SOLMERE: the 16-bit table in the last two blocks -----------------------------------------

TEST(RbaSolmereJob, SixteenBitTablePerSocket) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xda;
    job.bad[2] = {5, 1021};
    job.bad[3] = {1010};
    job.bad[4] = {1023};
    // The image ends far below the tables: the job still writes them.
    const SchemeOutcome out = f.RunJob(job);
    EXPECT_EQ(out.progBlocks, 1024u);
    EXPECT_TRUE(Has(out.eventLog, "Device Total Blocks=1024, Reserved Area Blocks = 20"));
    for (uint32_t b : {1001u, 1022u, 1023u}) EXPECT_TRUE(f.host().BlockSelectGet(1, b)) << b;
    for (uint32_t b : {1002u, 1021u}) EXPECT_FALSE(f.host().BlockSelectGet(1, b)) << b;

    struct Row {
        unsigned socket;
        uint32_t count;
        Pairs pairs;
        std::vector<std::pair<uint32_t, ULONG>> phys;
    } rows[] = {
        {1, 0, {}, {{5, 5}, {1022, 1022}, {1023, 1023}}},
        // 5 -> 1020 (1021 stepped over); 1021 itself has replacement 0.
        {2, 2, {{5, 1020}, {1021, 0}}, {{5, 1020}, {1021, kNone}}},
        // A bad RBA block that no walk reached: its pair with replacement 0.
        {3, 0, {{1010, 0}}, {{1010, kNone}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("socket " + std::to_string(r.socket));
        const auto& so = out.socket[r.socket];
        EXPECT_TRUE(so.inJob);
        EXPECT_TRUE(so.fails.empty());
        EXPECT_TRUE(so.imageMismatch.empty());
        EXPECT_TRUE(so.badTouched.empty());
        EXPECT_EQ(so.overwrittenPages, 0u);
        for (const auto& e : r.phys) EXPECT_EQ(so.phys[e.first], e.second) << e.first;
        for (uint32_t b : {1022u, 1023u})
            EXPECT_EQ(rbaref::ShortTableProblem(f.DevicePage(r.socket, b, 0), r.count, r.pairs), "") << b;
    }
    // socket 2's first table bytes as stated: 81 7E 02 00, 05 00 FC 03, FD 03 00 00, then 0xFF.
    const std::vector<uint8_t> p = f.DevicePage(2, 1022, 0);
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 16),
              ecctest::Hex("81 7E 02 00 05 00 FC 03 FD 03 00 00 FF FF FF FF"));
    // A bad last block: the socket fails and no table goes there.
    const auto& s4 = out.socket[4];
    EXPECT_TRUE(Has(out.eventLog, "Not enough blocks for bad block table area 4 on DUT4 \n"));
    EXPECT_FALSE(s4.inJob);
    EXPECT_EQ(s4.phys[1023], kNone);
    EXPECT_EQ(s4.phys[1022], 1022u);
    EXPECT_TRUE(s4.badTouched.empty());
}

TEST(RbaSolmereJob, ShortageAndARefusedReportFailTheJob) {
    {
        SchemeFixture f;
        SchemeJob job;
        job.scheme = 0xda;
        for (uint32_t b = 5; b < 15; ++b) job.bad[1].push_back(b);
        for (uint32_t b = 1012; b < 1022; ++b) job.bad[1].push_back(b);
        const SchemeOutcome out = f.RunJob(job);
        // 9 good candidates (1003..1011) for 10 bad user blocks.
        EXPECT_TRUE(Has(out.eventLog, "Not enough blocks in RBA area for block 14 on DUT1"));
        EXPECT_FALSE(out.socket[1].inJob);
        EXPECT_EQ(out.socket[1].phys[13], 1003u);
        EXPECT_EQ(out.socket[1].phys[14], kNone);
        EXPECT_TRUE(out.socket[1].badTouched.empty());
        EXPECT_TRUE(out.socket[2].inJob);
        EXPECT_TRUE(out.socket[2].imageMismatch.empty());
    }
    {
        // A host that refuses the table-block report fails the job.
        SchemeFixture f;
        SchemeJob job;
        job.scheme = 0xda;
        job.bad[3] = {1022};
        job.policy = sim::HostStandIn::FailPolicy::Stop;
        const SchemeOutcome out = f.RunJob(job);
        EXPECT_FALSE(out.AllOk());
        EXPECT_TRUE(Has(out.eventLog, "Not enough blocks for bad block table area 3 on DUT3 \n"));
        EXPECT_TRUE(out.socket[3].badTouched.empty());
    }
}

}  // namespace
