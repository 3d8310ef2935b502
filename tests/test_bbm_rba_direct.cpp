// Reserved-area schemes with a replacement table, driven slot by slot in the algorithm's
// order on devices the simulated board does not have: "RBAVRT25" (0x113) on 2048 blocks,
// "RBAVRT22" (0x118) on 4096, plus registry entries, refused layouts, geometries and
// allocations of all five, and a long "RBAVRT14" table. Table pages are decoded here from
// the formats as stated, codes recomputed by the slow references.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "HostStandIn.h"
#include "LM_Phapi.h"
#include "SchemeFixture.h"
#include "SimKernel.h"
#include "test_rba_decode.h"

namespace {

using rbaref::Pairs;
using schemetest::Raised;
constexpr ULONG kNone = 0xFFFFFFFFu;
constexpr size_t kPage = 2112;

class RbaDirect : public ::testing::Test {
protected:
    void SetUp() override {
        LM_Phapi::LMRegisterAPI(&host);
        poolLive = LM_Phapi::AlignedBufLive();
    }
    void TearDown() override {
        if (m != nullptr) m->DeleteObj();
        EXPECT_EQ(LM_Phapi::AlignedBufLive(), poolLive);
        EXPECT_EQ(host.MemLeakReport(), "");
        LM_Phapi::m_BBMgr_p = nullptr;
    }
    // Constructs through the registry and initialises as the algorithm does.
    void Build(ULONG id, ULONG blocks, ULONG mainWords = 2048, ULONG spareWords = 64, ULONG maxBad = 20) {
        BadBlockMgr::BB_SCHEME_PARAMS p = {blocks, blocks, 64, maxBad, mainWords, spareWords, &host, 8, 0, 0, 0, 0, 0};
        BadBlockMgr::BB_QUERY_FUNC q = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(int(id), &q));
        ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(q, &p, &m));
        EXPECT_EQ(m->GetBadBlockMarkOffset(), 0u);
    }
    void Init() {
        m->Initialize();
        m->NewImageDataNotify();
    }
    // One bad-block scan: dut -> blocks, reported in ascending block order.
    int Scan(const std::map<unsigned, std::vector<ULONG>>& bad) {
        int counts[4];
        ULONG* lists[4];
        int pages = 0;
        EXPECT_EQ(m->GetBlocksToMarkBad(counts, lists, nullptr, &pages), 2);
        m->NewDevicesNotify();
        std::map<ULONG, unsigned> masks;
        for (const auto& d : bad)
            for (ULONG b : d.second) masks[b] |= 1u << d.first;
        for (const auto& bm : masks) m->ReportBadBlock(USHORT(bm.second), bm.first);
        UCHAR perBlock[4] = {};
        m->ReportBackBadBlock(perBlock);
        m->PostBadBlockInfo();
        return m->BadBlocksReadNotify();
    }
    ULONG Phys(ULONG logical, unsigned dut) {
        ULONG phys[4] = {kNone, kNone, kNone, kNone};
        m->BlockNumTranslate(logical, phys);
        return phys[dut];
    }
    // The page the scheme hands over for a DUT (empty when none), from a one-block window.
    std::vector<uint8_t> Page(ULONG blk, ULONG page, unsigned dut, BadBlockMgr::DATA_MODE_E* modeOut = nullptr) {
        const size_t pageBytes = m->m_page_bytes;
        image.assign(pageBytes * 64, 0x5A);
        ImagePageInfo w = {};
        w.beg_data_p = image.data();
        w.end_data_p = image.data() + image.size() - 1;
        w.img_offset_lo = u32(blk * pageBytes * 64);
        w.first_sector = u32(blk);
        w.num_sectors = 1;
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SAME;
        UCHAR* data[4] = {};
        EXPECT_EQ(m->NumWordsProgPerPageGet(blk, page), pageBytes);
        m->PageDataGet(blk, page, mode, data, w);
        if (modeOut) *modeOut = mode;
        UCHAR* d = mode == BadBlockMgr::DATA_MODE_SAME ? data[0] : data[dut];
        if (d == nullptr) return {};
        return std::vector<uint8_t>(d, d + pageBytes);
    }
    bool Logged(const std::string& s) {
        for (const auto& l : host.EventLog())
            if (l.text == s) return true;
        return false;
    }

    sim::HostStandIn host;
    BadBlockMgr* m = nullptr;
    std::vector<uint8_t> image;
    int poolLive = 0;
};

