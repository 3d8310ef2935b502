// The job runner as a host: which errors it counts as the job's, whose bad-block lists it
// reports, and which operation code it sends. Jobs run through nandjob::RunJob on the
// simulated board, under test-only schemes registered here.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_Skip.h"
#include "JobFile.h"
#include "Runner.h"

using namespace nandjob;

namespace {

constexpr size_t kPageBytes = 2112;
constexpr size_t kBlockBytes = kPageBytes * 64;

std::set<u32> g_opCodes;  // operation codes the probe scheme saw in its page queries
int g_listEntries = 0;    // "Probe List %d" entries the probe scheme read

// Reads "Probe List 1", "Probe List 2", ... up to the first missing key, catching the error
// that ends the list, and notes the host's operation code on every page it hands over.
class BBMgr_RunnerProbe : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    BB_SCHEME_CONSTRUCT(BBMgr_RunnerProbe)
    void Initialize() override {
        g_listEntries = 0;
        for (int i = 1; i <= 16; ++i) {
            char key[32];
            std::snprintf(key, sizeof key, "Probe List %d", i);
            ULONG v = 0;
            try {
                BB_SETTING(key, &v);
            } catch (...) {
                break;
            }
            ++g_listEntries;
        }
        BBMgr_Skip::Initialize();
    }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override {
        g_opCodes.insert(m_flashapi_p->JobOpInfoGet()->opCode);
        BBMgr_Skip::PageDataGet(blk, page, mode, data, info);
    }
    void PageDataGetRead(ULONG blk, ULONG page, UCHAR*& data, ImagePageInfo& info) override {
        g_opCodes.insert(m_flashapi_p->JobOpInfoGet()->opCode);
        BBMgr_Skip::PageDataGetRead(blk, page, data, info);
    }
};

// A composite: its own lists hold every reported block; the inner "Skip Bad Blocks" it
// builds through the registry (initialised after it, so the board layer names the inner
// one) hears only of blocks from 6 on and translates.
class BBMgr_RunnerComposite : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    BB_SCHEME_CONSTRUCT(BBMgr_RunnerComposite)
    void Initialize() override {
        BadBlockMgr::Initialize();
        BB_QUERY_FUNC q = NULL;
        BB_ASSERT(GetBBSchemeCallBack(0x1, &q));
        BB_SCHEME_PARAMS p = {m_dev_blocks, m_img_blocks, m_pages_per_blk, m_blk_bad_max,
                              m_main_words, m_spare_words, m_flashapi_p, UCHAR(m_bus_width),
                              0, 0, 0, 0, 0};
        if (m_inner == NULL) BB_ASSERT(BBSchemeContruct(q, &p, &m_inner));
        m_inner->Initialize();
    }
    ~BBMgr_RunnerComposite() override {
        if (m_inner != NULL) m_inner->DeleteObj();
    }
    void NewDevicesNotify() override {
        BadBlockMgr::NewDevicesNotify();
        m_inner->NewDevicesNotify();
    }
    int ReportBadBlock(USHORT mask, ULONG blk) override {
        BadBlockMgr::ReportBadBlock(mask, blk);
        if (blk >= 6) m_inner->ReportBadBlock(mask, blk);
        return 0;
    }
    int BadBlocksReadNotify() override { return m_inner->BadBlocksReadNotify(); }
    int BlockNumTranslate(ULONG logical, ULONG* phys) override {
        return m_inner->BlockNumTranslate(logical, phys);
    }
    ULONG NumBlocksProgGet() override { return m_inner->NumBlocksProgGet(); }
    ULONG NumBlocksReadGet() override { return m_inner->NumBlocksReadGet(); }

private:
    BadBlockMgr* m_inner = NULL;
};

}  // namespace

BB_SCHEME_REGISTER(BBMgr_RunnerProbe, 0x7E30, "Runner probe scheme", "..\\BBMgr_RunnerProbe")

namespace reg_composite {  // the registration's file-level names, apart from the first one's
BB_SCHEME_REGISTER(BBMgr_RunnerComposite, 0x7E31, "Runner composite scheme",
                   "..\\BBMgr_RunnerComposite")
}  // namespace reg_composite

