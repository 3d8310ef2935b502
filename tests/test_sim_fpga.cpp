// The simulated FPGA's registers, block RAM, bus widths and the per-DUT entry points the state
// machine uses, seen through the bus.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BoardRegs.h"
#include "Bus.h"
#include "NandBusDriver.h"
#include "SimBoard.h"
#include "SimKernel.h"

namespace {

using nandtest::NandBusDriver;
namespace addr = sim::addr;

class SimFpga : public ::testing::Test {
protected:
    void SetUp() override { Make(sim::SimBoardConfig()); }
    void Make(const sim::SimBoardConfig& cfg) {
        board.reset();
        sim::kernel::SetClockUs(0);
        board.reset(new sim::SimBoard(cfg));
        sim::Regs().socketCtrl = 0xF000;
        sim::Regs().addrMode |= 0x0010;
        *bus.ctrl = 0;
    }
    std::unique_ptr<sim::SimBoard> board;
    NandBusDriver bus;
};

TEST_F(SimFpga, RegistersOfTheRegisterTestReadBackWhatWasWritten) {
    const uint32_t regs[] = {addr::kGangCompare, addr::kDutValue0, addr::kDutValue0 + 2,
                             addr::kDutValue0 + 4, addr::kDutValue0 + 6, addr::kDutSelect,
                             addr::kGangCompareMask};
    const uint16_t patterns[] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0xDEAD};
    for (uint16_t p : patterns)
        for (size_t i = 0; i < sizeof regs / sizeof regs[0]; ++i) {
            const uint16_t v = uint16_t(p + i);
            hw::Ptr<uint16_t> r(regs[i]);
            *r = v;
            EXPECT_EQ(uint16_t(*r), v) << std::hex << regs[i];
        }
    // The per-DUT read registers only latch gang reads.
    hw::Ptr<uint16_t> rd(addr::kDutRead0 + 2);
    *rd = 0x1234;
    EXPECT_EQ(uint16_t(*rd), 0);
    // The control register is 32 bits wide; its halves and bytes can be reached alone.
    *bus.ctrl = 0x12345678u;
    EXPECT_EQ(uint32_t(*bus.ctrl), 0x12345678u);
    EXPECT_EQ(uint16_t(*hw::Ptr<uint16_t>(addr::kNandCtrl + 2)), 0x5678);
    *hw::Ptr<uint8_t>(addr::kNandCtrl + 3) = 0x0F;
    EXPECT_EQ(board->fpga().nandCtrl, 0x1234560Fu);
    EXPECT_TRUE(sim::BusFaults().empty());
}

TEST_F(SimFpga, ThirtyTwoBitAccessOfSixteenBitRegistersIsTwoAccesses) {
    hw::Ptr<uint32_t> pair(addr::kDutValue0);
    *pair = 0xAAAA5555u;
    EXPECT_EQ(board->fpga().dutValue[0], 0xAAAA);
    EXPECT_EQ(board->fpga().dutValue[1], 0x5555);
    EXPECT_EQ(uint32_t(*pair), 0xAAAA5555u);
    // A byte access of the gang port is one cycle carrying that byte.
    *bus.ctrl |= 0x10u;
    *hw::Ptr<uint8_t>(addr::kGangPort) = 0x90;
    *bus.ctrl &= ~0x10u;
    bus.Addr(0);
    *bus.cmp = 0xAD;
    *bus.mask = 0xFF00;
    EXPECT_EQ(uint8_t(*hw::Ptr<uint8_t>(addr::kGangPort + 1)), 0);
    EXPECT_EQ(board->Dut(0).GetStats().idReads, 1u);
}

TEST_F(SimFpga, VersionRegisterCarriesEveryClassification) {
    struct V {
        uint16_t version;
        uint8_t revision;
    };
    const V table[] = {{0x0007, 0}, {0x0008, 0}, {0x1000, 0}, {0xF019, 0}, {0xF110, 2},
                       {0xF111, 6}, {0xF116, 0}, {0xF112, 1}, {0xF112, 2}, {0xF117, 0}};
    for (const V& v : table) {
        sim::SimBoardConfig cfg;
        cfg.fpgaVersion = v.version;
        cfg.fpgaRevision = v.revision;
        Make(cfg);
        hw::Ptr<uint32_t> reg(addr::HostRegAddr(0xc));
        EXPECT_EQ(uint32_t(*reg), (uint32_t(v.revision) << 24) | v.version);
        EXPECT_EQ(board->fpga().Version(), v.version);
        EXPECT_EQ(board->fpga().Revision(), v.revision);
    }
}

