// The simulated NAND devices as the command engine sees them through the FPGA's CPU path:
// cycles reach only the selected sockets, programs land identically on every socket, each
// injected fault shows where the engine looks for it, contents save and load back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BoardRegs.h"
#include "BoardTime.h"
#include "Bus.h"
#include "NandBusDriver.h"
#include "SimBoard.h"
#include "SimKernel.h"

using nandtest::NandBusDriver;
using sim::nand::Fault;
using sim::nand::FaultKind;

namespace {

constexpr uint32_t kPage = NandBusDriver::kPageBytes;

std::vector<uint8_t> Pattern(uint32_t seed, size_t n = kPage) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        v[i] = uint8_t(x >> 16);
    }
    return v;
}

bool Contains(const std::vector<sim::BusFault>& faults, const std::string& text) {
    for (const sim::BusFault& f : faults)
        if (f.what.find(text) != std::string::npos) return true;
    return false;
}

class SimNand : public ::testing::Test {
protected:
    void SetUp() override { Make(sim::SimBoardConfig()); }

    void Make(const sim::SimBoardConfig& cfg) {
        board.reset();
        sim::kernel::SetClockUs(0);
        sim::BoardTimeReset();
        board.reset(new sim::SimBoard(cfg));
        // What the board layer and InitPins leave: all four sockets in the job, legacy mode,
        // chip enables low.
        sim::Regs().socketCtrl = 0xF000;
        sim::Regs().addrMode |= 0x0010;
        *bus.ctrl = 0;
    }
    sim::nand::NandDevice& Dut(unsigned d) { return board->Dut(d); }
    std::vector<uint8_t> Stored(unsigned d, uint32_t row) {
        std::vector<uint8_t> v(kPage);
        Dut(d).PageRead(row, v.data());
        return v;
    }

    std::unique_ptr<sim::SimBoard> board;
    NandBusDriver bus;
};

TEST_F(SimNand, ReadIdGivesMakerDeviceAndExtraBytesOnEverySocket) {
    bus.Cmd(0x90);
    bus.Addr(0x00);
    *bus.mask = 0xFF00;
    const uint8_t id[] = {0xAD, 0xA1, 0x80, 0x15, 0xAD};  // the list starts again after its end
    EXPECT_EQ(bus.Compare(id, sizeof id), 0);
    for (unsigned d = 0; d < 4; ++d) EXPECT_EQ(uint16_t(bus.read[d]), 0x00AD) << d;

    Dut(2).FaultAdd(Fault{FaultKind::WrongId, sim::nand::kAll, sim::nand::kAll, 0, 1, 0, 0, 0, 1, 0xDC});
    bus.Cmd(0x90);
    bus.Addr(0x00);
    EXPECT_EQ(bus.Compare(id, 1), 0);
    EXPECT_EQ(bus.Compare(id + 1, 1), 0x4);  // the device byte differs on DUT 2 only
    EXPECT_EQ(uint16_t(bus.read[2]), 0x00DC);
    EXPECT_TRUE(sim::BusFaults().empty());
}

TEST_F(SimNand, PageProgrammedOnFourSocketsHoldsTheSameBytesOnEach) {
    const std::vector<uint8_t> data = Pattern(1);
    bus.ProgramPage(130, data.data(), data.size());
    EXPECT_EQ(bus.OpStatus(400), 0);
    for (unsigned d = 0; d < 4; ++d) EXPECT_EQ(Stored(d, 130), data) << "DUT" << d;

    // Read back through the bus: the gang compare passes on every socket, and the
    // single-socket port gives each socket's bytes.
    EXPECT_EQ(bus.ReadSetup(130), 0);
    EXPECT_EQ(bus.Compare(data.data(), data.size()), 0);
    sim::Regs().mode |= 0x0200;  // single-socket mode: the port reads the DUT of bits 9-8
    for (unsigned d = 0; d < 4; ++d) {
        sim::Regs().socketCtrl = uint16_t(0xF000 | (d << 8));
        bus.ReadSetup(130);
        std::vector<uint8_t> got(kPage);
        bus.SingleRead(got.data(), got.size());
        EXPECT_EQ(got, data) << "DUT" << d;
    }
    EXPECT_TRUE(sim::BusFaults().empty());
    EXPECT_EQ(board->ContractFaults(), 0u);
}

