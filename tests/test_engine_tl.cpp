// The command engine's Turbo-Lane path: the mass-storage ring fed from the host's image
// stream, the streaming starts of the state machine, and the model's ring contract checks.
#include "test_engine_rig.h"

namespace {

using enginetest::BoardCfg;
using enginetest::Catch;
using enginetest::kPageBytes;
using enginetest::PageAddr;
using enginetest::Pattern;
using enginetest::Raised;
using enginetest::Rig;

constexpr uint32_t kSector = 512;

class EngineTl : public ::testing::Test {
protected:
    EngineTl() : rig(BoardCfg(0xF117, 0)) {}
    void SetUp() override {
        rig.InitSM();
        rig.api->PinSet(8, 0);
        *hw::Ptr<u16>(sim::addr::kGangCompareMask) = 0xFF00;
        std::vector<uint8_t> image;
        for (uint32_t p = 0; p < 16; ++p) {
            const std::vector<uint8_t> page = Pattern(40 + p);
            image.insert(image.end(), page.begin(), page.end());
        }
        rig.host.ImageSet(image);
        sim::StreamAttach(rig.board.fpga(), rig.host);
    }
    uint8_t* StreamRam() { return rig.board.fpga().RamAt(sim::Fpga::kStreamRam); }

    // Sectors are loaded when a page needs them, one load per gap.
    void Need(ULONG bytes) {
        required += bytes;
        if (required <= fill) return;
        rig.api->SD_MassStorageWaitDone();
        const int n = int((required - fill + kSector - 1) / kSector);
        rig.api->SD_MassStorageLoad(n);
        fill += kSector * ULONG(n);
    }
    // Seek the stream to pos and run one state-machine operation per page straight from
    // the ring, pages 0..pages-1 of block 3 on every DUT; returns each page's result.
    std::vector<UCHAR> Stream(AlgorithmTypes::DEV_OP_E op, uint64_t pos, uint32_t pages) {
        NANDHardwareAPI* a = rig.api;
        u64 one = 1, p = pos, zero = 0;
        EXPECT_EQ(rig.host.MassStorageCtrl(3, &one, &p, &zero), 1);
        a->SD_MassStorageWaitDone();
        a->TL_MassStorageSetAddrWrapMode(true);
        fill = 0x2000;
        required = 0;
        ULONG ram = 0;
        a->TL_MassStorageSetBRAMAddr(fill);
        a->SM_SetSwitchMask(2, 0);
        std::vector<UCHAR> results;
        Need(kPageBytes);
        bool s = false;
        for (uint32_t pg = 0; pg < pages; ++pg) {
            const uint32_t rows[4] = {3 * 64 + pg, 3 * 64 + pg, 3 * 64 + pg, 3 * 64 + pg};
            ULONG addr[5];
            PageAddr(rows, addr);
            a->SM_SetNandAddr(addr, s);
            if (pg > 0) results.push_back(a->SM_VerData_GetResult());
            a->SD_MassStorageWaitDone();
            a->TL_StartOp(op, kPageBytes, ram, true, true, s);
            if (pg + 1 < pages) Need(kPageBytes);
            ram += kPageBytes;
            s = !s;
        }
        results.push_back(a->SM_VerData_GetResult());
        a->SD_MassStorageWaitDone();
        a->TL_MassStorageSetAddrWrapMode(false);
        a->SD_MassStorageSetNumPages(16);
        a->SM_ResetSwitchMask();
        return results;
    }

