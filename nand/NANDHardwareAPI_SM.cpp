// NAND command engine, state-machine path: parameters, reset and defaults, bus hand-over,
// address and data loading, program and compare starts, results and bit-error status.
#include "NANDHardwareAPI.h"

#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"

namespace {
const char kFile[] = "NANDHardwareAPI_SM.cpp";

constexpr u32 kCtrlBusy = 0x1;
constexpr u32 kCtrlDutTimeout = 0xF0;
constexpr u32 kCtrlStartProgram = 0x100;
constexpr u32 kCtrlStartCompare = 0x200;
constexpr u32 kCtrlStartCompare2 = 0x400;
constexpr u32 kCtrlReset = 0x10000;
constexpr u32 kCountBuffer1 = 0x20000000;
constexpr u32 kModeInterleavedVerify = 0x20;

constexpr hw::BusAddr kTickCounter = 0xFA20099Cu;
// Reads of the tick counter before SM_Clear gives up on it: far more than one tick takes.
constexpr int kTickPolls = 100000;
constexpr int kProgPolls = 1000001;
constexpr int kVerPolls = 100001;
}  // namespace

void NANDHardwareAPI::SM_InitNandParameters(NAND_API_PARMS* parms) {
    m_DataSwitchMask = 0;
    u32 mode = (parms->NumAddrBytes & 7) | (parms->TwoByteReadCmd ? 0x10u : 0u);
    m_DataWidth = UCHAR(parms->DataWidth);
    if (parms->DataWidth == 8) {
        mode |= 0x300;
        m_DataSwitchMask = 0xFF;
        m_Buffer1Offset = m_FPGARevision >= 4 ? 0x4000 : 0x1000;
        m_TL_Buffer1Addr = 0x2400;
    } else if (parms->DataWidth == 16) {
        mode |= 0x400;
        m_DataSwitchMask = 0xFFFF;
        m_Buffer1Offset = m_FPGARevision >= 4 ? 0x1000 : 0x800;
        m_TL_Buffer1Addr = 0x1200;
    } else {
        ExceptionThrow(ERR_INTERNAL, __LINE__, kFile, "unsupported data width");
    }
    mode |= (parms->WaitStates << 12) & 0x7000;
    *m_SM_MODE_REG = mode;
    m_FPGA_BRAM_p[0] = 0;  // another bus cycle between the write and its read-back
    const u32 modeBack = *m_SM_MODE_REG;
    if (modeBack != mode) ExceptionThrow(ERR_INTERNAL, __LINE__, kFile, "SM_COUNT_REG verify fail");

    const u32 count = parms->PageSize & 0xFFFF;
    *m_SM_START_ADDR_REG = count;
    m_FPGA_BRAM_p[0] = 0;
    const u32 countBack = *m_SM_START_ADDR_REG;
    if (countBack != count)
        ExceptionThrow(ERR_INTERNAL, __LINE__, kFile, "m_SM_START_ADDR_REG verify fail");

    dbgprintf("NandAPI params: PageSize=%d\tNumAddrBytes=%d\tTwoByteReadCmd=%d\tWaitStates=%d\n",
              int(countBack & 0xFFFF), int(modeBack & 7), int((modeBack >> 4) & 1),
              int((modeBack >> 12) & 7));

    if (HasBusyPollDelay()) {
        const u32 clocks = parms->uSdelayBusyPoll * 48;
        *m_SM_BUSYWAIT_REG = clocks;
        dbgprintf("*m_SM_BUSYWAIT_REG = #%d(clks at 48Mhz)\n", int(clocks));
    } else if (parms->uSdelayBusyPoll != 0) {
        dbgprintf("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = "
                  "#%d!!!!!\n", int(parms->uSdelayBusyPoll));
    }
}

void NANDHardwareAPI::SM_Clear() { SM_Clear(true); }

void NANDHardwareAPI::SM_Clear(bool raise) {
    *m_SM_CTRL_REG |= kCtrlReset;
    // Hold the reset for one tick of the board counter. The wait is bounded: a counter that
    // never moves must not hang the job.
    hw::Ptr<u16> tick(kTickCounter);
    const u16 t0 = *tick;
    int polls = 0;
    while (u16(*tick) == t0 && ++polls < kTickPolls) {
    }
    if (polls >= kTickPolls) Fail(ERR_INTERNAL, __LINE__, "Clear: tick counter stopped", raise);
    *m_SM_CTRL_REG = 0;
    *m_SM_START_ADDR_REG = 0;
    const u32 ctrl = *m_SM_CTRL_REG;
    if (ctrl & kCtrlBusy) return Fail(ERR_INTERNAL, __LINE__, "Clear: SM busy fail", raise);
    if (ctrl != 0) return Fail(ERR_INTERNAL, __LINE__, "Clear: SM reset failed", raise);
    if (u32(*SM_COMP_Q_REG) != 0)
        return Fail(ERR_INTERNAL, __LINE__, "Clear: Compare result reset failed", raise);
    if (u32(*m_SM_BITERR_REG) != 0)
        return Fail(ERR_INTERNAL, __LINE__, "Clear: BitError result reset failed", raise);
}

