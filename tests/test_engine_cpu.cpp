// The command engine's CPU path on the simulated board: pins, command, address and data
// cycles, and the gang compares, judged by what the devices end up holding.
#include "NandDevice.h"
#include "test_engine_rig.h"

namespace {

using enginetest::BoardCfg;
using enginetest::Catch;
using enginetest::kPageBytes;
using enginetest::Pattern;
using enginetest::Raised;
using enginetest::Rig;

// The cycle sequences the device algorithm builds from the engine's pieces.
struct Seq {
    // Not owned, and unset until the fixture's SetUp assigns it; no cycle may be issued before
    // that.
    NANDHardwareAPI* a;
    hw::Ptr<u16> mask{sim::addr::kGangCompareMask};

    // The port write must fall between raising and lowering CLE, otherwise the devices would not
    // take the byte as a command.
    void Cmd(uint8_t c) {
        a->SetCLE(true);
        *a->m_GangSktPort = c;
        a->SetCLE(false);
    }
    void Addr(uint8_t b) {
        a->SetALE(true);
        *a->m_GangSktPort = b;
        a->SetALE(false);
    }
    // Two zero column cycles, then two row cycles, low byte first, each carrying one byte per DUT.
    // Row 6403 = 0x1903 goes out as 0x03, then 0x19. Only the low 16 row bits are sent.
    void Rows(const uint32_t rows[4]) {
        Addr(0);
        Addr(0);
        for (int k = 0; k < 2; ++k) {
            USHORT ad[4];
            for (int d = 0; d < 4; ++d) ad[d] = USHORT((rows[d] >> (8 * k)) & 0xFF);
            a->AddrWriteSet(ad);
        }
    }
    void Rows(uint32_t row) {
        const uint32_t rows[4] = {row, row, row, row};
        Rows(rows);
    }
    // Status poll until every active DUT is ready; false on a timeout.
    bool WaitReady() {
        *a->m_GangCompareReg = 0x40;
        *mask = u16(~0x40);
        // Expected value and mask are set before the status command. A set mask bit excludes that
        // bit from the compare, so only bit 6, the ready bit of the NAND status, counts.
        Cmd(0x70);
        for (int i = 0; i < 100000; ++i) {
            // The port returns the mismatches, so zero means that no compared DUT is still busy.
            if (u16(*a->m_GangSktPort) == 0) return true;
            sim::kernel::AdvanceUs(1);
        }
        return false;
    }
    // Leaves the devices waiting for page data; the caller writes it and then calls ProgramEnd.
    void ProgramStart(uint32_t row) {
        Cmd(0x80);
        Rows(row);
    }
    // A failed ASSERT returns from this helper only, so the calling test goes on with the failure
    // recorded.
    void ProgramEnd() {
        Cmd(0x10);
        ASSERT_TRUE(WaitReady());
    }
    // The mask is set last because WaitReady leaves it at ~0x40, with which a data compare would
    // look at bit 6 alone.
    void Read(uint32_t row) {
        Cmd(0x00);
        Rows(row);
        Cmd(0x30);
        ASSERT_TRUE(WaitReady());
        // The status poll left the devices putting out status; a second 0x00 switches them back to
        // page data.
        Cmd(0x00);
        *mask = 0xFF00;  // an 8-bit device: only bits 7-0 are compared
    }
};

class EngineCpu : public ::testing::Test {
protected:
    EngineCpu() : rig(BoardCfg(0x0008, 0)) {}
    // Chip enable is driven low once here and stays low for the sequences, which never touch it
    // themselves.
    void SetUp() override {
        rig.Init();
        rig.api->PinSet(8, 0);
        seq.a = rig.api;
    }
    // Declared before seq, so the rig is constructed first and destroyed last.
    Rig rig;
    Seq seq;
};

// Aligned and unaligned buffers and lengths put the same bytes on the devices, on both
// builds: the bytes go out in buffer order whatever the word loads do.
TEST_F(EngineCpu, AlignedAndUnalignedWritesLeaveIdenticalPages) {
    const std::vector<uint8_t> data = Pattern(7);
    // The 32-bit elements give an aligned base, and the two extra words leave room to shift a full
    // page by up to 3 bytes.
    std::vector<uint32_t> store(kPageBytes / 4 + 2);
    uint8_t* base = reinterpret_cast<uint8_t*>(store.data());
    struct Case {
        unsigned offset;
        ULONG bytes;
    } cases[] = {{0, kPageBytes}, {1, kPageBytes}, {2, kPageBytes}, {3, kPageBytes}, {0, 2111}, {0, 3}};
    uint32_t row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " bytes " << c.bytes);
        std::memcpy(base + c.offset, data.data(), kPageBytes);
        seq.ProgramStart(row);
        rig.api->DataWriteBuff8(base + c.offset, c.bytes);
        seq.ProgramEnd();
        for (unsigned d = 0; d < 4; ++d) {
            const std::vector<uint8_t> page = rig.Page(d, row);
            // Bytes past the written length must still read as erased, 0xFF. Lengths 2111 and 3
            // are not multiples of four, so they exercise the tail after the last whole word.
            for (ULONG i = 0; i < kPageBytes; ++i)
                ASSERT_EQ(page[i], i < c.bytes ? data[i] : 0xFF) << "DUT " << d << " byte " << i;
        }
        // Each case programs a fresh page, since programmed NAND cells cannot return to 1 without
        // an erase.
        ++row;
    }
    // 16-bit words are big-endian pairs of buffer bytes; an 8-bit device takes the low byte.
    for (unsigned offset : {0u, 2u, 1u}) {
        SCOPED_TRACE(testing::Message() << "16-bit, offset " << offset);
        std::memcpy(base + offset, data.data(), kPageBytes);
        seq.ProgramStart(row);
        rig.api->DataWriteBuff16(reinterpret_cast<const USHORT*>(base + offset), kPageBytes / 2);
        seq.ProgramEnd();
        const std::vector<uint8_t> page = rig.Page(0, row);
        // The first word is data[0] << 8 | data[1], so column 0 receives data[1]; half a page of
        // columns is written.
        for (ULONG i = 0; i < kPageBytes / 2; ++i) ASSERT_EQ(page[i], data[2 * i + 1]) << i;
        ++row;
    }
    // The streamed front() is evaluated only when the check fails, that is, when the list is not
    // empty.
    EXPECT_TRUE(rig.Faults().empty()) << rig.Faults().front();
}