    Rig rig;
    ULONG fill = 0, required = 0;
};

// Twelve pages go round the 0x4800-byte ring more than once; the devices end up with the
// image's pages and the compare pass agrees, with no contract fault on the way.
TEST_F(EngineTl, ProgramAndVerifyFromTheStream) {
    const uint32_t pages = 12;
    EXPECT_EQ(Stream(AlgorithmTypes::PROGRAM, 0, pages), std::vector<UCHAR>(pages, 0));
    for (unsigned d = 0; d < 4; ++d)
        for (uint32_t p = 0; p < pages; ++p)
            ASSERT_EQ(rig.Page(d, 3 * 64 + p), Pattern(40 + p)) << "DUT " << d << " page " << p;
    EXPECT_EQ(Stream(AlgorithmTypes::VERIFY, 0, pages), std::vector<UCHAR>(pages, 0));
    // One page further on in the stream, every page differs.
    for (UCHAR r : Stream(AlgorithmTypes::VERIFY, kPageBytes, pages - 1)) EXPECT_EQ(r & 0xF, 0xF);
    EXPECT_EQ(u32(*rig.api->m_MS_BYTECNT_A_REG), kPageBytes);
    EXPECT_TRUE(rig.Faults().empty()) << rig.Faults().front();
}

TEST_F(EngineTl, StartOpRegisters) {
    NANDHardwareAPI* a = rig.api;
    NAND_API_PARMS p{};
    p.PageSize = 1056;
    p.NumAddrBytes = 4;
    p.DataWidth = 16;
    p.TwoByteReadCmd = 1;
    a->SM_InitNandParameters(&p);
    a->SM_SetSwitchMask(2, 0);
    a->TL_StartOp(AlgorithmTypes::VERIFY, 0x420, 0x4900, true, true, true);
    EXPECT_EQ(u32(*a->m_TL_PAGE_RAM_ADDR_REG), 0x80u);
    EXPECT_EQ(u32(*a->m_SM_START_ADDR_REG), 0x20000420u);
    EXPECT_EQ(u32(*a->m_MS_BYTECNT_A_REG), 0x840u);
    EXPECT_EQ(u32(*a->m_MS_BYTECNT_B_REG), 0x840u);
    EXPECT_TRUE(u32(*a->m_SM_CTRL_REG) & 1);  // running
    const Raised r = Catch([&] { a->TL_StartOp(AlgorithmTypes::PROGRAM, 4, 0, true, false, false); });
    EXPECT_EQ(r.code, ERR_INTERNAL);
    EXPECT_EQ(r.message, "TL_StartOp: SM is busy!");
    a->SM_Clear();
    // An operation without a start bit starts nothing.
    a->TL_StartOp(AlgorithmTypes::ERASE, 4, 0, true, false, false);
    EXPECT_FALSE(u32(*a->m_SM_CTRL_REG) & 1);
    a->SM_ResetSwitchMask();
}

// The copy-out wraps at the end of the ring, and an address that has grown past the ring
// (as the stream position does) is taken modulo its size.
TEST_F(EngineTl, CopyOutWrapsTheRing) {
    for (uint32_t i = 0; i < TL_PAGE_RAM_SIZE; ++i) StreamRam()[i] = uint8_t(i * 7 + (i >> 8));
    for (ULONG addr : {0x4700u, 0x4700u + 3 * TL_PAGE_RAM_SIZE}) {
        std::vector<UCHAR> out(0x200, 0);
        rig.api->TL_CopyBRAMBuffer(out.data(), 0x200, addr, true);
        for (uint32_t i = 0; i < 0x200; ++i) {
            const uint32_t at = (0x4700 + i) % TL_PAGE_RAM_SIZE;
            ASSERT_EQ(out[i], StreamRam()[at]) << "byte " << i;
        }
    }
    EXPECT_EQ(u32(*rig.api->m_MS_BYTECNT_B_REG), 0x200u);
    UCHAR out[8];
    EXPECT_EQ(Catch([&] { rig.api->TL_CopyBRAMBuffer(out, 6, 0, false); }).message,
              "assert failed: (nBytes%4)==0");
    EXPECT_EQ(Catch([&] { rig.api->TL_CopyBRAMBuffer(out, 8, 2, false); }).message,
              "assert failed: (byte_addr%4)==0");
}

TEST_F(EngineTl, MassStorageFieldsAndWaits) {
    NANDHardwareAPI* a = rig.api;
    a->SD_MassStorageSetNumPages(64);
    EXPECT_EQ((u32(*a->m_MS_CTRL_REG) >> 24) & 0x3F, 63u);
    a->SD_MassStorageSetNumPages(65);
    EXPECT_EQ((u32(*a->m_MS_CTRL_REG) >> 24) & 0x3F, 0u);
    a->TL_MassStorageSetAddrWrapMode(true);
    a->TL_MassStorageSetBRAMAddr(0x1000);
    EXPECT_EQ(u32(*a->m_MS_BRAM_ADDR_REG), 0x2000u);
    a->SD_MassStorageLoad(3);
    EXPECT_EQ((u32(*a->m_MS_CTRL_REG) >> 24) & 0x3F, 2u);
    EXPECT_TRUE(u32(*a->m_MS_CTRL_REG) & (1u << 23));  // kept
    EXPECT_TRUE(u32(*a->m_MS_CTRL_REG) & (1u << 10));  // busy
    // While busy: a load and an address change are refused by the engine.
    Raised r = Catch([&] { a->SD_MassStorageLoad(1); });
    EXPECT_EQ(r.code, ERR_ALG_FAILED);
    EXPECT_FALSE(r.hasMessage());
    r = Catch([&] { a->TL_MassStorageSetBRAMAddr(0); });
    EXPECT_EQ(r.message, "SM_BUSY\n");
    a->SD_MassStorageWaitDone();
    EXPECT_EQ(u32(*a->m_MS_BRAM_ADDR_REG), 2u * (0x1000u + 3 * kSector));
    EXPECT_EQ(a->TL_MassStorageGetCurrentBRAMBuffer(), 0);

    // A transfer that reports an error, and one that never ends.
    rig.board.fpga().sm->injectErrors = 1u << 12;
    a->SD_MassStorageLoad(1);
    r = Catch([&] { a->SD_MassStorageWaitDone(); });
    EXPECT_EQ(r.code, ERR_ALG_FAILED);
    rig.board.fpga().sm->injectStuck = true;
    a->SD_MassStorageLoad(1);
    r = Catch([&] { a->SD_MassStorageWaitDone(); });
    EXPECT_EQ(r.code, ERR_ALG_FAILED);
    EXPECT_FALSE(r.hasMessage());
    EXPECT_TRUE(rig.Faults().empty()) << rig.Faults().front();

    a->TL_Reset();
    EXPECT_FALSE(u32(*a->m_MS_CTRL_REG) & (1u << 23));
    EXPECT_EQ((u32(*a->m_MS_CTRL_REG) >> 24) & 0x3F, 15u);
    EXPECT_FALSE(rig.board.fpga().smOwnsBus);
    EXPECT_EQ(Catch([&] { a->TL_SetBRAM_Mux(1); }).message, "assert failed: false");
    EXPECT_EQ(Catch([&] { a->TL_DataInputSel(2); }).message, "assert failed: false");
}

// The model's ring checks: a load while busy, a load into the page a run still reads, a run
// started on sectors still loading, and a single load larger than the ring.
TEST_F(EngineTl, RingContractChecks) {
    NANDHardwareAPI* a = rig.api;
    a->TL_MassStorageSetAddrWrapMode(true);
    a->TL_MassStorageSetBRAMAddr(0x3000);
    a->SD_MassStorageLoad(1);
    a->SD_MassStorageLoad(true);  // the buffer-select form does not look at busy
    EXPECT_TRUE(rig.Faulted("mass-storage load while a transfer is busy"));
    a->SD_MassStorageWaitDone();

    a->SM_SetSwitchMask(2, 0);
    a->TL_MassStorageSetBRAMAddr(0x0200);
    a->SD_MassStorageLoad(1);  // loads [0x200, 0x400)
    a->TL_StartOp(AlgorithmTypes::PROGRAM, kPageBytes, 0, true, false, false);
    EXPECT_TRUE(rig.Faulted("started on sectors still loading"));
    a->SD_MassStorageWaitDone();
    a->SD_MassStorageLoad(1);  // [0x400, 0x600) while the run reads [0, 2112)
    EXPECT_TRUE(rig.Faulted("ring overrun: load into the page"));
    a->SD_MassStorageWaitDone();
    EXPECT_EQ(a->SM_VerData_GetResult() & 0xF0, 0);

    a->SD_MassStorageSetNumPages(64);
    a->SD_MassStorageLoad(64);
    EXPECT_TRUE(rig.Faulted("one load larger than the streaming page RAM"));
    a->SD_MassStorageWaitDone();
    a->TL_Reset();
}

}  // namespace