namespace {

// A job of the given JSON members on a two-block image (spare bytes erased).
JobFile Job(const std::string& members) {
    std::vector<uint8_t> image(2 * kBlockBytes, 0xFF);
    for (size_t i = 0; i < image.size(); ++i)
        if (i % kPageBytes < 2048) image[i] = uint8_t(i * 13u + i / kPageBytes);
    // One file per test: ctest runs the tests of this program side by side.
    const std::string path = ::testing::TempDir() + "runner-" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                             ".bin";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    // The job holds the image once parsed: the file goes at once, even when parsing fails.
    struct Remove {
        const std::string& p;
        ~Remove() { std::remove(p.c_str()); }
    } remove{path};
    return ParseJob("{\"image\": \"" + path + "\", " + members + "}", "test job", ".");
}

TEST(Runner, AnErrorTheModuleCatchesIsNoJobError) {
    JobFile job = Job(R"("settings": {"Bad block handling type": 32304, "Probe List 1": 5,
                                       "Probe List 2": 6},
                          "operations": ["PowerUp", "Erase", "Program", "Verify"])");
    JobResult r = RunJob(job, RunOptions());
    EXPECT_EQ(g_listEntries, 2);
    EXPECT_TRUE(r.errors.empty());
    ASSERT_EQ(r.caughtErrors.size(), 1u);
    EXPECT_EQ(r.caughtErrors[0].code, 553u);
    EXPECT_EQ(r.caughtErrors[0].message, "Missing parameter: Probe List 3");
    EXPECT_EQ(r.caughtErrors[0].file, "test_runner.cpp");
    EXPECT_EQ(r.caughtErrors[0].op, "Initialize");
    for (const OpResult& o : r.ops) EXPECT_FALSE(o.raised || o.result != 0) << OpName(o.op);
    for (const SocketResult& s : r.sockets) EXPECT_TRUE(s.passed) << s.socket;
}

TEST(Runner, AnErrorThatLeavesTheOperationIsTheJobsAlone) {
    // The probe's caught error comes first; then the required good area makes the base
    // refuse the set-up: only that error is the job's.
    JobFile job = Job(R"("settings": {"Bad block handling type": 32304,
                                       "Required good block area: Start block": 2000},
                          "operations": ["PowerUp", "Program"])");
    JobResult r = RunJob(job, RunOptions());
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].code, 553u);
    EXPECT_EQ(r.errors[0].message, "NeededGoodBlock area exceeds device size.");
    EXPECT_EQ(r.errors[0].op, "Initialize");
    ASSERT_EQ(r.caughtErrors.size(), 1u);
    EXPECT_EQ(r.caughtErrors[0].message, "Missing parameter: Probe List 1");
    for (const SocketResult& s : r.sockets) {
        EXPECT_FALSE(s.passed);
        EXPECT_TRUE(s.badBlocks.empty());  // the scheme never listed anything
    }
}

TEST(Runner, ListsComeFromTheAlgorithmsOwnSchemeNotAnInnerOne) {
    JobFile job = Job(R"("settings": {"Bad block handling type": 32305},
                          "operations": ["PowerUp", "Erase", "Program", "Verify"],
                          "devices": {"2": {"bad_blocks": [5, 6]}})");
    JobResult r = RunJob(job, RunOptions());
    EXPECT_TRUE(r.errors.empty());
    ASSERT_EQ(r.sockets.size(), 4u);
    EXPECT_EQ(r.sockets[1].badBlocks, (std::vector<uint32_t>{5, 6}));
    EXPECT_TRUE(r.sockets[0].badBlocks.empty());
    // A later job whose scheme never initialises reads no list of the one before.
    JobFile bad = Job(R"("settings": {"Bad block handling type": 32305,
                                       "Required good block area: Start block": 2000},
                          "operations": ["PowerUp"],
                          "devices": {"2": {"bad_blocks": [5, 6]}})");
    JobResult r2 = RunJob(bad, RunOptions());
    ASSERT_EQ(r2.errors.size(), 1u);
    for (const SocketResult& s : r2.sockets) EXPECT_TRUE(s.badBlocks.empty()) << s.socket;
}

TEST(Runner, SendsTheOperationCodeOfTheJob) {
    struct Case {
        const char* ops;
        const char* host;
        u32 code;
    } cases[] = {
        {R"(["PowerUp", "Erase", "Program", "Verify"])", "", 10},
        {R"(["PowerUp", "Erase", "Program"])", "", 3},
        {R"(["PowerUp", "Verify"])", "", 13},
        {R"(["PowerUp", "Read"])", "", 6},
        {R"(["PowerUp", "Erase", "Program", "Verify"])", R"(, "host": {"op_code": 3})", 3},
    };
    for (const Case& c : cases) {
        g_opCodes.clear();
        JobFile job = Job(std::string(R"("settings": {"Bad block handling type": 32304},
                                         "operations": )") +
                          c.ops + c.host);
        RunJob(job, RunOptions());
        EXPECT_EQ(g_opCodes, std::set<u32>{c.code}) << c.ops << c.host;
    }
}

TEST(Runner, JobFileOperationCodeIsChecked) {
    EXPECT_THROW(Job(R"("operations": ["PowerUp"], "host": {"op_code": -1})"), JobFileError);
    EXPECT_THROW(Job(R"("operations": ["PowerUp"], "host": {"op_code": "ten"})"), JobFileError);
    EXPECT_EQ(*Job(R"("operations": ["PowerUp"], "host": {"op_code": 4294967295})").opCode, 0xFFFFFFFFu);
}

}  // namespace