TEST_F(SimNand, CyclesReachOnlyActiveSocketsWithChipEnableLow) {
    sim::Regs().socketCtrl = 0x7000;  // DUT 3 out of the job
    bus.CeHigh(0x2);                  // DUT 1 not enabled
    const std::vector<uint8_t> data = Pattern(2);
    bus.ProgramPage(5, data.data(), data.size());
    EXPECT_EQ(bus.OpStatus(400) & 0x5, 0);
    EXPECT_EQ(Stored(0, 5), data);
    EXPECT_EQ(Stored(2, 5), data);
    EXPECT_TRUE(Dut(1).PageErased(5));
    EXPECT_TRUE(Dut(3).PageErased(5));
    EXPECT_EQ(Dut(1).GetStats().commands, 0u);
    EXPECT_EQ(Dut(3).GetStats().commands, 0u);
    // DUT 1 is active but does not answer: its lines float (0xFF), so it fails the compare;
    // DUT 3 is not active and has no result bit.
    bus.ReadSetup(5);
    EXPECT_EQ(bus.Compare(data.data(), 16), 0x2);
}

TEST_F(SimNand, PerDutAddressCyclePutsEachSocketOnItsOwnRow) {
    const uint32_t rows[4] = {100 * 64, 101 * 64 + 3, 7, 0xFFFF};
    const std::vector<uint8_t> data = Pattern(3);
    bus.Cmd(0x80);
    bus.PageAddrPerDut(rows);
    bus.Write(data.data(), data.size());
    bus.Cmd(0x10);
    EXPECT_EQ(bus.OpStatus(400), 0);
    for (unsigned d = 0; d < 4; ++d) {
        EXPECT_EQ(Stored(d, rows[d]), data) << d;
        EXPECT_EQ(Dut(d).PagesStored(), 1u) << d;
    }
}

TEST_F(SimNand, PerDutDataWordsAndPerDutCompare) {
    // Each DUT takes its own value register in a data cycle while the select register is set.
    bus.Cmd(0x80);
    bus.PageAddr(9);
    for (unsigned d = 0; d < 4; ++d) bus.value[d] = uint16_t(0x10 + d);
    *bus.select = 0xFFFF;
    *bus.gang = 0;
    *bus.select = 0;
    bus.Cmd(0x10);
    bus.OpStatus(400);
    for (unsigned d = 0; d < 4; ++d) EXPECT_EQ(Stored(d, 9)[0], 0x10 + d);

    // Bus-mode bit 3: each DUT is compared against its own value register.
    bus.ReadSetup(9);
    sim::Regs().addrMode |= 0x0008;
    for (unsigned d = 0; d < 4; ++d) bus.value[d] = uint16_t(0x10 + d);
    bus.value[1] = 0x55;
    EXPECT_EQ(*bus.gang, 0x2);
    sim::Regs().addrMode &= uint16_t(~0x0008);
    for (unsigned d = 0; d < 4; ++d) EXPECT_EQ(uint16_t(bus.read[d]), 0x10 + d);
}

TEST_F(SimNand, ProgramOnlyClearsBitsAndEraseRestoresOnes) {
    std::vector<uint8_t> a(kPage, 0xF0), b(kPage, 0x3C);
    bus.ProgramPage(64, a.data(), a.size());
    bus.OpStatus(400);
    bus.ProgramPage(64, b.data(), b.size());
    bus.OpStatus(400);
    EXPECT_EQ(Stored(0, 64), std::vector<uint8_t>(kPage, 0x30));
    bus.EraseBlock(1);
    EXPECT_EQ(bus.OpStatus(3000), 0);
    for (unsigned d = 0; d < 4; ++d) EXPECT_TRUE(Dut(d).PageErased(64));
    // A program of all ones holds no storage.
    std::vector<uint8_t> ones(kPage, 0xFF);
    bus.ProgramPage(65, ones.data(), ones.size());
    bus.OpStatus(400);
    EXPECT_EQ(Dut(0).PagesStored(), 0u);
}