void NANDHardwareAPI::SetFPGADefaults() {
    *m_SM_MODE_REG = 0;
    *m_SM_START_ADDR_REG = 0;
    *m_SM_DATA_SWITCH_MASK_REG = 0;
    *m_SM_CTRL_SWITCH_MASK1_REG = 0;
    *m_SM_CTRL_SWITCH_MASK2_REG = 0;
    *m_SM_START_ADDR_REG = 0;
    *m_SM_PIN_SWITCH_REG = 0;
    SM_Clear();
    if (IsDUTSpecificCESupported()) ExtPinEnable(false);
    if (u32(*m_SM_MODE_REG) != 0 || u32(*m_SM_START_ADDR_REG) != 0 ||
        u32(*m_SM_DATA_SWITCH_MASK_REG) != 0 || u32(*m_SM_CTRL_SWITCH_MASK2_REG) != 0 ||
        u32(*m_SM_CTRL_SWITCH_MASK1_REG) != 0 || u32(*m_SM_PIN_SWITCH_REG) != 0 ||
        u32(*m_SM_START_ADDR_REG) != 0)
        ExceptionThrow(ERR_INTERNAL, __LINE__, kFile, "SetFPGADefaults: Register reset fail");
}

void NANDHardwareAPI::SM_SetSwitchMask(int mux, int input) {
    *m_SM_DATA_SWITCH_MASK_REG = m_DataSwitchMask;
    *m_SM_CTRL_SWITCH_MASK1_REG = m_CtrlSwitchMask1;
    *m_SM_CTRL_SWITCH_MASK2_REG = m_CtrlSwitchMask2;
    TL_DataInputSel(input);
    TL_SetBRAM_Mux(mux);
}

void NANDHardwareAPI::SM_ResetSwitchMask() {
    *m_SM_DATA_SWITCH_MASK_REG = 0;
    *m_SM_CTRL_SWITCH_MASK1_REG = 0;
    *m_SM_CTRL_SWITCH_MASK2_REG = 0;
    TL_DataInputSel(0);
    TL_SetBRAM_Mux(0);
}

void NANDHardwareAPI::SM_SetNandAddr(const ULONG addr[5], bool set1) {
    hw::Ptr<u32> set = m_FPGA_BRAM2_p + (set1 ? 8 : 0);
    for (int i = 0; i < 5; ++i) set[i] = addr[i];
}