// ---- registry ---------------------------------------------------------------------------

TEST_F(RbaDirect, RegistryEntries) {
    struct Entry {
        ULONG id;
        const char* name;
        const char* file;
    } entries[] = {
        {0x113, "RBAVRT25", "..\\BBMgr_RBA_VRT25"},
        {0x118, "RBAVRT22", "..\\BBMgr_RBA_VRT22"},
        {0x115, "RBAVRT14", "..\\BBMgr_RBA_VRT14"},
        {0xc1, "BCM Rererved Style", "..\\BBMgr_RBA4BCM"},
        {0xda, "SOLMERE", "..\\BBMgr_SolmereTelecom"},
    };
    for (const Entry& e : entries) {
        BadBlockMgr::BB_QUERY_FUNC q = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(int(e.id), &q)) << std::hex << e.id;
        const char* name = nullptr;
        ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(q, &name));
        EXPECT_STREQ(name, e.name);
        void* out = nullptr;
        ASSERT_TRUE(q(BadBlockMgr::BB_QUERY_FILE, &out));
        EXPECT_STREQ(static_cast<const char*>(out), e.file);
    }
}

// ---- RBAVRT25 / RBAVRT22 -------------------------------------------------------------------

TEST_F(RbaDirect, Vrt25LayoutSelectionAndEmptyTable) {
    Build(0x113, 2048);
    Init();
    EXPECT_TRUE(Logged("Device Total Blocks=2048, Reserved Area Blocks = 64"));
    EXPECT_TRUE(Logged("User Block Start=0"));
    EXPECT_EQ(m->NumBlocksProgGet(), 1978u);
    EXPECT_EQ(m->NumBlocksReadGet(), 1978u);
    // Nothing from the table block on is programmed but the two table blocks.
    for (ULONG b : {1975u, 1976u, 1977u}) EXPECT_TRUE(host.BlockSelectGet(1, b)) << b;
    for (ULONG b : {1978u, 1983u, 1984u, 2047u}) EXPECT_FALSE(host.BlockSelectGet(1, b)) << b;

    ASSERT_EQ(Scan({}), 0);
    for (unsigned dut = 0; dut < 4; ++dut) {
        for (ULONG l : {0u, 5u, 1975u, 1976u}) EXPECT_EQ(Phys(l, dut), l);
        EXPECT_EQ(Phys(1977, dut), 1983u);
        EXPECT_EQ(rbaref::BeTableProblem(Page(1976, 0, dut), 0, 2047, {}, 0, rbaref::SpareCode::Bch14), "");
        EXPECT_EQ(rbaref::BeTableProblem(Page(1977, 0, dut), 0, 2047, {}, 0, rbaref::SpareCode::Bch14), "");
    }
    // The blank page: main 0x00, spare 0xFF with the code of a zero sector in each sector.
    BadBlockMgr::DATA_MODE_E mode;
    for (ULONG blk : {1976u, 1977u}) {
        const std::vector<uint8_t> p = Page(blk, 1, 0, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SAME);
        ASSERT_EQ(p.size(), kPage);
        EXPECT_TRUE(std::all_of(p.begin(), p.begin() + 2048, [](uint8_t b) { return b == 0; }));
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(std::vector<uint8_t>(p.begin() + 2048 + 16 * s, p.begin() + 2057 + 16 * s),
                      std::vector<uint8_t>(9, 0xFF));
            EXPECT_EQ(std::vector<uint8_t>(p.begin() + 2057 + 16 * s, p.begin() + 2064 + 16 * s),
                      ecctest::Hex("EE 94 23 4B A3 78 19"));
        }
    }
    // Image pages elsewhere.
    const std::vector<uint8_t> img = Page(10, 3, 0, &mode);
    EXPECT_EQ(img, std::vector<uint8_t>(kPage, 0x5A));
}

