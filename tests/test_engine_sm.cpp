// The command engine's state-machine path on the simulated FPGA: parameters, pipelined
// program and compare runs with the model's contract checks, results, timeouts and the
// attribution of bit errors to sectors.
#include <memory>

#include "NandDevice.h"
#include "test_engine_rig.h"

namespace {

using enginetest::BoardCfg;
using enginetest::Catch;
using enginetest::kPageBytes;
using enginetest::PageAddr;
using enginetest::Pattern;
using enginetest::Raised;
using enginetest::Rig;

constexpr uint32_t FB = sim::addr::kFB;

class EngineSm : public ::testing::Test {
protected:
    explicit EngineSm(uint16_t version = 0xF116, uint8_t revision = 6)
        : rig(new Rig(BoardCfg(version, revision))) {}
    void SetUp() override {
        rig->InitSM();
        rig->api->PinSet(8, 0);
        *hw::Ptr<u16>(sim::addr::kGangCompareMask) = 0xFF00;
        for (int d = 0; d < 4; ++d) blocks[d] = 10 + 7 * d;
    }
    uint32_t Row(int d, uint32_t page) const { return blocks[d] * 64 + page; }
    void Rows(uint32_t page, uint32_t rows[4]) const {
        for (int d = 0; d < 4; ++d) rows[d] = Row(d, page);
    }

    // The device algorithm's pipeline: address and data of page p go into set and buffer
    // p mod 2 while page p-1 runs; the previous result is collected just before the start.
    std::vector<UCHAR> RunPages(bool program, uint32_t pages, uint32_t firstSeed = 1) {
        NANDHardwareAPI* a = rig->api;
        std::vector<UCHAR> results;
        a->SM_SetSwitchMask(2, 1);
        bool s = false;
        for (uint32_t p = 0; p < pages; ++p) {
            uint32_t rows[4];
            Rows(p, rows);
            ULONG addr[5];
            PageAddr(rows, addr);
            a->SM_SetNandAddr(addr, s);
            const std::vector<uint8_t> data = Pattern(firstSeed + p);
            a->CopyData2BRAM(data.data(), s, kPageBytes);
            if (p > 0) results.push_back(program ? a->SM_ProgData_GetResult() : a->SM_VerData_GetResult());
            if (program)
                a->SM_DataWriteBuff8(kPageBytes, s);
            else
                a->SM_DataCompareBuff8(kPageBytes, s, true);
            s = !s;
        }
        results.push_back(program ? a->SM_ProgData_GetResult() : a->SM_VerData_GetResult());
        a->SM_ResetSwitchMask();
        return results;
    }

