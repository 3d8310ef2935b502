// The host stand-in: what a test or the job runner configures and what it records.
#include <gtest/gtest.h>

#include <cstring>

#include "AddressMap.h"
#include "BoardRegs.h"
#include "HostStandIn.h"
#include "SimKernel.h"

namespace {

using sim::HostStandIn;

// A clean board before the host is built: the host writes its sockets into the board.
struct CleanBoard {
    // The board registers are global state that outlives a test, so each fixture has to start from
    // a reset.
    CleanBoard() { sim::BoardCoreReset(); }
};

class HostTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared. With host first, the reset would wipe the
    // sockets it had just written to the board.
    CleanBoard board;
    HostStandIn host;
    // Tests make calls through this interface, as an algorithm would, and use host directly to
    // configure it and read its records.
    FlashProgAPI& api() { return host; }
    // The active DUT mask starts at bit 12 of the register. Sockets count the other way from DUTs:
    // socket s is bit 4 - s, so socket 1 is 0x8 and socket 4 is 0x1.
    unsigned BoardDutMask() { return sim::Regs().socketCtrl >> 12; }
};

TEST_F(HostTest, SettingsByExactName) {
    host.SettingSet("Bad block handling type", 88);
    host.SettingTextSet("Partition Name", "boot");
    host.SettingDataSet("Raw", {1, 2, 3});
    ULONG v = 7;
    // The name differs in one capital letter, which is enough to miss: matching is case-sensitive
    // and a miss answers 0.
    EXPECT_EQ(api().SpecialFeatureGet("bad block handling type", &v), 0);
    EXPECT_EQ(v, 7u);  // absent leaves the value alone
    EXPECT_NE(api().SpecialFeatureGet("Bad block handling type", &v), 0);
    EXPECT_EQ(v, 88u);

    UCHAR* d = nullptr;
    // The answer is the length the host gave: a text with its closing NUL.
    ASSERT_EQ(api().SpecialFeatureDataGet("Partition Name", &d), 5);
    EXPECT_STREQ(reinterpret_cast<char*>(d), "boot");
    EXPECT_EQ(host.MemSize(d), 5u);  // the buffer is host memory of known length
    UCHAR* raw = nullptr;
    ASSERT_EQ(api().SpecialFeatureDataGet("Raw", &raw), 3);
    EXPECT_EQ(host.MemSize(raw), 3u);
    EXPECT_EQ(raw[2], 3);
    api().MemFree(d);
    EXPECT_NE(host.MemLeakReport(), "");  // "Raw" is still held
    api().MemFree(raw);
    EXPECT_EQ(host.MemLeakReport(), "");
    EXPECT_EQ(api().SpecialFeatureDataGet("Missing", &d), 0);
    host.SettingDataSet("Empty", {});
    // d still holds the address freed above; clearing it lets the check below show that an empty
    // setting hands out no buffer.
    d = nullptr;
    EXPECT_EQ(api().SpecialFeatureDataGet("Empty", &d), 0);  // nothing to hand over
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(host.MemLeakReport(), "");
    // Two value lookups and four data lookups, with the misses counted too.
    EXPECT_EQ(host.SettingLookups().size(), 6u);
}

