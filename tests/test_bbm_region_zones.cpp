// Region skips with zones and partitions: the 1000-logical-block zone schemes (0x15, 0x36)
// and the three-partition scheme (0x5d). Whole jobs on the 1024-block fixture, and direct
// calls where a layout reaches past it.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "SchemeDriver.h"
#include "SchemeFixture.h"
#include "SimKernel.h"

namespace {

using schemetest::Call;
using schemetest::Geometry;
using schemetest::SchemeDriver;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;

bool LogHas(const SchemeOutcome& o, const std::string& line) {
    for (const auto& l : o.eventLog)
        if (l == line) return true;
    return false;
}
std::vector<uint32_t> Blocks(uint32_t from, uint32_t n) {
    std::vector<uint32_t> v;
    for (uint32_t b = from; b < from + n; ++b) v.push_back(b);
    return v;
}
std::vector<uint32_t> Range(uint32_t from, uint32_t to) { return Blocks(from, to - from); }

// A device of this page shape with other block and bad-block counts.
Geometry Device(ULONG blocks, ULONG maxBad) {
    Geometry g = Geometry::Blocks(blocks);
    g.maxBad = maxBad;
    return g;
}

// ---- registry entries and destruction ---------------------------------------------------------

TEST(RegionSchemes, RegistryEntriesAndDestructorLines) {
    struct Row {
        ULONG id;
        const char *name, *file, *dtor;
    } rows[] = {
        {0x15, "1000 Logical Block Skip", "BBMgr_1000_Logical_Block_Skip", "BBMgr_1000_Logical_Block_Skip: dtor\n"},
        {0x36, "1000 Logical Block Skip 2.0", "BBMgr_1000_Logical_Block_Skip_2", "BBMgr_2_1000_LogBlock_Skip: dtor\n"},
        {0x5d, "Dorn MultiPartition", "BBMgr_Dorn_MultiPartition", "BBMgr_DornMP: dtor\n"},
        {0x76, "Quindar Bad Block Management", "BBMgr_QuindarQ6_Skip", "BBMgr_QuindarQ6_Skip: dtor\n"},
        {0x33, "Lunarwick2", "BBMgr_Lunarwick2", "BBMgr_Lunarwick2: dtor\n"},
        {0x41, "Lunarwick2", "BBMgr_Lunarwick2_1_27", "BBMgr_Lunarwick2_1: dtor\n"},
    };
    for (const Row& r : rows) {
        BadBlockMgr::BB_QUERY_FUNC q = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(int(r.id), &q)) << r.id;
        void* out = nullptr;
        ASSERT_TRUE(q(BadBlockMgr::BB_QUERY_NAME, &out));
        EXPECT_STREQ(static_cast<const char*>(out), r.name);
        ASSERT_TRUE(q(BadBlockMgr::BB_QUERY_FILE, &out));
        EXPECT_STREQ(static_cast<const char*>(out), r.file);
        sim::kernel::ConsoleClear();
        {
            SchemeDriver d(Geometry::Blocks(2048));
            ASSERT_TRUE(d.Build(r.id).Ok()) << r.id;
        }
        EXPECT_EQ(sim::kernel::ConsoleCount(r.dtor), 1u) << r.dtor;
        EXPECT_EQ(sim::kernel::ConsoleCount("BadBlockMgr: dtor\n"), 1u);
    }
}

// ---- 1000-logical-block zones on the fixture ------------------------------------------------

struct ZoneRow {
    const char* name;
    ULONG scheme;
    ULONG progBlocks;
    ULONG lastLogical;        // the zone's last logical block
    ULONG lastOnSocket[5];    // its physical block per socket (0 = socket failed)
    unsigned failed;          // host socket mask
    const char* message;      // the failed socket's line
};

// Socket 4: bad block 5; socket 3: 22 bad blocks; socket 2: 23; socket 1: 25 (the job
// allows 30 per socket, so only the zone rules can refuse them).
class ZoneJobs : public ::testing::TestWithParam<ZoneRow> {};

