// Standard NAND algorithm: power-up with its safety ID checks and bad-block hand-over to
// the scheme, the ID check, and power-down with its bad-block re-scan.
#include <cstdio>
#include <cstring>
#include <new>

#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"
#include "NANDHardwareAPI.h"
#include "StdNand.h"

namespace {
// Programmer pins of the socket driven around power-up.
const int kPinSocketEnable = 12;
// Driven low both before and after the supplies come up, except on the adapters named by
// SkipsPin179.
const int kPinSocketAux = 179;
// Legacy adapters on which pin 179 is not driven.
bool SkipsPin179(u32 adapter) { return adapter == 0x0204 || adapter == 0x0205; }
}  // namespace

// Job state and pins are prepared first, then the supplies are raised, and only then is the device
// connected and talked to. AF_SUPPLY3_FIRST swaps the order of supplies 1 and 3; supply 2 always
// comes last.
void StdNand::PowerUp() {
    dbgprintf("StdNand::PowerUp()\n");
    SetUpPrePowerUp();
    const DEVPARMS& dp = *m_pDevParms;
    if (dp.AlgFlags & AF_SUPPLY3_FIRST) {
        m_pFlashApi->Supply3LevelSet(dp.Supply3Level, 0);
        m_pFlashApi->Supply1LevelSet(dp.Supply1Level, 0);
    } else {
        m_pFlashApi->Supply1LevelSet(dp.Supply1Level, 0);
        m_pFlashApi->Supply3LevelSet(dp.Supply3Level, 0);
    }
    m_pFlashApi->Supply2LevelSet(dp.Supply2Level, 1);
    SetUpPostPowerUp();
    m_StreamPos = ~0ull;
}

// Puts the per-job state back to its starting values and the pins into their idle state before any
// supply is raised. The tables may still be NULL here; SetUpPostPowerUp is the one that refuses to
// run without them.
void StdNand::SetUpPrePowerUp() {
    dbgprintf("StdNand::SetUpPrePowerUp\n");
    // A job that ended without power-down leaves its mark requests behind: release them
    // here, so the new job starts clean instead of being refused.
    if (m_pBBInfoBeforeMark != NULL || m_MarkBadResult != 2) {
        dbgprintf("StdNand::SetUpPrePowerUp: releasing the mark requests of the last job\n");
        delete[] m_pBBInfoBeforeMark;
        m_pBBInfoBeforeMark = NULL;
        // The scheme gets its own counts and lists back, so this has to happen before they are
        // cleared below.
        if (m_bb_mgr_p != NULL)
            m_bb_mgr_p->CleanUpGetBlocksToMarkBad(m_NewBadBlockCounts, m_NewBadBlockLists);
        for (int i = 0; i < 4; ++i) {
            m_NewBadBlockCounts[i] = 0;
            m_NewBadBlockLists[i] = NULL;
        }
        if (m_pMarkPageImage != NULL) std::memset(m_pMarkPageImage, 0xFF, m_PageBytes);
        // The value 2 stands for no mark requests outstanding; any other result makes
        // SetUpPostPowerUp take a copy of the table.
        m_MarkBadResult = 2;
    }
    m_FirstJobAfterPowerUp = 0xFF;
    m_bPreProgAgain = false;
    m_DutsOffMask = 0;
    m_DieDutsMask = 0xF;
    m_ChipECCState = 0xF0;
    for (int i = 0; i < 4; ++i) {
        m_pdwErrorBitsAllowLeftInBlock[i] = 0xFFFFFFFFu;
        m_pErrorBitsAllowLeftPerChip[i] = s32(m_ChipErrorBitsAllowed);
        m_IVErrorBitsLeftPerChip[i] = s32(m_ChipErrorBitsAllowed);
    }
    if (m_PrimaryBadBlockInfo_p) std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    if (m_SecondaryBadBlockInfo_p) std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    if (m_pOwnMarkDuts) std::memset(m_pOwnMarkDuts, 0, m_DevBlocks);
    BusSetUp();
    if (m_pFlashApi->PinAvailGet(int(m_pinSE))) m_pFlashApi->PinLevelSet(int(m_pinSE), 0, 0, 0);
    m_pFlashApi->PinLevelSet(kPinSocketEnable, 0, 0, 0);
    if (!SkipsPin179(m_pDevParms->AdapterNum)) m_pFlashApi->PinLevelSet(kPinSocketAux, 0, 0, 0);
    PinCE(1);
}