TEST_F(HostTest, ImageReadsAreShortAtTheEndAndWhenInjected) {
    std::vector<uint8_t> img(1000);
    for (size_t i = 0; i < img.size(); ++i) img[i] = uint8_t(i);
    host.ImageSet(img);
    // Until a test sets its own text, item 0x12 gives the image size in decimal.
    EXPECT_STREQ(api().JobInfoStrGet(0x12), "1000");
    uint8_t buf[512];
    ImageBufDest dst{buf};
    EXPECT_EQ(api().ImageBufGet(0, &dst, 512), 512u);
    // 100 bytes are left from 900 to the end at 1000. The first of them is 900 modulo 256, which
    // is 132.
    EXPECT_EQ(api().ImageBufGet(900, &dst, 512), 100u);
    EXPECT_EQ(buf[0], uint8_t(900));
    EXPECT_EQ(api().ImageBufGet(1000, &dst, 512), 0u);
    // Offset plus length wraps to 0x100 in 32 bits, which would look like a place inside the
    // image. The read must still give nothing.
    EXPECT_EQ(api().ImageBufGet(0xFFFFFF00u, &dst, 512), 0u);
    // The limit of 10 bytes holds for one read; the next is whole again.
    host.ImageShortReadNext(10, 1);
    EXPECT_EQ(api().ImageBufGet(0, &dst, 512), 10u);
    EXPECT_EQ(api().ImageBufGet(0, &dst, 512), 512u);
    // The hook sees offset and length and returns how many bytes the read may give, so a test can
    // cut one chosen read short.
    host.imageReadHook = [](ULONG off, ULONG len) { return off == 512 ? ULONG(3) : len; };
    EXPECT_EQ(api().ImageBufGet(512, &dst, 512), 3u);
    host.JobInfoStrSet(0x12, "4096");
    EXPECT_STREQ(api().JobInfoStrGet(0x12), "4096");
}

TEST_F(HostTest, BlockSelectionsAreRecorded) {
    EXPECT_EQ(api().BlockSelectGet(1, 5), 1);
    api().BlockSelectSet(1, 5, 0);
    api().BlockSelectSet(0, 6, 0);
    api().BlockSelectCommit();
    EXPECT_EQ(api().BlockSelectGet(1, 5), 0);
    EXPECT_EQ(api().BlockSelectGet(0, 5), 1);
    EXPECT_EQ(api().BlockSelectGet(0, 6), 0);
    api().BlockSelectSet(1, 5, 1);
    EXPECT_EQ(api().BlockSelectGet(1, 5), 1);
    // Three sets and one commit make four events; the queries are not recorded. Event 1 is the set
    // of block 6.
    ASSERT_EQ(host.BlockSelectEvents().size(), 4u);
    EXPECT_EQ(host.BlockSelectCommits(), 1u);
    EXPECT_EQ(host.BlockSelectEvents()[1].kind, 0);
}

TEST_F(HostTest, EventLogFlagsLongLines) {
    // 85 characters is the longest line that is not flagged. A longer one is still logged, with
    // tooLong set.
    api().EvtLogPost(std::string(85, 'a').c_str());
    api().EvtLogPost(std::string(86, 'b').c_str());
    ASSERT_EQ(host.EventLog().size(), 2u);
    EXPECT_FALSE(host.EventLog()[0].tooLong);
    EXPECT_TRUE(host.EventLog()[1].tooLong);
    EXPECT_EQ(host.EventLogTooLong(), 1u);
}

// reports and answers run in parallel, so both need the same length: answers[i] is what report i
// must return, 1 to go on and 0 to stop.
struct PolicyCase {
    const char* name;
    HostStandIn::FailPolicy policy;
    std::vector<UCHAR> reports;  // DUT masks reported in order
    std::vector<int> answers;
    unsigned boardDutsAfter;
};

class HostFailPolicy : public HostTest, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(HostFailPolicy, AnswersAndActiveMask) {
    const PolicyCase& c = GetParam();
    host.FailPolicySet(c.policy);
    for (size_t i = 0; i < c.reports.size(); ++i)
        EXPECT_EQ(api().SocketFailReport(AlgorithmTypes::PROGRAM, c.reports[i], 0x5003, 0xAB),
                  c.answers[i])
            << i;
    // Checked after the last report, so it shows the combined effect of the whole sequence on the
    // board.
    EXPECT_EQ(BoardDutMask(), c.boardDutsAfter);
    ASSERT_EQ(host.FailReports().size(), c.reports.size());
    EXPECT_EQ(host.FailReports()[0].address, 0x5003u);
}