TEST_F(RbaDirect, Vrt25ReplacementsCountersAndTableCopies) {
    Build(0x113, 2048);
    Init();
    // DUT 0: a user block and a bad last block; DUT 1: bad table block 1976 and table-area
    // block 1980; DUT 2: bad copy 1983 and RBA blocks 2046, 2047; DUT 3: none.
    ASSERT_EQ(Scan({{0, {5, 2047}}, {1, {1976, 1980}}, {2, {3, 1983, 2046, 2047}}}), 0);

    EXPECT_EQ(Phys(5, 0), 2046u);
    EXPECT_EQ(Phys(6, 0), 6u);
    EXPECT_EQ(rbaref::BeTableProblem(Page(1976, 0, 0), 2, 2045, {{5, 2046}}, 1, rbaref::SpareCode::Bch14), "");

    // The table block is replaced (and listed) but not counted; the primary copy moves up.
    EXPECT_EQ(Phys(1976, 1), 1977u);
    EXPECT_EQ(Phys(1977, 1), 1983u);
    EXPECT_EQ(rbaref::BeTableProblem(Page(1977, 0, 1), 0, 2045, {{1976, 2047}, {1980, 2046}}, 0,
                                     rbaref::SpareCode::Bch14),
              "");

    EXPECT_EQ(Phys(3, 2), 2045u);  // 2047 and 2046 stepped over, counted
    EXPECT_EQ(Phys(1976, 2), 1976u);
    EXPECT_EQ(Phys(1977, 2), 1982u);
    EXPECT_EQ(rbaref::BeTableProblem(Page(1976, 0, 2), 1 + 2, 2043, {{3, 2045}, {1983, 2044}}, 2,
                                     rbaref::SpareCode::Bch14),
              "");

    EXPECT_EQ(rbaref::BeTableProblem(Page(1976, 0, 3), 0, 2047, {}, 0, rbaref::SpareCode::Bch14), "");

    // The next device set starts afresh: nothing of the first set's pairs is left.
    ASSERT_EQ(Scan({{0, {7}}}), 0);
    EXPECT_EQ(Phys(5, 0), 5u);
    EXPECT_EQ(Phys(7, 0), 2047u);
    EXPECT_EQ(rbaref::BeTableProblem(Page(1976, 0, 0), 1, 2046, {{7, 2047}}, 0, rbaref::SpareCode::Bch14), "");
    EXPECT_EQ(rbaref::BeTableProblem(Page(1976, 0, 2), 0, 2047, {}, 0, rbaref::SpareCode::Bch14), "");
}

TEST_F(RbaDirect, Vrt25WithoutTwoGoodTableBlocks) {
    Build(0x113, 2048);
    Init();
    const sim::HostError e = Raised([&] { Scan({{1, {1976, 1977, 1978, 1979, 1980, 1981, 1982}}}); });
    EXPECT_EQ(e.code, ERR_ALG_FAILED);
    EXPECT_EQ(e.message, ".");
    EXPECT_EQ(e.file, "BBMgrRBAVRT25.cpp");
}

TEST_F(RbaDirect, Vrt25BadBlockZeroAnswerIsConsulted) {
    Build(0x113, 2048);
    Init();
    // The base check's report is let through; the scheme's own is refused: the scan fails.
    int reports = 0;
    host.failReportHook = [&](const sim::HostStandIn::FailReport&) { return ++reports == 1 ? 1 : 0; };
    EXPECT_EQ(Scan({{2, {0}}}), 1);
    EXPECT_TRUE(Logged("Block 0 is bad on Skt2"));
    EXPECT_TRUE(Logged("0 block is bad block on DUT2 \n"));
    EXPECT_EQ(reports, 2);
    // Let through, the mapping goes on: block 0 is replaced.
    reports = 0;
    host.failReportHook = [&](const sim::HostStandIn::FailReport&) { return 1; };
    EXPECT_EQ(Scan({{2, {0}}}), 0);
    EXPECT_EQ(Phys(0, 2), 2047u);
}

