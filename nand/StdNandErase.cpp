// Erase (whole device or through the scheme's map), blank check (CPU and state-machine
// paths) and the per-socket participation test shared with program and verify.
#include <cstring>

#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"
#include "NANDHardwareAPI.h"
#include "StdNand.h"

// Erases the device and checks that it is blank, block by block, with up to four sockets working
// in parallel. Erase either walks the physical blocks of each die or goes through the scheme's
// block map; the blank check goes through the map and compares pages with 0xFF by CPU reads or by
// the state machine. Sockets can be taken out for a single block and must be put back before the
// next one. A loop ends at the first result other than OP_OK, and the closing steps do not replace
// an earlier error.
static constexpr AlgorithmTypes::DEV_OP_E BLANK_CHECK = AlgorithmTypes::BLANK_CHECK;
static constexpr AlgorithmTypes::DEV_OP_E ERASE = AlgorithmTypes::ERASE;

static const char kFile[] = "StdNandErase.cpp";

// ---- erase ------------------------------------------------------------------------------

int StdNand::Erase() {
    RequireInitialized(__LINE__);
    BadBlockMgr::OperationScope op(m_bb_mgr_p, ERASE);
    SwitchToDie(0, NULL);
    // An erase after the job's first program wipes the blocks written before the job: the
    // next program writes them again.
    if (!(m_FirstJobAfterPowerUp & 1)) m_bPreProgAgain = true;
    // Either the device flag or the scheme itself can demand the mapped erase; otherwise physical
    // blocks are erased without the map.
    if ((ParmsAlgFlags() & AF_ERASE_THROUGH_SCHEME) || m_bb_mgr_p->NeedBBMStyleErase())
        return EraseUsingBBM();
    return EraseFullDevice();
}

int StdNand::EraseFullDevice() {
    dbgprintf("StdNand::EraseFullDevice()\n");
    // The block selection covers the first end blocks; those above are erased without asking. With
    // end at 4000 on a 4096-block device, blocks 4000 to 4095 are erased whatever the selection
    // says.
    const ULONG end = m_bb_mgr_p->NumBlocksProgGet();
    PinCE(1);
    int result = OP_OK;
    for (int d = 0; d < Dies() && result == OP_OK; ++d) {
        SwitchToDie(ULONG(d), NULL);
        for (ULONG b = m_DieInfo_p[d].FirstBlock; b <= m_DieInfo_p[d].LastBlock && result == OP_OK;
             ++b) {
            if (b < end && !m_pFlashApi->BlockSelectGet(0, ULONG(b + m_BlockOffset))) continue;
            if (m_pFlashApi->SysEvtChk()) {
                result = OP_ABORTED;
                break;
            }
            bool taken[4] = {false, false, false, false};
            // Sockets on which this block is bad are set aside for the one erase, which preserves
            // their marks. With handling type 0 nothing is set aside and bad blocks are erased as
            // well.
            if (m_BBHandlingType != 0) {
                for (int n = 0; n < 4; ++n) {
                    if (!IsBlockBad(ULONG(n), b)) continue;
                    int socket = 4 - n;
                    // taken is noted for active sockets only, so that the restore below does not
                    // switch on a socket that was already out.
                    if (m_pFlashApi->SocketActiveGet(socket) == 1) {
                        taken[n] = true;
                        m_pFlashApi->SocketStateSet(4, socket);
                    }
                }
            }
            ULONG dieBlocks[4];
            ULONG phys[4] = {b, b, b, b};
            BlockNumTranslate(b, NULL, dieBlocks, NULL);
            // A stop answered on the remaining sockets counts, whether or not a socket with
            // the block bad was set aside for it.
            if (EraseBlock(b, dieBlocks, phys) != 0) result = OP_ERASE_FAIL;
            // Runs after a failed erase too, because result is not tested until the next loop
            // turn.
            for (int n = 0; n < 4; ++n)
                if (taken[n]) m_pFlashApi->SocketStateSet(1, 4 - n);
        }
    }
    // With this flag EraseBlock leaves out its own reset and this one serves for all blocks. It
    // runs after an error as well, but does not change the error code.
    if ((ParmsCmdFlags() & CF_ONE_RESET_AFTER_ERASE) && ResetDevice() && result == OP_OK)
        result = OP_ERASE_FAIL;
    SwitchToDie(0, NULL);
    return result;
}