// Continue and Stop leave the board mask at 0xF and differ just in the answer. Drop clears the
// reported bits: 0xF becomes 0xE after 0x1, 0x8 after 0x6 and 0 after 0x8, and that last step
// turns the answer to 0.
INSTANTIATE_TEST_SUITE_P(
    Policies, HostFailPolicy,
    ::testing::Values(
        PolicyCase{"Continue", HostStandIn::FailPolicy::Continue, {0x1, 0x2}, {1, 1}, 0xF},
        PolicyCase{"Stop", HostStandIn::FailPolicy::Stop, {0x1}, {0}, 0xF},
        // DUT 1 is socket 4: dropping it leaves sockets 1-3; the last socket out stops the job.
        PolicyCase{"Drop", HostStandIn::FailPolicy::DropSockets, {0x1, 0x6, 0x8}, {1, 1, 0}, 0x0}),
    [](const ::testing::TestParamInfo<PolicyCase>& i) { return std::string(i.param.name); });

TEST_F(HostTest, SocketStateFollowsTheBoardMask) {
    host.JobSocketsSet(0x9);  // sockets 1 and 4 = DUTs 3 and 0
    EXPECT_EQ(BoardDutMask(), 0x9u);
    EXPECT_EQ(api().SocketActiveGet(1), 1);
    EXPECT_EQ(api().SocketActiveGet(2), 0);
    // The state comes first and the socket second. State 4 takes socket 4 off the board, leaving
    // 0x8 for socket 1, and state 1 brings it back.
    api().SocketStateSet(4, 4);
    EXPECT_EQ(api().SocketActiveGet(4), 0);
    EXPECT_EQ(BoardDutMask(), 0x8u);
    api().SocketStateSet(1, 4);
    EXPECT_EQ(BoardDutMask(), 0x9u);
    api().SocketStateSet(1, 2);  // not in the job: stays out
    EXPECT_EQ(api().SocketActiveGet(2), 0);
    // A socket that a failure took out does not come back.
    host.FailPolicySet(HostStandIn::FailPolicy::DropSockets);
    // The report carries a DUT mask, so 0x8 means socket 1. SocketsDropped below counts by socket
    // instead, with socket 1 as bit 0.
    api().SocketFailReport(AlgorithmTypes::ERASE, 0x8, 0, 0);
    api().SocketStateSet(1, 1);
    EXPECT_EQ(api().SocketActiveGet(1), 0);
    EXPECT_EQ(host.SocketsDropped(), 0x1u);
}

TEST_F(HostTest, MemoryIsTrackedPoisonedAndCanFail) {
    uint8_t* p = static_cast<uint8_t*>(api().MemAlloc(16));
    ASSERT_NE(p, nullptr);
    // New memory is filled with a known pattern, so code that relies on it being zero gives itself
    // away.
    EXPECT_EQ(p[0], HostStandIn::kAllocPoison);
    // The count starts here and fires once: the next allocation works, the second returns null,
    // and the third works again.
    host.MemAllocFailNth(2);
    void* q = api().MemAlloc(8);
    EXPECT_NE(q, nullptr);
    EXPECT_EQ(api().MemAlloc(8), nullptr);
    void* r = api().MemAlloc(8);
    EXPECT_NE(r, nullptr);
    EXPECT_EQ(api().MemAlloc(0xFFFFFFF0u), nullptr);
    // p, q and r are live; the two refused requests left no entry.
    EXPECT_EQ(host.MemLive().size(), 3u);
    api().MemFree(q);
    api().MemFree(q);  // twice: counted, nothing touched
    EXPECT_EQ(host.MemBadFrees(), 1u);
    api().MemFree(p);
    api().MemFree(r);
    EXPECT_TRUE(host.MemLive().empty());
}

TEST_F(HostTest, SysEvtChkStopsAfterN) {
    EXPECT_EQ(api().SysEvtChk(), 0);
    host.SysEvtStopAfter(3);
    // The check made before the setting does not count. The third one after it reports the stop,
    // and the answer then stays nonzero.
    EXPECT_EQ(api().SysEvtChk(), 0);
    EXPECT_EQ(api().SysEvtChk(), 0);
    EXPECT_NE(api().SysEvtChk(), 0);
    EXPECT_NE(api().SysEvtChk(), 0);
}

