// Standard NAND algorithm: the device access primitives every operation is built from:
// block translation, die and DUT selection, the command-and-address sequence of a page,
// reset, the busy wait and the socket failure report.
#include <cstring>

#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"
#include "NANDHardwareAPI.h"
#include "StdNand.h"

namespace {
const char kFile[] = "StdNandAccess.cpp";
// The board's free-running tick counter: one read is one bus access of the FPGA window,
// which is what an idle turn of the pauses costs here.
const hw::BusAddr kTickCounter = 0xFA20099Cu;
}  // namespace

// ---- bus-cycle helpers ------------------------------------------------------------------

void StdNand::CmdCycle(UCHAR cmd) {
    m_nand_api_p->SetCLE(true);
    GangWrite(cmd);
    m_nand_api_p->SetCLE(false);
}

void StdNand::AddrCycleAll(UCHAR byte) {
    m_nand_api_p->SetALE(true);
    GangWrite(byte);
    m_nand_api_p->SetALE(false);
}

void StdNand::PinCE(int level) { m_nand_api_p->PinSet(m_pinCE, level); }

void StdNand::IdleLoop(ULONG turns) {
    // A pause of at least the length of the empty loop it stands for, on the board as on
    // the simulated one: each turn is one bus read, never optimised away.
    hw::Ptr<u16> tick(kTickCounter);
    for (ULONG i = 0; i < turns; ++i) (void)static_cast<u16>(*tick);
}

u16 StdNand::ActiveDuts() { return u16(::ActiveDUTMaskGet() & 0xF); }

void StdNand::AddrCyclesSend(const ULONG* dieBlocks, ULONG page, ULONG column, bool rowOnly) {
    int cycles;
    switch (m_AleStyle) {
        case 0: cycles = 3; break;
        case 1: case 2: case 4: cycles = 4; break;
        case 3: case 5: case 6: case 7: cycles = 5; break;
        default: return;
    }
    const bool shortCol = m_AleStyle <= 1;
    const u16 active = ActiveDuts();
    UCHAR bytes[4][6];
    for (int i = 0; i < 4; ++i) {
        if ((active & (1u << i)) && dieBlocks[i] == NO_BLOCK)
            Fail(ERR_INTERNAL, __LINE__, "assert failed: dieBlocks[dut]!=NO_BLOCK");
        const ULONG row = dieBlocks[i] * m_PagesPerBlock + (page & 0xFFFF);
        if (shortCol) {
            bytes[i][0] = UCHAR(column);
            bytes[i][1] = UCHAR(row);
            bytes[i][2] = UCHAR(row >> 8);
            bytes[i][3] = UCHAR(row >> 16);
            bytes[i][4] = bytes[i][5] = 0;
        } else {
            bytes[i][0] = UCHAR(column);
            bytes[i][1] = UCHAR(column >> 8);
            bytes[i][2] = UCHAR(row);
            bytes[i][3] = UCHAR(row >> 8);
            bytes[i][4] = UCHAR(row >> 16);
            bytes[i][5] = UCHAR(row >> 24);
        }
    }
    const int first = rowOnly ? (shortCol ? 1 : 2) : 0;
    const bool masked = (ParmsReadFlags() & RF_ADDR_NOINT) != 0;
    NANDHardwareAPI& e = *m_nand_api_p;
    for (int k = first; k < cycles; ++k) {
        USHORT a[4] = {bytes[0][k], bytes[1][k], bytes[2][k], bytes[3][k]};
        if (!masked) {
            e.AddrWriteSet(a);
            continue;
        }
        // The same register sequence as AddrWriteSet, with interrupts held off.
        const u32 irq = hw::InterruptsDisable();
        for (int i = 0; i < 4; ++i) *e.m_DutValueReg[i] = a[i];
        const u16 sel = *e.m_DutSelectReg;
        *e.m_DutSelectReg = 0xFFFF;
        e.SetALE(true);
        GangWrite(0);
        e.SetALE(false);
        *e.m_DutSelectReg = sel;
        for (int i = 0; i < 4; ++i) *e.m_DutValueReg[i] = 0;
        hw::InterruptsRestore(irq);
    }
}

// ---- translation and die selection ------------------------------------------------------

