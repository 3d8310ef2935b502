// The registry sweep: every registered scheme runs a small job on four sockets with a few bad
// blocks under the settings it needs (support/SweepSettings.inc), translates every logical
// block, hands over a few pages and is destroyed; no pool block may stay behind and no block
// at or beyond the device end may be handed out. A scheme whose row names a device shape of
// its own runs the same steps as direct calls on that shape (SchemeDriver), as the algorithm
// would make them in such a job.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "SchemeDriver.h"
#include "SchemeFixture.h"
#include "SchemeTable.h"
#include "SimKernel.h"

namespace {

using schemetest::SchemeFixture;

std::vector<ULONG> RegisteredIds() {
    std::vector<ULONG> ids;
    for (int i = 0; i < BadBlockMgr::iNumBBQEntries; ++i) {
        void* id = nullptr;
        if (BadBlockMgr::BBQ_Ptrs[i] != nullptr &&
            BadBlockMgr::BBQ_Ptrs[i](BadBlockMgr::BB_QUERY_ID, &id))
            ids.push_back(BadBlockMgr_QueryId(id));
    }
    return ids;
}

// IDs whose sweep row names a device shape: swept by direct calls. Every other registered ID
// runs the job; a shape row of an ID not registered fails its Build, so none goes unswept.
std::vector<ULONG> ShapedIds() {
    std::vector<ULONG> ids;
    for (const schemetest::SweepRow& r : schemetest::SweepRows())
        if (r.geometry) ids.push_back(r.id);
    return ids;
}

std::vector<ULONG> JobIds() {
    const std::vector<ULONG> shaped = ShapedIds();
    std::vector<ULONG> ids;
    for (ULONG id : RegisteredIds())
        if (std::find(shaped.begin(), shaped.end(), id) == shaped.end()) ids.push_back(id);
    return ids;
}

std::string IdName(const ::testing::TestParamInfo<ULONG>& i) {
    std::ostringstream os;
    os << "Id0x" << std::hex << i.param;
    return os.str();
}

// Image blocks a scheme's rule leaves out of a passing socket in the sweep's job (its four
// pattern blocks, its bad blocks): by ID, per socket.
const std::map<ULONG, std::map<unsigned, std::vector<uint32_t>>>& LeftOut() {
    static const std::map<ULONG, std::map<unsigned, std::vector<uint32_t>>> m = {
#include "SweepLeftOut.inc"
    };
    return m;
}

std::vector<uint32_t> LeftOutOf(ULONG id, unsigned socket) {
    auto i = LeftOut().find(id);
    if (i == LeftOut().end()) return {};
    auto j = i->second.find(socket);
    return j == i->second.end() ? std::vector<uint32_t>{} : j->second;
}

std::string Join(const std::vector<std::string>& v, size_t max = 8) {
    std::string s;
    for (size_t i = 0; i < v.size() && i < max; ++i) s += (i ? ", " : "") + v[i];
    if (v.size() > max) s += ", ... (" + std::to_string(v.size()) + ")";
    return s;
}

typedef std::tuple<ULONG, jobtest::Path> SweepParam;

class BbmSweep : public ::testing::TestWithParam<SweepParam> {};

// Bad blocks low, in pairs and at the device top; socket 1 has none.
const std::map<unsigned, std::vector<uint32_t>> kSweepBad = {{4, {3}}, {3, {5, 6}}, {2, {1000, 1023}}, {1, {}}};

// What every whole job must hold: the socket without bad blocks passes, nothing is written
// twice, and the module keeps the board's protocol.
void ExpectSoundOutcome(SchemeFixture& f, const schemetest::SchemeOutcome& o) {
    EXPECT_TRUE(o.socket[1].inJob && o.socket[1].fails.empty())
        << "socket 1 (no bad blocks) fails: " << o.socket[1].fails.size() << " reports, first "
        << (o.socket[1].fails.empty() ? -1 : int(o.socket[1].fails[0].op)) << " at "
        << (o.socket[1].fails.empty() ? 0u : unsigned(o.socket[1].fails[0].address))
        << "; event log: " << o.LogFind("Inconsistent") << o.LogFind("invalid");
    for (unsigned s = 1; s <= 4; ++s)
        EXPECT_EQ(o.socket[s].overwrittenPages, 0u) << "socket " << s << ": pages written twice";
    EXPECT_EQ(f.ContractFaults(), 0u) << f.ContractFaultText();
}

bool Passes(const schemetest::SocketOutcome& so) { return so.inJob && so.fails.empty(); }

TEST_P(BbmSweep, SmallJobHoldsItsOutcomeAndLeavesThePoolEmpty) {
    const ULONG id = std::get<0>(GetParam());
    const jobtest::Path path = std::get<1>(GetParam());
    const schemetest::SweepRow& row = schemetest::SweepRowOf(id);
    const int poolBefore = LM_Phapi::AlignedBufLive();
    {
        SchemeFixture f(path);
        const uint32_t kImageBlocks = 4;
        f.SelectBlocksBelow(kImageBlocks);
        schemetest::SchemeJob job;
        job.scheme = id;
        job.settings = row.settings;
        if (row.image != nullptr) job.image = row.image(id);
        job.imageBlocks = kImageBlocks;
        if (row.blocks != nullptr) {
            for (uint32_t b = 0; b < kImageBlocks; ++b) job.imageAt[b] = SchemeFixture::Block(b + 1);
            for (auto& kv : row.blocks(schemetest::Geometry::ThisDevice())) job.imageAt[kv.first] = kv.second;
        }
        job.bad = kSweepBad;
        schemetest::SchemeOutcome o = f.RunJob(job);
        for (size_t k = 0; k < o.results.size(); ++k)
            EXPECT_FALSE(o.results[k].raised) << "operation " << k << ": " << o.results[k];
        ExpectSoundOutcome(f, o);

        BadBlockMgr* m = f.Scheme();
        ASSERT_NE(m, nullptr);
        const ULONG dev = m->m_dev_blocks;
        for (unsigned s = 1; s <= 4; ++s) {
            for (ULONG l = 0; l < o.socket[s].phys.size(); ++l) {
                const ULONG p = o.socket[s].phys[l];
                EXPECT_TRUE(p == schemetest::kNone || p < dev)
                    << "socket " << s << ": logical " << l << " -> " << p;
            }
            // A passing socket holds every image block but those its rule leaves out.
            if (Passes(o.socket[s])) {
                std::vector<uint32_t> missing = f.ImageBlocksMissing(o, s);
                if (!job.imageAt.empty()) {
                    std::vector<uint32_t> given;
                    for (uint32_t l : missing)
                        if (job.imageAt.count(l)) given.push_back(l);
                    missing = given;
                }
                EXPECT_EQ(missing, LeftOutOf(id, s)) << "socket " << s << ": image blocks missing";
            }
        }

        // A few pages: each pointer handed out must hold a whole page.
        ImagePageInfo w = f.Window(0, kImageBlocks);
        const ULONG last = std::min<ULONG>(kImageBlocks, o.progBlocks);
        for (ULONG blk = 0; blk < last; blk += 3)
            for (ULONG page : {0u, 1u, 63u}) {
                BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SAME;
                UCHAR* data[4] = {};
                try {
                    m->PageDataGet(blk, page, mode, data, w);
                } catch (const sim::HostError& e) {
                    ADD_FAILURE() << "PageDataGet(" << blk << ", " << page << "): " << e.what();
                    continue;
                }
                std::vector<uint8_t> copy(f.kPageBytes);
                for (int i = 0; i < 4; ++i)
                    if (data[i] != nullptr) std::memcpy(copy.data(), data[i], copy.size());
            }
    }
    // The module is gone: the algorithm, the engine and the scheme gave their blocks back.
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), poolBefore);
    EXPECT_EQ(sim::kernel::ConsoleCount("LM_Phapi::AlignedBufFree"), 0u);
}

