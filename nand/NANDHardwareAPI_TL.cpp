// NAND command engine, Turbo-Lane path: the mass-storage ring that streams the image into
// the streaming page RAM, and the state-machine starts that work straight from it.
#include "NANDHardwareAPI.h"

#include <cstdio>

#include "ErrorCodes.h"
#include "LM_Phapi.h"

namespace {
const char kFile[] = "NANDHardwareAPI_TL.cpp";

constexpr u32 kMsBusy = 1u << 10;
constexpr u32 kMsErrors[3] = {1u << 11, 1u << 12, 1u << 13};
constexpr u32 kMsCurrentBuffer = 1u << 14;
constexpr u32 kMsLoad = 1u << 17;
constexpr u32 kMsWrap = 1u << 23;
constexpr u32 kMsPagesShift = 24;
constexpr u32 kMsPagesMask = 0x3Fu << kMsPagesShift;
constexpr u32 kMsMuxMask = 0xC0000000u;
constexpr u32 kMsMux2 = 0x80000000u;

constexpr hw::BusAddr kStreamRamWindow = 0xFA824000u;
constexpr int kMsDonePolls = 750001;

inline u32 PagesField(int pages) { return (u32(pages - 1) & 0x3F) << kMsPagesShift; }
}  // namespace

void NANDHardwareAPI::TL_StartOp(AlgorithmTypes::DEV_OP_E op, ULONG bytes, ULONG address,
                                 bool firstForm, bool setCounts, bool buffer1) {
    if (u32(*m_SM_CTRL_REG) & 1)
        ExceptionThrow(ERR_INTERNAL, __LINE__, kFile, "TL_StartOp: SM is busy!");
    const bool x16 = m_DataWidth == 16;
    if (setCounts) TL_SetByteCounts(bytes);
    *m_SM_START_ADDR_REG = (bytes & 0xFFFF) | (buffer1 ? 0x20000000u : 0u);
    const u32 ramAddr = address % TL_PAGE_RAM_SIZE;
    *m_TL_PAGE_RAM_ADDR_REG = x16 ? ramAddr / 2 : ramAddr;
    switch (op) {
        case AlgorithmTypes::PROGRAM:
            *m_SM_CTRL_REG |= 0x100u;
            break;
        case AlgorithmTypes::BLANK_CHECK:
        case AlgorithmTypes::VERIFY:
            *m_SM_CTRL_REG |= firstForm ? 0x200u : 0x400u;
            break;
        default:
            break;
    }
}

void NANDHardwareAPI::TL_SetByteCounts(ULONG bytes) {
    const u32 n = m_DataWidth == 16 ? bytes * 2 : bytes;
    *m_MS_BYTECNT_A_REG = n;
    *m_MS_BYTECNT_B_REG = n;
}

void NANDHardwareAPI::TL_CopyBRAMBuffer(UCHAR* dst, ULONG bytes, ULONG address, bool setCounts) {
    if (bytes % 4 != 0) ExceptionThrow(ERR_INTERNAL, __LINE__, kFile, "assert failed: (nBytes%4)==0");
    if (address % 4 != 0)
        ExceptionThrow(ERR_INTERNAL, __LINE__, kFile, "assert failed: (byte_addr%4)==0");
    if (setCounts) {
        *m_MS_BYTECNT_A_REG = bytes;
        *m_MS_BYTECNT_B_REG = bytes;
    }
    // The caller's ring address keeps growing with the stream; the RAM wraps.
    ULONG a = address % TL_PAGE_RAM_SIZE;
    for (ULONG i = 0; i < bytes / 4; ++i) {
        hw::StoreBE32(dst + 4 * i, *hw::Ptr<u32>(kStreamRamWindow + a));
        a += 4;
        if (a >= TL_PAGE_RAM_SIZE) a = 0;
    }
}

void NANDHardwareAPI::SD_MassStorageLoad(int pages) {
    const u32 v = *m_MS_CTRL_REG;
    if (v & kMsBusy) ExceptionThrow(ERR_ALG_FAILED, __LINE__, kFile, NULL);
    *m_MS_CTRL_REG = (v & ~kMsPagesMask) | PagesField(pages) | kMsLoad;
}

