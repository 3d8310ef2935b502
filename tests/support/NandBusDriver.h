// Drives the simulated FPGA's CPU path the way the NAND command engine does: every cycle is a
// bus access through hw::Ptr (command = CLE up, gang write, CLE down; per-DUT address = value
// registers, select all ones, one gang write with ALE up; compare = compare register, gang read).
// For tests of the board model; the system itself has its own engine.
#pragma once
#include <cstddef>
#include <cstdint>

#include "AddressMap.h"
#include "SimKernel.h"
#include "hw.h"

namespace nandtest {

struct NandBusDriver {
    hw::Ptr<uint32_t> ctrl{sim::addr::kNandCtrl};
    hw::Ptr<uint16_t> gang{sim::addr::kGangPort};
    hw::Ptr<uint16_t> cmp{sim::addr::kGangCompare};
    hw::Ptr<uint16_t> mask{sim::addr::kGangCompareMask};
    hw::Ptr<uint16_t> single{sim::addr::kSinglePort};
    hw::Ptr<uint16_t> select{sim::addr::kDutSelect};
    hw::Ptr<uint16_t> value{sim::addr::kDutValue0};
    hw::Ptr<uint16_t> read{sim::addr::kDutRead0};

    static constexpr uint32_t kPageBytes = 2112;

    void CeLow(unsigned dutMask) { *ctrl &= ~uint32_t(dutMask & 0xF); }
    void CeHigh(unsigned dutMask) { *ctrl |= uint32_t(dutMask & 0xF); }

    void Cmd(uint8_t c) {
        *ctrl |= 0x10u;
        *gang = c;
        *ctrl &= ~0x10u;
    }
    void Addr(uint8_t a) {
        *ctrl |= 0x20u;
        *gang = a;
        *ctrl &= ~0x20u;
    }
    // One address cycle in which DUT n receives a[n].
    void AddrPerDut(const uint16_t a[4]) {
        for (int d = 0; d < 4; ++d) value[d] = a[d];
        const uint16_t saved = *select;
        *select = 0xFFFF;
        *ctrl |= 0x20u;
        *gang = 0;
        *ctrl &= ~0x20u;
        *select = saved;
        for (int d = 0; d < 4; ++d) value[d] = 0;
    }
    void PageAddr(uint32_t row, uint16_t col = 0) {
        Addr(uint8_t(col));
        Addr(uint8_t(col >> 8));
        Addr(uint8_t(row));
        Addr(uint8_t(row >> 8));
    }
    void PageAddrPerDut(const uint32_t rows[4], uint16_t col = 0) {
        Addr(uint8_t(col));
        Addr(uint8_t(col >> 8));
        for (int k = 0; k < 2; ++k) {
            uint16_t a[4];
            for (int d = 0; d < 4; ++d) a[d] = uint16_t((rows[d] >> (8 * k)) & 0xFF);
            AddrPerDut(a);
        }
    }
    void Write(const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) *gang = p[i];
    }
    // OR of the per-DUT mismatch bits over n compared reads.
    uint16_t Compare(const uint8_t* p, size_t n) {
        uint16_t r = 0;
        for (size_t i = 0; i < n; ++i) {
            *cmp = p[i];
            r |= *gang;
        }
        return r;
    }
    // Status poll: the bits in `care` must equal `expect`; returns the last mismatch mask
    // (0 = every active DUT passed). Each poll costs a bus access and 1 us of waiting.
    uint16_t Status(uint16_t expect, uint16_t care, int polls) {
        *cmp = expect;
        *mask = uint16_t(~care);
        Cmd(0x70);
        uint16_t m = 0xF;
        for (int i = 0; i < polls; ++i) {
            m = *gang;
            if (m == 0) break;
            sim::kernel::AdvanceUs(1);
        }
        return m;
    }
    uint16_t WaitReady(int polls = 100) { return Status(0x40, 0x40, polls); }
    // Ready, not protected, passed.
    uint16_t OpStatus(int polls) { return Status(0xC0, 0xC1, polls); }

    // Page read set-up: 0x00, address, 0x30, busy wait, 0x00 (back to data output).
    uint16_t ReadSetup(uint32_t row, uint16_t col = 0) {
        Cmd(0x00);
        PageAddr(row, col);
        Cmd(0x30);
        const uint16_t m = WaitReady(100);
        Cmd(0x00);
        *mask = 0xFF00;
        return m;
    }
    void ProgramPage(uint32_t row, const uint8_t* data, size_t n) {
        Cmd(0x80);
        PageAddr(row);
        Write(data, n);
        Cmd(0x10);
    }
    void EraseBlock(uint32_t block) {
        const uint32_t row = block * 64;
        Cmd(0x60);
        Addr(uint8_t(row));
        Addr(uint8_t(row >> 8));
        Cmd(0xD0);
    }
    // Reads n bytes of the socket that the single-socket port names.
    void SingleRead(uint8_t* out, size_t n) {
        for (size_t i = 0; i < n; ++i) out[i] = uint8_t(*single);
    }
};

}  // namespace nandtest
