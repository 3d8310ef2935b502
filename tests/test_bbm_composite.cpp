// The pool's release rule under a composite scheme: a test-only composite builds two inner
// schemes through the registry, the pool holds the algorithm, the engine, the composite and
// both inner schemes at once, the inner schemes go in reverse order of construction before
// the outer one, and nothing is left in the pool, also when the second inner scheme cannot
// be built.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"
#include "SchemeFixture.h"
#include "SimKernel.h"

namespace {

bool g_wrongOrder = false;  // the fault the rule guards against: A released before B
void* g_inner[2];           // the inner schemes last built, for cleaning up after that fault

// Logical blocks [0, split) on inner scheme A over the device's first half, the rest on
// inner scheme B over the second half.
class BBMgr_CompositeTest : public BadBlockMgr {
public:
    BB_SCHEME_SELF(BBMgr_CompositeTest)
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return PoolNew<BBMgr_CompositeTest>(p); }

    ~BBMgr_CompositeTest() override {
        dbgprintf("BBMgr_CompositeTest: dtor\n");
        BadBlockMgr* first = g_wrongOrder ? m_a : m_b;
        BadBlockMgr* second = g_wrongOrder ? m_b : m_a;
        if (first != NULL) first->DeleteObj();
        if (second != NULL) second->DeleteObj();
    }

    void Initialize() override {
        BadBlockMgr::Initialize();
        m_half = m_dev_blocks / 2;
        ULONG idB = 0x1;
        m_flashapi_p->SpecialFeatureGet("Composite test: second ID", &idB);
        BB_SCHEME_PARAMS pa = Params(0), pb = Params(m_half);
        if (m_a == NULL) m_a = Inner(&pa, 0x0);
        if (m_b == NULL) m_b = Inner(&pb, idB);
        g_inner[0] = m_a;
        g_inner[1] = m_b;
        m_a->Initialize();
        m_b->Initialize();
    }
    void NewDevicesNotify() override {
        BadBlockMgr::NewDevicesNotify();
        m_a->NewDevicesNotify();
        m_b->NewDevicesNotify();
    }
    int ReportBadBlock(USHORT mask, ULONG blk) override {
        BadBlockMgr::ReportBadBlock(mask, blk);
        return blk < m_half ? m_a->ReportBadBlock(mask, blk) : m_b->ReportBadBlock(mask, blk - m_half);
    }
    int BadBlocksReadNotify() override {
        const int r = BadBlockMgr::BadBlocksReadNotify();
        return r != 0 ? r : m_b->BadBlocksReadNotify();
    }
    ULONG NumBlocksProgGet() override { return m_a->NumBlocksProgGet() + m_b->NumBlocksProgGet(); }
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int BlockNumTranslate(ULONG logical, ULONG* phys) override {
        const ULONG split = m_a->NumBlocksProgGet();
        if (logical < split) return m_a->BlockNumTranslate(logical, phys);
        m_b->BlockNumTranslate(logical - split, phys);
        for (int i = 0; i < 4; ++i)
            if (phys[i] != 0xFFFFFFFFu) phys[i] += m_half;
        return 0;
    }

private:
    BB_SCHEME_PARAMS Params(ULONG first) const {
        BB_SCHEME_PARAMS p = {m_half, m_half, m_pages_per_blk, m_blk_bad_max / 2, m_main_words,
                              m_spare_words, m_flashapi_p, UCHAR(m_bus_width), 0, 0, 0, 0, 0};
        (void)first;
        return p;
    }
    // A registered scheme by ID, as composites build theirs.
    BadBlockMgr* Inner(BB_SCHEME_PARAMS* p, ULONG id) {
        BB_QUERY_FUNC q = NULL;
        if (!GetBBSchemeCallBack(int(id), &q)) BB_RAISEF(553, "Unsupported inner ID=0x%2X", unsigned(id));
        const char* name = NULL;
        BadBlockMgr* m = NULL;
        if (!BBSchemeGetName(q, &name) || !BBSchemeContruct(q, p, &m) || m == NULL)
            BB_RAISE(553, "Error, BBM not contructed");
        char line[86];
        std::snprintf(line, sizeof line, "Bad blocking scheme = %s", name);
        m_flashapi_p->EvtLogPost(line);
        return m;
    }