TEST_P(ZoneJobs, SkipInsideTheZoneAndFailOnlyTheSocketOverItsLimit) {
    const ZoneRow& row = GetParam();
    SchemeFixture f;
    SchemeJob job;
    job.scheme = row.scheme;
    job.settings = {{"BB: max allowed", 30}};
    job.bad[4] = {5};
    job.bad[3] = Blocks(100, 22);
    job.bad[2] = Blocks(100, 23);
    job.bad[1] = Blocks(100, 25);
    SchemeOutcome o = f.RunJob(job);

    for (size_t k = 0; k < o.results.size(); ++k) EXPECT_TRUE(o.results[k].Ok()) << k << ": " << o.results[k];
    EXPECT_EQ(o.progBlocks, row.progBlocks);
    EXPECT_EQ(o.readBlocks, row.progBlocks);
    EXPECT_EQ(o.FailedSockets(), row.failed);
    EXPECT_TRUE(LogHas(o, row.message)) << row.message;
    // Logical 0-4 in place, 5 on on socket 4 moves past its bad block.
    EXPECT_EQ(std::vector<ULONG>(o.socket[4].phys.begin(), o.socket[4].phys.begin() + 7),
              (std::vector<ULONG>{0, 1, 2, 3, 4, 6, 7}));
    for (unsigned s = 1; s <= 4; ++s) {
        if (row.failed & (1u << (s - 1))) {
            EXPECT_FALSE(o.socket[s].inJob) << s;
            continue;
        }
        EXPECT_TRUE(o.socket[s].inJob) << s;
        EXPECT_TRUE(o.socket[s].imageMismatch.empty()) << s;
        EXPECT_TRUE(o.socket[s].badTouched.empty()) << s;
        EXPECT_EQ(o.socket[s].phys[row.lastLogical], row.lastOnSocket[s]) << s;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ZoneJobs,
    ::testing::Values(
        // 0x15: 1001 logical blocks in zone 0; more than 22 bad blocks fail the socket.
        ZoneRow{"Zone1000", 0x15, 1001, 1000, {0, 0, 0, 1022, 1001}, 0x3,
                "Too many bad blocks in DUT3 (Zone 0: 23 blks)"},
        // 0x36: exactly 1000; its limit is the zone's 24 spares.
        ZoneRow{"Zone1000v2", 0x36, 1000, 999, {0, 0, 1022, 1021, 1000}, 0x1,
                "Too many bad blocks in DUT4 (Zone 0: 25 blks)"}),
    [](const ::testing::TestParamInfo<ZoneRow>& i) { return std::string(i.param.name); });

TEST(ZoneSchemes, MarkerOffsetSettingMovesTheMarkTo53) {
    SchemeFixture f;
    f.Scheme(0x15);
    f.Set("Bad Block Marker Offset", 1);
    ASSERT_TRUE(f.Init().Ok());
    EXPECT_EQ(f.Scheme()->GetBadBlockMarkOffset(), 53u);

    Geometry small = Geometry::Blocks(2048);  // 1024-byte pages refuse it
    small.mainBytes = 1024;
    small.spareBytes = 32;
    SchemeDriver other(small);
    other.Set("Bad Block Marker Offset", 1);
    Call e = other.Build(0x15);
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.code, ERR_ALG_FAILED);
    EXPECT_EQ(e.message, "Invalid setting for \"BB Marker Offset\"");

    SchemeDriver plain;
    plain.Set("Bad Block Marker Offset", 2);  // any other value: no change
    ASSERT_TRUE(plain.Build(0x15).Ok());
    EXPECT_EQ(plain.Scheme()->GetBadBlockMarkOffset(), 0u);
}

// ---- later zones (devices of 2048 blocks or more) -------------------------------------------

TEST(ZoneSchemes, EveryZoneSkipsOnlyItsOwnBadBlocks) {
    struct Row {
        ULONG scheme, prog;
        ULONG firstOf1, firstOf2;  // first logical block of zones 1 and 2
    } rows[] = {{0x15, 3001, 1001, 2001}, {0x36, 3000, 1000, 2000}};
    for (const Row& r : rows) {
        SchemeDriver d(Device(3072, 40));
        // Socket 4: bad blocks in zone 0 only; socket 3: 1024 and 2048, the zones' first blocks.
        ASSERT_EQ(d.Start(r.scheme, {{4, {5, 700}}, {3, {1024, 2048}}}).Text(), "result 0");
        SCOPED_TRACE(r.scheme);
        EXPECT_EQ(d.ProgBlocks(), r.prog);
        EXPECT_EQ(d.Translate(r.firstOf1 - 1)[4], r.firstOf1 - 1 + 2);  // zone 0's last, past 5 and 700
        EXPECT_EQ(d.Translate(r.firstOf1)[4], 1024u);
        EXPECT_EQ(d.Translate(r.firstOf2)[4], 2048u);
        EXPECT_EQ(d.Translate(r.firstOf1 - 1)[3], r.firstOf1 - 1);
        EXPECT_EQ(d.Translate(r.firstOf1)[3], 1025u);
        EXPECT_EQ(d.Translate(r.firstOf2)[3], 2049u);
        EXPECT_EQ(d.Translate(r.prog - 1)[3], 3048u);  // zone 2's last, past 2048
    }
}

