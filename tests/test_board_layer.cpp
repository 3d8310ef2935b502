// The board layer on the simulated board, with the host stand-in registered.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "AddressMap.h"
#include "BBMgr_Skip.h"
#include "BoardRegs.h"
#include "BoardTime.h"
#include "Bus.h"
#include "ErrorCodes.h"
#include "HostStandIn.h"
#include "Kernel.h"
#include "LM_Phapi.h"
#include "NANDHardwareAPI.h"
#include "SimKernel.h"
#include "StdNand.h"
#include "ZrAlgorithm.h"

namespace {

using sim::HostError;
using sim::HostStandIn;

// The board layer is one static object: each test starts it from nothing.
void BoardLayerForget() {
    // With no host and the initialised flag down, the next registration runs the whole
    // initialisation again instead of just swapping the host.
    LM_Phapi::m_flashapi_p = nullptr;
    LM_Phapi::m_initialized = false;
    theLM_Phapi.m_nBoardType = 0;
    theLM_Phapi.m_nSavedFPGAWS = 8;
    theLM_Phapi.m_bDebugToEvtLog = false;
}

// Forgets the layer first, then resets the simulated board to the given type and wait states. The
// console is cleared last, so message counts in a test start at zero.
struct CleanBoard {
    explicit CleanBoard(int type = 1, unsigned ws = 8) {
        BoardLayerForget();
        sim::BoardCoreReset(type, ws);
        sim::BusFaultsClear();
        sim::kernel::ConsoleClear();
    }
};

// Base of the tests below. It does not register the host itself, because several tests must first
// change the board type, the settings or the memory controller, or need to run with no host at
// all.
class BoardLayer : public ::testing::Test {
protected:
    // Blocks go back newest first, because the pool refuses to release any block but the top one.
    // This body runs before the members are destroyed, so the layer has dropped its pointer to
    // host by the time host goes away.
    ~BoardLayer() override {
        while (!m_blocks.empty()) {
            LM_Phapi::AlignedBufFree(m_blocks.back());
            m_blocks.pop_back();
        }
        BoardLayerForget();
    }
    void Register() { LM_Phapi::LMRegisterAPI(&host); }
    void* Get(UINT size) {
        void* p = LM_Phapi::AlignedBufGet(size);
        // Reached only when the allocation returned; a request that raises leaves no entry that
        // the destructor would try to free.
        m_blocks.push_back(p);
        return p;
    }
    // Reads a memory controller register over the bus, at an offset from the same base that McSet
    // uses.
    static uint32_t Mc(uint32_t off) { return hw::BusRead32(sim::addr::kImmrBase + off); }
    static void McSet(uint32_t off, uint32_t v) { hw::BusWrite32(sim::addr::kImmrBase + off, v); }
    static sim::BoardRegs& R() { return sim::Regs(); }

    CleanBoard board;
    HostStandIn host;
    std::vector<void*> m_blocks;
};

// Runs f and returns the host error it raised (code 0 when it returned).
HostError Raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const HostError& e) {
        // Only HostError is caught here. A FatalError, raised when no host is registered, passes
        // through to the test.
        return e;
    }
    return HostError(0, 0, "", nullptr);
}

// ---- board type and FPGA wait states ---------------------------------------------------------

struct TypeCase {
    int type;
    unsigned ws;
    UINT error;  // 0 = recognised
};

class BoardTypeDetect : public BoardLayer, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(BoardTypeDetect, FromTheMemoryController) {
    const TypeCase& c = GetParam();
    sim::BoardSetType(c.type, c.ws);
    // Registration initialises the layer, and that is where the board type is read, so the type
    // must be set on the board beforehand.
    HostError e = Raised([&] { Register(); });
    EXPECT_EQ(e.code, c.error);
    EXPECT_EQ(theLM_Phapi.m_nBoardType, c.error ? 0 : c.type);
    if (c.error) {
        EXPECT_EQ(e.message, "unable to determine Controller Board type");
        EXPECT_FALSE(LM_Phapi::m_initialized);
        // The second error also arrives as a HostError: the host stays registered although
        // initialisation failed, and the wait states cannot be set without a known type.
        e = Raised([] { theLM_Phapi.SetFPGAAccessWS(-1); });
        EXPECT_EQ(e.code, ERR_BOARD_TYPE);
        EXPECT_EQ(e.message, "unknown Controller Board type");
    } else {
        EXPECT_EQ(theLM_Phapi.m_nSavedFPGAWS, int(c.ws));
        EXPECT_TRUE(LM_Phapi::m_initialized);
    }
}

INSTANTIATE_TEST_SUITE_P(Types, BoardTypeDetect,
                         ::testing::Values(TypeCase{1, 5, 0}, TypeCase{2, 3, 0},
                                           TypeCase{0, 8, ERR_BOARD_TYPE}));

// One call of SetFPGAAccessWS and the state expected after it. Rejected arguments expect the 8
// wait states the board started with.
struct WsCase {
    const char* name;
    int type;
    bool bit15;     // preset bit 15 of the FPGA chip select's option register
    int arg;
    UINT error;
    unsigned wsAfter;
    bool patched;   // the patch line was printed and bit 15 cleared
};

class FpgaAccessWS : public BoardLayer, public ::testing::WithParamInterface<WsCase> {};

