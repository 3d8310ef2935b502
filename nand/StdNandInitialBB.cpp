// Bad-block work of the first program job after a power-up: the marks the scheme asked
// for, filling or marking the factory bad blocks. All of it runs one DUT at a time,
// because every socket holds a device with its own bad blocks.
#include <cstring>

#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"
#include "NANDHardwareAPI.h"
#include "StdNand.h"

static constexpr AlgorithmTypes::DEV_OP_E PROGRAM = AlgorithmTypes::PROGRAM;

// Programs one page on a single DUT while the other sockets are shut out, so a device can take
// data its neighbours must not get. Returns 0 once the program has been sent and waited for, 1
// when a system event stopped it before any data went out, and 2 when the address phase failed.
int StdNand::PageProgramDut(int dut, ULONG block, ULONG* dieBlocks, ULONG page, UCHAR* data,
                            ULONG words) {
    bool taken[4];
    PinCE(1);
    // The same array goes to EnableDutsExcept at the end. The outcome is kept in r rather than
    // returned from the branches, because an early return would leave the other sockets switched
    // off.
    DisableAllDutsExcept(dut, taken);
    CEPulse();
    int r;
    if (BlkAddSet(0x80, false, block, dieBlocks, page, int(m_pDevParms->ProgTimeout), false)) {
        r = 2;
    } else if (m_pFlashApi->SysEvtChk()) {
        r = 1;
    } else {
        PageProgramGang(data, words);
        CmdCycle(0x10);
        IdleLoop(10);
        BusyWait(int(m_pDevParms->ProgTimeout), PROGRAM, DeviceAddrCompute(block, page), false);
        r = 0;
    }
    EnableDutsExcept(dut, taken);
    CEPulse();
    return r;
}

// Works from the lists that GetBlocksToMarkBad filled during SetUpPostPowerUp: for each active DUT
// and each listed block it programs the mark image into the first m_NewBadBlockPages pages, with
// only that DUT taking part.
void StdNand::WriteNewBadBlocks() {
    dbgprintf("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:");
    if (ResetDevice()) Fail(ERR_ALG_FAILED, __LINE__, "Unknown error calling ResetDie");
    const u16 active = ActiveDuts();
    int pages = m_NewBadBlockPages;
    // The page count comes from the scheme, so it is brought into 0..m_PagesPerBlock first. With
    // 64 pages per block, a request for 100 becomes 64 and one for -1 writes nothing.
    if (pages < 0) pages = 0;
    if (ULONG(pages) > m_PagesPerBlock) pages = int(m_PagesPerBlock);
    for (int n = 0; n < 4; ++n) {
        if (!(active & (1u << n)) || m_NewBadBlockLists[n] == NULL) continue;
        for (int k = 0; k < m_NewBadBlockCounts[n]; ++k) {
            const ULONG block = m_NewBadBlockLists[n][k];
            if (block >= m_DevBlocks) continue;  // a scheme's list entry outside the device
            // The copy taken before the requests were merged is tested, not the primary table,
            // where a requested block already looks bad. A byte of 0x2 here means DUT 1 had the
            // block bad beforehand, so only DUT 1 skips it.
            if (m_pBBInfoBeforeMark && (m_pBBInfoBeforeMark[block] & (1u << n))) continue;
            dbgprintf("DUT%d-%d, ", n, int(block));
            ULONG dieBlocks[4], dies[4];
            BlockNumTranslate(block, NULL, dieBlocks, dies);
            DiesRun(dies, [&](ULONG) -> int {
                for (int page = 0; page < pages; ++page) {
                    bool taken[4];
                    PinCE(1);
                    DisableAllDutsExcept(n, taken);
                    PinCE(0);
                    if (!BlkAddSet(0x80, false, block, dieBlocks, ULONG(page),
                                   int(m_pDevParms->ProgTimeout), false)) {
                        // This is the page image handed to GetBlocksToMarkBad at power-up;
                        // PowerDown sets it back to 0xFF, so the marks have to be written before
                        // that.
                        PageProgramGang(m_pMarkPageImage, m_PageWords);
                        CmdCycle(0x10);
                        IdleLoop(10);
                        BusyWait(int(m_pDevParms->ProgTimeout), PROGRAM,
                                 DeviceAddrCompute(block, ULONG(page)), true);
                    }
                    PinCE(1);
                    EnableDutsExcept(n, taken);
                    PinCE(0);
                }
                return 0;
            });
        }
    }
    dbgprintf("\n");
    SwitchToDie(0, NULL);
    if (ResetDevice()) Fail(ERR_ALG_FAILED, __LINE__, "Unknown error calling ResetDie");
    // The scheme saw these blocks as bad at power-up already (they went into the table
    // before the report pass), so nothing is reported again here.
}