TEST(ZoneSchemes, ZoneLimitsCountEachWholeZone) {
    struct Row {
        ULONG scheme, badInZone1;
        bool fails;
        const char* message;
    } rows[] = {{0x15, 22, false, ""},
                {0x15, 23, true, "Too many bad blocks in DUT1 (Zone 1: 23 blks)"},
                {0x36, 24, false, ""},
                {0x36, 25, true, "Too many bad blocks in DUT1 (Zone 1: 25 blks)"}};
    for (const Row& r : rows) {
        SchemeDriver d(Device(2048, 40));
        ASSERT_EQ(d.Start(r.scheme, {{4, Range(1100, 1100 + r.badInZone1)}}).Text(), "result 0");
        EXPECT_EQ(d.FailedSockets(), r.fails ? 0x8u : 0u) << r.scheme << " " << r.badInZone1;
        if (r.fails) {
            EXPECT_TRUE(d.EventLogHasLine(r.message)) << r.message;
        } else {
            // The zone's last logical block stays inside the zone.
            EXPECT_LE(d.Translate(d.ProgBlocks() - 1)[4], 2047u);
        }
    }
    // A socket left in the job past its limit: the skip that runs off the device is refused.
    SchemeDriver d(Device(2048, 40));
    ASSERT_EQ(d.Start(0x15, {{4, Range(1100, 1130)}}).Text(), "result 0");
    std::array<ULONG, 5> phys;
    Call off = d.Translate(2000, phys);
    EXPECT_TRUE(off.raised);
    EXPECT_EQ(off.code, ERR_OUT_OF_RANGE);
}

TEST(ZoneSchemes, DevicesWithoutAWholeZoneAreRefused) {
    for (ULONG id : {0x15u, 0x36u}) {
        SchemeDriver d(Geometry::Blocks(1000));
        ASSERT_TRUE(d.Build(id).Ok());
        Call e = d.Init();
        EXPECT_TRUE(e.raised);
        EXPECT_EQ(e.code, ERR_ALG_FAILED);
        EXPECT_EQ(e.message, "Device does not contain the correct number of blocks for this method");
    }
}

// ---- three partitions ------------------------------------------------------------------------

constexpr ULONG kBootMax = 3, kTokensMax = 4, kTS = 10, kOS = 30;

SchemeJob DornJob() {
    SchemeJob job;
    job.scheme = 0x5d;
    job.settings = {{"DMP: BootCode Parition MaxBB", kBootMax},
                    {"DMP: Tokens Parition MaxBB", kTokensMax},
                    {"DMP: Tokens Parition Physical Block starts", kTS},
                    {"DMP: OS Image Parition Physical Block starts", kOS}};
    job.imageBlocks = 32;
    return job;
}

