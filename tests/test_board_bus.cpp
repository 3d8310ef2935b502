// The simulated bus: decoder, RAM byte order, board core registers, virtual time.
#include <gtest/gtest.h>

#include <vector>

#include "AddressMap.h"
#include "BoardRegs.h"
#include "BoardTime.h"
#include "Bus.h"
#include "Processor.h"
#include "SimKernel.h"
#include "hw.h"

namespace {

using namespace sim;

// The bus, the board registers and the clock are global, so the fixture puts them into a known
// state around each test. Unmapping comes before the core reset, so whatever the reset sets up on
// the bus is still there in the test body.
class BusTest : public ::testing::Test {
protected:
    void SetUp() override {
        BusUnmapAll();
        BoardCoreReset();
        // Faults and statistics are cleared after the reset, so the counts a test checks start
        // from zero.
        BusFaultsClear();
        BusStatsClear();
        BoardTimeReset();
        kernel::SetClockUs(0);
    }
    void TearDown() override {
        BusTraceEnable(false);
        BusUnmapAll();
        BoardCoreReset();
    }
};

// Device handler that logs what reaches it; a test passes its address as the handler context, so
// it must outlive the accesses made to the mapping.
struct Dev {
    std::vector<uint32_t> reads;
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    static uint32_t R(void* c, uint32_t a, unsigned w) {
        static_cast<Dev*>(c)->reads.push_back(a);
        // Cuts the pattern to the access width: w = 2 shifts by 16 and gives 0xA5A5, w = 4 shifts
        // by 0. A width of 0 would shift by 32, which is undefined.
        return 0xA5A5A5A5u >> (8 * (4 - w));
    }
    static void W(void* c, uint32_t a, uint32_t v, unsigned) {
        static_cast<Dev*>(c)->writes.push_back({a, v});
    }
};

TEST_F(BusTest, RamIsBigEndianOnEveryBuild) {
    uint8_t mem[16] = {};
    BusMapRam(0xF0000000u, sizeof mem, mem, "ram");
    hw::BusWrite32(0xF0000000u, 0x11223344u);
    EXPECT_EQ(mem[0], 0x11);
    EXPECT_EQ(mem[3], 0x44);
    EXPECT_EQ(hw::BusRead16(0xF0000002u), 0x3344);
    EXPECT_EQ(hw::BusRead8(0xF0000001u), 0x22);
    // The compound assignment is one bus read and one bus write: 0xBEEF | 0x0010 = 0xBEFF, so the
    // second byte becomes 0xFF. That makes three writes and three reads in total; looking at mem
    // directly is not counted.
    hw::Ptr<uint16_t> p(0xF0000004u);
    *p = 0xBEEF;
    *p |= 0x0010;
    EXPECT_EQ(mem[4], 0xBE);
    EXPECT_EQ(mem[5], 0xFF);
    EXPECT_EQ(BusStatsGet().ramWrites, 3u);
    EXPECT_EQ(BusStatsGet().ramReads, 3u);
    EXPECT_TRUE(BusFaults().empty());
}

TEST_F(BusTest, LaterMappingShadowsAndUnmapRestores) {
    Dev d;
    uint8_t mem[0x100] = {};
    BusMapDevice(0xF1000000u, 0x10000, BusHandler{Dev::R, Dev::W, &d}, "dev");
    BusMapRam(0xF1008000u, sizeof mem, mem, "ram inside");
    hw::BusWrite16(0xF1008010u, 0x1234);   // RAM
    hw::BusWrite16(0xF1000010u, 0x5678);   // device, below the RAM
    hw::BusWrite16(0xF1008100u, 0x9ABC);   // device, above the RAM
    EXPECT_EQ(mem[0x10], 0x12);
    ASSERT_EQ(d.writes.size(), 2u);
    // The handler gets the full bus address, not an offset. 0xF1008100 is the first byte after the
    // 0x100 bytes of RAM, so the device sees it again.
    EXPECT_EQ(d.writes[1].first, 0xF1008100u);
    EXPECT_EQ(hw::BusRead16(0xF1000020u), 0xA5A5);
    BusUnmap(0xF1008000u);
    hw::BusWrite16(0xF1008010u, 0x1111);
    EXPECT_EQ(d.writes.size(), 3u);
    // The 0x1111 write went to the device, so the RAM still holds the high byte of 0x1234.
    EXPECT_EQ(mem[0x10], 0x12);
}

TEST_F(BusTest, UnmappedAndStraddlingAccessesAreFaults) {
    uint8_t mem[4] = {};
    BusMapRam(0xF2000000u, sizeof mem, mem, "ram");
    EXPECT_EQ(hw::BusRead32(0xF3000000u), 0xFFFFFFFFu);
    EXPECT_EQ(hw::BusRead16(0xF2000003u), 0xFFFF);  // runs past the region's end
    hw::BusWrite8(0xF2000004u, 1);
    std::vector<BusFault> f = BusFaults();
    // One record per access, even for the read that has one byte inside the region (offset 3) and
    // one outside (offset 4).
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].addr, 0xF3000000u);
    EXPECT_FALSE(f[0].write);
    EXPECT_TRUE(f[2].write);
}

