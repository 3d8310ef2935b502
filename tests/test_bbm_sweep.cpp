// The registry sweep: every registered scheme runs a small job on four sockets with a few bad
// blocks under the settings it needs (support/SweepSettings.inc), translates every logical
// block, hands over a few pages and is destroyed; no pool block may stay behind and no block
// at or beyond the device end may be handed out.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "LM_Phapi.h"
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

class BbmSweep : public ::testing::TestWithParam<ULONG> {};

TEST_P(BbmSweep, SmallJobTranslatesInsideTheDeviceAndLeavesThePoolEmpty) {
    const ULONG id = GetParam();
    const int poolBefore = LM_Phapi::AlignedBufLive();
    {
        SchemeFixture f;
        const uint32_t kImageBlocks = 4;
        f.SelectBlocksBelow(kImageBlocks);
        schemetest::SchemeJob job;
        job.scheme = id;
        job.settings = schemetest::SweepRowOf(id).settings;
        if (schemetest::SweepRowOf(id).image != nullptr) job.image = schemetest::SweepRowOf(id).image(id);
        job.imageBlocks = kImageBlocks;
        job.bad = {{4, {3}}, {3, {5, 6}}, {2, {1000}}, {1, {}}};
        schemetest::SchemeOutcome o = f.RunJob(job);
        for (size_t k = 0; k < o.results.size(); ++k)
            EXPECT_FALSE(o.results[k].raised) << "operation " << k << ": " << o.results[k];

        BadBlockMgr* m = f.Scheme();
        ASSERT_NE(m, nullptr);
        const ULONG dev = m->m_dev_blocks;
        for (unsigned s = 1; s <= 4; ++s)
            for (ULONG l = 0; l < o.socket[s].phys.size(); ++l) {
                const ULONG p = o.socket[s].phys[l];
                EXPECT_TRUE(p == schemetest::kNone || p < dev)
                    << "socket " << s << ": logical " << l << " -> " << p;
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
        EXPECT_EQ(f.ContractFaults(), 0u) << f.ContractFaultText();
    }
    // The module is gone: the algorithm, the engine and the scheme gave their blocks back.
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), poolBefore);
    EXPECT_EQ(sim::kernel::ConsoleCount("LM_Phapi::AlignedBufFree"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Registry, BbmSweep, ::testing::ValuesIn(RegisteredIds()),
                         [](const ::testing::TestParamInfo<ULONG>& i) {
                             std::ostringstream os;
                             os << "Id0x" << std::hex << i.param;
                             return os.str();
                         });

}  // namespace