TEST(DornMP, PartitionsSkipApartAndReservesAreNotProgrammed) {
    SchemeFixture f;
    SchemeJob job = DornJob();
    job.bad[4] = {2};       // boot code: moves boot blocks only
    job.bad[3] = {10, 12};  // tokens, counting the partition's first block
    job.bad[2] = {30};      // OS image: counts against neither reserve
    job.bad[1] = {1023};    // the highest block good everywhere is then 1022
    SchemeOutcome o = f.RunJob(job);

    for (size_t k = 0; k < o.results.size(); ++k) EXPECT_TRUE(o.results[k].Ok()) << k << ": " << o.results[k];
    EXPECT_EQ(o.FailedSockets(), 0u);
    EXPECT_EQ(o.progBlocks, 1011u);  // 1024 - 20 + both reserves
    // Boot code 0-6, tokens 10-25, OS 30 on; reserves 7-9 and 26-29 name block 1022.
    const std::vector<ULONG> reserves = {7, 8, 9, 26, 27, 28, 29};
    for (unsigned s = 1; s <= 4; ++s)
        for (ULONG l : reserves) EXPECT_EQ(o.socket[s].phys[l], 1022u) << s << " " << l;
    EXPECT_EQ(std::vector<ULONG>(o.socket[4].phys.begin(), o.socket[4].phys.begin() + 7),
              (std::vector<ULONG>{0, 1, 3, 4, 5, 6, 7}));
    EXPECT_EQ(o.socket[4].phys[10], 10u);
    EXPECT_EQ(o.socket[3].phys[6], 6u);
    EXPECT_EQ(std::vector<ULONG>(o.socket[3].phys.begin() + 10, o.socket[3].phys.begin() + 14),
              (std::vector<ULONG>{11, 13, 14, 15}));
    EXPECT_EQ(o.socket[3].phys[30], 30u);
    EXPECT_EQ(o.socket[2].phys[29], 1022u);
    EXPECT_EQ(o.socket[2].phys[30], 31u);
    EXPECT_EQ(o.socket[2].phys[25], 25u);
    for (unsigned s = 1; s <= 4; ++s) {
        EXPECT_EQ(o.socket[s].imageMismatch, (std::vector<uint32_t>{7, 8, 9, 26, 27, 28, 29})) << s;
        EXPECT_TRUE(o.socket[s].badTouched.empty()) << s;
    }
    // The reserves leave the program selection in one batch.
    std::vector<ULONG> off;
    size_t commits = 0;
    for (const auto& e : o.selections) {
        if (e.what == sim::HostStandIn::BlockSelectEvent::COMMIT) ++commits;
        else if (e.kind == 1 && e.on == 0) off.push_back(e.block);
    }
    EXPECT_EQ(off, reserves);
    EXPECT_GE(commits, 1u);
}

struct DornFailRow {
    const char* name;
    std::vector<uint32_t> bad;  // on socket 3 (DUT 1)
    const char* message;
};

class DornFails : public ::testing::TestWithParam<DornFailRow> {};