TEST_P(FpgaAccessWS, WritesTheOptionRegister) {
    const WsCase& c = GetParam();
    sim::BoardSetType(c.type, 8);
    // The chip select that serves the FPGA depends on the board type, and so does its option
    // register.
    const uint32_t opt = c.type == 1 ? 0x11C : 0x104;
    if (c.bit15) McSet(opt, Mc(opt) | 0x8000u);
    Register();
    const uint32_t before = Mc(opt);
    HostError e = Raised([&] { theLM_Phapi.SetFPGAAccessWS(c.arg); });
    EXPECT_EQ(e.code, c.error);
    EXPECT_FALSE(e.hasMessage);
    EXPECT_EQ((Mc(opt) >> 4) & 0xF, c.wsAfter);
    // The console was cleared by the fixture, so this counts the patch line over registration and
    // the call together.
    EXPECT_EQ(sim::kernel::ConsoleCount("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n"),
              c.patched ? 1u : 0u);
    // Bit 15 survives only where it was preset and not patched, which is the type 2 case; on type
    // 1 the call clears it.
    EXPECT_EQ((Mc(opt) & 0x8000u) != 0, c.bit15 && !c.patched);
    // Nothing but the wait states and the patched bit changes.
    EXPECT_EQ(Mc(opt) & ~0x80F0u, before & ~0x80F0u);
    // Setting a new value does not touch the saved one, so a later -1 can still go back to it.
    EXPECT_EQ(theLM_Phapi.m_nSavedFPGAWS, 8);
}

// Accepted values are -1 (restore) and those that fit the four-bit field; 16 and -2 lie just
// outside and must leave the register as it was.
INSTANTIATE_TEST_SUITE_P(
    Values, FpgaAccessWS,
    ::testing::Values(WsCase{"RestoreSaved", 1, false, -1, 0, 8, false},
                      WsCase{"Type1Set3", 1, false, 3, 0, 3, false},
                      WsCase{"Type2Set4", 2, false, 4, 0, 4, false},
                      WsCase{"Max15", 1, false, 15, 0, 15, false},
                      WsCase{"Sixteen", 1, false, 16, ERR_BAD_ARGUMENT, 8, false},
                      WsCase{"MinusTwo", 2, false, -2, ERR_BAD_ARGUMENT, 8, false},
                      WsCase{"Type1Bit15Patched", 1, true, 2, 0, 2, true},
                      WsCase{"Type2Bit15Kept", 2, true, 2, 0, 2, false}),
    [](const ::testing::TestParamInfo<WsCase>& i) { return std::string(i.param.name); });

TEST_F(BoardLayer, MinusOneRestoresTheTimingFoundAtInitialisation) {
    sim::BoardSetType(1, 6);
    Register();
    // Moves away from the saved value first; otherwise the restore to 6 would pass without doing
    // anything.
    theLM_Phapi.SetFPGAAccessWS(2);
    EXPECT_EQ(sim::BusAccessCostNs(), sim::board_time::AccessCostNs(2));
    theLM_Phapi.SetFPGAAccessWS(-1);
    EXPECT_EQ((Mc(0x11C) >> 4) & 0xF, 6u);
    EXPECT_EQ(sim::BusAccessCostNs(), sim::board_time::AccessCostNs(6));
}

// ---- initialisation ------------------------------------------------------------------------

TEST_F(BoardLayer, InitialiseTakesAddressesAndSettingsFromTheHost) {
    // The setting is read during initialisation, so it has to be in place before registering.
    host.SettingSet("Debug Messages in Eventlog", 1);
    // Marks four DUTs as failed beforehand, to show below that initialisation wipes the record.
    LM_Phapi::SocketFailStatusSet(AlgorithmTypes::PROGRAM, 0xF, 77);
    Register();
    EXPECT_EQ(theLM_Phapi.m_pSocketCtrlReg.addr(), sim::addr::kSocketCtrl);
    EXPECT_EQ(theLM_Phapi.m_pScopePinReg.addr(), sim::addr::kScopePin);
    EXPECT_EQ(theLM_Phapi.m_pGangCompareMaskReg.addr(), sim::addr::kGangCompareMask);
    EXPECT_EQ(theLM_Phapi.m_pOscReg.addr(), sim::addr::kOscReg);
    EXPECT_EQ(GangSktBaseAddrGet(), sim::addr::kGangPort);
    EXPECT_EQ(SingleSktBaseAddrGet(), sim::addr::kSinglePort);
    EXPECT_TRUE(theLM_Phapi.m_bDebugToEvtLog);
    AlgorithmTypes::DEV_OP_E op;
    u64 a;
    LM_Phapi::SocketFailStatusGet(3, op, a);
    EXPECT_EQ(op, AlgorithmTypes::NO_OP);
    EXPECT_EQ(a, 0u);
    EXPECT_TRUE(sim::BusFaults().empty());
    // Registering again replaces the host without initialising again.
    HostStandIn other;
    other.SettingSet("Debug Messages in Eventlog", 0);
    LM_Phapi::LMRegisterAPI(&other);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &other);
    // The second host has this setting at 0, yet the flag stays true: settings are not read again
    // when the host is replaced.
    EXPECT_TRUE(theLM_Phapi.m_bDebugToEvtLog);
    LM_Phapi::LMRegisterAPI(nullptr);
    // Registering null is ignored and the current host stays.
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &other);
}

// Filled by the callbacks below. They are plain function pointers and cannot carry state, so each
// one gets its number as a template argument.
std::vector<int> g_cbOrder;
template <int N>
void Cb() { g_cbOrder.push_back(N); }