TEST_F(HostTest, ExceptionThrowRecordsAndThrows) {
    try {
        api().ExceptionThrow(553, 120, "StdNand", "Missing parameter: X");
        // Reached if the call returns normally, which the host's throw must prevent.
        FAIL();
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.line, 120);
        EXPECT_EQ(e.file, "StdNand");
        EXPECT_EQ(e.message, "Missing parameter: X");
    }
    // Declared outside the try block so that the copy of the caught error outlives the handler and
    // can be handed to ErrorLeftOperation.
    sim::HostError left(0, 0, nullptr, nullptr);
    try {
        api().ExceptionThrow(33, 1, "FlashAlg", nullptr);
        FAIL();
    } catch (const sim::HostError& e) {
        left = e;
    }
    ASSERT_EQ(host.RaisedErrors().size(), 2u);
    // A null message is recorded as absent, not as an empty text.
    EXPECT_FALSE(host.RaisedErrors()[1].hasMessage);
    // Nothing has reached an operation boundary yet: both count as caught, neither as a job
    // error. The boundary names the one that left the operation.
    EXPECT_TRUE(host.Errors().empty());
    EXPECT_EQ(host.CaughtErrors().size(), 2u);
    // This moves the matching record, code 33, from the caught errors to the job errors. The
    // earlier one with code 553 stays among the caught.
    host.ErrorLeftOperation(left);
    ASSERT_EQ(host.Errors().size(), 1u);
    EXPECT_EQ(host.Errors()[0].code, 33u);
    ASSERT_EQ(host.CaughtErrors().size(), 1u);
    EXPECT_EQ(host.CaughtErrors()[0].message, "Missing parameter: X");
}

TEST_F(HostTest, AddressesJobInfoAndStream) {
    EXPECT_EQ(api().HWRegAddrGet(6), sim::addr::kSocketCtrl);
    EXPECT_EQ(api().HWRegAddrGet(0x1a), sim::addr::kAddrMode);
    EXPECT_EQ(api().GangSktBaseAddrGet(), sim::addr::kGangPort);
    EXPECT_EQ(api().SingleSktBaseAddrGet(), sim::addr::kSinglePort);
    EXPECT_EQ(api().JobOptionGet(8), 1);
    EXPECT_EQ(api().JobTypeGet(), 1);
    EXPECT_EQ(api().JobOpInfoGet()->opCode, 3u);
    void* ws = nullptr;
    EXPECT_EQ(api().WorkSpaceGet(&ws), HostStandIn::kDefaultWorkSpace);
    EXPECT_NE(ws, nullptr);

    // pos starts at 99 and a at 0, values the call must replace, so a call that wrote nothing
    // would be noticed.
    u64 a = 0, pos = 99, c = 0;
    EXPECT_EQ(api().MassStorageCtrl(1, &a, &pos, &c), 1);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(pos, 0u);
    a = 1;
    pos = 4096;
    EXPECT_EQ(api().MassStorageCtrl(3, &a, &pos, &c), 1);
    EXPECT_EQ(host.StreamPosition(), 4096u);
    host.StreamSeekRefuse(true);
    EXPECT_EQ(api().MassStorageCtrl(3, &a, &pos, &c), 0);
    // The refused seek is recorded as well, next to the two that succeeded.
    EXPECT_EQ(host.StreamCalls().size(), 3u);

    uint64_t t0 = sim::kernel::ClockUs();
    api().DelayWait(1000);
    api().ShortDelayWait(5);
    // The clock moves by exactly the requested waits, 1000 + 5 microseconds. An equality check
    // like this works because the time is simulated.
    EXPECT_EQ(sim::kernel::ClockUs() - t0, 1005u);
    api().Supply1LevelSet(330, 1);
    EXPECT_EQ(host.SupplyLevel(1), 330);
    EXPECT_EQ(host.CallCount("Supply1LevelSet"), 1u);
}

}  // namespace