TEST_P(DornFails, OnlyTheSocketOverItsPartitionFails) {
    SchemeFixture f;
    SchemeJob job = DornJob();
    job.bad[3] = GetParam().bad;
    job.bad[4] = {1, 11};  // within both reserves: passes
    SchemeOutcome o = f.RunJob(job);
    for (size_t k = 0; k < o.results.size(); ++k) EXPECT_TRUE(o.results[k].Ok()) << k << ": " << o.results[k];
    EXPECT_EQ(o.FailedSockets(), 0x4u);
    EXPECT_TRUE(LogHas(o, GetParam().message)) << GetParam().message;
    EXPECT_TRUE(o.socket[4].inJob);
    EXPECT_EQ(o.socket[4].phys[1], 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DornFails,
    ::testing::Values(
        DornFailRow{"BootCode", {1, 2, 3, 9}, "There are too many bad blocks#4 in bootcode partition on DUT1 \n"},
        DornFailRow{"Tokens", {10, 11, 20, 25, 29}, "There are too many bad blocks#5 in tokens partition on DUT1 \n"}),
    [](const ::testing::TestParamInfo<DornFailRow>& i) { return std::string(i.param.name); });

TEST(DornMP, OsImageBadBlocksBeyondTheDeviceEndFailTheSocket) {
    // The whole device in the job: 1024 - 20 + 7 = 1011 logical blocks, so the OS image has
    // room for 13 bad blocks from OS on.
    auto make = [](SchemeDriver& d) {
        d.Set("DMP: BootCode Parition MaxBB", kBootMax);
        d.Set("DMP: Tokens Parition MaxBB", kTokensMax);
        d.Set("DMP: Tokens Parition Physical Block starts", kTS);
        d.Set("DMP: OS Image Parition Physical Block starts", kOS);
    };
    SchemeDriver ok;
    make(ok);
    ok.host().FailPolicySet(sim::HostStandIn::FailPolicy::DropSockets);
    ASSERT_EQ(ok.Start(0x5d, {{4, Range(500, 513)}, {2, Range(30, 44)}}).Text(), "result 0");
    EXPECT_EQ(ok.ProgBlocks(), 1011u);
    EXPECT_EQ(ok.FailedSockets(), 0x2u);  // socket 2: 14 bad blocks from OS on
    EXPECT_TRUE(ok.EventLogHasLine("There are too many bad blocks#14 in OS image partition on DUT2 \n"));
    std::array<ULONG, 5> last;
    ASSERT_TRUE(ok.Translate(1010, last).Ok());
    EXPECT_EQ(last[4], 1023u);              // 13 fit exactly
    EXPECT_EQ(last[2], schemetest::kNone);  // taken out: no block for it

    // Reserves above the allowance leave no room at all.
    SchemeDriver over;
    make(over);
    over.Set("DMP: BootCode Parition MaxBB", 9);
    over.Set("DMP: Tokens Parition MaxBB", 15);
    ASSERT_EQ(over.Start(0x5d, {{3, {40}}}).Text(), "result 0");
    EXPECT_EQ(over.ProgBlocks(), 1024u);  // the whole device, no room behind it
    EXPECT_EQ(over.FailedSockets(), 0x4u);
    EXPECT_TRUE(over.EventLogHasLine("There are too many bad blocks#1 in OS image partition on DUT1 \n"));
}

TEST(DornMP, SettingsAreCheckedAtInitialize) {
    struct Row {
        ULONG boot, tokens, ts, os;
        const char* message;  // "" = accepted
    } rows[] = {
        {10, 4, 10, 30, ""},  // the whole boot partition as reserve
        {11, 4, 10, 30, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock"},
        {3, 19, 10, 30, ""},
        {3, 20, 10, 30, "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
        {3, 0, 30, 10, "ERROR: m_dwOSImagePhyStartBlock<m_dwTokensPhyStartBlock"},
        {3, 4, 10, 1025, "ERROR: m_dwOSImagePhyStartBlock>m_dev_blocks"},
    };
    for (const Row& r : rows) {
        SchemeDriver d;
        d.Set("DMP: BootCode Parition MaxBB", r.boot);
        d.Set("DMP: Tokens Parition MaxBB", r.tokens);
        d.Set("DMP: Tokens Parition Physical Block starts", r.ts);
        d.Set("DMP: OS Image Parition Physical Block starts", r.os);
        ASSERT_TRUE(d.Build(0x5d).Ok());
        Call e = d.Init();
        if (std::string(r.message).empty()) {
            EXPECT_TRUE(e.Ok()) << e.Text();
            continue;
        }
        EXPECT_TRUE(e.raised);
        EXPECT_EQ(e.code, ERR_ALG_FAILED);
        EXPECT_EQ(e.message, r.message);
    }
    const char* keys[][2] = {
        {"DMP: BootCode Parition MaxBB", "Missed Special Feature 'DMP: BootCode Parition MaxBB'"},
        {"DMP: Tokens Parition MaxBB", "Missed Special Feature 'DMP: Tokens Parition MaxBB'"},
        {"DMP: Tokens Parition Physical Block starts", "Missed DMP: Tokens Parition Physical Block starts'"},
        {"DMP: OS Image Parition Physical Block starts", "Missed DMP: OS Image Parition Physical Block starts'"}};
    for (auto& k : keys) {
        SchemeDriver d;
        d.Set("DMP: BootCode Parition MaxBB", 1);
        d.Set("DMP: Tokens Parition MaxBB", 1);
        d.Set("DMP: Tokens Parition Physical Block starts", 10);
        d.Set("DMP: OS Image Parition Physical Block starts", 20);
        d.Unset(k[0]);
        ASSERT_TRUE(d.Build(0x5d).Ok());
        Call e = d.Init();
        EXPECT_TRUE(e.raised);
        EXPECT_EQ(e.code, ERR_ALG_FAILED);
        EXPECT_EQ(e.message, k[1]);
    }
}

TEST(DornMP, ReserveBlocksNeedAGoodBlockAboveTheLogicalRange) {
    SchemeDriver d;
    d.Set("DMP: BootCode Parition MaxBB", 3);
    d.Set("DMP: Tokens Parition MaxBB", 4);
    d.Set("DMP: Tokens Parition Physical Block starts", 10);
    d.Set("DMP: OS Image Parition Physical Block starts", 30);
    // 1011 logical blocks; the top 13 blocks bad on one socket or another leave block 1010.
    ASSERT_EQ(d.Start(0x5d, {{4, Range(1011, 1018)}, {1, Range(1018, 1024)}}).Text(), "result 0");
    EXPECT_EQ(d.FailedSockets(), 0u);
    std::array<ULONG, 5> phys;
    Call e = d.Translate(8, phys);
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.code, ERR_ALG_FAILED);
    EXPECT_EQ(e.message, "Too many BadBlocks ERROR: Please use another chip to load!");
}

}  // namespace