int StdNand::BlockNumTranslate(ULONG logical, ULONG* phys, ULONG* dieBlocks, ULONG* dies) {
    bool inRange = false;
    if (m_bb_mgr_p != NULL)
        inRange = logical < m_bb_mgr_p->NumBlocksProgGet() ||
                  logical < m_bb_mgr_p->NumBlocksReadGet();
    ULONG work[4];
    for (int i = 0; i < 4; ++i) work[i] = (phys != NULL && !inRange) ? phys[i] : logical;
    if (phys != NULL && inRange) m_bb_mgr_p->BlockNumTranslate(logical, work);

    const int ndies = Dies();
    const bool subtract = (ParmsAlgFlags() & AF_SUBTRACT_STARTBLK) != 0;
    for (int i = 0; i < 4; ++i) {
        if (phys != NULL) phys[i] = work[i];
        ULONG die = NO_DIE, dieBlock = NO_BLOCK;
        if (m_DieInfo_p == NULL) {
            if (work[i] < m_DevBlocks) {
                die = 0;
                dieBlock = work[i];
            }
        } else {
            for (int j = 0; j < ndies; ++j) {
                const NandDieInfo& d = m_DieInfo_p[j];
                if (d.FirstBlock <= work[i] && work[i] <= d.LastBlock) {
                    die = ULONG(j);
                    dieBlock = subtract ? work[i] - d.FirstBlock : work[i];
                    break;
                }
            }
        }
        // A block in no die (the scheme's NO_BLOCK among them) addresses nothing on this
        // DUT: SwitchToDie leaves the DUT out of the job for the block.
        dieBlocks[i] = dieBlock;
        if (dies != NULL) dies[i] = die;
    }
    return 1;
}

bool StdNand::CheckDieExist(ULONG die, ULONG* dies) {
    if (dies == NULL) return true;
    for (int i = 0; i < 4; ++i)
        if (dies[i] == die) return true;
    return false;
}

bool StdNand::SwitchToDie(ULONG die, ULONG* dies) {
    u32 wanted = 0;
    for (int i = 0; i < 4; ++i)
        if (dies == NULL || dies[i] == die) wanted |= 1u << i;
    if (Dies() == 1) {
        m_DieDutsMask = wanted;
        if (wanted == 0xF && m_DutsOffMask == 0) return true;
        return SetDutsState(wanted);
    }
    PinCE(1);
    m_DieDutsMask = wanted;
    if (!SetDutsState(wanted)) return false;
    if (m_DieInfo_p != NULL && die < ULONG(Dies())) {
        m_pinCE = m_DieInfo_p[die].ChipEnablePin;
        PinCE(0);
        m_pDevParms->DeviceCode = u16(m_DieInfo_p[die].DeviceCode);
    }
    return true;
}

// ---- DUTs taking part ---------------------------------------------------------------------

bool StdNand::SetDutsState(ULONG wantedDutMask) {
    if (ParmsCmdFlags() & CF_FF_BEFORE_DUT_CHANGE) GangWrite(0xFF);
    // A DUT that has no physical block for the current block stays out.
    const u32 wanted = u32(wantedDutMask) & m_DieDutsMask;
    const u16 active = ActiveDuts();
    int count = 0;
    for (int i = 0; i < 4; ++i) {
        const u32 bit = 1u << i;
        const int socket = 4 - i;
        if (active & bit) {
            ++count;
            if (!(wanted & bit)) {
                m_pFlashApi->SocketStateSet(4, socket);
                m_DutsOffMask |= bit;
                --count;
                if (m_bLegacyAdapter) {
                    PinCE(1);
                    PinCE(0);
                }
            }
        } else if ((wanted & bit) && (m_DutsOffMask & bit)) {
            m_pFlashApi->SocketStateSet(1, socket);
            m_DutsOffMask &= ~bit;
            ++count;
            if (m_bLegacyAdapter) PinCE(0);
        }
    }
    return count > 0;
}

void StdNand::DisableAllDutsExcept(int keepDut, bool taken[4]) {
    for (int i = 0; i < 4; ++i) {
        const int socket = 4 - i;
        taken[i] = false;
        if (i != keepDut && m_pFlashApi->SocketActiveGet(socket) == 1) {
            m_pFlashApi->SocketStateSet(4, socket);
            taken[i] = true;
        }
    }
}