// Sockets holding the same bytes keep them once; whatever changes one socket's page later
// leaves the others' bytes as they were.
TEST_F(SimNand, SocketsWithTheSameBytesStayIndependent) {
    const std::vector<uint8_t> data = Pattern(7), other = Pattern(8);
    const uint32_t row = 130, bad = 5;
    ASSERT_NE(data[2048], 0x00);  // the mark below changes the page
    bus.ProgramPage(row, data.data(), data.size());
    EXPECT_EQ(bus.OpStatus(400), 0);
    bus.ProgramPage(bad * 64, data.data(), data.size());
    EXPECT_EQ(bus.OpStatus(400), 0);
    for (unsigned d = 1; d < 4; ++d) EXPECT_EQ(Dut(d).PageData(row), Dut(0).PageData(row)) << d;

    sim::Regs().socketCtrl = 0x8000;  // only DUT 3: programmed again, bits only cleared
    bus.ProgramPage(row, other.data(), other.size());
    EXPECT_EQ(bus.OpStatus(400), 0);
    std::vector<uint8_t> both(kPage);
    for (uint32_t i = 0; i < kPage; ++i) both[i] = data[i] & other[i];
    EXPECT_EQ(Stored(3, row), both);
    sim::Regs().socketCtrl = 0x2000;  // only DUT 1: its block erased
    bus.EraseBlock(row / 64);
    EXPECT_EQ(bus.OpStatus(3000), 0);
    EXPECT_TRUE(Dut(1).PageErased(row));
    Dut(2).PageWrite(row, other.data());  // the back door
    EXPECT_EQ(Stored(2, row), other);
    Dut(0).FactoryBadBlockAdd(bad);  // writes the mark into page 0 of the block
    EXPECT_EQ(Stored(0, bad * 64)[2048], 0x00);
    for (unsigned d = 1; d < 4; ++d) EXPECT_EQ(Stored(d, bad * 64), data) << d;
    EXPECT_EQ(Stored(0, row), data);
    EXPECT_EQ(Stored(3, row), both);
    EXPECT_EQ(Stored(2, row), other);
    EXPECT_TRUE(sim::BusFaults().empty());
}

TEST_F(SimNand, OperationsTakeTheirTimeOnTheVirtualClock) {
    const uint64_t t0 = sim::Fpga::NowNs();
    std::vector<uint8_t> data = Pattern(4);
    bus.ProgramPage(0, data.data(), data.size());
    const uint64_t started = sim::Fpga::NowNs();
    EXPECT_TRUE(Dut(0).Busy(started));
    EXPECT_GE(Dut(0).BusyUntilNs(), started + 200000 - 2000);
    EXPECT_LE(Dut(0).BusyUntilNs(), started + 200000);
    // Each bus access cost its wait states: 2112 data cycles and 12 more accesses at 150 ns.
    EXPECT_GE(started - t0, (2112u + 12u) * sim::board_time::AccessCostNs(8) - 1000);
    EXPECT_EQ(bus.OpStatus(400), 0);
    EXPECT_GE(sim::Fpga::NowNs(), started + 200000);

    bus.EraseBlock(0);
    const uint64_t e = sim::Fpga::NowNs();
    EXPECT_EQ(bus.OpStatus(100), 0x0F);  // still busy after 100 us
    EXPECT_EQ(bus.OpStatus(3000), 0);
    EXPECT_GE(sim::Fpga::NowNs(), e + 2000000);
}

TEST_F(SimNand, CycleToBusyDeviceIsRecordedAsContractFault) {
    std::vector<uint8_t> data = Pattern(5);
    bus.ProgramPage(3, data.data(), data.size());
    bus.Cmd(0x00);  // not allowed while programming
    bus.Addr(0x00);
    EXPECT_GE(board->ContractFaults(), 8u);  // one command and one address cycle on each DUT
    EXPECT_TRUE(Contains(sim::BusFaults(), "DUT0 (socket 4): command 0x00 while busy"));
    EXPECT_TRUE(Contains(sim::BusFaults(), "DUT3 (socket 1): address cycle while busy"));
    sim::BusFaultsClear();
    // Status and reset are allowed while busy.
    bus.Cmd(0x70);
    (void)uint16_t(*bus.gang);
    bus.Cmd(0xFF);
    EXPECT_TRUE(sim::BusFaults().empty());
    // A data read of a page that is still loading is a fault too.
    bus.WaitReady(50);
    bus.Cmd(0x00);
    bus.PageAddr(3);
    bus.Cmd(0x30);
    (void)uint16_t(*bus.gang);
    EXPECT_TRUE(Contains(sim::BusFaults(), "data read while busy"));
}