// One address cycle carries a different row byte to each socket.
TEST_F(EngineCpu, PerSocketRowsInOneAddressCycle) {
    // With 64 pages per block the rows are 6403, 6467, 451 and 65475, which differ between sockets
    // and still fit the two row cycles.
    const uint32_t blocks[4] = {100, 101, 7, 1023};
    uint32_t rows[4];
    for (int d = 0; d < 4; ++d) rows[d] = blocks[d] * 64 + 3;
    const std::vector<uint8_t> data = Pattern(3);
    seq.Cmd(0x80);
    seq.Rows(rows);
    rig.api->DataWriteBuff8(data.data(), kPageBytes);
    seq.ProgramEnd();
    for (unsigned d = 0; d < 4; ++d) {
        EXPECT_EQ(rig.board.Dut(d).LastRow(), rows[d]);
        EXPECT_EQ(rig.Page(d, rows[d]), data) << "DUT " << d;
        // The rows meant for the other sockets must still be erased on this DUT, which catches an
        // address byte that reached more than its own socket.
        for (unsigned o = 0; o < 4; ++o) {
            if (o != d && rows[o] != rows[d]) {
                EXPECT_TRUE(rig.board.Dut(d).PageErased(rows[o]));
            }
        }
    }
}

// Gang compares: the OR of mismatches, and the counting form with its limit and the first
// index at which a DUT went over it.
TEST_F(EngineCpu, CountingComparesWithInjectedBitFlips) {
    const std::vector<uint8_t> data = Pattern(11);
    seq.ProgramStart(5);
    rig.api->DataWriteBuff8(data.data(), kPageBytes);
    seq.ProgramEnd();

    // Baseline before any fault is added: a clean read gives no mismatch bit.
    seq.Read(5);
    EXPECT_EQ(rig.api->DataCompareBuff8(data.data(), kPageBytes), 0);

    // Block 0, page 5 is row 5, the page programmed above. bits is the mask of bits to invert at
    // that column.
    auto flip = [&](unsigned dut, uint32_t column, uint8_t bits) {
        sim::nand::Fault f;
        f.kind = sim::nand::FaultKind::ReadBitFlip;
        f.block = 0;
        f.page = 5;
        f.column = column;
        f.bits = bits;
        rig.board.Dut(dut).FaultAdd(f);
    };
    flip(1, 100, 0x07);   // 3 bits: over a limit of 2 at byte 100
    flip(1, 900, 0xFF);   // later: changes nothing for DUT 1
    flip(2, 200, 0x01);   // 1 bit: within the limit
    flip(3, 2100, 0x03);  // 2 bits: at the limit, in the spare area

    // A compare consumes the page data, so each one needs a new Read to start again at column 0.
    seq.Read(5);
    // Bit d of the result stands for DUT d: 1, 2 and 3 differ somewhere, DUT 0 does not.
    EXPECT_EQ(rig.api->DataCompareBuff8(data.data(), kPageBytes), 0xE);

    seq.Read(5);
    ULONG out[4] = {0, 0, 0, 0};
    EXPECT_EQ(rig.api->DataCompareBuff8(data.data(), kPageBytes, 2, out), 0x2);
    // The low part holds the index and the top byte the error count reached there: index 100 with
    // 3 errors is 0x03000064. Entries of DUTs within the limit keep their zero.
    EXPECT_EQ(out[1], 100u | (3u << 24));
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[2], 0u);
    EXPECT_EQ(out[3], 0u);

    // Unaligned buffer, same answer.
    std::vector<uint8_t> shifted(kPageBytes + 1);
    std::memcpy(shifted.data() + 1, data.data(), kPageBytes);
    seq.Read(5);
    EXPECT_EQ(rig.api->DataCompareBuff8(shifted.data() + 1, kPageBytes), 0xE);
    seq.Read(5);
    ULONG out2[4] = {0, 0, 0, 0};
    // With limit 1, DUT 3 goes over as well, at its second flipped bit in byte 2100. DUT 2 has
    // exactly one error and stays within, so the result is bits 1 and 3, 0xA.
    EXPECT_EQ(rig.api->DataCompareBuff8(shifted.data() + 1, kPageBytes, 1, out2), 0xA);
    EXPECT_EQ(out2[1], 100u | (3u << 24));
    EXPECT_EQ(out2[3], 2100u | (2u << 24));
    EXPECT_TRUE(rig.Faults().empty()) << rig.Faults().front();
}