TEST_F(RbaDirect, Vrt22OnFourThousandBlocks) {
    Build(0x118, 4096);
    Init();
    EXPECT_TRUE(Logged("Device Total Blocks=4096, Reserved Area Blocks = 128"));
    EXPECT_EQ(m->NumBlocksProgGet(), 3954u);
    EXPECT_TRUE(host.BlockSelectGet(1, 3953));
    EXPECT_FALSE(host.BlockSelectGet(1, 3954));
    EXPECT_FALSE(host.BlockSelectGet(1, 3968));
    ASSERT_EQ(Scan({{1, {9, 3960, 4095}}}), 0);
    EXPECT_EQ(Phys(9, 1), 4094u);
    EXPECT_EQ(Phys(3952, 1), 3952u);
    EXPECT_EQ(Phys(3953, 1), 3967u);
    EXPECT_EQ(Phys(3953, 0), 3967u);
    // 9 and 3960 (table area, replaced, not counted) plus 4095 stepped over.
    EXPECT_EQ(rbaref::BeTableProblem(Page(3952, 0, 1), 2, 4092, {{9, 4094}, {3960, 4093}}, 1,
                                     rbaref::SpareCode::Bch14),
              "");
    EXPECT_EQ(rbaref::BeTableProblem(Page(3953, 0, 0), 0, 4095, {}, 0, rbaref::SpareCode::Bch14), "");
    sim::kernel::ConsoleClear();
    m->DeleteObj();
    m = nullptr;
    EXPECT_EQ(sim::kernel::ConsoleCount("BBMgrRBAVRT25: dtor\n"), 1u);
}

// ---- refusals --------------------------------------------------------------------------------

TEST_F(RbaDirect, LayoutsTheDeviceCannotHold) {
    struct Case {
        ULONG id, blocks;
        const char* message;
    } cases[] = {
        {0x113, 1024, "RBA area exceeds device size."},
        {0x118, 2048, "RBA area exceeds device size."},
        {0x115, 512, "RBA area exceeds device size."},
    };
    for (const Case& c : cases) {
        Build(c.id, c.blocks);
        const sim::HostError e = Raised([&] { m->Initialize(); });
        EXPECT_EQ(e.code, ERR_ALG_FAILED);
        EXPECT_EQ(e.message, c.message);
        m->DeleteObj();
        m = nullptr;
        EXPECT_EQ(LM_Phapi::AlignedBufLive(), poolLive);
        EXPECT_EQ(host.MemLeakReport(), "");
    }
    // The image larger than the device comes first.
    BadBlockMgr::BB_SCHEME_PARAMS p = {2048, 2049, 64, 20, 2048, 64, &host, 8, 0, 0, 0, 0, 0};
    BadBlockMgr::BB_QUERY_FUNC q = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x113, &q));
    ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(q, &p, &m));
    EXPECT_EQ(Raised([&] { m->Initialize(); }).message, "Image blks exceed device blks");
}

TEST_F(RbaDirect, GeometriesTablesDoNotFit) {
    struct Case {
        ULONG id, blocks, mainWords, spareWords, maxBad;
        const char* named;  // what the message names
    } cases[] = {
        {0x113, 2048, 2048, 32, 20, "2048 + 32 bytes"},   // 8 spare bytes per sector
        {0x113, 2048, 512, 16, 64, "table of 64 bad"},    // 64 pairs exceed a 512-byte main area
        {0x115, 1024, 2048, 32, 20, "2048 + 32 bytes"},   // 528-byte sectors past the page
        {0x115, 1024, 512, 16, 64, "table of 64 bad"},
        {0xc1, 1024, 2000, 64, 20, "2000 + 64 bytes"},    // no whole sectors
        {0xda, 1024, 2048, 32, 20, "2048 + 32 bytes"},    // fewer than 64 spare bytes
        {0xda, 8192, 2048, 64, 200, "table of 160 bad"},  // 160 entries exceed the 512 coded bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        Build(c.id, c.blocks, c.mainWords, c.spareWords, c.maxBad);
        const uint64_t before = host.MemAllocCount();
        const sim::HostError e = Raised([&] { m->Initialize(); });
        EXPECT_EQ(e.code, ERR_BAD_DATA);
        EXPECT_NE(e.message.find(c.named), std::string::npos) << e.message;
        EXPECT_EQ(host.MemAllocCount(), before);  // refused before anything is allocated
        m->DeleteObj();
        m = nullptr;
    }
}