    std::unique_ptr<Rig> rig;
    uint32_t blocks[4];
};

TEST_F(EngineSm, PipelinedProgramAndCompare) {
    const uint32_t pages = 6;
    EXPECT_EQ(RunPages(true, pages), std::vector<UCHAR>(pages, 0));
    for (unsigned d = 0; d < 4; ++d)
        for (uint32_t p = 0; p < pages; ++p)
            ASSERT_EQ(rig->Page(d, Row(d, p)), Pattern(1 + p)) << "DUT " << d << " page " << p;
    EXPECT_EQ(RunPages(false, pages), std::vector<UCHAR>(pages, 0));
    EXPECT_EQ(u32(*rig->api->m_SM_BITERR_REG), 0u);
    // Compared against other data, every page differs on every DUT.
    const std::vector<UCHAR> diff = RunPages(false, pages, 100);
    for (UCHAR r : diff) EXPECT_EQ(r & 0x0F, 0x0F);
    EXPECT_TRUE(rig->Faults().empty()) << rig->Faults().front();
}

TEST_F(EngineSm, CompareCountsBitErrorsAndRecordsThem) {
    RunPages(true, 4);
    auto flip = [&](unsigned dut, uint32_t page, uint32_t column, uint8_t bits) {
        sim::nand::Fault f;
        f.kind = sim::nand::FaultKind::ReadBitFlip;
        f.block = blocks[dut];
        f.page = page;
        f.column = column;
        f.bits = bits;
        rig->board.Dut(dut).FaultAdd(f);
    };
    flip(2, 3, 10, 0x07);    // 3 bits in main sector 0
    flip(2, 3, 2050, 0x01);  // 1 bit in spare piece 0
    flip(0, 3, 1000, 0x01);  // 1 bit in main sector 1
    const std::vector<UCHAR> r = RunPages(false, 4);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[3], 0x05);
    const u32 bitErr = *rig->api->m_SM_BITERR_REG;
    EXPECT_EQ(bitErr, (4u << 16) | 1u);
    // Records: one per failing byte, in page order, 4 bits per DUT.
    EXPECT_EQ(u32(rig->api->m_SM_ERR_RECORD_p[0]), (10u << 16) | (3u << 8));
    EXPECT_EQ(u32(rig->api->m_SM_ERR_RECORD_p[1]), (1000u << 16) | 1u);
    EXPECT_EQ(u32(rig->api->m_SM_ERR_RECORD_p[2]), (2050u << 16) | (1u << 8));
    EXPECT_EQ(u32(rig->api->m_SM_ERR_RECORD_p[3]), 0u);

    // Per-sector attribution, both structures.
    rig->api->m_ErrBitsAllowedPerSector = 2;
    for (UCHAR structure : {UCHAR(0), UCHAR(1)}) {
        rig->api->m_SectorStructure = structure;
        UCHAR counts[4][4] = {};
        EXPECT_EQ(rig->api->GetBitErrStatus(counts, 2048), bitErr);
        EXPECT_EQ(counts[0][2], structure == 0 ? 3 : 4);
        EXPECT_EQ(counts[3][2], structure == 0 ? 1 : 0);
        EXPECT_EQ(counts[1][0], 1);
    }
    EXPECT_TRUE(rig->Faults().empty()) << rig->Faults().front();
}

// Error records read through the bit-error attribution: the sector index of the spare area
// on a 16-bit bus counts bytes, and a record past the caller's rows charges none.
TEST_F(EngineSm, SectorRowsOnA16BitBus) {
    NAND_API_PARMS p{};
    p.PageSize = 1056;
    p.NumAddrBytes = 4;
    p.DataWidth = 16;
    rig->api->SM_InitNandParameters(&p);
    rig->api->m_ErrBitsAllowedPerSector = 1;
    rig->api->m_SectorStructure = 1;
    sim::BusStuckBits bitErr(FB + 0xA4, 4, 0xFFFFFFFF, 0x00000600);  // DUT 1: 6 bits
    hw::Ptr<u32> rec = rig->api->m_SM_ERR_RECORD_p;
    rec[0] = (100u << 16) | (1u << 4);   // byte 200: sector 0
    rec[1] = (1025u << 16) | (2u << 4);  // byte 2050: spare piece 0
    rec[2] = (1100u << 16) | (3u << 4);  // byte 2200: beyond the rows
    rec[3] = (1u << 16) | (1u << 4);     // after the total is reached: not read
    UCHAR counts[4][4] = {};
    EXPECT_EQ(rig->api->GetBitErrStatus(counts, 2048), 0x600u);
    EXPECT_EQ(counts[0][1], 3);
    for (int row = 1; row < 4; ++row) EXPECT_EQ(counts[row][1], 0);
    // Without the per-sector setting, only the register comes back.
    rig->api->m_ErrBitsAllowedPerSector = 0;
    UCHAR none[4][4] = {};
    EXPECT_EQ(rig->api->GetBitErrStatus(none, 2048), 0x600u);
    EXPECT_EQ(none[0][1], 0);
}