TEST_F(SimFpga, BlockRamIsBusRamInBusOrder) {
    const uint32_t rams[] = {sim::Fpga::kPageRam, sim::Fpga::kAddrRam, sim::Fpga::kPageBuf2,
                             sim::Fpga::kErrRecords, sim::Fpga::kStreamRam};
    const uint64_t ramBefore = sim::BusStatsGet().ramWrites;
    for (uint32_t off : rams) {
        hw::Ptr<uint32_t> w(addr::kFB + off);
        w[1] = 0x12345678u;
        EXPECT_EQ(uint32_t(w[1]), 0x12345678u);
        EXPECT_EQ(uint8_t(*hw::Ptr<uint8_t>(addr::kFB + off + 4)), 0x12);
        EXPECT_EQ(uint16_t(*hw::Ptr<uint16_t>(addr::kFB + off + 6)), 0x5678);
        EXPECT_EQ(board->fpga().RamLoad32(off + 4), 0x12345678u);
    }
    EXPECT_EQ(sim::BusStatsGet().ramWrites - ramBefore, 5u);  // served by the decoder
    // The streaming page RAM is readable through its board window, not writable.
    board->fpga().RamStore32(sim::Fpga::kStreamRam + 0x4700, 0xCAFEF00Du);
    EXPECT_EQ(uint32_t(*hw::Ptr<uint32_t>(addr::kStreamRamWindow + 0x4700)), 0xCAFEF00Du);
    *hw::Ptr<uint32_t>(addr::kStreamRamWindow) = 1;
    ASSERT_EQ(sim::BusFaults().size(), 1u);
    EXPECT_EQ(sim::BusFaults()[0].what, "write to the streaming page RAM window");
}

TEST_F(SimFpga, DataPinModeDrivesThePinsWithoutACycle) {
    sim::SimBoardConfig cfg;
    cfg.floatMode = sim::Fpga::FloatMode::Hold;
    cfg.populated = 0x7;  // socket 1 (DUT 3) empty
    Make(cfg);
    bus.Cmd(0x90);
    bus.Addr(0);
    const uint64_t in = board->Dut(0).GetStats().dataIn;
    // Data-pin mode: control bit 6 with legacy pin register bit 6.
    *bus.ctrl |= 0x40u;
    sim::Regs().oscEnable |= 0x40u;
    *bus.gang = 0xFFFF;
    sim::Regs().oscEnable &= ~0x40u;
    EXPECT_EQ(board->Dut(0).GetStats().dataIn, in);
    // The next read samples the device on the populated sockets and the precharged lines on
    // the empty one.
    *bus.cmp = 0xAD;
    *bus.mask = 0xFF00;
    EXPECT_EQ(uint16_t(*bus.gang), 0x8);
    EXPECT_EQ(uint16_t(bus.read[3]), 0x00FF);
    EXPECT_EQ(uint16_t(bus.read[0]), 0x00AD);
}

TEST_F(SimFpga, SingleSocketPortReachesTheNamedSocketOnly) {
    sim::Regs().socketCtrl = 0xF000 | (2u << 8);
    sim::Regs().mode |= 0x0200;
    *bus.ctrl |= 0x10u;
    *bus.single = 0xFF;
    *bus.ctrl &= ~0x10u;
    for (unsigned d = 0; d < 4; ++d)
        EXPECT_EQ(board->Dut(d).GetStats().resets, d == 2 ? 1u : 0u) << d;
    sim::kernel::AdvanceUs(5);  // tRST
    bus.Cmd(0x90);
    bus.Addr(0);
    EXPECT_EQ(uint16_t(*bus.single), 0x00AD);
    EXPECT_EQ(uint16_t(*bus.single), 0x00A1);
    EXPECT_EQ(board->fpga().ContractFaultCount(), 0u);
    // In gang mode the port reads the first socket of the job.
    sim::Regs().mode &= uint16_t(~0x0200);
    sim::Regs().socketCtrl = 0xC000;  // DUTs 2 and 3
    bus.Cmd(0x90);
    bus.Addr(0);
    const uint64_t before = board->Dut(2).GetStats().idReads;
    EXPECT_EQ(uint16_t(*bus.single), 0x00AD);
    EXPECT_EQ(board->Dut(2).GetStats().idReads, before + 1);
}

TEST_F(SimFpga, PerDutEntryPointsDriveOneDeviceWhateverItsChipEnable) {
    sim::Fpga& f = board->fpga();
    *bus.ctrl = 0x0F;  // every chip enable high: the CPU path reaches nobody
    std::vector<uint8_t> page(2112);
    for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i * 7);
    const uint8_t row[4] = {0, 0, 0x41, 0x00};
    f.DutCommand(1, 0x80);
    for (uint8_t a : row) f.DutAddress(1, a);
    f.DutDataWriteBlock(1, page.data(), 2000);
    for (size_t i = 2000; i < page.size(); ++i) f.DutDataWrite(1, page[i]);
    f.DutCommand(1, 0x10);
    EXPECT_TRUE(f.DutBusy(1));
    EXPECT_FALSE(f.DutBusy(0));
    sim::kernel::AdvanceUs(200);
    EXPECT_FALSE(f.DutBusy(1));
    EXPECT_TRUE(board->Dut(0).PageErased(0x41));
    f.DutCommand(1, 0x00);
    for (uint8_t a : row) f.DutAddress(1, a);
    f.DutCommand(1, 0x30);
    sim::kernel::AdvanceUs(25);
    std::vector<uint8_t> got(2112);
    got[0] = uint8_t(f.DutDataRead(1));
    f.DutDataReadBlock(1, got.data() + 1, 2111);
    EXPECT_EQ(got, page);
    // An empty socket reads as a floating bus.
    board->SocketPopulate(3, false);
    EXPECT_EQ(f.DutDataRead(3), 0x00FF);
    EXPECT_EQ(f.ContractFaultCount(), 0u);
}

}  // namespace