TEST_F(BoardLayer, CallbacksRunInOrderNullSkippedEleventhRefused) {
    LM_Phapi::InitCallbackSet(Cb<0>);
    // A null entry still takes a slot: with the nine real callbacks it fills the table of ten, so
    // the eleventh call is refused with a console line and no error.
    LM_Phapi::InitCallbackSet(nullptr);
    LM_Phapi::InitCallbackSet(Cb<2>);
    LM_Phapi::InitCallbackSet(Cb<3>);
    LM_Phapi::InitCallbackSet(Cb<4>);
    LM_Phapi::InitCallbackSet(Cb<5>);
    LM_Phapi::InitCallbackSet(Cb<6>);
    LM_Phapi::InitCallbackSet(Cb<7>);
    LM_Phapi::InitCallbackSet(Cb<8>);
    LM_Phapi::InitCallbackSet(Cb<9>);
    EXPECT_EQ(sim::kernel::ConsoleCount("LM_Phapi::InitCallbackSet: Max exceeded\n"), 0u);
    LM_Phapi::InitCallbackSet(Cb<10>);
    EXPECT_EQ(sim::kernel::ConsoleCount("LM_Phapi::InitCallbackSet: Max exceeded\n"), 1u);
    g_cbOrder.clear();
    Register();
    EXPECT_EQ(g_cbOrder, (std::vector<int>{0, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The progress line appears for ten slots, the null one included. The newline in the searched
    // text ends the number, so a longer number would not match.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(sim::kernel::ConsoleCount("LM_Phapi: InitializeCallBack_" + std::to_string(i) + "\n"), 1u);
    // A second Initialize repeats every step and every callback.
    theLM_Phapi.Initialize();
    // Nine callbacks run twice; the table is not used up by running it.
    EXPECT_EQ(g_cbOrder.size(), 18u);
}

// ---- sockets and modes ----------------------------------------------------------------------

TEST_F(BoardLayer, DutAndSocketMasksAreMirrorImages) {
    Register();
    const struct { u16 dut, socket; } cases[] = {
        {0x1, 0x8}, {0x8, 0x1}, {0x2, 0x4}, {0x3, 0xC}, {0xF, 0xF}, {0x0, 0x0}, {0x6, 0x6}};
    for (const auto& c : cases) {
        // The DUT mask sits in bits 12 to 15; 0x0ABC fills the rest, which must not leak into the
        // result. DUT bit 0 pairs with socket bit 3, so 0x3 (0011) becomes 0xC (1100).
        R().socketCtrl = u16((c.dut << 12) | 0x0ABC);
        EXPECT_EQ(ActiveDUTMaskGet(), c.dut);
        EXPECT_EQ(ActiveSocketMaskGet(), c.socket) << c.dut;
    }
}

// Register values before and after one call. The expected values cover the whole register, so a
// change to an unrelated bit is caught as well.
struct ModeCase {
    const char* name;
    std::function<void()> act;
    u16 scBefore, modeBefore;
    u16 scAfter, modeAfter;
    UINT error;
};

class SocketModes : public BoardLayer, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(SocketModes, SetTheSocketControlAndModeBits) {
    const ModeCase& c = GetParam();
    Register();
    // Preset after registering, so that nothing initialisation writes can disturb the starting
    // values.
    R().socketCtrl = c.scBefore;
    R().mode = c.modeBefore;
    EXPECT_EQ(Raised(c.act).code, c.error);
    EXPECT_EQ(R().socketCtrl, c.scAfter);
    EXPECT_EQ(R().mode, c.modeAfter);
}

// Gang mode puts its mask in the top four bits and clears 0x0200 in the mode register; single mode
// sets 0x0200. DUT 4 gives 0xF021 -> 0x8321: one mask bit (1 << 3) on top and the index 3 in bits
// 8 and 9. DUT 0 selects nothing and is accepted.
INSTANTIATE_TEST_SUITE_P(
    Modes, SocketModes,
    ::testing::Values(
        ModeCase{"Gang", [] { theLM_Phapi.SetGangSktMode(0x5); }, 0x3B21, 0x1281, 0x5B21, 0x1081, 0},
        ModeCase{"GangTooBig", [] { theLM_Phapi.SetGangSktMode(16); }, 0x3B21, 0x0200, 0x3B21, 0x0200,
                 ERR_BAD_ARGUMENT},
        ModeCase{"SingleDut1", [] { theLM_Phapi.SetSingleSktMode(1); }, 0xFB21, 0x0000, 0x1821, 0x0200, 0},
        ModeCase{"SingleDut4", [] { theLM_Phapi.SetSingleSktMode(4); }, 0xF021, 0x0000, 0x8321, 0x0200, 0},
        ModeCase{"SingleDut0", [] { theLM_Phapi.SetSingleSktMode(0); }, 0xF321, 0x0000, 0x0021, 0x0200, 0},
        ModeCase{"SingleDut5", [] { theLM_Phapi.SetSingleSktMode(5); }, 0xF321, 0x0000, 0xF321, 0x0000,
                 ERR_BAD_ARGUMENT},
        ModeCase{"ByteSwapOn", [] { theLM_Phapi.EnableHWByteSwap(true); }, 0x1000, 0, 0x1800, 0, 0},
        ModeCase{"ByteSwapOff", [] { theLM_Phapi.EnableHWByteSwap(false); }, 0x1800, 0, 0x1000, 0, 0},
        ModeCase{"GngWsOn", [] { theLM_Phapi.SetGNGWSBit(true); }, 0, 0x0200, 0, 0x0280, 0},
        ModeCase{"GngWsOff", [] { theLM_Phapi.SetGNGWSBit(false); }, 0, 0x0280, 0, 0x0200, 0}),
    [](const ::testing::TestParamInfo<ModeCase>& i) { return std::string(i.param.name); });

TEST_F(BoardLayer, ReadDutAndSocketFollowTheSingleSocketSelection) {
    Register();
    u16 dut = 0, socket = 0;
    theLM_Phapi.SetSingleSktMode(2);
    EXPECT_TRUE(theLM_Phapi.ActiveReadDUTGet(&dut));
    EXPECT_EQ(dut, 2);
    EXPECT_TRUE(theLM_Phapi.ActiveReadSocketGet(&socket));
    // Socket numbers run against DUT numbers, as the masks do: DUT 2 is mask bit 1, its mirror is
    // bit 2, which is socket 3.
    EXPECT_EQ(socket, 3);
    theLM_Phapi.SetGangSktMode(0xF);
    // With several sockets active there is no single one to read from, so the call reports false.
    EXPECT_FALSE(theLM_Phapi.ActiveReadDUTGet(&dut));
}

TEST_F(BoardLayer, AddressModeOscillatorScopeAndVersionBits) {
    Register();
    struct AmCase {
        bool swap, on;
        u16 bit1;
    } am[] = {{true, true, 0x2}, {true, false, 0}, {false, true, 0}, {false, false, 0x2}};
    for (const auto& c : am) {
        R().addrMode = 0x0400;
        // Byte swap has to be set first, because the polarity of the address shift bit depends on
        // it: 0x2 is set when both flags are equal and clear when they differ.
        theLM_Phapi.EnableHWByteSwap(c.swap);
        theLM_Phapi.EnableAddressShift(c.on);
        EXPECT_EQ(R().addrMode, u16(0x0400 | c.bit1)) << c.swap << c.on;
    }
    // Starting from 0x0412, mode 1 keeps 0x0400 and clears 0x2, mode 0 does the opposite, and
    // another value clears both. Bit 0x0010 belongs to the legacy NAND mode and must survive.
    const struct { int mode; u16 after; } s32[] = {{1, 0x0410}, {0, 0x0012}, {7, 0x0010}};
    for (const auto& c : s32) {
        R().addrMode = 0x0412;
        theLM_Phapi.Set32BitAddressShift(c.mode);
        EXPECT_EQ(R().addrMode, c.after) << c.mode;
    }
    R().addrMode = 0;
    theLM_Phapi.SetNandLegacyMode(true);
    EXPECT_EQ(R().addrMode, 0x0010);
    theLM_Phapi.SetNandLegacyMode(false);
    EXPECT_EQ(R().addrMode, 0);

    R().oscEnable = 0x80000001u;
    R().oscReg = 0x12345678u;
    R().mode = 0;
    theLM_Phapi.OSC_Control_A31(true, 0xAB);
    // Bit 31 works inverted: switching the oscillator on clears it and switching off sets it. The
    // low bit is left alone.
    EXPECT_EQ(R().oscEnable, 0x00000001u);
    // The value replaces bits 16 to 23 only: 0x34 becomes 0xAB.
    EXPECT_EQ(R().oscReg, 0x12AB5678u);
    EXPECT_EQ(R().mode, 0x1000);
    theLM_Phapi.OSC_Control_A31(false, 0);
    EXPECT_EQ(R().oscEnable, 0x80000001u);
    EXPECT_EQ(R().mode, 0);

    ScopePinSet(true);
    EXPECT_EQ(R().scopePin, 0x0080);
    ScopePinSet(false);
    EXPECT_EQ(R().scopePin, 0);
    R().fpgaVersion = 0x0201F117u;
    // The version is the low half of the 32-bit register.
    EXPECT_EQ(theLM_Phapi.FPGAVerGet(), 0xF117);
}

// ---- object pool ----------------------------------------------------------------------------

TEST_F(BoardLayer, PoolHoldsFourteenBlocks) {
    Register();
    // Small blocks, so the limit met here is the number of blocks and not the bytes, which has its
    // own message.
    for (int i = 0; i < 14; ++i) ASSERT_NE(Get(16), nullptr);
    HostError e = Raised([&] { Get(16); });
    EXPECT_EQ(e.code, ERR_POOL_EXHAUSTED);
    EXPECT_EQ(e.message, "too many elements allocated");
    // The refused request is not counted as live.
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 14);
}

struct PoolCase {
    const char* name;
    std::vector<UINT> sizes;  // allocated in order; the last one is the one looked at
    UINT error;
    UINT topAdvance;          // bytes the last allocation moved the top by
};

class PoolEdges : public BoardLayer, public ::testing::WithParamInterface<PoolCase> {};

TEST_P(PoolEdges, SizesAndTheEnd) {
    const PoolCase& c = GetParam();
    Register();
    // Allocates all sizes but the last, which sets the starting point for the one under test.
    for (size_t i = 0; i + 1 < c.sizes.size(); ++i) Get(c.sizes[i]);
    const UINT before = LM_Phapi::AlignedBufUsed();
    const UINT last = c.sizes.back();
    HostError e = Raised([&] { Get(last); });
    EXPECT_EQ(e.code, c.error);
    if (c.error) {
        // A size of 0 is handled as 1, and the message prints the size as a signed number, so
        // 0xFFFFFFFE appears as -2.
        EXPECT_EQ(e.message, "unable to alloc " + std::to_string(int(last ? last : 1)) + " bytes");
        EXPECT_EQ(LM_Phapi::AlignedBufUsed(), before);
    } else {
        // The top moves by the size rounded up to 4: 5 bytes take 8, and 0 takes 4.
        EXPECT_EQ(LM_Phapi::AlignedBufUsed() - before, c.topAdvance);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(m_blocks.back()) % 4, 0u);
    }
}

constexpr UINT kPool = LM_Phapi::POOL_BYTES;
// The end is tested from both sides: after 100 bytes, kPool - 101 rounds up to kPool - 100 and
// just fits, while kPool - 99 is one byte too many. Rounding 0xFFFFFFFE up in 32 bits would wrap
// to 0, so it must be refused before that.
INSTANTIATE_TEST_SUITE_P(
    Edges, PoolEdges,
    ::testing::Values(PoolCase{"SizeZeroIsFour", {0}, 0, 4},
                      PoolCase{"SizeFiveIsEight", {5}, 0, 8},
                      PoolCase{"AfterOddBlock", {3, 5}, 0, 8},
                      PoolCase{"ExactlyToTheEnd", {100, kPool - 100}, 0, kPool - 100},
                      PoolCase{"OneByteBeyond", {100, kPool - 99}, ERR_POOL_EXHAUSTED, 0},
                      PoolCase{"AlignedBeyond", {100, kPool - 101}, 0, kPool - 100},
                      PoolCase{"WholePoolPlusOne", {kPool + 1}, ERR_POOL_EXHAUSTED, 0},
                      PoolCase{"HugeDoesNotWrap", {0xFFFFFFFEu}, ERR_POOL_EXHAUSTED, 0}),
    [](const ::testing::TestParamInfo<PoolCase>& i) { return std::string(i.param.name); });

TEST_F(BoardLayer, PoolReleaseIsGuarded) {
    Register();
    LM_Phapi::AlignedBufFree(nullptr);  // nothing live
    EXPECT_EQ(sim::kernel::ConsoleCount("LM_Phapi::AlignedBufFree: nothing allocated\n"), 1u);
    // The ignored release must not push the count below zero.
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0);
    void* a = Get(40);
    void* b = Get(40);
    // Releasing out of order is refused with a message and changes nothing, so both blocks stay
    // live.
    LM_Phapi::AlignedBufFree(a);  // not the top block
    EXPECT_EQ(sim::kernel::ConsoleCount("is not the most recent block\n"), 1u);
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 2);
    // b is still the top: freeing it and allocating again hands out the same block.
    LM_Phapi::AlignedBufFree(b);
    // b was released by hand, so its entry is removed to keep the destructor from releasing it
    // twice.
    m_blocks.pop_back();
    EXPECT_EQ(Get(40), b);
}