// A failed program status shows in the compare result; the program result must not pass it.
TEST_F(EngineSm, ProgramStatusFailureIsAResult) {
    sim::nand::Fault f;
    f.kind = sim::nand::FaultKind::ProgramFail;
    f.block = blocks[1];
    f.page = 2;
    rig->board.Dut(1).FaultAdd(f);
    const std::vector<UCHAR> r = RunPages(true, 4);
    EXPECT_EQ(r, (std::vector<UCHAR>{0, 0, 0x22, 0}));
    // The mask carries the DUT in both nibbles; the socket fail status keeps to DUTs 0-3.
    LM_Phapi::SocketFailStatusClear();
    LM_Phapi::SocketFailStatusSet(AlgorithmTypes::PROGRAM, r[2], 0x3002);
    for (int d = 0; d < 4; ++d) {
        AlgorithmTypes::DEV_OP_E op;
        u64 address;
        LM_Phapi::SocketFailStatusGet(d, op, address);
        EXPECT_EQ(op, d == 1 ? AlgorithmTypes::PROGRAM : AlgorithmTypes::NO_OP) << d;
    }
}

// A length that is not a whole number of words: the last word takes the bytes that are
// there and the buffer is not read past its end.
TEST_F(EngineSm, CopyToPageRamWithAShortLastWord) {
    const std::vector<uint8_t> src = Pattern(9, 2111);
    rig->api->CopyData2BRAM(src.data(), true, ULONG(src.size()));
    const uint8_t* ram = rig->board.fpga().RamAt(sim::Fpga::kPageBuf2);
    EXPECT_EQ(std::memcmp(ram, src.data(), src.size()), 0);
    EXPECT_EQ(ram[2111], 0xFF);
}

TEST_F(EngineSm, InterleavedVerifyFailsAProgramThatReadsBackWrong) {
    rig->api->SM_SetInterleavedVerify(true);
    EXPECT_TRUE(u32(*rig->api->m_SM_MODE_REG) & 0x20);
    sim::nand::Fault f;
    f.kind = sim::nand::FaultKind::ReadStuckBits;
    f.block = blocks[3];
    f.page = 1;
    f.column = 5;
    f.bits = 0x10;
    f.stuckValue = 0;
    rig->board.Dut(3).FaultAdd(f);
    // The program result wait sets the gang compare mask for its status poll while the run
    // goes on; the state machine's own compare does not use it.
    *hw::Ptr<u16>(sim::addr::kGangCompareMask) = u16(~(0x40 | 0x81));
    std::vector<UCHAR> r = RunPages(true, 3);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[2], 0);
    ASSERT_TRUE(Pattern(2)[5] & 0x10);  // the stuck-at-0 bit shows on page 1
    EXPECT_EQ(r[1], 0x08);
    rig->api->SM_SetInterleavedVerify(false);
    EXPECT_FALSE(u32(*rig->api->m_SM_MODE_REG) & 0x20);
}

// A DUT that never finishes times out: its mask in both nibbles, and the machine reset.
TEST_F(EngineSm, DutTimeoutAfterThePollLimit) {
    sim::nand::Fault f;
    f.kind = sim::nand::FaultKind::NeverReady;
    rig->board.Dut(2).FaultAdd(f);
    sim::kernel::ConsoleClear();
    const std::vector<UCHAR> r = RunPages(true, 1);
    EXPECT_EQ(r[0], 0x44);
    EXPECT_NE(sim::kernel::ConsoleText().find("ProgData_GetResult: DUT timeout, mask 0x4\n"),
              std::string::npos);
    EXPECT_EQ(u32(*rig->api->m_SM_CTRL_REG) & 0xFF, 0u);
    // The other DUTs were programmed.
    EXPECT_EQ(rig->Page(0, Row(0, 0)), Pattern(1));
}