TEST_F(SimNand, ProtocolMistakesOfTheCpuPathAreRecorded) {
    struct Case {
        const char* name;
        void (*act)(NandBusDriver&);
        const char* text;
    };
    const Case cases[] = {
        {"legacy mode off", [](NandBusDriver& d) { sim::Regs().addrMode = 0; d.Cmd(0xFF); },
         "NAND legacy mode is off"},
        {"CLE and ALE", [](NandBusDriver& b) { *b.ctrl |= 0x30u; *b.gang = 0xFF; *b.ctrl &= ~0x30u; },
         "CLE and ALE both high"},
        {"read with CLE", [](NandBusDriver& b) { *b.ctrl |= 0x10u; (void)uint16_t(*b.gang); *b.ctrl &= ~0x10u; },
         "gang read with CLE or ALE high"},
        {"confirm without set-up", [](NandBusDriver& b) { b.Cmd(0x10); }, "program confirm 0x10 without"},
        {"erase confirm", [](NandBusDriver& b) { b.Cmd(0xD0); }, "erase confirm 0xD0 without"},
        {"unknown command", [](NandBusDriver& b) { b.Cmd(0x42); }, "unknown command 0x42"},
        {"no register", [](NandBusDriver&) { (void)uint16_t(*hw::Ptr<uint16_t>(sim::addr::kFB + 0x50)); },
         "without a register"},
    };
    for (const Case& c : cases) {
        Make(sim::SimBoardConfig());
        c.act(bus);
        EXPECT_TRUE(Contains(sim::BusFaults(), c.text)) << c.name;
    }
    // State machine owns the bus.
    Make(sim::SimBoardConfig());
    board->fpga().smOwnsBus = true;
    bus.Cmd(0xFF);
    EXPECT_TRUE(Contains(sim::BusFaults(), "state machine owns the bus"));
    EXPECT_EQ(Dut(0).GetStats().commands, 0u);
    // Another adapter: the pins never reach the devices.
    sim::SimBoardConfig other;
    other.legacyAdapter = false;
    Make(other);
    bus.Cmd(0xFF);
    EXPECT_TRUE(Contains(sim::BusFaults(), "adapter's pins are not routed"));
    EXPECT_EQ(Dut(0).GetStats().commands, 0u);
}