// Brings the powered device into use: connect, reset, check IDs, scan the factory marks, merge in
// the marks the scheme wants, then report the resulting table. The order matters, because each
// step works on what the one before it left.
int StdNand::SetUpPostPowerUp() {
    dbgprintf("StdNand::SetUpPostPowerUp\n");
    if (!m_bInitialized || m_PrimaryBadBlockInfo_p == NULL || m_pMarkPageImage == NULL)
        Fail(ERR_INTERNAL, __LINE__, "assert failed: m_bInitialized");
    // Gives the supplies time to settle before the socket is enabled and the DUTs are connected.
    IdleLoop(10000);
    SwitchToDie(0, NULL);
    m_pFlashApi->PinLevelSet(kPinSocketEnable, 1, 0, 0);
    if (!SkipsPin179(m_pDevParms->AdapterNum)) m_pFlashApi->PinLevelSet(kPinSocketAux, 0, 0, 0);
    PinCE(1);
    m_pFlashApi->DUTConnectSet(1);
    kern::Delay(10);

    // NAND devices need a reset as the first command after power-up.
    if (ResetDevice()) Fail(ERR_ALG_FAILED, __LINE__, "Unknown error calling ResetDie");
    // Failing sockets are reported by the loop itself; the host decides about them.
    if (!m_bNoSafetyIDCheck) (void)IDCheckLoop(256);
    if (BadBlockMemUpdate(m_PrimaryBadBlockInfo_p))
        Fail(ERR_ALG_FAILED, __LINE__, "Unknown error calling BadBlockMemUpdate");

    for (int i = 0; i < 4; ++i) {
        m_NewBadBlockCounts[i] = 0;
        m_NewBadBlockLists[i] = NULL;
    }
    m_NewBadBlockPages = 0;
    m_MarkBadResult = m_bb_mgr_p->GetBlocksToMarkBad(m_NewBadBlockCounts, m_NewBadBlockLists,
                                                     m_pMarkPageImage, &m_NewBadBlockPages);
    if (m_MarkBadResult != 2) {
        if (m_pBBInfoBeforeMark != NULL) Fail(ERR_ALG_FAILED, __LINE__, "Memory Leak Detected");
        m_pBBInfoBeforeMark = new (std::nothrow) UCHAR[m_DevBlocks];
        if (m_pBBInfoBeforeMark == NULL)
            Fail(ERR_ALG_FAILED, __LINE__, "No enough memory m_pBBInfoBeforeMark");
        // The copy must be taken before the merge on the next line. WriteNewBadBlocks uses it to
        // tell blocks that were already bad from those that are only requested.
        std::memcpy(m_pBBInfoBeforeMark, m_PrimaryBadBlockInfo_p, m_DevBlocks);
        AddNewBadBlocksToTable(m_PrimaryBadBlockInfo_p);
    }

    m_bb_mgr_p->NewDevicesNotify();
    // This runs after the merge, so requested blocks are reported together with the factory ones.
    for (ULONG b = 0; b < m_DevBlocks; ++b) {
        const UCHAR mask = m_PrimaryBadBlockInfo_p[b];
        if (mask != 0 && m_bb_mgr_p->ReportBadBlock(mask, b) != 0)
            Fail(ERR_ALG_FAILED, __LINE__, "Unknown error calling ReportBadBlock");
    }
    m_bb_mgr_p->ReportBackBadBlock(m_PrimaryBadBlockInfo_p);
    m_bb_mgr_p->PostBadBlockInfo();
    if (m_bb_mgr_p->BadBlocksReadNotify() != 0)
        Fail(ERR_ALG_FAILED, __LINE__, "unexpected number or position of bad blocks see eventlog");

    if (ResetDevice()) Fail(ERR_ALG_FAILED, __LINE__, "Unknown error calling ResetDie");
    return PreProgVeriBlocksFlagRestore();
}