TEST_F(EngineSm, CompareResultAboveOneByteIsRefused) {
    sim::BusStuckBits comp(FB + 0x8C, 4, 0x100, 0x100);
    sim::kernel::ConsoleClear();
    const Raised r = Catch([&] { rig->api->SM_VerData_GetResult(); });
    EXPECT_EQ(r.code, ERR_INTERNAL);
    EXPECT_EQ(r.message, "VerData_GetResult: invalid SM_COMP_Q_REG");
    EXPECT_NE(sim::kernel::ConsoleText().find("VerData_GetResult: SM_COMP_Q_REG return 0x100\n"),
              std::string::npos);
}

// The model's contract checks see a CPU that writes the buffer or the address set of the
// running page, or cycles the bus the state machine owns.
TEST_F(EngineSm, ContractChecksOnTheRunningPage) {
    NANDHardwareAPI* a = rig->api;
    uint32_t rows[4];
    Rows(0, rows);
    ULONG addr[5];
    PageAddr(rows, addr);
    const std::vector<uint8_t> data = Pattern(1);
    a->SM_SetSwitchMask(2, 1);
    a->SM_SetNandAddr(addr, false);
    a->CopyData2BRAM(data.data(), false, kPageBytes);
    a->SM_DataWriteBuff8(kPageBytes, false);
    a->CopyData2BRAM(Pattern(2).data(), false, kPageBytes);  // the running buffer
    EXPECT_EQ(a->SM_ProgData_GetResult(), 0);
    EXPECT_TRUE(rig->Faulted("CPU write into the page buffer"));
    EXPECT_FALSE(rig->Faulted("address set"));

    Rows(1, rows);
    PageAddr(rows, addr);
    a->SM_SetNandAddr(addr, true);
    a->CopyData2BRAM(data.data(), true, kPageBytes);
    a->SM_DataWriteBuff8(kPageBytes, true);
    a->SM_SetNandAddr(addr, false);  // the other set: allowed
    rows[0] += 1;
    PageAddr(rows, addr);
    a->SM_SetNandAddr(addr, true);  // the running set
    EXPECT_EQ(a->SM_ProgData_GetResult(), 0);
    EXPECT_TRUE(rig->Faulted("CPU write into the address set"));

    a->SetCLE(true);
    *a->m_GangSktPort = 0x70;  // the bus belongs to the state machine
    a->SetCLE(false);
    EXPECT_TRUE(rig->Faulted("while the state machine owns the bus"));
    a->SM_ResetSwitchMask();
}