void NANDHardwareAPI::SD_MassStorageLoad(bool buffer1) {
    u32 v = *m_MS_CTRL_REG;
    v = buffer1 ? (v | kMsCurrentBuffer) : (v & ~kMsCurrentBuffer);
    *m_MS_CTRL_REG = v | kMsLoad;
}

void NANDHardwareAPI::SD_MassStorageSetNumPages(int pages) {
    const u32 v = *m_MS_CTRL_REG;
    *m_MS_CTRL_REG = (v & ~kMsPagesMask) | PagesField(pages);
}

u32 NANDHardwareAPI::SD_MassStorageWaitDone() {
    u32 v = *m_MS_CTRL_REG;
    for (int i = 1; i < kMsDonePolls && (v & kMsBusy); ++i) v = *m_MS_CTRL_REG;
    if (v & kMsBusy) ExceptionThrow(ERR_ALG_FAILED, __LINE__, kFile, NULL);
    for (u32 e : kMsErrors)
        if (v & e) ExceptionThrow(ERR_ALG_FAILED, __LINE__, kFile, NULL);
    return v;
}

void NANDHardwareAPI::SD_MassStorageLoadWhenDone(int pages) {
    // The last status read of the wait says the transfer is idle; reading it once more
    // would only leave the ring idle one access longer.
    const u32 v = SD_MassStorageWaitDone();
    *m_MS_CTRL_REG = (v & ~kMsPagesMask) | PagesField(pages) | kMsLoad;
}

void NANDHardwareAPI::TL_MassStorageSetBRAMAddr(ULONG address) {
    char msg[32];
    if (u32(*m_MS_CTRL_REG) & kMsBusy) ExceptionThrow(ERR_ALG_FAILED, __LINE__, kFile, "SM_BUSY\n");
    const u32 want = address * 2;
    *m_MS_BRAM_ADDR_REG = want;
    for (int i = 0; i < 10; ++i) {
        if (u32(*m_MS_CTRL_REG) & kMsBusy) {
            snprintf(msg, sizeof msg, "SM_BUSY: i=%03d\n", i);
            ExceptionThrow(ERR_ALG_FAILED, __LINE__, kFile, msg);
        }
    }
    for (int i = 0; i < 10000; ++i) {
        if ((u32(*m_MS_BRAM_ADDR_REG) & ~7u) != want) {
            snprintf(msg, sizeof msg, "i=%03d\n", i);
            ExceptionThrow(ERR_ALG_FAILED, __LINE__, kFile, msg);
        }
    }
}

void NANDHardwareAPI::TL_MassStorageSetAddrWrapMode(bool on) {
    if (on)
        *m_MS_CTRL_REG |= kMsWrap;
    else
        *m_MS_CTRL_REG &= ~kMsWrap;
}

int NANDHardwareAPI::TL_MassStorageGetCurrentBRAMBuffer() {
    return (u32(*m_MS_CTRL_REG) & kMsCurrentBuffer) ? 1 : 0;
}

void NANDHardwareAPI::TL_SetBRAM_Mux(int mux) {
    if (mux != 0 && mux != 2) ExceptionThrow(ERR_INTERNAL, __LINE__, kFile, "assert failed: false");
    u32 v = u32(*m_MS_CTRL_REG) & ~kMsMuxMask;
    if (mux == 2) v |= kMsMux2;
    *m_MS_CTRL_REG = v;
}

void NANDHardwareAPI::TL_DataInputSel(int input) {
    if (input == 0)
        *m_SM_CTRL_REG &= ~0x20000u;
    else if (input == 1)
        *m_SM_CTRL_REG |= 0x20000u;
    else
        ExceptionThrow(ERR_INTERNAL, __LINE__, kFile, "assert failed: false");
}

void NANDHardwareAPI::TL_Reset() {
    TL_MassStorageSetAddrWrapMode(false);
    SM_ResetSwitchMask();
    SD_MassStorageSetNumPages(16);
}