int StdNand::EraseUsingBBM() {
    dbgprintf("StdNand::EraseUsingBBM()\n");
    const ULONG count = m_bb_mgr_p->NumBlocksProgGet();
    PinCE(0);
    int result = OP_OK;
    for (ULONG i = 0; i < count && result == OP_OK; ++i) {
        if (!m_pFlashApi->BlockSelectGet(0, ULONG(i + m_BlockOffset))) continue;
        if (m_pFlashApi->SysEvtChk()) {
            result = OP_ABORTED;
            break;
        }
        // The lambda is run with the physical and die block numbers for logical block i. Bad
        // blocks are not tested here as in EraseFullDevice, since the mapping comes from the
        // scheme.
        result = BlockDiesRun(i, [&](ULONG* phys, ULONG* dieBlocks) -> int {
            return EraseBlock(i, dieBlocks, phys) != 0 ? OP_ERASE_FAIL : OP_OK;
        });
    }
    SwitchToDie(0, NULL);
    if ((ParmsCmdFlags() & CF_ONE_RESET_AFTER_ERASE) && ResetDevice() && result == OP_OK)
        result = OP_ERASE_FAIL;
    return result;
}

// Erases one block on all participating sockets and polls the status register. It returns 0 also
// when MisCompare accepted a failure and the run may go on with the remaining sockets.
int StdNand::EraseBlock(ULONG block, ULONG* dieBlocks, ULONG* physBlocks) {
    (void)physBlocks;
    const ULONG polls = m_pDevParms->EraseTimeout;
    PinCE(1);
    PinCE(0);
    if (BlkAddSet(0x60, false, block, dieBlocks, 0, int(m_read_timeout), true)) return OP_ERASE_FAIL;
    CmdCycle(0xD0);
    IdleLoop(10);
    CmdCycle(0x70);
    // The status must show ready and bit 7 set, with the fail bit 0 clear. For a ready mask of
    // 0x40, 0xC0 is expected and the ignore mask is 0xFF3E, so a status of 0xC1 is a mismatch.
    const u16 expected = u16(m_ReadyBitMask | 0x80);
    GangCompareSet(expected);
    GangCompareMaskSet(u16(~(m_ReadyBitMask | 0x81)));
    u16 m = GangRead();
    // The limit counts polls, not time, and one read takes place even if it is 0. A set fail bit
    // looks the same as a busy device, so a failed erase uses up all polls.
    for (ULONG n = 1; m != 0 && n < polls; ++n) {
        IdleLoop(100);
        m = GangRead();
    }
    GangCompareMaskSet(m_DefaultBBMarkCompMask);
    if (m != 0) {
        dbgprintf("StdNand::EraseBlock(): Erase fail on logblock = #%d, die blocks num: DUT1=#%d, "
                  "DUT2=#%d, DUT3=#%d, DUT4=#%d\n",
                  int(block), int(dieBlocks[0]), int(dieBlocks[1]), int(dieBlocks[2]),
                  int(dieBlocks[3]));
        if (!MisCompare(ERASE, UCHAR(m & 0xF), DeviceAddrCompute(block, 0), expected))
            return OP_ERASE_FAIL;
    }
    if (!(ParmsCmdFlags() & CF_ONE_RESET_AFTER_ERASE) && ResetDie()) return OP_ERASE_FAIL;
    return 0;
}

// ---- participation ------------------------------------------------------------------------

UCHAR StdNand::CheckDutlife(BadBlockMgr::DATA_MODE_E mode, UCHAR* data[4]) {
    if (mode == BadBlockMgr::DATA_MODE_SAME) return data[0] ? 0xFF : 0;
    int given = 0;
    for (int i = 0; i < 4; ++i)
        if (data[i]) ++given;
    if (given == 4) return 0xFF;
    if (given == 0) return 0;
    UCHAR mask = UCHAR(ActiveDuts());
    bool cleared = false;
    for (int i = 0; i < 4; ++i) {
        if ((mask & (1u << i)) && data[i] == NULL) {
            mask = UCHAR(mask & ~(1u << i));
            cleared = true;
        }
    }
    // If merely inactive DUTs lack data there is nothing to switch off, so 0xFF avoids a needless
    // change of socket states.
    return cleared ? mask : 0xFF;
}

// Narrows the active sockets to the mask; false means the work must be skipped. In that case the
// states are already restored, so ParticipationEnd is called after true only, with the same mask.
bool StdNand::ParticipationBegin(UCHAR lifeMask) {
    const UCHAR m = UCHAR(lifeMask & 0xF);
    if (m == 0) return false;
    if (m == 0xF) return true;
    if (!SetDutsState(m)) {
        SetDutsState(0xFF);
        return false;
    }
    return true;
}