// Compares the ID bytes of the die now selected. With text NULL the extra IDs are checked too;
// with a text they are skipped and the failing sockets go to the event log. It returns false only
// when MisCompare refuses to go on, so a tolerated mismatch still gives true.
bool StdNand::IDCheckNoDieSwitch(const char* text) {
    const DEVPARMS& dp = *m_pDevParms;
    PinCE(0);
    if (dp.AlgFlags & AF_REPEAT_STATUS) {
        CmdCycle(0x90);
        AddrCycleAll(0x00);
    }
    CmdCycle(0x90);
    AddrCycleAll(0x00);
    // ID bytes come out one per read, in a fixed order, so each expected value has to be set
    // before its read.
    GangCompareSet(dp.MakerCode);
    GangCompareMaskSet((dp.ReadFlags & RF_ID_MASK_FF00) ? u16(0xFF00) : m_DefaultBBMarkCompMask);

    bool ok = true;
    UCHAR failed = 0;
    UCHAR m = UCHAR(GangRead() & 0xFF);
    if (m) {
        failed |= m;
        if (!MisCompare(AlgorithmTypes::ID_CHECK, m, 0, dp.MakerCode)) ok = false;
    }
    if (ok) {
        GangCompareSet(dp.DeviceCode);
        m = UCHAR(GangRead() & 0xFF);
        if (m) {
            failed |= m;
            if (!MisCompare(AlgorithmTypes::ID_CHECK, m, 1, dp.DeviceCode)) ok = false;
        }
    }
    if (text == NULL) {
        for (int i = 0; i < m_ExtraIDCount && ok; ++i) {
            GangCompareSet(m_ExtraIDs[i]);
            m = UCHAR(GangRead() & 0xFF);
            if (m) {
                failed |= m;
                // The address argument tells which ID byte failed: 0 for the maker code, 1 for the
                // device code, and 0xED00 + i for extra ID i, so 0xED02 is the third one.
                if (!MisCompare(AlgorithmTypes::ID_CHECK, m, 0xED00u + ULONG(i), m_ExtraIDs[i]))
                    ok = false;
            }
        }
    } else if (failed & 0xF) {
        char line[200];
        // Socket numbers are appended behind the text, with the remaining space as the limit, so a
        // long text is cut rather than overrun. A failed mask of 0x9 adds "1, 4, ": bit 3 is
        // socket 1 and bit 0 is socket 4.
        std::snprintf(line, sizeof line, "%s", text);
        // Socket numbers in ascending order: socket s is DUT 4 - s.
        for (int s = 1; s <= 4; ++s)
            if (failed & (1u << (4 - s)))
                std::snprintf(line + std::strlen(line), sizeof line - std::strlen(line), "%d, ", s);
        Post2EvtLog(line);
    }
    // Puts back the mask that was replaced above, since later gang compares share it.
    if (dp.ReadFlags & RF_ID_MASK_FF00) GangCompareMaskSet(m_DefaultBBMarkCompMask);
    return ok;
}

// Repeats the ID check count times on each die and ends at the first refusal. The closing reset
// runs after a failure too, so the device does not stay in ID mode.
bool StdNand::IDCheckLoop(int count) {
    SwitchToDie(0, NULL);
    GangCompareMaskSet(m_DefaultBBMarkCompMask);
    bool ok = true;
    for (int die = 0; die < Dies() && ok; ++die) {
        SwitchToDie(ULONG(die), NULL);
        for (int n = 0; n < count && ok; ++n) {
            ok = IDCheckNoDieSwitch("StdNand::IDCheckLoop(): failed on socket(s): ");
            if (ok && (ParmsCmdFlags() & CF_RESET_BETWEEN_IDS) && ResetDie()) ok = false;
            PinCE(1);
        }
    }
    PinCE(1);
    if (ResetDevice()) ok = false;
    return ok;
}