TEST_F(RbaDirect, EveryFailedAllocationRaises553) {
    struct Case {
        ULONG id, blocks;
    } cases[] = {{0x113, 2048}, {0x118, 4096}, {0x115, 1024}, {0xc1, 1024}, {0xda, 1024}};
    for (const Case& c : cases) {
        Build(c.id, c.blocks);
        const uint64_t before = host.MemAllocCount();
        m->Initialize();
        const uint64_t allocs = host.MemAllocCount() - before;
        EXPECT_GE(allocs, 8u);
        m->DeleteObj();
        for (uint64_t nth = 1; nth <= allocs; ++nth) {
            Build(c.id, c.blocks);
            host.MemAllocFailNth(nth);
            const sim::HostError e = Raised([&] { m->Initialize(); });
            EXPECT_EQ(e.code, ERR_ALG_FAILED) << c.id << " allocation " << nth;
            // RBAVRT14's blank page comes first and has its own message.
            if (c.id == 0x115 && nth == 1) {
                EXPECT_EQ(e.message, "No enough space for malloc m_PBankpage.");
            } else {
                EXPECT_NE(e.message.find("MemAlloc of"), std::string::npos) << e.message;
            }
            m->DeleteObj();
            EXPECT_EQ(host.MemLeakReport(), "") << c.id;
        }
        m = nullptr;
    }
}

}  // namespace

namespace {

// A table longer than one sector's data continues in the next sector's data (page byte
// 528), not over the spare bytes between them.
TEST_F(RbaDirect, Vrt14LongTableRunsIntoTheNextSector) {
    Build(0x115, 1024, 2048, 64, 64);
    Init();
    std::vector<ULONG> bad;
    for (ULONG b = 100; b < 163; ++b) bad.push_back(b);  // 63 pairs: 12 + 504 bytes
    ASSERT_EQ(Scan({{3, bad}}), 0);
    Pairs pairs;
    for (ULONG k = 0; k < bad.size(); ++k) pairs.push_back({bad[k], 1023 - k});
    const std::vector<uint8_t> p = Page(0, 0, 3);
    EXPECT_EQ(rbaref::SectorTableProblem(p, 63, 1023 - 63, pairs, 0), "");
    // The last pair's replacement ends at string byte 516: page bytes 528-531.
    EXPECT_EQ(rbaref::Le32(&p[528]), 961u);
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 512, p.begin() + 518), std::vector<uint8_t>(6, 0xFF));
    EXPECT_EQ(Phys(162, 3), 961u);
}

}  // namespace

namespace {

// A second device set rebuilds everything: no replacement, pair or count of the first set
// is left in the maps or the tables.
TEST_F(RbaDirect, SecondDeviceSetStartsAfresh) {
    struct Case {
        ULONG id, tableBlock;
        ULONG replacementOf9;
    } cases[] = {{0x115, 0, 1023}, {0xc1, 960, 1023}, {0xda, 1022, 1021}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id));
        Build(c.id, 1024);
        Init();
        ASSERT_EQ(Scan({{1, {5, 6, 7}}}), 0);
        EXPECT_NE(Phys(5, 1), 5u);
        ASSERT_EQ(Scan({{1, {9}}}), 0);
        for (ULONG l : {5u, 6u, 7u}) EXPECT_EQ(Phys(l, 1), l);
        EXPECT_EQ(Phys(9, 1), c.replacementOf9);
        const std::vector<uint8_t> p = Page(c.tableBlock, 0, 1);
        if (c.id == 0x115) {
            EXPECT_EQ(rbaref::SectorTableProblem(p, 1, 1022, {{9, 1023}}, 0), "");
        } else if (c.id == 0xc1) {
            EXPECT_EQ(rbaref::BeTableProblem(p, 1, 1022, {{9, 1023}}, 0, rbaref::SpareCode::Bch13), "");
        } else {
            EXPECT_EQ(rbaref::ShortTableProblem(p, 1, {{9, 1021}}), "");
        }
        sim::kernel::ConsoleClear();
        m->DeleteObj();
        EXPECT_EQ(sim::kernel::ConsoleCount(c.id == 0xda ? "BBMgrSOLMERE: dtor\n" : "BBMgrRBAVRT25: dtor\n"), 1u);
        EXPECT_EQ(sim::kernel::ConsoleCount("BadBlockMgr: dtor\n"), 1u);
        m = nullptr;
    }
}

}  // namespace