// ---- errors -----------------------------------------------------------------------------------

TEST_F(BoardLayer, WithoutAHostErrorsAreFatalNotIgnored) {
    // No test step has registered a host here, so there is nobody to raise the error through and
    // the kernel's fatal error takes over.
    EXPECT_THROW(LM_Phapi::ExceptionThrow(ERR_ALG_FAILED, 12, "X.cpp", "it broke"),
                 sim::kernel::FatalError);
    EXPECT_EQ(sim::kernel::ConsoleCount("Error at X.cpp line 12: it broke\n"), 1u);
    try {
        ExcErrorMsg(ERR_INTERNAL, 13, "Y.cpp", nullptr);
        FAIL();
    } catch (const sim::kernel::FatalError& e) {
        EXPECT_EQ(e.Code(), ERR_INTERNAL);
    }
    // With a null message the line ends after the number, without a colon.
    EXPECT_EQ(sim::kernel::ConsoleCount("Error at Y.cpp line 13\n"), 1u);
    // The pool cannot hand out memory beyond its end when it cannot tell anyone.
    EXPECT_THROW(LM_Phapi::AlignedBufGet(LM_Phapi::POOL_BYTES + 1), sim::kernel::FatalError);
    // The failed request left the pool as it was.
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0);
    // Anything that needs the registers refuses to initialise without a host.
    EXPECT_THROW(ActiveDUTMaskGet(), sim::kernel::FatalError);
    EXPECT_FALSE(LM_Phapi::m_initialized);
}