void NANDHardwareAPI::CopyData2BRAM(const UCHAR* data, bool buffer1, ULONG bytes) {
    hw::Ptr<u32> dst = buffer1 ? m_FPGA_BRAM3_p : m_FPGA_BRAM_p;
    const ULONG whole = bytes / 4;
    for (ULONG i = 0; i < whole; ++i) dst[std::ptrdiff_t(i)] = hw::LoadBE32(data + 4 * i);
    // The last word takes the remaining bytes; the buffer is not read past its end.
    if (bytes & 3) {
        UCHAR tail[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        for (ULONG k = 0; k < (bytes & 3); ++k) tail[k] = data[4 * whole + k];
        dst[std::ptrdiff_t(whole)] = hw::LoadBE32(tail);
    }
}

void NANDHardwareAPI::SM_DataWriteBuff8(ULONG bytes, bool buffer1) {
    u32 count = bytes & 0xFFFF;
    if (buffer1) count |= kCountBuffer1 | (m_Buffer1Offset << 16);
    *m_SM_START_ADDR_REG = count;
    if (IsTurboLaneFPGA()) *m_TL_PAGE_RAM_ADDR_REG = buffer1 ? m_TL_Buffer1Addr : 0;
    *m_SM_CTRL_REG |= kCtrlStartProgram;
}

int NANDHardwareAPI::SM_DataCompareBuff8(ULONG bytes, bool buffer1, bool firstForm) {
    u32 count = bytes & 0xFFFF;
    if (buffer1) count |= kCountBuffer1 | (m_Buffer1Offset << 16);
    *m_SM_START_ADDR_REG = count;
    if (IsTurboLaneFPGA()) *m_TL_PAGE_RAM_ADDR_REG = buffer1 ? m_TL_Buffer1Addr : 0;
    *m_SM_CTRL_REG |= firstForm ? kCtrlStartCompare : kCtrlStartCompare2;
    return 0;
}

void NANDHardwareAPI::SM_SetInterleavedVerify(bool on) {
    if (on)
        *m_SM_MODE_REG |= kModeInterleavedVerify;
    else
        *m_SM_MODE_REG &= ~kModeInterleavedVerify;
}

UCHAR NANDHardwareAPI::SM_ProgData_GetResult() {
    u32 ctrl = 0;
    for (int i = 0; i < kProgPolls; ++i) {
        ctrl = *m_SM_CTRL_REG;
        // The run ended. A failed program status (or an interleaved verify that found a
        // difference) shows only in the compare result, so it is part of the answer.
        if ((ctrl & 0xFF) == 0) return UCHAR(u32(*SM_COMP_Q_REG) & 0xFF);
    }
    u32 code;
    if (ctrl & kCtrlBusy) {
        dbgprintf("ProgData_GetResult: SM timeout\n");
        code = 0xFF;
    } else if (ctrl & kCtrlDutTimeout) {
        const u32 m = (ctrl & kCtrlDutTimeout) >> 4;
        dbgprintf("ProgData_GetResult: DUT timeout, mask 0x%X\n", unsigned(m));
        code = m * 0x11;
    } else {
        dbgprintf("ProgData_GetResult: unexpected failure \n");
        code = 0xFF;
    }
    code |= u32(*SM_COMP_Q_REG) & 0xFF;
    *m_SM_CTRL_REG |= kCtrlReset;
    *m_SM_CTRL_REG &= ~kCtrlReset;
    return UCHAR(code);
}

UCHAR NANDHardwareAPI::SM_VerData_GetResult() {
    u32 ctrl = 0;
    bool ended = false;
    for (int i = 0; i < kVerPolls && !ended; ++i) {
        ctrl = *m_SM_CTRL_REG;
        ended = (ctrl & 0xFF) == 0;
    }
    u32 result = 0;
    if (!ended) {
        if (ctrl & kCtrlBusy) {
            dbgprintf("VerData_GetResult: SM timeout\n");
            result = 0xFF;
        } else if (ctrl & kCtrlDutTimeout) {
            const u32 m = (ctrl & kCtrlDutTimeout) >> 4;
            dbgprintf("VerData_GetResult: DUT timeout, mask 0x%X\n", unsigned(m));
            result = m * 0x11;
        } else {
            dbgprintf("VerData_GetResult: unexpected failure \n");
            result = 0xFF;
        }
    }
    result |= u32(*SM_COMP_Q_REG);
    if (!ended) {
        *m_SM_CTRL_REG |= kCtrlReset;
        *m_SM_CTRL_REG &= ~kCtrlReset;
    }
    if (result > 0xFF) {
        dbgprintf("VerData_GetResult: SM_COMP_Q_REG return 0x%X\n", unsigned(result));
        ExceptionThrow(ERR_INTERNAL, __LINE__, kFile, "VerData_GetResult: invalid SM_COMP_Q_REG");
    }
    return UCHAR(result);
}

ULONG NANDHardwareAPI::GetBitErrStatus(UCHAR counts[][4], USHORT mainLen) {
    const ULONG r = *m_SM_BITERR_REG;
    if (!HasErrorRecords() || r == 0 || m_ErrBitsAllowedPerSector == 0 || counts == NULL)
        return r;
    const unsigned active = ActiveDUTMaskGet() & 0xF;  // four DUTs, one byte each in r
    ULONG sum = 0;
    for (unsigned n = 0; n < 4; ++n)
        if (active & (1u << n)) sum += (r >> (8 * n)) & 0xFF;
    if (sum == 0) return r;

    dbgprintf("dwErrBRegValue = 0x%X\n", unsigned(r));
    const ULONG bytesPerWord = m_DataWidth / 8;
    // The caller has one row per 512-byte main sector; a record that would fall outside
    // them charges no row.
    const ULONG rows = mainLen / 512;
    ULONG total = 0;
    for (int k = 0; k < 255 && total < sum; ++k) {
        const u32 rec = m_SM_ERR_RECORD_p[k];
        dbgprintf("ErrBRecord = 0x%X\n", unsigned(rec));
        const ULONG pos = rec >> 16;
        const ULONG byte = pos * bytesPerWord;
        ULONG row;
        if (m_SectorStructure == 0)
            row = byte / 528;
        else
            row = byte < mainLen ? (byte >> 9) : ((byte - mainLen) >> 4);  // spare piece k
        for (unsigned n = 0; n < 4; ++n) {
            if (!(active & (1u << n))) continue;
            const u32 e = (rec >> (4 * n)) & 0xF;
            if (e == 0) continue;
            total += e;
            if (row < rows) {
                const u32 c = counts[row][n] + e;
                counts[row][n] = UCHAR(c > 0xFF ? 0xFF : c);
            }
        }
    }
    return r;
}