// Fill and mark write into the blocks found bad at power-up, die by die: body(block,
// dieBlocks) for each, then die 0 again.
template <class Body>
void StdNand::FoundBadBlocksRun(Body&& body) {
    for (int d = 0; d < Dies(); ++d) {
        if (!SwitchToDie(ULONG(d), NULL)) continue;
        // LastBlock is inclusive. The second test keeps the index inside the table, which holds
        // one byte per block for m_DevBlocks blocks.
        for (ULONG block = m_DieInfo_p[d].FirstBlock;
             block <= m_DieInfo_p[d].LastBlock && block < m_DevBlocks; ++block) {
            // Bit n of the byte stands for DUT n, so zero means that no socket has this block bad.
            // The bodies then use IsBlockBad to pick out the sockets concerned.
            if (m_PrimaryBadBlockInfo_p[block] == 0) continue;
            ULONG dieBlocks[4];
            BlockNumTranslate(block, NULL, dieBlocks, NULL);
            body(block, dieBlocks);
        }
    }
    SwitchToDie(0, NULL);
}

// Programs zeros over pages 0 and 1 of each block found bad, on the DUTs that have it bad.
void StdNand::FillBadBlock() {
    UCHAR* zeros = static_cast<UCHAR*>(m_pFlashApi->MemAlloc(m_PageBytes));
    if (zeros == NULL) Fail(ERR_ALG_FAILED, __LINE__, "No Enough Memory!");
    std::memset(zeros, 0x00, m_PageBytes);
    const bool eraseFirst = m_bb_mgr_p->EraseBadBlockBeforeFillWithZeros() == 1;
    FoundBadBlocksRun([&](ULONG block, ULONG* dieBlocks) {
        // The erase comes once per block, ahead of the DUT loop, so that it cannot remove zeros
        // already programmed for an earlier DUT.
        if (eraseFirst) {
            // The next program's address phase waits for the erase to end.
            BlkAddSet(0x60, false, block, dieBlocks, 0, int(m_read_timeout), true);
            CmdCycle(0xD0);
            IdleLoop(100);
        }
        for (int n = 0; n < 4; ++n) {
            if (!IsBlockBad(ULONG(n), block)) continue;
            for (ULONG page = 0; page < 2; ++page) {
                PageProgramDut(n, block, dieBlocks, page, zeros, m_PageWords);
                CEPulse();
            }
        }
    });
    m_pFlashApi->MemFree(zeros);
}

// Programs every page of each bad block with an image that is 0xFF except for a few zero bytes.
// Programming only clears bits, so the 0xFF bytes leave the cells as they were.
void StdNand::MarkBadBlock() {
    if (m_MainWords != 2048)
        Fail(ERR_BAD_DATA, __LINE__, "MarkBadBlock() can only run with large page device!");
    UCHAR* image = static_cast<UCHAR*>(m_pFlashApi->MemAlloc(m_PageBytes));
    if (image == NULL) Fail(ERR_ALG_FAILED, __LINE__, "No Enough Memory!");
    std::memset(image, 0xFF, m_PageBytes);
    // These are byte offsets from the start of the page, 16 apart: 2048 + 5, + 21, + 37 and + 53.
    // The length test below drops any that a shorter page does not have.
    static const ULONG kMarkBytes[4] = {2053, 2069, 2085, 2101};
    for (ULONG k : kMarkBytes)
        if (k < m_PageBytes) image[k] = 0x00;
    FoundBadBlocksRun([&](ULONG block, ULONG* dieBlocks) {
        for (int n = 0; n < 4; ++n) {
            if (!IsBlockBad(ULONG(n), block)) continue;
            for (ULONG page = 0; page < m_PagesPerBlock; ++page)
                PageProgramDut(n, block, dieBlocks, page, image, m_PageWords);
            PinCE(0);
        }
    });
    m_pFlashApi->MemFree(image);
    ResetDevice();
    PinCE(0);
}

// Scans the marks again, reports them to the scheme and then erases. Each nonzero table byte is
// reported with its block number, so 0x5 says that DUTs 0 and 2 have that block bad.
int StdNand::SetBadBlockMarks() {
    m_bb_mgr_p->NewDevicesNotify();
    BadBlockMemUpdate(m_PrimaryBadBlockInfo_p);
    for (ULONG block = 0; block < m_DevBlocks; ++block) {
        const UCHAR mask = m_PrimaryBadBlockInfo_p[block];
        if (mask && m_bb_mgr_p->ReportBadBlock(mask, block))
            Fail(ERR_ALG_FAILED, __LINE__, "Unknown error calling ReportBadBlock");
    }
    m_bb_mgr_p->PostBadBlockInfo();
    if (m_bb_mgr_p->BadBlocksReadNotify())
        Fail(ERR_ALG_FAILED, __LINE__, "unexpected number or position of bad blocks see eventlog");
    // The scan has to come before this, since an erase sets cells back to ones and a mark lost
    // that way could not be read again.
    Erase();
    PinCE(0);
    if (ResetDevice()) Fail(ERR_ALG_FAILED, __LINE__, "Unknown error calling ResetDie");
    return 0;
}