TEST_F(BoardLayer, AFatalErrorEndsTheModuleProcess) {
    // The body runs as a simulated process, so the fatal error ends that process and not the test.
    kern::Pid p = sim::kernel::StartProcess("lm_alg_main", [] {
        ExcErrorMsg(ERR_INTERNAL, 7, "Z.cpp", "assert failed: api != NULL");
        dbgprintf("carried on\n");
    });
    // The process must have come to rest before its state and the console are looked at.
    ASSERT_TRUE(sim::kernel::WaitIdle(p));
    EXPECT_FALSE(sim::kernel::ProcessAlive(p));
    sim::kernel::KillProcess(p);
    EXPECT_EQ(sim::kernel::ConsoleCount("Error at Z.cpp line 7: assert failed: api != NULL\n"), 1u);
    EXPECT_EQ(sim::kernel::ConsoleCount("kernel: process ended by an error"), 1u);
    // Control never returns from ExcErrorMsg, so the print after it does not run.
    EXPECT_EQ(sim::kernel::ConsoleCount("carried on"), 0u);
}

TEST_F(BoardLayer, ExcErrorMsgInitialisesThenRaisesThroughTheHost) {
    // Sets the pointer directly instead of registering, which would initialise at once and hide
    // what is tested here.
    LM_Phapi::m_flashapi_p = &host;  // registered, not yet initialised
    HostError e = Raised([] { ExcErrorMsg(ERR_BAD_DATA, 321, "BBMgr_X.cpp", "bad table"); });
    EXPECT_TRUE(LM_Phapi::m_initialized);
    EXPECT_EQ(e.code, ERR_BAD_DATA);
    EXPECT_EQ(e.line, 321);
    EXPECT_EQ(e.file, "BBMgr_X.cpp");
    EXPECT_EQ(e.message, "bad table");
    // One error in total: the initialisation that ran on the way raised none of its own.
    ASSERT_EQ(host.RaisedErrors().size(), 1u);
}