    BadBlockMgr* m_a = NULL;
    BadBlockMgr* m_b = NULL;
    ULONG m_half = 0;
};

}  // namespace

BB_SCHEME_REGISTER(BBMgr_CompositeTest, 0x7E20, "Composite test scheme", "..\\BBMgr_CompositeTest")

namespace {

const char kReleaseInOrder[] =
    "BBMgr_CompositeTest: dtor\n"
    "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n"  // B, built last, goes first
    "BBMgr_None: dtor\nBadBlockMgr: dtor\n"  // then A
    "BadBlockMgr: dtor\n";                   // then the composite itself

TEST(BbmComposite, PoolHoldsAllFiveAndReleasesInnerSchemesInReverseOrder) {
    g_wrongOrder = false;
    const int poolBefore = LM_Phapi::AlignedBufLive();
    {
        schemetest::SchemeFixture f;
        f.SelectBlocksBelow(4);
        schemetest::SchemeJob job;
        job.scheme = 0x7E20;
        job.imageBlocks = 4;
        job.bad = {{4, {1}}, {2, {600}}};
        schemetest::SchemeOutcome o = f.RunJob(job);
        for (size_t k = 0; k < o.results.size(); ++k) EXPECT_TRUE(o.results[k].Ok()) << k << ": " << o.results[k];
        EXPECT_TRUE(o.LogHas("Bad blocking scheme = None"));
        EXPECT_TRUE(o.LogHas("Bad blocking scheme = Skip Bad Blocks"));
        EXPECT_EQ(o.socket[4].phys[1], 1u);  // A is "None": one to one
        EXPECT_EQ(o.socket[2].phys[600], 601u);  // B's block 88 is bad: its logical 88 skips it
        // Algorithm, engine, composite, A and B.
        EXPECT_EQ(LM_Phapi::AlignedBufLive(), poolBefore + 5);
        EXPECT_LE(LM_Phapi::AlignedBufUsed(), LM_Phapi::POOL_BYTES);
        sim::kernel::ConsoleClear();
    }
    EXPECT_NE(sim::kernel::ConsoleText().find(kReleaseInOrder), std::string::npos)
        << sim::kernel::ConsoleText();
    EXPECT_EQ(sim::kernel::ConsoleCount("LM_Phapi::AlignedBufFree"), 0u);
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), poolBefore);
}

TEST(BbmComposite, WrongReleaseOrderIsRefusedByThePool) {
    // What the checks above catch: releasing A before B leaves A and the composite behind.
    schemetest::SchemeDriver d;
    ASSERT_TRUE(d.Build(0x7E20).Ok());
    void* outer = d.Scheme();
    ASSERT_TRUE(d.Init().Ok());
    EXPECT_EQ(d.PoolLive(), d.PoolLiveAtStart() + 3);
    g_wrongOrder = true;
    sim::kernel::ConsoleClear();
    d.Destroy();
    g_wrongOrder = false;
    EXPECT_EQ(sim::kernel::ConsoleCount("is not the most recent block"), 2u);
    EXPECT_EQ(d.PoolLive(), d.PoolLiveAtStart() + 2);
    LM_Phapi::AlignedBufFree(g_inner[0]);  // give the blocks back for the tests after this one
    LM_Phapi::AlignedBufFree(outer);
    EXPECT_EQ(d.PoolLive(), d.PoolLiveAtStart());
}

TEST(BbmComposite, SecondInnerSchemeMissingLeavesNothingInThePool) {
    schemetest::SchemeDriver d;
    d.Set("Composite test: second ID", 0x7EFF);
    ASSERT_TRUE(d.Build(0x7E20).Ok());
    schemetest::Call c = d.Init();
    EXPECT_TRUE(c.raised);
    EXPECT_EQ(c.code, 553u);
    EXPECT_EQ(c.message, "Unsupported inner ID=0x7EFF");
    EXPECT_EQ(d.PoolLive(), d.PoolLiveAtStart() + 2);  // the composite and A
    sim::kernel::ConsoleClear();
    EXPECT_TRUE(d.Destroy().Ok());
    EXPECT_EQ(sim::kernel::ConsoleCount("LM_Phapi::AlignedBufFree"), 0u);
    EXPECT_EQ(d.PoolLive(), d.PoolLiveAtStart());
}

}  // namespace
