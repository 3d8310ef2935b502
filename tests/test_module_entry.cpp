// The module process and its signal exchange with the host.
#include <gtest/gtest.h>

#include <new>

#include "ErrorCodes.h"
#include "LM_Phapi.h"
#include "LmSignals.h"
#include "SimKernel.h"
#include "ZrAlgorithm.h"

namespace {

int g_liveAlgorithms = 0;

class TestAlg : public FlashAlg64 {
public:
    TestAlg() : FlashAlg64(nullptr, nullptr, nullptr) {
        m_dwAlgoType = AlgorithmTypes::ALGO_TYPE_NAND | AlgorithmTypes::ALGO_TYPE_POOL_FLAG;
        ++g_liveAlgorithms;
    }
    ~TestAlg() override { --g_liveAlgorithms; }
    AlgorithmTypes::ALGO_TYPE_E AlgoTypeGet() override {
        return AlgorithmTypes::ALGO_TYPE_E(m_dwAlgoType & 0xFFFF);
    }
};

ZrAlgorithm* MakeTestAlg() {
    void* mem = LM_Phapi::AlignedBufGet(sizeof(TestAlg));
    return new (mem) TestAlg();
}
ZrAlgorithm* FailingFactory() { return nullptr; }

struct Step {
    enum Kind { SEND3, SEND4, SEND_OTHER } kind;
};

struct Scenario {
    const char* name;
    ZrAlgorithm* (*factory)();
    std::vector<Step::Kind> sends;
    int replies3;  // signal 3 replies expected
    int replies4;  // signal 4 replies expected
    int unknownLines;
    bool algGone;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class ModuleEntry : public ::testing::TestWithParam<Scenario> {};

TEST_P(ModuleEntry, SignalExchange) {
    const Scenario& sc = GetParam();
    sim::kernel::ConsoleClear();
    sim::kernel::AttachCurrentThread("host");
    g_liveAlgorithms = 0;
    kern::Pid module = sim::kernel::StartProcess("lm_alg_main", [&] { LmAlgServe(sc.factory); });

    for (Step::Kind k : sc.sends) {
        kern::Signal* s = nullptr;
        if (k == Step::SEND3) {
            SIGNAL* sig = reinterpret_cast<SIGNAL*>(kern::Alloc(sizeof(LmAlgApiSig), LM_ALG_API_SIG));
            sig->apiSig.api = nullptr;
            s = reinterpret_cast<kern::Signal*>(sig);
        } else if (k == Step::SEND4) {
            s = kern::Alloc(sizeof(LmAlgDestroySig), LM_ALG_DESTROY_SIG);
        } else {
            s = kern::Alloc(sizeof(kern::Signal), 77);
        }
        kern::Send(&s, module);
    }
    ASSERT_TRUE(sim::kernel::WaitIdle(module));
    int r3 = 0, r4 = 0;
    ZrAlgorithm* got = nullptr;
    const kern::SigNo any[] = {0};
    while (kern::Signal* r = kern::ReceiveTimeout(0, any)) {
        if (r->sigNo == LM_ALG_API_SIG) {
            ++r3;
            got = reinterpret_cast<SIGNAL*>(r)->replySig.alg;
        } else if (r->sigNo == LM_ALG_DESTROY_SIG) {
            ++r4;
        }
        kern::FreeBuf(&r);
    }
    EXPECT_EQ(r3, sc.replies3);
    EXPECT_EQ(r4, sc.replies4);
    if (sc.replies3) {
        EXPECT_NE(got, nullptr);
    }
    EXPECT_EQ(sim::kernel::ConsoleCount("LmAlgInit(): Received unknown signal\n"),
              size_t(sc.unknownLines));
    EXPECT_EQ(g_liveAlgorithms, sc.algGone ? 0 : 1);
    if (sc.factory == FailingFactory) {
        EXPECT_EQ(sim::kernel::ConsoleCount("LmAlgInit():  Unable to create algorithm.\n"), 1u);
    }
    if (sc.replies3) {
        EXPECT_EQ(sim::kernel::ConsoleCount("LmAlgInit():  Received ptr to ProgAPI\n"), 1u);
        EXPECT_EQ(sim::kernel::ConsoleCount("LmAlgInit():  Sent ptr to ZrAlgorithm.\n"), 1u);
    }
    sim::kernel::KillProcess(module);
    if (!sc.algGone && got) ZrAlgorithm::AlgorithmDestruct(got);  // leave the pool empty
    EXPECT_EQ(sim::kernel::LiveSignals(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, ModuleEntry,
    ::testing::Values(
        Scenario{"Normal", MakeTestAlg, {Step::SEND3, Step::SEND4}, 1, 1, 0, true},
        Scenario{"DestroyBeforeApi", MakeTestAlg, {Step::SEND4, Step::SEND3}, 1, 1, 0, true},
        Scenario{"FactoryFails", FailingFactory, {Step::SEND3, Step::SEND4}, 0, 1, 1, true},
        Scenario{"DestroyTwice", MakeTestAlg, {Step::SEND3, Step::SEND4, Step::SEND4}, 1, 2, 0, true},
        Scenario{"UnknownSignal", MakeTestAlg, {Step::SEND3, Step::SEND_OTHER}, 1, 0, 1, false},
        Scenario{"SecondApiSignal", MakeTestAlg, {Step::SEND3, Step::SEND3, Step::SEND4}, 1, 1, 1, true}),
    [](const ::testing::TestParamInfo<Scenario>& i) { return std::string(i.param.name); });

TEST(ModuleEntry, PoolObjectGoesBackToThePool) {
    ZrAlgorithm* a = MakeTestAlg();
    EXPECT_EQ(a->AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_NAND);
    ZrAlgorithm::AlgorithmDestruct(a);
    // Last in, first out: the next object takes the same block.
    ZrAlgorithm* b = MakeTestAlg();
    EXPECT_EQ(a, b);
    ZrAlgorithm::AlgorithmDestruct(b);
    EXPECT_EQ(g_liveAlgorithms, 0);
}

TEST(ModuleEntry, ImagePagingSupportQuery) {
    TestAlg alg;
    void* out = &alg;
    EXPECT_TRUE(alg.IsSupported(AlgorithmTypes::ALG_SUPPORT_BASIC, &out));
    EXPECT_EQ(out, nullptr);
    out = &alg;
    EXPECT_FALSE(alg.IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E(1), &out));
    EXPECT_EQ(out, nullptr);
}

}  // namespace