TEST_F(BoardLayer, SocketFailStatusPerDut) {
    Register();
    // Mask 0x5 selects DUTs 0 and 2. The address needs more than 32 bits, so a cut to 32 would be
    // noticed.
    LM_Phapi::SocketFailStatusSet(AlgorithmTypes::VERIFY, 0x5, 0x12345678ABull);
    AlgorithmTypes::DEV_OP_E op;
    u64 a;
    LM_Phapi::SocketFailStatusGet(2, op, a);
    EXPECT_EQ(op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(a, 0x12345678ABull);
    LM_Phapi::SocketFailStatusGet(1, op, a);
    EXPECT_EQ(op, AlgorithmTypes::NO_OP);
    // The valid range is 0 to 3; -1 and 4 are the nearest values outside, each with its own
    // assertion text.
    HostError e = Raised([&] { LM_Phapi::SocketFailStatusGet(-1, op, a); });
    EXPECT_EQ(e.code, ERR_INTERNAL);
    EXPECT_EQ(e.message, "assert failed: nDUT>=0");
    e = Raised([&] { LM_Phapi::SocketFailStatusGet(4, op, a); });
    EXPECT_EQ(e.message, "assert failed: nDUT<MAX_SOCKET_NUM");
    LM_Phapi::SocketFailStatusClear();
    // DUT 0 was in the mask set above, so this shows a record being cleared and not one that was
    // empty from the start.
    LM_Phapi::SocketFailStatusGet(0, op, a);
    EXPECT_EQ(op, AlgorithmTypes::NO_OP);
    EXPECT_EQ(a, 0u);
}

TEST_F(BoardLayer, SysEvtChkAsksTheHost) {
    Register();
    // Lets one check pass; the stop is reported from the second on.
    host.SysEvtStopAfter(1);
    EXPECT_EQ(SysEvtChk(), 0);
    EXPECT_NE(SysEvtChk(), 0);
}

// ---- event log and printing -------------------------------------------------------------------

struct LogCase {
    // Text handed to the log and the lines the host should get, in order. An empty list means that
    // nothing is posted.
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

class EvtLogSplit : public BoardLayer, public ::testing::WithParamInterface<LogCase> {};

TEST_P(EvtLogSplit, LinesAndPieces) {
    Register();
    Post2EvtLog(GetParam().text.c_str());
    std::vector<std::string> got;
    for (const auto& l : host.EventLog()) got.push_back(l.text);
    EXPECT_EQ(got, GetParam().lines);
    // Counts lines that were over the host's length limit; the splitting must leave none.
    EXPECT_EQ(host.EventLogTooLong(), 0u);
}

// CR and LF both end a line and empty lines are dropped. Longer lines are cut into pieces of 85:
// 200 gives 85 + 85 + 30, and 170 gives two pieces with no empty third.
INSTANTIATE_TEST_SUITE_P(
    Texts, EvtLogSplit,
    ::testing::Values(
        LogCase{"TwoCrLfPairs", "alpha\r\n\r\nbeta", {"alpha", "beta"}},
        LogCase{"OneLine", "single", {"single"}},
        LogCase{"TrailingLf", "end\n", {"end"}},
        LogCase{"CrOnly", "a\rb", {"a", "b"}},
        LogCase{"EmptyLinesDropped", "\n\r\n\nx\n\n", {"x"}},
        LogCase{"Empty", "", {}},
        LogCase{"Long200", std::string(200, 'z'), {std::string(85, 'z'), std::string(85, 'z'), std::string(30, 'z')}},
        LogCase{"Exactly170", std::string(170, 'q') + "\n", {std::string(85, 'q'), std::string(85, 'q')}},
        LogCase{"Exactly85", std::string(85, 'w'), {std::string(85, 'w')}}),
    [](const ::testing::TestParamInfo<LogCase>& i) { return std::string(i.param.name); });

TEST_F(BoardLayer, FcPrintfGoesToTheConsoleOrTheEventLog) {
    Register();
    EXPECT_EQ(fc_printf("value %d\n", 42), 9);
    EXPECT_EQ(sim::kernel::ConsoleCount("value 42\n"), 1u);
    EXPECT_TRUE(host.EventLog().empty());

    host.SettingSet("Debug Messages in Eventlog", 1);
    // The switch is read at initialisation and registering again would not repeat that, so
    // Initialize is called directly.
    theLM_Phapi.Initialize();
    std::string big(1200, 'k');
    EXPECT_EQ(fc_printf("%s", big.c_str()), 1200);  // the formatter's length
    size_t posted = 0;
    for (const auto& l : host.EventLog()) posted += l.text.size();
    EXPECT_EQ(posted, 999u);  // cut to the buffer
    // 999 characters in pieces of 85 are 11 full pieces (935) and one of 64.
    EXPECT_EQ(host.EventLog().size(), 12u);
}

// ---- clock ------------------------------------------------------------------------------------

TEST_F(BoardLayer, ClockMSKeepsCountingAcrossTheMicrosecondWrap) {
    // The microsecond reading has 32 bits and wraps after about 4294967.3 ms; each wrap adds the
    // whole 4294967 to the result.
    const uint64_t wrap = uint64_t(1) << 32;
    // The times must rise, because the clock recognises a wrap from one reading to the next. For
    // the third step, 3000 us after the first wrap is 3 + 4294967 = 4294970 ms.
    const struct { uint64_t us; u32 ms; } steps[] = {
        {0, 0},
        {wrap - 10000, u32((wrap - 10000) / 1000)},
        {wrap + 3000, u32(3000 / 1000 + 4294967u)},  // the 32-bit reading wrapped
        {wrap + 500000, u32(500000 / 1000 + 4294967u)},
        {2 * wrap + 2000, u32(2000 / 1000 + 2u * 4294967u)},
    };
    u32 last = 0;
    for (const auto& s : steps) {
        sim::kernel::SetClockUs(s.us);
        const u32 ms = LM_Phapi::ClockMS();
        EXPECT_GE(ms, last);
        // The kernel clock ticks in milliseconds: the reading is the tick, so allow one.
        EXPECT_NEAR(double(ms), double(s.ms), 1.0) << s.us;
        last = ms;
    }
    // The clock is global, so it is set back for the tests that follow.
    sim::kernel::SetClockUs(0);
}

// ---- allocation tracking ----------------------------------------------------------------------

TEST_F(BoardLayer, MallocInfoListsRemovesAndCutsNames) {
    // Just three distinct addresses to record; nothing is allocated.
    int a, b, c;
    AddMallocInfo(&a, 10, "a.cpp");
    AddMallocInfo(&b, 20, "b.cpp");
    // The temporary string is gone after this statement, yet the dump prints the name, so the
    // record must hold its own copy. That copy is cut to 99 characters.
    AddMallocInfo(&c, 30, std::string(150, 'f').c_str());
    RemoveMallocInfo(&b);
    RemoveMallocInfo(&b);  // no record: nothing changes
    DumpMallocInfo();
    const std::string con = sim::kernel::ConsoleText();
    EXPECT_NE(con.find("DumpMallocInfo:\n"), std::string::npos);
    EXPECT_NE(con.find(", a.cpp line 10\n"), std::string::npos);
    EXPECT_EQ(con.find("b.cpp"), std::string::npos);
    // The leading comma and the text after the name pin the length to exactly 99.
    EXPECT_NE(con.find(", " + std::string(99, 'f') + " line 30\n"), std::string::npos);
    // Records are listed in the order they were added, and removing the middle one keeps it.
    EXPECT_LT(con.find("a.cpp"), con.find(std::string(99, 'f')));
    RemoveMallocInfo(&a);
    RemoveMallocInfo(&c);
    sim::kernel::ConsoleClear();
    DumpMallocInfo();
    // With the last records removed, the heading is all that is printed.
    EXPECT_EQ(sim::kernel::ConsoleText(), "DumpMallocInfo:\n");
}

// ---- not-supported defaults of the algorithm interfaces -----------------------------------------

class PlainFlashAlg : public FlashAlg {
public:
    // Adds no operation of its own, so calls end in the defaults of FlashAlg. The null pointers
    // are enough because those defaults just raise an error.
    PlainFlashAlg() : FlashAlg(nullptr, nullptr, nullptr) {}
    ~PlainFlashAlg() {}
};

class PlainFlashAlg64 : public FlashAlg64 {
public:
    PlainFlashAlg64() : FlashAlg64(nullptr, nullptr, nullptr) {}
};

struct NsCase {
    const char* name;
    std::function<void(PlainFlashAlg64&)> call;
    // File name the error must carry; it tells which class's default was reached.
    const char* source;
};

class NotSupportedDefaults : public BoardLayer, public ::testing::WithParamInterface<NsCase> {};

TEST_P(NotSupportedDefaults, RaiseThirtyThreeThroughTheHost) {
    PlainFlashAlg64 alg;
    // Registers the host and initialises the layer, so this test does not call Register.
    alg.ProgApiPtrSet(&host);
    EXPECT_TRUE(LM_Phapi::m_initialized);
    HostError e = Raised([&] { GetParam().call(alg); });
    EXPECT_EQ(e.code, ERR_NOT_SUPPORTED);
    EXPECT_EQ(e.file, GetParam().source);
    EXPECT_FALSE(e.hasMessage);
    EXPECT_EQ(host.RaisedErrors().size(), 1u);
}

// Zero-initialised page description for the paging calls; as a global it can be used by lambdas
// without a capture.
ImagePageInfo g_info;
// Casts and qualified names pick the overload or the base class to call through. PowerUp goes
// through ZrAlgorithm and still reports FlashAlg64, since the call is virtual, while the qualified
// FlashAlg::Program names its target directly.
INSTANTIATE_TEST_SUITE_P(
    FlashAlg64Side, NotSupportedDefaults,
    ::testing::Values(
        NsCase{"PowerUp", [](PlainFlashAlg64& a) { static_cast<ZrAlgorithm&>(a).PowerUp(); }, "FlashAlg64"},
        NsCase{"PowerDown", [](PlainFlashAlg64& a) { a.PowerDown(); }, "FlashAlg64"},
        NsCase{"IDCheck", [](PlainFlashAlg64& a) { a.IDCheck(); }, "FlashAlg64"},
        NsCase{"BlankCheck", [](PlainFlashAlg64& a) { a.BlankCheck(); }, "FlashAlg64"},
        NsCase{"Erase", [](PlainFlashAlg64& a) { a.Erase(); }, "FlashAlg64"},
        NsCase{"Protect", [](PlainFlashAlg64& a) { a.Protect(); }, "FlashAlg64"},
        NsCase{"Function2", [](PlainFlashAlg64& a) { a.Function2(nullptr, 0); }, "FlashAlg64"},
        NsCase{"Op3", [](PlainFlashAlg64& a) { a.Op3(nullptr, 0); }, "FlashAlg64"},
        NsCase{"ProtectBlock", [](PlainFlashAlg64& a) { a.ProtectBlock(1); }, "FlashAlg64"},
        // Program, Verify and Read without arguments stay FlashAlg's.
        NsCase{"ProgramNoArgs", [](PlainFlashAlg64& a) { a.FlashAlg::Program(); }, "FlashAlg"},
        NsCase{"ProgramThroughZr", [](PlainFlashAlg64& a) { static_cast<FlashAlg*>(static_cast<ZrAlgorithm*>(&a))->Program(); }, "FlashAlg"},
        NsCase{"VerifyNoArgs", [](PlainFlashAlg64& a) { a.Verify(); }, "FlashAlg"},
        NsCase{"ReadNoArgs", [](PlainFlashAlg64& a) { a.Read(); }, "FlashAlg"},
        // The image-paging side.
        NsCase{"PagedProgram", [](PlainFlashAlg64& a) { a.Program(g_info); }, "FlashAlg64"},
        NsCase{"PagedVerify", [](PlainFlashAlg64& a) { a.Verify(g_info); }, "FlashAlg64"},
        NsCase{"VerifySecProt", [](PlainFlashAlg64& a) { a.VerifySecProt(); }, "FlashAlg64"},
        NsCase{"PagedRead", [](PlainFlashAlg64& a) { static_cast<AlgImagePaging&>(a).Read(g_info); }, "FlashAlg64"},
        NsCase{"ReadSecProt", [](PlainFlashAlg64& a) { a.ReadSecProt(); }, "FlashAlg64"}),
    [](const ::testing::TestParamInfo<NsCase>& i) { return std::string(i.param.name); });

TEST_F(BoardLayer, FlashAlgDefaultsNameFlashAlg) {
    PlainFlashAlg alg;
    alg.ProgApiPtrSet(&host);
    const std::function<void()> calls[] = {
        [&] { alg.PowerUp(); },        [&] { alg.IDCheck(); },
        [&] { alg.Erase(); },          [&] { alg.Function1(nullptr, 0); },
        [&] { alg.Op1(nullptr, 0); },  [&] { alg.EraseBlock(0); },
        [&] { alg.ProgramBlock(0); },
    };
    // The same kind of operations as above, but on an object without the 64-bit layer, so the
    // errors name FlashAlg.
    for (const auto& c : calls) {
        HostError e = Raised(c);
        EXPECT_EQ(e.code, ERR_NOT_SUPPORTED);
        EXPECT_EQ(e.file, "FlashAlg");
    }
}

}  // namespace

// ---- the pool holds one job's objects ------------------------------------------------------------

namespace {

// Every scheme class is held to the budget at compile time (BadBlockMgr::PoolNew); the pool
// must take the algorithm, the engine, a composite scheme and its two inner schemes at once.
constexpr size_t kLargestScheme = BadBlockMgr::SCHEME_POOL_BUDGET;

TEST_F(BoardLayer, OneJobsObjectsFitThePool) {
    Register();
    // The largest set alive at one time: algorithm, engine, and three schemes counted at their
    // full budget whatever their real size.
    const size_t objects[] = {sizeof(StdNand), sizeof(NANDHardwareAPI), kLargestScheme, kLargestScheme,
                              kLargestScheme};
    size_t total = 0;
    for (size_t s : objects) {
        ASSERT_NE(Get(UINT(s)), nullptr);
        // Rounds up to 4 as the pool does, so the sum matches the space really taken: 13 bytes
        // count as 16.
        total += (s + 3) & ~size_t(3);
    }
    EXPECT_LE(total, size_t(LM_Phapi::POOL_BYTES));
    // On the 32-bit target the pool is the target's own size.
    if (sizeof(void*) == 4) {
        EXPECT_EQ(LM_Phapi::POOL_BYTES, LM_Phapi::POOL_BYTES_TARGET);
    }
    std::printf("pool: algorithm %u, engine %u, scheme budget %u x 3 = %u of %u bytes\n",
                unsigned(sizeof(StdNand)), unsigned(sizeof(NANDHardwareAPI)),
                unsigned(kLargestScheme), unsigned(total), unsigned(LM_Phapi::POOL_BYTES));
}

}  // namespace