TEST_F(BusTest, TraceRecordsAccessesInOrder) {
    uint8_t mem[8] = {};
    BusMapRam(0xF2000000u, sizeof mem, mem, "ram");
    BusTraceEnable(true, 2);
    hw::BusWrite16(0xF2000000u, 0xCAFE);
    (void)hw::BusRead16(0xF2000000u);
    (void)hw::BusRead16(0xF2000000u);  // beyond the limit
    // The limit of 2 keeps the oldest entries: the write and the first read.
    ASSERT_EQ(BusTrace().size(), 2u);
    EXPECT_TRUE(BusTrace()[0].write);
    EXPECT_EQ(BusTrace()[1].value, 0xCAFEu);
}

TEST_F(BusTest, BoardRegisterPageIsStorage) {
    hw::BusWrite16(addr::kSocketCtrl, 0xF000);
    EXPECT_EQ(Regs().socketCtrl, 0xF000);
    hw::BusWrite32(addr::kOscReg, 0x00120000u);
    EXPECT_EQ(Regs().oscReg, 0x00120000u);
    // A 32-bit read over two 16-bit registers sees them in bus order.
    Regs().mode = 0x0200;
    // The mode register directly follows the socket control register, so 0xF000 is the high half
    // and 0x0200 the low half.
    EXPECT_EQ(hw::BusRead32(addr::kSocketCtrl), 0xF0000200u);
    // Generic storage for other host register ids.
    hw::BusWrite32(addr::HostRegAddr(0x30), 0xDEADBEEFu);
    EXPECT_EQ(Regs().generic[0x30], 0xDEADBEEFu);
    // The FPGA version is read-only from the bus.
    Regs().fpgaVersion = 0x0100004Au;
    hw::BusWrite32(addr::kFPGAVersion, 0);
    EXPECT_EQ(hw::BusRead32(addr::kFPGAVersion), 0x0100004Au);
    // The refused write to the version register shows up as a fault, while the stored value stays.
    EXPECT_FALSE(BusFaults().empty());
}

struct TypeCase {
    int type;
    uint32_t br0Masked, br3Masked;
    uint32_t wsReg;  // offset of the option register holding the FPGA wait states, 0 = none
};

// BusTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class BoardTypePresets : public BusTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(BoardTypePresets, MemoryControllerIsPresetPerType) {
    const TypeCase& c = GetParam();
    BoardSetType(c.type, 5);
    uint32_t immr = hw::ReadSPR638() & 0xFFFF0000u;
    EXPECT_EQ(immr, addr::kImmrBase);
    EXPECT_EQ(hw::BusRead32(immr + 0x100) & 0xFFF00000u, c.br0Masked);
    EXPECT_EQ(hw::BusRead32(immr + 0x118) & 0xFFF00000u, c.br3Masked);
    if (c.wsReg) {
        // The wait states are bits 4 to 7 of the option register, which lies 4 bytes after the
        // base register holding 0xFA400000: 0x118 + 4 for type 1, 0x100 + 4 for type 2.
        EXPECT_EQ((hw::BusRead32(immr + c.wsReg) >> 4) & 0xF, 5u);
        EXPECT_EQ(BusAccessCostNs(), board_time::AccessCostNs(5));
        // Reprogramming the wait states changes the cost of the next access.
        hw::BusWrite32(immr + c.wsReg, (hw::BusRead32(immr + c.wsReg) & ~0xF0u) | (2u << 4));
        EXPECT_EQ(BusAccessCostNs(), board_time::AccessCostNs(2));
    } else {
        // Type 0 has no such option register, so the access cost falls back to the default wait
        // states.
        EXPECT_EQ(BusAccessCostNs(), board_time::AccessCostNs(board_time::kDefaultWaitStates));
    }
    EXPECT_EQ(BoardType(), c.type);
    EXPECT_TRUE(BusFaults().empty());
}