namespace {

// RBAVRT14's own acceptance check: too many blocks, or a bad block of the required good
// area other than block 0; a refused report fails the scan and builds nothing.
TEST_F(RbaDirect, Vrt14AcceptanceCheck) {
    host.SettingSet("Required good block area: Start block", 0);
    host.SettingSet("Required good block area: Number of blocks", 10);
    Build(0x115, 1024, 2048, 64, 3);
    Init();
    host.FailPolicySet(sim::HostStandIn::FailPolicy::Continue);
    EXPECT_EQ(Scan({{0, {0, 20}}}), 0);  // block 0 is no good-area failure here
    EXPECT_TRUE(Logged("0 block is bad block on DUT4 \n"));
    EXPECT_FALSE(Logged("Bad block in Required good block area on Skt4"));
    EXPECT_EQ(Phys(0, 0), kNone);
    EXPECT_EQ(Page(0, 0, 0), std::vector<uint8_t>{});  // no table on that socket
    EXPECT_EQ(Page(0, 1, 0), std::vector<uint8_t>{});
    EXPECT_EQ(Page(0, 1, 1).size(), kPage);
    EXPECT_EQ(Phys(20, 0), 1022u);  // block 0 still took the first replacement

    host.FailPolicySet(sim::HostStandIn::FailPolicy::Stop);
    EXPECT_EQ(Scan({{1, {0, 4}}}), 1);
    EXPECT_TRUE(Logged("Bad block in Required good block area on Skt3"));
    EXPECT_EQ(Scan({{2, {30, 31, 32, 33}}}), 1);
    EXPECT_TRUE(Logged("To many bad blocks on Skt2, need:5 blocks"));
}

}  // namespace

namespace {

// The BCM layout grows with the device: 2048 blocks give 64 RBA blocks from 1984 and the
// table copies at 1952 and 1983; a 4096-byte main area moves the table block to 1968.
TEST_F(RbaDirect, BcmLayoutByCapacityAndPageSize) {
    struct Case {
        ULONG mainWords, spareWords, tableBlock;
    } cases[] = {{2048, 64, 1952}, {4096, 128, 1968}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mainWords);
        Build(0xc1, 2048, c.mainWords, c.spareWords);
        Init();
        EXPECT_EQ(m->NumBlocksProgGet(), 1986u);
        EXPECT_TRUE(host.BlockSelectGet(1, 1983));
        EXPECT_FALSE(host.BlockSelectGet(1, 1984));
        EXPECT_FALSE(host.BlockSelectGet(1, 1985));
        ASSERT_EQ(Scan({{0, {3, 2047}}}), 0);
        EXPECT_EQ(Phys(3, 0), 2046u);
        BadBlockMgr::DATA_MODE_E mode;
        for (ULONG b : {c.tableBlock, ULONG(1983)}) {
            Page(b, 0, 0, &mode);
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT) << b;
            Page(b, 1, 0, &mode);
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SAME) << b;  // an image page
        }
        Page(c.tableBlock - 16, 0, 0, &mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SAME);
        if (c.mainWords == 2048) {
            EXPECT_EQ(rbaref::BeTableProblem(Page(1952, 0, 0), 2, 2045, {{3, 2046}}, 1, rbaref::SpareCode::Bch13), "");
        }
        m->DeleteObj();
        m = nullptr;
    }
}

}  // namespace