// An image that ends long before the scheme's range: whatever the scheme writes of its own
// reaches the device, or the job refuses (552/553) or fails the socket.
TEST_P(BbmSweep, ShortImageStillGetsTheSchemesOwnPages) {
    const ULONG id = std::get<0>(GetParam());
    const jobtest::Path path = std::get<1>(GetParam());
    const schemetest::SweepRow& row = schemetest::SweepRowOf(id);
    const uint32_t kShort = 2;
    SchemeFixture f(path);
    schemetest::SchemeJob job;
    job.scheme = id;
    job.settings = row.settings;
    if (row.image != nullptr) {
        job.image = row.image(id);
        job.image.resize(std::min<size_t>(job.image.size(), size_t(kShort) * f.kBlockBytes));
    }
    job.imageBlocks = kShort;
    job.bad = kSweepBad;
    schemetest::SchemeOutcome o = f.RunJob(job);
    for (const jobtest::OpResult& r : o.results)
        if (r.raised) {
            EXPECT_TRUE(r.error == 552 || r.error == 553) << r;
            return;  // refused: nothing to hold it to
        }
    ExpectSoundOutcome(f, o);
    const std::vector<SchemeFixture::OwnPage> own = f.OwnPagesFrom(kShort);
    for (unsigned s = 1; s <= 4; ++s) {
        if (!Passes(o.socket[s])) continue;
        EXPECT_EQ(Join(f.OwnPagesMissing(own, s)), "")
            << "socket " << s << " passes without the scheme's own pages (logical/page->physical)";
        // The listed blocks this image holds.
        std::vector<uint32_t> leftOut;
        for (uint32_t l : LeftOutOf(id, s))
            if (l < kShort) leftOut.push_back(l);
        EXPECT_EQ(f.ImageBlocksMissing(o, s), leftOut) << "socket " << s << ": image blocks missing";
    }
}