// A DUT that stops driving the bus while the run waits for its program is done with at the
// next poll, long before the program time it started would end; the others still run.
TEST_F(EngineSm, DutGoneDuringARunIsSeenAtTheNextPoll) {
    struct Case {
        const char* how;
        void (*gone)(sim::SimBoard&);
    };
    const Case cases[] = {
        {"disconnected", [](sim::SimBoard& b) { b.Dut(2).SetConnected(false); }},
        {"powered off", [](sim::SimBoard& b) { b.Dut(2).SetPowered(false); }},
        {"taken out", [](sim::SimBoard& b) { b.SocketPopulate(2, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        rig.reset();
        rig.reset(new Rig(BoardCfg(0xF116, 6)));
        SetUp();
        NANDHardwareAPI* a = rig->api;
        uint32_t rows[4];
        Rows(0, rows);
        ULONG addr[5];
        PageAddr(rows, addr);
        a->SM_SetSwitchMask(2, 1);
        a->SM_SetNandAddr(addr, false);
        a->CopyData2BRAM(Pattern(1).data(), false, kPageBytes);
        a->SM_DataWriteBuff8(kPageBytes, false);
        sim::kernel::AdvanceUs(100);  // past the data transfer, inside the program time
        EXPECT_EQ(u32(*a->m_SM_CTRL_REG) & 0xF1, 0xF1u);
        c.gone(rig->board);
        EXPECT_EQ(u32(*a->m_SM_CTRL_REG) & 0xF1, 0xB1u);
        EXPECT_EQ(u32(*a->SM_COMP_Q_REG), 0x44u);  // its status read the floating bus
        EXPECT_EQ(a->SM_ProgData_GetResult(), 0x44);
        a->SM_ResetSwitchMask();
        EXPECT_EQ(rig->Page(3, Row(3, 0)), Pattern(1));
    }
}

TEST_F(EngineSm, StartsTheModelRefuses) {
    NANDHardwareAPI* a = rig->api;
    a->SM_DataWriteBuff8(kPageBytes, false);  // without the bus
    EXPECT_TRUE(rig->Faulted("started without the NAND bus"));
    a->SM_SetSwitchMask(2, 1);
    a->SM_DataCompareBuff8(kPageBytes, false, false);
    a->SM_DataCompareBuff8(kPageBytes, false, true);  // while the first runs
    EXPECT_TRUE(rig->Faulted("started while a run goes on"));
    a->SM_ResetSwitchMask();  // while it runs
    EXPECT_TRUE(rig->Faulted("taken from the state machine while a run goes on"));
    a->SM_Clear();
}

TEST_F(EngineSm, ParametersByWidthAndRevision) {
    NAND_API_PARMS p{};
    p.PageSize = 1056;
    p.NumAddrBytes = 5;
    p.DataWidth = 16;
    p.WaitStates = 9;  // only three bits fit
    p.TwoByteReadCmd = 1;
    rig->api->SM_InitNandParameters(&p);
    EXPECT_EQ(u32(*rig->api->m_SM_MODE_REG), 5u | 0x10u | 0x400u | 0x1000u);
    EXPECT_EQ(u32(*rig->api->m_SM_START_ADDR_REG), 1056u);
    EXPECT_EQ(rig->api->m_Buffer1Offset, 0x1000u);
    EXPECT_EQ(rig->api->m_DataSwitchMask, 0xFFFFu);
    p.DataWidth = 12;
    const Raised r = Catch([&] { rig->api->SM_InitNandParameters(&p); });
    EXPECT_EQ(r.code, ERR_INTERNAL);
    EXPECT_EQ(r.message, "unsupported data width");
}

TEST(EngineSmParams, BufferOffsetAndBusyPollDelayByRevision) {
    struct Case {
        uint16_t version;
        uint8_t revision;
        ULONG width;
        u32 offset, busyWait;
        bool warned;
    } cases[] = {
        {0xF110, 3, 16, 0x800, 0, true},
        {0xF110, 3, 8, 0x1000, 0, true},
        {0xF111, 6, 8, 0x4000, 960, false},
        {0xF111, 5, 8, 0x4000, 0, true},
        {0xF116, 0, 8, 0x1000, 960, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " rev " << int(c.revision));
        Rig rig(BoardCfg(c.version, c.revision));
        sim::kernel::ConsoleClear();
        rig.InitSM(4, c.width, 20);
        EXPECT_EQ(rig.api->m_Buffer1Offset, c.offset);
        EXPECT_EQ(u32(*rig.api->m_SM_BUSYWAIT_REG), c.busyWait);
        EXPECT_EQ(sim::kernel::ConsoleCount("*WARNNING, Delay before busy poll NOT supportted while "
                                            "uSdelayBusyPoll = #20!!!!!\n"),
                  c.warned ? 1u : 0u);
        EXPECT_EQ(c.width == 16, (u32(*rig.api->m_SM_MODE_REG) & 0x400) != 0);
    }
}

// The reset waits one tick of the board counter, but not forever.
TEST_F(EngineSm, ClearDoesNotWaitForeverOnAStoppedCounter) {
    {
        sim::BusStuckBits tick(sim::addr::kTickCounter, 2, 0xFFFF, 0x1234);
        const Raised r = Catch([&] { rig->api->SM_Clear(); });
        EXPECT_EQ(r.code, ERR_INTERNAL);
        rig.reset();  // the engine's restore meets the same counter: printed, not raised
    }
}

}  // namespace