void StdNand::ParticipationEnd(UCHAR lifeMask) {
    const UCHAR m = UCHAR(lifeMask & 0xF);
    if (m != 0 && m != 0xF) SetDutsState(0xFF);
}

// ---- blank check --------------------------------------------------------------------------

// The scheme may take sockets out of a block's blank check: it is asked for page 0 of each
// block through a window of its own.
struct StdNand::BlankDisturb {
    UCHAR* buf = NULL;
    ImagePageInfo win;
};

// A NULL buf tells the other two methods that the scheme has no say in the blank check.
// BlankDisturb has no destructor, so each way out of a caller must reach BlankDisturbEnd.
void StdNand::BlankDisturbBegin(BlankDisturb& d) {
    std::memset(&d.win, 0, sizeof(d.win));
    d.buf = NULL;
    if (!m_bb_mgr_p->BBMDisturbBlankCheck()) return;
    d.buf = static_cast<UCHAR*>(m_pFlashApi->MemAlloc(2 * m_PageBytes));
    if (d.buf == NULL) Fail(ERR_ALG_FAILED, __LINE__, "No Enough Memory!");
    // The window holds two erased pages and says so: the scheme must not read past it.
    std::memset(d.buf, 0xFF, 2 * m_PageBytes);
    d.win.beg_data_p = d.buf;
    // The end pointer is inclusive: with 2112 bytes per page the window is 4224 bytes and ends at
    // buf + 4223.
    d.win.end_data_p = d.buf + 2 * m_PageBytes - 1;
    d.win.num_sectors = 1;
    d.win.stream_offset = ImagePageInfo::STREAM_OFFSET_NONE;
}

UCHAR StdNand::BlankDisturbMask(BlankDisturb& d, ULONG block) {
    if (d.buf == NULL) return 0xFF;
    // Computed in 64 bits because the image offset can pass 4 GiB: block 40000 with 64 pages of
    // 2112 bytes starts at 5406720000, which is split into high word 1 and low word 1111752704.
    const u64 off = u64(block) * m_PagesPerBlock * m_PageBytes;
    d.win.img_offset_lo = u32(off);
    d.win.img_offset_hi = u32(off >> 32);
    d.win.first_sector = block;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SAME;
    UCHAR* data[4] = {NULL, NULL, NULL, NULL};
    m_bb_mgr_p->PageDataGet(block, 0, mode, data, d.win);
    // The page contents are not looked at; what counts is which pointers the scheme left at NULL.
    return CheckDutlife(mode, data);
}

void StdNand::BlankDisturbEnd(BlankDisturb& d) {
    if (d.buf) m_pFlashApi->MemFree(d.buf);
    d.buf = NULL;
}

template <class Pages>
int StdNand::BlankBlocksRun(BlankDisturb& d, ULONG count, Pages&& pages) {
    int result = OP_OK;
    for (ULONG b = 0; b < count && result == OP_OK; ++b) {
        if (!m_pFlashApi->BlockSelectGet(1, ULONG(b + m_BlockOffset))) continue;
        if (m_pFlashApi->SysEvtChk()) {
            result = OP_ABORTED;
            break;
        }
        const UCHAR life = BlankDisturbMask(d, b);
        if ((life & 0xF) == 0) continue;
        result = BlockDiesRun(b, [&](ULONG*, ULONG* dieBlocks) -> int {
            if (!ParticipationBegin(life)) return OP_OK;
            const int r = pages(b, dieBlocks);
            ParticipationEnd(life);
            return r;
        });
    }
    return result;
}

int StdNand::BlankCheck() {
    RequireInitialized(__LINE__);
    BadBlockMgr::OperationScope op(m_bb_mgr_p, BLANK_CHECK);
    SwitchToDie(0, NULL);
    int r = UseStateMachine() ? BlankCheck_SM() : BlankCheck_Std();
    // The OTP check is reached only with a blank main array, and the closing reset only when both
    // have passed.
    if (r != OP_OK) return r;
    if (m_otp_info_p) {
        r = BlankCheckOTP();
        if (r != OP_OK) return r;
    }
    return ResetDevice() ? OP_BLANK_FAIL : OP_OK;
}