// Every fault, where the engine would see it. The fault sits on DUT 1; the others pass.
TEST_F(SimNand, EachInjectedFaultShowsAsTheEngineSeesIt) {
    const std::vector<uint8_t> data = Pattern(6);
    struct Case {
        const char* name;
        Fault fault;
        // What the engine checks after the operation: mismatch mask of DUT 1 expected.
        uint16_t programStatus, eraseStatus, readCompare, idCompare;
        bool dataOnDut1;
    };
    auto F = [](FaultKind k) {
        Fault f;
        f.kind = k;
        return f;
    };
    Fault prog = F(FaultKind::ProgramFail);
    prog.block = 2;
    prog.page = 0;
    Fault erase = F(FaultKind::EraseFail);
    erase.block = 2;
    Fault flip = F(FaultKind::ReadBitFlip);
    flip.column = 17;
    flip.bits = 0x08;
    Fault wrongId = F(FaultKind::WrongId);
    wrongId.idValue = 0xEC;
    const Case cases[] = {
        {"program-fail", prog, 0x2, 0, 0x2, 0, false},
        {"erase-fail", erase, 0, 0x2, 0, 0, true},
        {"bit-flip", flip, 0, 0, 0x2, 0, true},
        {"never-ready", F(FaultKind::NeverReady), 0x2, 0x2, 0x2, 0, false},
        {"wrong-id", wrongId, 0, 0, 0, 0x2, true},
        {"missing", F(FaultKind::Missing), 0x2, 0x2, 0x2, 0x2, false},
        {"write-protect", F(FaultKind::WriteProtect), 0x2, 0x2, 0x2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(sim::SimBoardConfig());
        Dut(1).FaultAdd(c.fault);
        bus.Cmd(0x90);
        bus.Addr(0);
        *bus.mask = 0xFF00;
        const uint8_t maker = 0xAD;
        EXPECT_EQ(bus.Compare(&maker, 1), c.idCompare);
        if (c.fault.kind != FaultKind::NeverReady) {
            bus.Cmd(0xFF);
            EXPECT_EQ(bus.WaitReady(20) & 0xD, 0);
        }
        bus.ProgramPage(2 * 64, data.data(), data.size());
        EXPECT_EQ(bus.OpStatus(400), c.programStatus);
        bus.ReadSetup(2 * 64);
        EXPECT_EQ(bus.Compare(data.data(), data.size()), c.readCompare);
        EXPECT_EQ(Stored(1, 2 * 64) == data, c.dataOnDut1);
        EXPECT_EQ(Stored(0, 2 * 64), data);
        bus.EraseBlock(2);
        EXPECT_EQ(bus.OpStatus(3000), c.eraseStatus);
        EXPECT_TRUE(Dut(0).PageErased(2 * 64));
        // None of the faults makes the driver's cycles protocol mistakes, except that it goes on
        // talking to a device that never became ready.
        if (c.fault.kind != FaultKind::NeverReady) {
            EXPECT_EQ(board->ContractFaults(), 0u);
        }
    }
}

TEST(SimNandFaultNames, EveryKindHasANameThatReadsBack) {
    const char* names[] = {"program-fail", "erase-fail", "bit-flip", "stuck-bits", "never-ready",
                           "wrong-id", "missing", "write-protect", "goes-bad"};
    for (const char* n : names) {
        FaultKind k;
        ASSERT_TRUE(sim::nand::FaultFromName(n, &k)) << n;
        EXPECT_STREQ(sim::nand::FaultName(k), n);
    }
    EXPECT_FALSE(sim::nand::FaultFromName("program_fail", nullptr));
}

TEST_F(SimNand, BitErrorsOneOffAndStuck) {
    const std::vector<uint8_t> data = Pattern(7);
    bus.ProgramPage(70, data.data(), data.size());
    bus.OpStatus(400);
    Fault once;
    once.kind = FaultKind::ReadBitFlip;
    once.block = 1;
    once.page = 6;
    once.column = 2048;
    once.bits = 0x81;
    once.times = 1;
    Dut(3).FaultAdd(once);
    Fault stuck;
    stuck.kind = FaultKind::ReadStuckBits;
    stuck.block = 1;
    stuck.page = 6;
    stuck.column = 5;
    stuck.bits = 0x01;
    stuck.stuckValue = uint8_t(~data[5]);
    Dut(2).FaultAdd(stuck);
    for (int pass = 0; pass < 3; ++pass) {
        bus.ReadSetup(70);
        std::vector<uint16_t> masks(kPage);
        for (uint32_t i = 0; i < kPage; ++i) {
            *bus.cmp = data[i];
            masks[i] = *bus.gang;
        }
        EXPECT_EQ(masks[5], 0x4) << pass;  // stuck: every read
        EXPECT_EQ(masks[2048], pass == 0 ? 0x8 : 0) << pass;  // one-off: first read only
        uint32_t others = 0;
        for (uint32_t i = 0; i < kPage; ++i)
            if (i != 5 && i != 2048 && masks[i]) ++others;
        EXPECT_EQ(others, 0u);
    }
    EXPECT_EQ(Dut(3).Faults()[0].hits, 1u);
    // The stored bytes are untouched: the errors are in the reading.
    EXPECT_EQ(Stored(2, 70), data);
    EXPECT_EQ(Stored(3, 70), data);
}

TEST_F(SimNand, FactoryBadBlockMarksWhereTheDeviceFilePutsThem) {
    Dut(1).FactoryBadBlockAdd(7);
    board->Socket(2).FactoryBadBlockAdd(8);  // socket 2 = DUT 2
    // Mark read as the bad-block scan does: column 2048 of pages 0 and 1, erased value 0xFF.
    uint16_t bad[2] = {};
    for (uint32_t block : {7u, 8u}) {
        for (uint32_t page = 0; page < 2; ++page) {
            bus.ReadSetup(block * 64 + page, 2048);
            *bus.mask = 0xFF00;
            *bus.cmp = 0xFF;
            bad[block - 7] = uint16_t(bad[block - 7] | *bus.gang);
        }
    }
    EXPECT_EQ(bad[0], 0x2);
    EXPECT_EQ(bad[1], 0x4);
    EXPECT_TRUE(Dut(1).FactoryBad(7));
    EXPECT_EQ(Stored(1, 7 * 64)[2048], 0x00);
    EXPECT_EQ(Stored(1, 7 * 64 + 1)[2048], 0xFF);
    // A factory bad block refuses erase and keeps its mark.
    bus.EraseBlock(7);
    EXPECT_EQ(bus.OpStatus(3000), 0x2);
    EXPECT_EQ(Stored(1, 7 * 64)[2048], 0x00);

    // A device whose maker marks page 1 instead.
    sim::nand::NandConfig cfg;
    cfg.factoryMarkPages = 0x2;
    sim::nand::NandDevice other(cfg);
    other.FactoryBadBlockAdd(9);
    std::vector<uint8_t> p0(kPage), p1(kPage);
    other.PageRead(9 * 64, p0.data());
    other.PageRead(9 * 64 + 1, p1.data());
    EXPECT_EQ(p0[2048], 0xFF);
    EXPECT_EQ(p1[2048], 0x00);
    EXPECT_EQ(other.PagesStored(), 1u);
}

TEST_F(SimNand, BlockGoesBadDuringTheJob) {
    Fault f;
    f.kind = FaultKind::GoesBad;
    f.block = 7;
    f.after = 2;  // two good operations, then bad
    Dut(3).FaultAdd(f);
    const std::vector<uint8_t> data = Pattern(8);
    bus.EraseBlock(7);
    EXPECT_EQ(bus.OpStatus(3000), 0);
    bus.ProgramPage(7 * 64, data.data(), data.size());
    EXPECT_EQ(bus.OpStatus(400), 0);
    bus.ProgramPage(7 * 64 + 1, data.data(), data.size());
    EXPECT_EQ(bus.OpStatus(400), 0x8);
    EXPECT_TRUE(Dut(3).WentBad(7));
    bus.EraseBlock(7);
    EXPECT_EQ(bus.OpStatus(3000), 0x8);
    // Its mark pages now read a bad-block mark where the scan looks.
    for (uint32_t page = 0; page < 2; ++page) {
        bus.ReadSetup(7 * 64 + page, 2048);
        *bus.cmp = 0xFF;
        EXPECT_EQ(*bus.gang & 0x8, 0x8) << page;
    }
    EXPECT_FALSE(Dut(3).WentBad(8));
}

TEST_F(SimNand, MissingSocketReadsAsFloatingBus) {
    board->SocketPopulate(2, false);
    bus.Cmd(0x90);
    bus.Addr(0);
    *bus.mask = 0xFF00;
    *bus.cmp = 0xAD;
    EXPECT_EQ(*bus.gang, 0x4);
    EXPECT_EQ(uint16_t(bus.read[2]), 0x00FF);  // pull-ups
    // A bus without pull-ups holds the last value driven on the socket's lines.
    sim::SimBoardConfig cfg;
    cfg.floatMode = sim::Fpga::FloatMode::Hold;
    cfg.populated = 0xB;
    Make(cfg);
    bus.Cmd(0x90);
    bus.Addr(0);
    *bus.cmp = 0xAD;
    EXPECT_EQ(*bus.gang, 0x4);
    EXPECT_EQ(uint16_t(bus.read[2]), 0x0000);  // the address byte still on its lines
    bus.Cmd(0x70);
    *bus.cmp = 0xE0;
    *bus.mask = 0xFF00;
    EXPECT_EQ(*bus.gang, 0x4);
    EXPECT_EQ(uint16_t(bus.read[2]), 0x0070);
}

TEST_F(SimNand, PowerAndConnection) {
    board->Dut(1).SetConnected(false);
    board->Dut(2).SetPowered(false);
    bus.Cmd(0xFF);
    EXPECT_EQ(Dut(1).GetStats().commands, 0u);
    EXPECT_EQ(Dut(2).GetStats().commands, 0u);
    EXPECT_EQ(bus.WaitReady(20), 0x0);  // floating 0xFF has the ready bit
    EXPECT_EQ(bus.OpStatus(20), 0x6);   // ... and the fail bit
    board->PowerSet(true);
    board->ConnectSet(true);
    bus.Cmd(0xFF);
    EXPECT_EQ(bus.OpStatus(20), 0);
}

TEST_F(SimNand, OtpAreaBehindItsEntrySequence) {
    sim::SimBoardConfig cfg;
    cfg.device.otpEntry = {0x29, 0x17, 0x04, 0x19};
    cfg.device.otpPages = 4;
    Make(cfg);
    const std::vector<uint8_t> data = Pattern(9);
    for (uint8_t c : cfg.device.otpEntry) bus.Cmd(c);
    bus.ProgramPage(2, data.data(), data.size());
    EXPECT_EQ(bus.OpStatus(400), 0);
    bus.ReadSetup(2);
    EXPECT_EQ(bus.Compare(data.data(), data.size()), 0);
    bus.Cmd(0xFF);  // reset leaves the OTP area
    bus.WaitReady(20);
    EXPECT_TRUE(Dut(0).PageErased(2));
    bus.ReadSetup(2);
    EXPECT_EQ(bus.Compare(data.data(), 8), 0xF);
    std::vector<uint8_t> otp(kPage);
    Dut(3).OtpPageRead(2, otp.data());
    EXPECT_EQ(otp, data);
    EXPECT_EQ(board->ContractFaults(), 0u);
}

TEST_F(SimNand, SavedContentsLoadBackIdentically) {
    sim::SimBoardConfig cfg;
    cfg.device.geo.blocks = 8;  // a small device keeps the file small
    Make(cfg);
    for (uint32_t row : {0u, 1u, 65u, 511u}) {
        const std::vector<uint8_t> d = Pattern(row + 20);
        bus.ProgramPage(row, d.data(), d.size());
        EXPECT_EQ(bus.OpStatus(400), 0);
    }
    Dut(1).FactoryBadBlockAdd(3);
    const std::string path = ::testing::TempDir() + "sim_nand_save.bin";
    std::string err;
    ASSERT_TRUE(Dut(1).Save(path, &err)) << err;
    EXPECT_EQ(uint64_t(std::filesystem::file_size(path)), uint64_t(8 * 64 * kPage));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Raw page order: page 65 starts at 65 * 2112.
    std::vector<uint8_t> raw(kPage);
    for (int p = 0; p <= 65; ++p) ASSERT_EQ(std::fread(raw.data(), 1, kPage, f), kPage);
    std::fclose(f);
    EXPECT_EQ(raw, Pattern(85));

    sim::nand::NandDevice fresh(cfg.device);
    ASSERT_TRUE(fresh.Load(path, &err)) << err;
    EXPECT_EQ(fresh.PagesStored(), Dut(1).PagesStored());
    for (uint32_t p = 0; p < 8 * 64; ++p) {
        std::vector<uint8_t> a(kPage), b(kPage);
        fresh.PageRead(p, a.data());
        Dut(1).PageRead(p, b.data());
        ASSERT_EQ(a, b) << p;
    }
    // A file of another size is refused and leaves the device as it was.
    sim::nand::NandConfig big;
    sim::nand::NandDevice other(big);
    EXPECT_EQ(big.geo.DeviceBytes(), 138412032u);
    EXPECT_FALSE(other.Load(path, &err));
    EXPECT_NE(err.find("138412032"), std::string::npos) << err;
    EXPECT_FALSE(other.Load(path + ".none", &err));
    std::remove(path.c_str());
}

// The same scripted run gives the same bytes, counts and virtual time on every build.
TEST_F(SimNand, ScriptedRunIsTheSameOnEveryBuild) {
    Dut(2).FactoryBadBlockAdd(3);
    Fault flip;
    flip.kind = FaultKind::ReadBitFlip;
    flip.column = 100;
    flip.bits = 0x10;
    flip.times = 2;
    Dut(1).FaultAdd(flip);
    uint32_t h = 2166136261u;
    auto mix = [&h](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 16777619u;
        }
    };
    for (uint32_t block = 2; block < 5; ++block) {
        bus.EraseBlock(block);
        mix(bus.OpStatus(3000));
        for (uint32_t p = 0; p < 4; ++p) {
            const std::vector<uint8_t> d = Pattern(block * 64 + p);
            bus.ProgramPage(block * 64 + p, d.data(), d.size());
            mix(bus.OpStatus(400));
            bus.ReadSetup(block * 64 + p);
            mix(bus.Compare(d.data(), d.size()));
        }
    }
    for (unsigned d = 0; d < 4; ++d)
        for (uint32_t row = 2 * 64; row < 5 * 64; ++row) {
            std::vector<uint8_t> v(kPage);
            Dut(d).PageRead(row, v.data());
            for (uint8_t b : v) mix(b);
        }
    mix(uint32_t(sim::kernel::ClockUs()));
    mix(uint32_t(board->fpga().stats.gangReads));
    EXPECT_EQ(sim::kernel::ClockUs(), 22726u);
    EXPECT_EQ(h, 2030072823u);
}

}  // namespace