// The chip-enable bits are active low, one per DUT, so level 1 sets all four.
TEST_F(EngineCpu, ChipEnableOfTheActiveDutsOnly) {
    rig.api->PinSet(8, 1);
    EXPECT_EQ(rig.board.fpga().nandCtrl & 0xF, 0xFu);
    rig.host.JobSocketsSet(0b1010);  // sockets 2 and 4: DUTs 2 and 0
    rig.api->PinSet(8, 0);
    // The match with the socket mask is a coincidence of numbering: DUTs 0 and 2 are selected, so
    // their bits are 0, and the idle DUTs 1 and 3 keep theirs at 1.
    EXPECT_EQ(rig.board.fpga().nandCtrl & 0xF, 0b1010u);
    // Levels other than 0 and 1 are not accepted for this pin; the error carries a code but no
    // text.
    const Raised r = Catch([&] { rig.api->PinSet(8, 2); });
    EXPECT_TRUE(r.raised);
    EXPECT_EQ(r.code, ERR_ALG_FAILED);
    EXPECT_FALSE(r.hasMessage());
    // Any other pin goes to the host.
    rig.api->PinSet(0xA9, 1);
    // An ASSERT rather than an EXPECT, because back() on an empty list is undefined.
    ASSERT_FALSE(rig.host.Calls().empty());
    EXPECT_EQ(rig.host.Calls().back().what, "PinLevelSet");
    EXPECT_EQ(rig.host.Calls().back().a, 0xA9);
}

TEST_F(EngineCpu, DataPinsOnTheLegacyAdapter) {
    rig.api->SetDataPins(0x5A, true);
    // After the call the two registers hold bit 6 in opposite states: set in nandCtrl, clear in
    // the legacy pin register.
    EXPECT_TRUE(rig.board.fpga().nandCtrl & 0x40);
    EXPECT_EQ(u32(*rig.api->m_LegacyPinReg) & 0x40, 0u);
    EXPECT_TRUE(rig.Faults().empty()) << rig.Faults().front();
}