void StdNand::EnableDutsExcept(int skipDut, bool taken[4]) {
    for (int i = 0; i < 4; ++i)
        if (i != skipDut && taken[i]) m_pFlashApi->SocketStateSet(1, 4 - i);
}

u16 StdNand::GetSocketEnumFromWord(u16 socket) { return socket <= 4 ? socket : 0; }

// ---- page address, reset, busy wait ------------------------------------------------------

int StdNand::BlkAddSet(UCHAR cmd, bool confirm, ULONG block, ULONG* dieBlocks, ULONG page,
                       int polls, bool rowOnly) {
    const ULONG address = DeviceAddrCompute(block, page);
    if (BusyWait(polls, AlgorithmTypes::READ, address, true)) return 1;
    if ((m_bResetBeforeProg && cmd == 0x80) ||
        (m_bResetBeforeRead && (cmd == 0x00 || cmd == 0x30))) {
        CEPulse();
        CmdCycle(0xFF);
        if (BusyWait(int(m_reset_timeout), AlgorithmTypes::READ, 0, true)) return 1;
    }
    if (m_AleStyle > 7) return 0;
    CmdCycle(cmd);
    if (ParmsReadFlags() & RF_CE_PULSE_CMD) CEPulse();
    AddrCyclesSend(dieBlocks, page, 0, rowOnly);
    if (!confirm) return 0;
    if (BusyWait(polls, AlgorithmTypes::READ, address, true)) return 1;
    CmdCycle(cmd);  // out of status mode
    return 0;
}

int StdNand::BlkAddSet(UCHAR cmd, bool confirm, ULONG block, ULONG page, int polls,
                       bool rowOnly) {
    ULONG phys[4], dieBlocks[4], dies[4];
    BlockNumTranslate(block, phys, dieBlocks, dies);
    return BlkAddSet(cmd, confirm, block, dieBlocks, page, polls, rowOnly);
}

int StdNand::BusyWait(int polls, AlgorithmTypes::DEV_OP_E op, ULONG address, bool report) {
    GangCompareSet(m_ReadyBitMask);
    GangCompareMaskSet(u16(~m_ReadyBitMask));
    CmdCycle(0x70);
    if (polls <= 0) return 0;
    u16 r = 0;
    const bool repeat = (ParmsAlgFlags() & AF_REPEAT_STATUS) != 0;
    for (int n = 0; n < polls; ++n) {
        r = GangRead();
        if (r == 0) return 0;
        if (repeat) CmdCycle(0x70);
        IdleLoop(10);
    }
    if (!report) return 0;
    return MisCompare(op, UCHAR(r & 0xFF), address, 0) ? 0 : 1;
}

int StdNand::ResetDie() {
    CEPulse();
    CmdCycle(0xFF);
    if (BusyWait(int(m_reset_timeout), AlgorithmTypes::READ, 0, true)) return 1;
    ULONG zero[4] = {0, 0, 0, 0};
    if (BlkAddSet(0x00, true, 0, zero, 0, int(m_read_timeout), false)) return 1;
    PinCE(1);
    return 0;
}

int StdNand::ResetDevice() {
    int failed = 0;
    for (int die = 0; die < Dies() && !failed; ++die) {
        SwitchToDie(ULONG(die), NULL);
        failed = ResetDie();
    }
    SwitchToDie(0, NULL);
    PinCE(1);
    return failed ? 1 : 0;
}

// ---- failure report -------------------------------------------------------------------------

bool StdNand::MisCompare(AlgorithmTypes::DEV_OP_E op, UCHAR dutMask, ULONG address, u16 data) {
    if (dutMask == 0) return m_DutsOffMask != 0;
    LM_Phapi::SocketFailStatusSet(op, dutMask, address);
    // The host's answer decides, also while DUTs are taken out: a stop must end the
    // operation; the DUTs come back with the next die switch or reset.
    return m_pFlashApi->SocketFailReport(op, dutMask, address, data) != 0;
}

void _FLUSH_CACHE(ULONG address, ULONG length) {
    hw::CacheFlush(reinterpret_cast<const void*>(uintptr_t(address)), length);
}
