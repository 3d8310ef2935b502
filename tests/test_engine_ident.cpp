// The command engine's identification: FPGA versions and revisions, capabilities, RAM
// addresses, the self tests against stuck bits, its job settings and the hardware restore.
#include "test_engine_rig.h"

namespace {

using enginetest::BoardCfg;
using enginetest::Catch;
using enginetest::Raised;
using enginetest::Rig;

// The expected addresses below are written as offsets from this base, so a table entry of 0x10000
// is compared as FB + 0x10000.
constexpr uint32_t FB = sim::addr::kFB;

// One board and what Initialize must make of it. When error is not 0, the message is the raised
// text and the columns after it are not read.
struct VersionCase {
    uint16_t version;
    uint8_t revision;
    UINT error;              // 0: Initialize succeeds
    const char* message;     // error text, or the "Using ..." line (nullptr: none)
    bool speedUp, tl, records, dutCE;
    uint32_t bram, bram3;    // FB offsets; 0 = not checked
};

// Neighbouring rows sit on both sides of a revision limit: 0xF110 is refused at 2 and accepted at
// 3, 0xF112 is refused at 1 and accepted at 2, and 0xF111 gains the DUT-specific CE between 4 and
// 5.
const VersionCase kVersions[] = {
    {0x0007, 0, ERR_ALG_FAILED, "wrong FPGA version", false, false, false, false, 0, 0},
    {0x0008, 0, 0, "Using standard FPGA (0x8)", false, false, false, false, 0x10000, 0x11000},
    {0x1000, 9, 0, nullptr, false, false, false, false, 0x10000, 0},
    {0xF019, 1, 0, "Using Nandx16 TSOP FPGA (0xF019)", false, false, false, false, 0, 0},
    {0xF110, 2, ERR_INTERNAL, "obsolete FPGA revision 0x2", false, false, false, false, 0, 0},
    {0xF110, 3, 0, "Using Nand accelerated FPGA (0xF110; revision 3)", true, false, false, false,
     0x10000, 0x11000},
    {0xF111, 4, 0, "Using Nand accelerated FPGA (0xF111; revision 4)", true, false, false, false,
     0x10000, 0x14000},
    {0xF111, 5, 0, "Using Nand accelerated FPGA (0xF111; revision 5)", true, false, false, true,
     0x10000, 0x14000},
    {0xF116, 0, 0, "Using Nand accelerated FPGA (0xF116; revision 0)", true, false, true, false,
     0x10000, 0x11000},
    {0xF112, 1, ERR_INTERNAL, "obsolete FPGA revision 0x1", false, false, false, false, 0, 0},
    {0xF112, 2, 0, "Using Nand-TL FPGA (0xF112; revision 2)", true, true, false, false, 0x18000,
     0x1A400},
    {0xF117, 0, 0, "Using Nand-TL FPGA (0xF117; revision 0)", true, true, true, false, 0x18000,
     0x1A400},
};

TEST(EngineIdent, VersionTable) {
    for (const VersionCase& c : kVersions) {
        SCOPED_TRACE(testing::Message() << std::hex << "version 0x" << c.version << " revision "
                                        << int(c.revision));
        // A new rig for each row, because the board's version is fixed when it is built. Its
        // constructor also clears the bus faults, so the fault check at the end of the loop covers
        // this row alone.
        Rig rig(BoardCfg(c.version, c.revision));
        const Raised r = Catch([&] { rig.api->Initialize(&rig.host, true); });
        char first[64];
        snprintf(first, sizeof first, "FPGA version (0x%X; revision %d)", c.version, c.revision);
        // Checked before the branch on the error: a refused board must still have its version in
        // the log. Logged compares whole lines, so the format has to match exactly, with
        // upper-case hex and a decimal revision.
        EXPECT_TRUE(rig.Logged(first));
        if (c.error != 0) {
            EXPECT_TRUE(r.raised);
            EXPECT_EQ(r.code, c.error);
            EXPECT_EQ(r.message, c.message);
            EXPECT_FALSE(rig.api->SpeedUpInstalled());
            continue;
        }
        ASSERT_FALSE(r.raised) << r.message;
        if (c.message != nullptr) {
            EXPECT_TRUE(rig.Logged(c.message));
        } else {
            // A row without a message still succeeds, but no log line may contain "Using"
            // anywhere.
            for (const auto& l : rig.EventLog()) EXPECT_EQ(l.find("Using"), std::string::npos) << l;
        }
        EXPECT_EQ(rig.api->SpeedUpInstalled(), c.speedUp);
        EXPECT_EQ(rig.api->IsTLSupported(), c.tl);
        EXPECT_EQ(rig.api->HasErrorRecords(), c.records);
        if (c.records) {
            EXPECT_EQ(rig.api->m_SM_ERR_RECORD_p.addr(), FB + 0x16000);
        }
        EXPECT_EQ(rig.api->IsDUTSpecificCESupported(), c.dutCE);
        if (c.bram) {
            EXPECT_EQ(rig.api->m_FPGA_BRAM_p.addr(), FB + c.bram);
        }
        if (c.bram3) {
            EXPECT_EQ(rig.api->m_FPGA_BRAM3_p.addr(), FB + c.bram3);
        }
        if (c.tl) {
            // On Turbo-Lane boards the revision is kept in the other field: 0xF112 with revision 2
            // must give 0 here and 2 in m_TLRevision.
            EXPECT_EQ(rig.api->m_FPGARevision, 0);
            EXPECT_EQ(rig.api->m_TLRevision, c.revision);
        }
        EXPECT_TRUE(rig.Faults().empty()) << rig.Faults().front();
    }
}

TEST(EngineIdent, NullApiAndRegisterMap) {
    Rig rig;
    // The rig's default board is 0xF116, so these two values are the engine's own before it has
    // looked at the hardware.
    EXPECT_EQ(rig.api->m_FPGAVersion, 0x000C);
    EXPECT_EQ(rig.api->m_DataWidth, 8);
    // A null host is answered with a return value, not a raise, and the same object must still
    // initialize on the next line.
    EXPECT_EQ(rig.api->Initialize(nullptr, true), 1);
    ASSERT_EQ(rig.api->Initialize(&rig.host, true), 0);
    EXPECT_EQ(rig.api->m_NandCtrlReg.addr(), sim::addr::kNandCtrl);
    EXPECT_EQ(rig.api->m_DutReadReg[3].addr(), sim::addr::HostRegAddr(16));
    EXPECT_EQ(rig.api->m_SM_CTRL_REG.addr(), FB + 0x80);
    EXPECT_EQ(rig.api->SM_COMP_Q_REG.addr(), FB + 0x8C);
    EXPECT_EQ(rig.api->m_SM_BUSYWAIT_REG.addr(), FB + 0xAC);
    EXPECT_EQ(rig.api->m_MS_CTRL_REG.addr(), 0xFA800218u);
    EXPECT_EQ(rig.api->m_MS_BYTECNT_B_REG.addr(), 0xFA800240u);
    EXPECT_EQ(rig.api->m_MS_BRAM_ADDR_REG.addr(), FB + 0x250);
    EXPECT_EQ(rig.api->m_TL_PAGE_RAM_ADDR_REG.addr(), FB + 0xB0);
    EXPECT_EQ(rig.api->m_FPGA_BRAM2_p.addr(), FB + 0x12000);
}

// Per-sector error bits: the allowance needs error records; the sector structure must be 0
// or 1, since any other would charge no sector and pass every page.
TEST(EngineIdent, PerSectorSettings) {
    struct Case {
        uint16_t version;
        ULONG allowed, structure;
        UINT error;
        // The allowance as the engine holds it, in one byte: 300 is 0x12C, of which 0x2C = 44 is
        // left. The rows that raise expect 0.
        UCHAR stored;
    } cases[] = {
        {0xF116, 300, 0, 0, 44},
        {0xF116, 3, 1, 0, 3},
        {0xF116, 3, 2, ERR_ALG_FAILED, 0},
        {0xF116, 0, 7, 0, 0},  // no allowance: the structure is not looked at
        {0x0008, 1, 0, ERR_ALG_FAILED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.allowed << " " << c.structure);
        Rig rig(BoardCfg(c.version, 6));
        // Both settings must be in the host before Initialize, which acts on them.
        rig.host.SettingSet("Error bits allowed per sector", c.allowed);
        rig.host.SettingSet("sector structure for error bits", c.structure);
        const Raised r = Catch([&] { rig.api->Initialize(&rig.host, true); });
        EXPECT_EQ(r.raised, c.error != 0);
        if (r.raised) {
            EXPECT_EQ(r.code, c.error);
        }
        EXPECT_EQ(rig.api->m_ErrBitsAllowedPerSector, c.stored);
    }
}

// Each self-test code, from one stuck bit in the register or RAM it names.
TEST(EngineIdent, StuckBitsGiveEachSelfTestCode) {
    struct Case {
        uint16_t version;
        uint8_t revision;
        uint32_t addr;
        unsigned width;
        // The mask picks the bits and the value gives the level they are held at: 0x0100 with 0
        // holds bit 8 low, 0x8000 with 0x8000 holds bit 15 high.
        uint32_t mask, value;
        // The BRAM code alone does not name the RAM: code 2 stands for the buffer at 0x14000 on
        // 0xF111 and for the page RAM at 0x18000 on 0xF117.
        const char* message;
    } cases[] = {
        {0xF116, 6, sim::addr::kGangCompare, 2, 0x0100, 0, "FPGARegisterTest failed - code 1\n"},
        {0xF116, 6, sim::addr::kDutValue0 + 2, 2, 0x8000, 0x8000, "FPGARegisterTest failed - code 3\n"},
        {0xF116, 6, sim::addr::kDutValue0 + 6, 2, 0x0001, 0, "FPGARegisterTest failed - code 5\n"},
        {0xF116, 6, sim::addr::kDutSelect, 2, 0x0040, 0, "FPGARegisterTest failed - code 6\n"},
        {0xF116, 6, sim::addr::kAuxReg, 2, 0x0001, 0x0001, "FPGARegisterTest failed - code 7\n"},
        // Page RAM: caught while counting.
        {0xF116, 6, FB + 0x10008, 4, 0x1, 0x1, "Reset to solve: BRAM failed - code 1"},
        // Second page buffer from revision 4.
        {0xF111, 4, FB + 0x14004, 4, 0x1, 0x1, "Reset to solve: BRAM failed - code 2"},
        // Bits the counting never sets show in the pattern phase.
        {0xF116, 6, FB + 0x10004, 4, 0x00100000, 0, "Reset to solve: BRAM failed - code 50"},
        {0xF116, 6, FB + 0x12004, 4, 0x1, 0x1, "Reset to solve: BRAM failed - code 51"},
        {0xF111, 4, FB + 0x14004, 4, 0x00100000, 0, "Reset to solve: BRAM failed - code 52"},
        // Turbo-Lane page RAM.
        {0xF117, 0, FB + 0x18004, 4, 0x1, 0x1, "Reset to solve: BRAM failed - code 2"},
        {0xF117, 0, FB + 0x18004, 4, 0x00100000, 0, "Reset to solve: BRAM failed - code 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Rig rig(BoardCfg(c.version, c.revision));
        // Declared after the rig, so it is destroyed first and the engine's restore in the rig's
        // destructor no longer meets the stuck bit.
        sim::BusStuckBits stuck(c.addr, c.width, c.mask, c.value);
        const Raised r = Catch([&] { rig.api->Initialize(&rig.host, true); });
        EXPECT_TRUE(r.raised);
        EXPECT_EQ(r.code, ERR_INTERNAL);
        EXPECT_EQ(r.message, c.message);
        // A self test that raises halfway must already have given back the memory it took from the
        // host.
        EXPECT_TRUE(rig.host.MemLive().empty()) << rig.host.MemLeakReport();
    }
}

// The low byte of the auxiliary register is all the test compares.
TEST(EngineIdent, AuxHighByteIsNotTested) {
    Rig rig(BoardCfg(0xF110, 3));
    // Bit 8 is held low here and must go unnoticed, while bit 0 of the same register gives code 7
    // in the table above.
    sim::BusStuckBits stuck(sim::addr::kAuxReg, 2, 0x0100, 0);
    EXPECT_FALSE(Catch([&] { rig.api->Initialize(&rig.host, true); }).raised);
}

TEST(EngineIdent, PatternBufferRefusedIsAnError) {
    Rig rig(BoardCfg(0xF116, 6));
    // Refuses just the requests of 0x4000 bytes; other sizes are still served. If the engine's
    // buffer changes size, this number must follow, or nothing is refused and the test fails.
    rig.host.memAllocFailHook = [](uint64_t, ULONG bytes) { return bytes == 0x4000; };
    const Raised r = Catch([&] { rig.api->Initialize(&rig.host, true); });
    EXPECT_TRUE(r.raised);
    EXPECT_EQ(r.code, ERR_ALG_FAILED);
}

// The restore that runs in the destructor must not raise: a failing reset is reported on
// the console and the object is still released. Called directly, it raises.
TEST(EngineIdent, RestoreRaisesButTheDestructorDoesNot) {
    Rig rig(BoardCfg(0xF116, 6));
    rig.Init();
    {
        sim::BusStuckBits stuck(FB + 0x8C, 4, 0x1, 0x1);  // compare result never clears
        const Raised r = Catch([&] { rig.api->RestoreHWDefaults(); });
        EXPECT_TRUE(r.raised);
        EXPECT_EQ(r.message, "Clear: Compare result reset failed");
        // Empties the console so that the text found below can only come from the deletion, not
        // from the direct call above.
        sim::kernel::ConsoleClear();
        rig.api->DeleteObj();
        // The rig's destructor deletes a non-null engine, so without this the object would be
        // released twice.
        rig.api = nullptr;
        EXPECT_NE(sim::kernel::ConsoleText().find("Clear: Compare result reset failed"),
                  std::string::npos);
    }
    // The pool slot came back: a new engine takes the same block.
    NANDHardwareAPI* again = NANDHardwareAPI::CreateObj();
    // This engine does not belong to the rig and has to be released by hand. The stuck bit ended
    // with the block above, so its restore runs on a working register.
    again->DeleteObj();
}

TEST(EngineIdent, RestoreLeavesTheBusToTheProcessor) {
    Rig rig(BoardCfg(0xF116, 6));
    rig.InitSM();
    rig.api->SM_SetSwitchMask(2, 1);
    // Confirms that the state machine really holds the bus first; otherwise the check after the
    // restore would prove nothing.
    EXPECT_TRUE(rig.board.fpga().smOwnsBus);
    rig.api->RestoreHWDefaults();
    EXPECT_FALSE(rig.board.fpga().smOwnsBus);
    EXPECT_EQ(u32(*rig.api->m_SM_CTRL_REG), 0u);
    EXPECT_EQ(u16(*rig.api->m_BusModeReg) & 0x100, 0);
}

// A second Initialize tests other patterns: the table keeps its advanced values.
TEST(EngineIdent, SecondInitializeAdvancesThePatterns) {
    Rig rig(BoardCfg(0xF116, 6));
    // Runs Initialize with the bus trace on and returns the first value written to the gang
    // compare register, which is the first test pattern.
    auto firstPattern = [&] {
        sim::BusTraceEnable(true, 1u << 16);
        rig.api->Initialize(&rig.host, true);
        // Marks "no write seen": the register is 16 bits wide, so no pattern can equal it.
        uint32_t v = 0xFFFFFFFF;
        for (const auto& t : sim::BusTrace())
            if (t.write && t.addr == sim::addr::kGangCompare) {
                v = t.value;
                break;
            }
        sim::BusTraceEnable(false);
        return v;
    };
    const uint32_t first = firstPattern();
    const uint32_t second = firstPattern();
    ASSERT_NE(first, 0xFFFFFFFFu);
    // Only the step is checked, not the patterns themselves. The cast keeps it right across a
    // 16-bit wrap: from 65000 to 464 the difference is still 1000.
    EXPECT_EQ(uint16_t(second - first), 1000);
}

}  // namespace