std::string SweepName(const ::testing::TestParamInfo<SweepParam>& i) {
    std::ostringstream os;
    os << "Id0x" << std::hex << std::get<0>(i.param) << "_" << jobtest::PathName(std::get<1>(i.param));
    return os.str();
}

INSTANTIATE_TEST_SUITE_P(Registry, BbmSweep,
                         ::testing::Combine(::testing::ValuesIn(JobIds()),
                                            ::testing::Values(jobtest::Path::CPU, jobtest::Path::SM,
                                                              jobtest::Path::TL)),
                         SweepName);

class BbmShapedSweep : public ::testing::TestWithParam<ULONG> {};

TEST_P(BbmShapedSweep, DirectCallsTranslateInsideTheDeviceAndLeaveNothingBehind) {
    const ULONG id = GetParam();
    const schemetest::SweepRow& row = schemetest::SweepRowOf(id);
    ASSERT_TRUE(row.geometry.has_value());
    const schemetest::Geometry& g = *row.geometry;
    const int poolBefore = LM_Phapi::AlignedBufLive();
    sim::kernel::ConsoleClear();
    {
        schemetest::SchemeDriver d(g);
        for (const auto& kv : row.settings) d.Set(kv.first, kv.second);
        // The whole device as image (fixed layouts read their tables near the device top):
        // four pattern blocks, the rest erased.
        std::map<uint32_t, std::vector<uint8_t>> blocks;
        for (uint32_t b = 0; b < 4; ++b) blocks[b] = d.PatternBlock(b + 1);
        if (row.blocks != nullptr)
            for (auto& kv : row.blocks(g)) blocks[kv.first] = kv.second;
        d.ImageBlocksAt(g.blocks, blocks);

        schemetest::Call c = d.Build(id);
        ASSERT_TRUE(c.Ok()) << "Build: " << c.Text();
        ASSERT_NE(d.Scheme(), nullptr);
        c = d.Init();
        ASSERT_TRUE(c.Ok()) << "Init: " << c.Text();
        c = d.ReportBad({{4, {3}}, {3, {5, 6}}, {2, {1000}}, {1, {}}});
        ASSERT_TRUE(c.Ok()) << "ReportBad: " << c.Text();
        EXPECT_EQ(c.result, 0);
        EXPECT_TRUE(d.FailReports().empty());

        const ULONG dev = d.Scheme()->m_dev_blocks;
        const ULONG prog = d.ProgBlocks();
        EXPECT_GT(prog, 0u);
        for (ULONG l = 0; l < prog; ++l) {
            std::array<ULONG, 5> phys;
            c = d.Translate(l, phys);
            if (!c.Ok()) {
                ADD_FAILURE() << "logical " << l << ": " << c.Text();
                continue;
            }
            for (unsigned s = 1; s <= 4; ++s)
                EXPECT_TRUE(phys[s] == schemetest::kNone || phys[s] < dev)
                    << "socket " << s << ": logical " << l << " -> " << phys[s];
        }

        // A few pages over the whole image; PageData copies a whole page from each pointer.
        std::set<ULONG> pages = {0, g.pagesPerBlock / 2, g.pagesPerBlock - 1};
        const ULONG blks[] = {0, 3, prog / 4, prog / 2, prog - 1};
        for (ULONG blk : blks) {
            if (blk >= prog) continue;
            for (ULONG page : pages) {
                schemetest::PageOut p = d.PageData(blk, page);
                EXPECT_TRUE(p.call.Ok()) << "PageData(" << blk << ", " << page << "): " << p.call.Text();
            }
        }
        // What the host asks of the module: short event-log lines, selections on the device,
        // only its own memory freed.
        EXPECT_EQ(d.host().EventLogTooLong(), 0u);
        for (const auto& e : d.host().BlockSelectEvents())
            if (e.what == sim::HostStandIn::BlockSelectEvent::SET) {
                EXPECT_LT(e.block, dev);
            }

        c = d.Destroy();
        EXPECT_TRUE(c.Ok()) << "Destroy: " << c.Text();
        EXPECT_EQ(d.host().MemLeakReport(), "");
        EXPECT_EQ(d.host().MemBadFrees(), 0u);
    }
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), poolBefore);
    EXPECT_EQ(sim::kernel::ConsoleCount("LM_Phapi::AlignedBufFree"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Registry, BbmShapedSweep, ::testing::ValuesIn(ShapedIds()), IdName);

}  // namespace