int StdNand::BlankCheck_Std() {
    dbgprintf("StdNand::BlankCheck_Std()\n");
    const ULONG count = m_bb_mgr_p->NumBlocksProgGet();
    const ULONG words = m_PageWords;
    SwitchToDie(0, NULL);
    PinCE(0);
    BlankDisturb disturb;
    BlankDisturbBegin(disturb);
    int result = BlankBlocksRun(disturb, count, [&](ULONG b, ULONG* dieBlocks) -> int {
        int r = OP_OK;
        for (ULONG p = 0; p < m_PagesPerBlock && r == OP_OK; ++p) {
            if (PageReadSetup(b, dieBlocks, p, false)) {
                r = OP_BLANK_FAIL;
                break;
            }
            // Set after the page is opened, so that compare settings used during the setup cannot
            // affect the data reads.
            GangCompareMaskSet(m_DefaultBBMarkCompMask);
            GangCompareSet(0xFFFF);
            // One report per page, at the page's own address, for every socket that
            // differed anywhere in it.
            u16 acc = 0;
            ULONG firstWord = 0;
            for (ULONG w = 0; w < words; ++w) {
                const u16 m = GangRead();
                // Differences are gathered over the page: word 7 giving 0x2 and word 9 giving 0x1
                // lead to one report for DUT mask 0x3 with first word 7.
                if (m && !acc) firstWord = w;
                acc = u16(acc | m);
            }
            if (acc & 0xF) {
                dbgprintf("BlankCheck fail, blk %d, page %d, first word %d\n", int(b), int(p),
                          int(firstWord));
                // When MisCompare returns true the check goes on with the next page, so a page
                // that is not blank does not by itself end the run.
                if (!MisCompare(BLANK_CHECK, UCHAR(acc & 0xF), DeviceAddrCompute(b, p), 0xFFFF))
                    r = OP_BLANK_FAIL;
            }
        }
        return r;
    });
    SwitchToDie(0, NULL);
    if (ResetDevice() && result == OP_OK) result = OP_BLANK_FAIL;
    BlankDisturbEnd(disturb);
    return result;
}

int StdNand::BlankCheck_SM() {
    dbgprintf("StdNand::BlankCheck_SM()\n");
    const ULONG count = m_bb_mgr_p->NumBlocksProgGet();
    // Every page is read: data in a late page of a block must not pass as blank.
    const ULONG pages = m_PagesPerBlock;
    BlankDisturb disturb;
    BlankDisturbBegin(disturb);
    if (ResetDevice()) {
        BlankDisturbEnd(disturb);
        return OP_BLANK_FAIL;
    }
    if (m_pFlashApi->SysEvtChk()) {
        BlankDisturbEnd(disturb);
        return OP_ABORTED;
    }
    NANDHardwareAPI* e = m_nand_api_p;
    PinCE(0);
    e->SM_Clear();
    e->SM_SetSwitchMask(2, 1);
    GangCompareMaskSet(m_DefaultBBMarkCompMask);
    {
        // The 0xFF reference page is loaded into the state machine's memory once and serves every
        // page compare below; nothing in the loop may overwrite it.
        UCHAR* ff = static_cast<UCHAR*>(m_pFlashApi->MemAlloc(m_PageBytes + 10));
        if (ff == NULL) {
            BlankDisturbEnd(disturb);
            Fail(ERR_ALG_FAILED, __LINE__, "No Enough Memory!");
        }
        std::memset(ff, 0xFF, m_PageBytes + 10);
        e->CopyData2BRAM(ff, false, m_PageBytes);
        m_pFlashApi->MemFree(ff);
    }
    PinCE(0);
    e->SM_Clear();
    e->SM_SetSwitchMask(2, 1);
    GangCompareMaskSet(m_DefaultBBMarkCompMask);

    int result = BlankBlocksRun(disturb, count, [&](ULONG b, ULONG* dieBlocks) -> int {
        int res = OP_OK;
        for (ULONG p = 0; p < pages; ++p) {
            ULONG addr[5];
            GenerateDevAddr(dieBlocks, p, addr);
            e->SM_SetNandAddr(addr, false);
            e->SM_DataCompareBuff8(m_PageWords, false, true);
            // The raw result is a different layout from the DUT mask, hence the conversion by
            // SmDutMask before it is reported.
            const UCHAR r = e->SM_VerData_GetResult();
            if (r) {
                dbgprintf("BlankCheck fail, blk %d, page %d\n", int(b), int(p));
                if (!MisCompare(BLANK_CHECK, SmDutMask(r), DeviceAddrCompute(b, p), 0xFFFF)) {
                    res = OP_BLANK_FAIL;
                    break;
                }
            }
        }
        return res;
    });
    // Undoes SM_SetSwitchMask before the die switch and reset, which drive the device outside the
    // state machine's compare.
    e->SM_ResetSwitchMask();
    SwitchToDie(0, NULL);
    if (ResetDevice() && result == OP_OK) result = OP_BLANK_FAIL;
    BlankDisturbEnd(disturb);
    return result;
}