INSTANTIATE_TEST_SUITE_P(Types, BoardTypePresets,
                         ::testing::Values(TypeCase{1, 0xFE000000u, 0xFA400000u, 0x11C},
                                           TypeCase{2, 0xFA400000u, 0u, 0x104},
                                           TypeCase{0, 0xFE000000u, 0u, 0}));

TEST_F(BusTest, FpgaAccessesAdvanceTheVirtualClock) {
    // 8 wait states: 150 ns per access, so 20 accesses are 3 us; the memory controller is free.
    for (int i = 0; i < 20; ++i) (void)hw::BusRead16(addr::kSocketCtrl);
    for (int i = 0; i < 20; ++i) (void)hw::BusRead32(addr::kMemCtrlBR3);
    // 20 x 150 ns = 3000 ns. A single access is shorter than a microsecond, so the remainders must
    // add up between accesses; rounding each one down would leave the clock at 0.
    EXPECT_EQ(kernel::ClockUs(), 3u);
}

TEST_F(BusTest, TickCounterFollowsTheClockAndWraps) {
    // The counter is the low 16 bits of the microsecond clock, so 0x1FFFE reads as 0xFFFE and is
    // two microseconds short of the wrap.
    kernel::SetClockUs(0x1FFFEu);
    uint16_t t0 = hw::BusRead16(addr::kTickCounter);
    EXPECT_EQ(t0, 0xFFFE);
    // Polling alone moves the counter on, through the wrap.
    uint16_t t = t0;
    int polls = 0;
    // A poll costs less than a microsecond, so the counter cannot jump over 0. The cap makes a
    // counter that stands still fail the test instead of hanging it.
    while (t != 0 && polls < 1000) {
        t = hw::BusRead16(addr::kTickCounter);
        ++polls;
    }
    EXPECT_EQ(t, 0);
    EXPECT_LT(polls, 1000);
}

class BusCopy : public BusTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(BusCopy, ByteBuffersRoundTripThroughBusWords) {
    size_t n = GetParam();
    uint8_t mem[32];
    BusMapRam(0xF4000000u, sizeof mem, mem, "ram");
    std::vector<uint8_t> src(n), back(n, 0);
    for (size_t i = 0; i < n; ++i) src[i] = uint8_t(0x10 + i);

    // Zero fill before each copy shows that the 0xFF padding checked below was written by the
    // copy.
    std::fill(mem, mem + sizeof mem, 0);
    hw::CopyToBus16(hw::Ptr<uint16_t>(0xF4000000u), src.data(), n);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(mem[i], src[i]);
    if (n & 1) {
        EXPECT_EQ(mem[n], 0xFF);  // the partial word is padded with the erased value
    }
    hw::CopyFromBus16(back.data(), hw::Ptr<uint16_t>(0xF4000000u), n);
    EXPECT_EQ(back, src);

    std::fill(mem, mem + sizeof mem, 0);
    std::fill(back.begin(), back.end(), 0);
    hw::CopyToBus32(hw::Ptr<uint32_t>(0xF4000000u), src.data(), n);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(mem[i], src[i]);
    // Rounds n up to whole 32-bit words: n = 5 gives 8, so bytes 5 to 7 must be padding; n = 8
    // gives 8 and the loop does not run.
    for (size_t i = n; i < ((n + 3) & ~size_t(3)); ++i) {
        EXPECT_EQ(mem[i], 0xFF);
    }
    hw::CopyFromBus32(back.data(), hw::Ptr<uint32_t>(0xF4000000u), n);
    EXPECT_EQ(back, src);
    EXPECT_TRUE(BusFaults().empty());
}

INSTANTIATE_TEST_SUITE_P(Lengths, BusCopy, ::testing::Values(0u, 1u, 2u, 3u, 5u, 8u, 15u));

TEST_F(BusTest, ProcessorHooksAreRecorded) {
    ProcessorReset();
    uint32_t s = hw::InterruptsDisable();
    EXPECT_TRUE(Processor().masked);
    // Restoring takes the state that disabling returned, and the pair must balance: one disable,
    // one restore, none unbalanced.
    hw::InterruptsRestore(s);
    EXPECT_FALSE(Processor().masked);
    hw::CacheFlush(nullptr, 64);
    EXPECT_EQ(Processor().disables, 1u);
    EXPECT_EQ(Processor().restores, 1u);
    EXPECT_EQ(Processor().unbalanced, 0u);
    EXPECT_EQ(Processor().cacheFlushBytes, 64u);
}

}  // namespace