// Returns 1 when no die was refused and the final reset worked, otherwise 0, which is the reverse
// of methods here that return 0 for success.
int StdNand::IDCheck() {
    dbgprintf("StdNand::IDCheck()\n");
    SwitchToDie(0, NULL);
    for (int die = 0; die < Dies(); ++die) {
        SwitchToDie(ULONG(die), NULL);
        if (!IDCheckNoDieSwitch(NULL)) return false;
    }
    return ResetDevice() == 0;
}

// Scans the marks once more, compares them with the table from power-up, then drops the job's
// bad-block state and removes power. The scan needs a live device, so it comes first.
void StdNand::PowerDown() {
    dbgprintf("StdNand::PowerDown()\n");
    // After a failed Initialize there is no geometry to scan (and power-up was refused too).
    RequireInitialized(__LINE__);
    SwitchToDie(0, NULL);
    (void)ResetDevice();

    UCHAR changedDuts = 0;
    // The tests run left to right, so the scan is made only when it is wanted and no system event
    // is pending. If it fails, nothing is compared.
    if (m_bCheckBBMarkInDataFile && m_pFlashApi->SysEvtChk() == 0 &&
        BadBlockMemUpdate(m_SecondaryBadBlockInfo_p) == 0) {
        // The primary table already holds the requested marks. Adding them to the new scan keeps a
        // request that never reached the device from showing up as a mark that vanished.
        if (m_MarkBadResult == 1 || (m_MarkBadResult != 2 && m_bReadDone))
            AddNewBadBlocksToTable(m_SecondaryBadBlockInfo_p);
        m_bReadDone = false;
        const UCHAR active = UCHAR(ActiveDuts());
        for (ULONG b = 0; b < m_DevBlocks; ++b) {
            const UCHAR was = m_PrimaryBadBlockInfo_p[b], now = m_SecondaryBadBlockInfo_p[b];
            // XOR catches marks that appeared as well as marks that vanished. With was 0x2, now
            // 0x3 and all four DUTs active, changed is 0x1: DUT 0 gained a mark.
            UCHAR changed = UCHAR((was ^ now) & active);
            // A mark that appeared where this job programmed bytes at the mark positions is
            // the job's own data (a table, a code, a moved byte), not a block gone bad.
            if (m_pOwnMarkDuts) changed = UCHAR(changed & ~(now & ~was & m_pOwnMarkDuts[b]));
            if (changed == 0) continue;
            char line[96];
            std::snprintf(line, sizeof line,
                          "Inconsistent Bad Block Info: Block %d was 0x%X, now it's 0x%X\n",
                          int(b), unsigned(was), unsigned(now));
            Post2EvtLog(line);
            changedDuts |= changed;
        }
    }
    // The blocks are logged one by one, but the host gets a single mismatch with all affected DUTs
    // merged.
    if (changedDuts) (void)MisCompare(AlgorithmTypes::READ, changedDuts, 0, 0);

    std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    if (m_pOwnMarkDuts) std::memset(m_pOwnMarkDuts, 0, m_DevBlocks);
    delete[] m_pBBInfoBeforeMark;
    m_pBBInfoBeforeMark = NULL;
    std::memset(m_pMarkPageImage, 0xFF, m_PageBytes);
    // The lists are still needed by AddNewBadBlocksToTable above, so they are released only after
    // the comparison.
    m_bb_mgr_p->CleanUpGetBlocksToMarkBad(m_NewBadBlockCounts, m_NewBadBlockLists);
    m_MarkBadResult = 2;

    // The device is deselected and disconnected before the supplies drop, the reverse of power-up.
    PinCE(1);
    m_pFlashApi->PinLevelSet(kPinSocketEnable, 0, 0, 0);
    IdleLoop(1000);
    m_pFlashApi->DUTConnectSet(0);
    m_pFlashApi->Supply1LevelSet(0, 0);
    m_pFlashApi->Supply2LevelSet(0, 0);
    m_pFlashApi->Supply3LevelSet(0, 1);
    if (m_nand_api_p->SpeedUpInstalled()) m_nand_api_p->TL_Reset();
}