// Pin maps other than the legacy adapter's.
TEST(EngineCpuPins, InitPinsOnOtherAdapters) {
    {
        Rig rig(BoardCfg(0xF116, 6));
        ASSERT_EQ(rig.api->Initialize(&rig.host, false), 0);
        // The last four arguments are WE, OE, ALE and CLE, in that order.
        rig.api->InitPins(8, 10, 187, 188, 189);
        EXPECT_EQ(rig.api->m_ALE_Bits, 0x10000000u);
        EXPECT_EQ(rig.api->m_CLE_Bits, 0x20000000u);
        // The first switch mask combines the ALE and CLE bits with one further bit, so it has to
        // change with them.
        EXPECT_EQ(rig.api->m_CtrlSwitchMask1, 0x10000000u | 0x20000000u | 0x08000000u);
        EXPECT_EQ(rig.api->m_CtrlSwitchMask2, 0x2u);
        EXPECT_EQ(u32(*rig.api->m_SM_PIN_SWITCH_REG), 0x02000000u | 0x0C000000u | 0x00400000u);
        EXPECT_EQ(u16(*rig.api->m_PinRoutingReg) & 0xFFF, 0x800);
        std::vector<std::string> modes;
        for (const auto& c : rig.host.Calls())
            if (c.what == "PinModeSet") modes.push_back(std::to_string(c.a) + "/" + std::to_string(c.b));
        // The vector compare also fixes the call order: ALE and CLE first, then pin 8, WE and OE.
        // WE and OE get mode 4, the others mode 1.
        EXPECT_EQ(modes, (std::vector<std::string>{"188/1", "189/1", "8/1", "10/4", "187/4"}));
    }
    {
        Rig rig(BoardCfg(0x0008, 0));
        ASSERT_EQ(rig.api->Initialize(&rig.host, false), 0);
        rig.api->InitPins(8, 6, 5, 165, 164);
        // On this adapter pin 165 gives bit 5 and pin 164 bit 4.
        EXPECT_EQ(rig.api->m_ALE_Bits, 1u << 5);
        EXPECT_EQ(rig.api->m_CLE_Bits, 1u << 4);
        EXPECT_EQ(rig.api->m_CtrlSwitchMask2, 0x3u);
    }
    // One rejected combination per row, with the code and exact text expected. The first two rows
    // change a single pin of the 6, 5, 165, 164 set accepted above; the last uses legacy mode,
    // where the error has no text.
    struct Bad {
        bool legacy;
        PIN_NAME_E we, oe, ale, cle;
        UINT code;
        const char* msg;
    } bad[] = {
        {false, 6, 7, 165, 164, ERR_NOT_SUPPORTED, "unsupported setting for OE pin"},
        {false, 7, 5, 165, 164, ERR_NOT_SUPPORTED, "unsupported setting for WE pin"},
        {false, 6, 5, 178, 164, ERR_NOT_SUPPORTED, "unsupported setting for CLE pin"},
        {false, 6, 5, 200, 177, ERR_NOT_SUPPORTED, "unsupported setting for ALE pin"},
        {true, 0xA6, 0xA7, 0xA4, 0xA5, ERR_INTERNAL, ""},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.msg);
        // A new rig per row keeps whatever a raising InitPins had already set from reaching the
        // next row.
        Rig rig(BoardCfg(0xF116, 6));
        ASSERT_EQ(rig.api->Initialize(&rig.host, b.legacy), 0);
        const Raised r = Catch([&] { rig.api->InitPins(8, b.we, b.oe, b.ale, b.cle); });
        EXPECT_TRUE(r.raised);
        EXPECT_EQ(r.code, b.code);
        EXPECT_EQ(r.message, b.msg);
    }
}

TEST(EngineCpuPins, ExternalPinsPerDut) {
    {
        Rig rig(BoardCfg(0xF111, 5));
        ASSERT_EQ(rig.api->Initialize(&rig.host, true), 0);
        *rig.api->m_PinStateReg = u16((1u << 2) | (1u << 15));
        // Enabling drives both upper groups of four bits high and sets bit 14 of the pin state
        // register.
        rig.api->ExtPinEnable(true);
        EXPECT_EQ(u32(*rig.api->m_ExtPinReg), 0xF0000u | 0xF00000u);
        EXPECT_TRUE(u16(*rig.api->m_PinStateReg) & 0x4000);
        // The third argument is a DUT mask moved to the pin's own group of four bits: 0x5 for pin
        // 226 becomes 0x50.
        rig.api->ExtPinSet(226, 1, 0x5);
        EXPECT_EQ(u32(*rig.api->m_ExtPinReg), 0xF0000u | 0xF00000u | 0x50u);
        // Pin 8 uses bits 16-19. Level 0 for mask 0x3 clears bits 16 and 17, turning 0xF0000 into
        // 0xC0000, while the other groups keep their values.
        rig.api->ExtPinSet(8, 0, 0x3);
        EXPECT_EQ(u32(*rig.api->m_ExtPinReg), 0xC0000u | 0xF00000u | 0x50u);
        // A level other than 0 or 1 and an unknown pin are both refused as bad arguments.
        EXPECT_EQ(Catch([&] { rig.api->ExtPinSet(227, 2, 1); }).code, ERR_BAD_ARGUMENT);
        EXPECT_EQ(Catch([&] { rig.api->ExtPinSet(99, 1, 1); }).code, ERR_BAD_ARGUMENT);
        rig.api->ExtPinEnable(false);
        EXPECT_FALSE(u16(*rig.api->m_PinStateReg) & 0x4000);
    }
    {
        Rig rig(BoardCfg(0xF111, 4));
        ASSERT_EQ(rig.api->Initialize(&rig.host, true), 0);
        const Raised r = Catch([&] { rig.api->ExtPinEnable(true); });
        EXPECT_EQ(r.code, ERR_INTERNAL);
        // The message contains the asserted expression as text, so renaming that method or
        // rewording the assertion breaks this check.
        EXPECT_EQ(r.message, "assert failed: IsDUTSpecificCESupported()==true");
    }
}

}  // namespace
