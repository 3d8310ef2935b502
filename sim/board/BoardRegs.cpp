// The board's core registers on the simulated bus: the board register page, the processor's
// memory controller (base and option registers 0-7) and the free-running tick counter.
#include "BoardRegs.h"

#include <cstddef>

#include "AddressMap.h"
#include "BoardTime.h"
#include "Bus.h"
#include "SimKernel.h"

namespace sim {
namespace {

// Answers bus reads and writes of the board registers, the memory controller and the tick counter
// through three pairs of handlers. FieldAt resolves a page access to a member of this one object,
// which Regs() also hands to the FPGA model, so both sides see the same values. Writes to the
// memory controller land in g_mc and then reprice the bus through UpdateBusCost. BoardCoreReset
// clears the registers, presets the controller and maps the handlers; a static object calls it
// once during static initialisation.
BoardRegs g_regs;

// ---- board register page --------------------------------------------------------------

constexpr uint32_t kPageSize = 0x100 + 4u * 64u;

// A resolved register: its first offset in the page, its width of 2 or 4 bytes, and a pointer into
// g_regs to an integer of exactly that width.
struct Field {
    uint32_t off;
    unsigned size;
    bool readOnly;
    void* p;
};

// Resolves the register that holds the page byte at off.
bool FieldAt(uint32_t off, Field& f) {
    static const struct {
        uint32_t off;
        unsigned size;
        bool ro;
        // Position inside BoardRegs, which differs from the page offset because the members are
        // ordered by their own layout.
        size_t member;
    } kFields[] = {
        {0x00, 2, false, offsetof(BoardRegs, socketCtrl)},
        {0x02, 2, false, offsetof(BoardRegs, mode)},
        {0x0C, 2, false, offsetof(BoardRegs, scopePin)},
        {0x10, 4, false, offsetof(BoardRegs, oscEnable)},
        {0x14, 4, false, offsetof(BoardRegs, oscReg)},
        {0x18, 2, false, offsetof(BoardRegs, addrMode)},
        {0x1C, 4, true, offsetof(BoardRegs, fpgaVersion)},
        {0x20, 2, false, offsetof(BoardRegs, aux)},
    };
    char* base = reinterpret_cast<char*>(&g_regs);
    for (const auto& k : kFields) {
        if (off >= k.off && off < k.off + k.size) {
            f = Field{k.off, k.size, k.ro, base + k.member};
            return true;
        }
    }
    // Offset 0x106, for example, gives i = 1 and a register that starts at 0x104.
    if (off >= 0x100 && off < kPageSize) {
        uint32_t i = (off - 0x100) / 4;
        f = Field{0x100 + 4 * i, 4, false, &g_regs.generic[i]};
        return true;
    }
    // Gaps such as 0x04 to 0x0B end here, with f left as it was.
    return false;
}

uint32_t FieldGet(const Field& f) {
    return f.size == 2 ? *static_cast<uint16_t*>(f.p) : *static_cast<uint32_t*>(f.p);
}

void FieldSet(const Field& f, uint32_t v) {
    if (f.size == 2)
        *static_cast<uint16_t*>(f.p) = uint16_t(v);
    else
        *static_cast<uint32_t*>(f.p) = v;
}

// Byte k of a register in bus order (byte 0 = most significant).
uint8_t FieldByte(const Field& f, uint32_t k) {
    // For a 4-byte register, k = 1 shifts by 8 * (4 - 1 - 1) = 16 and yields bits 23-16. k must
    // stay below f.size.
    return uint8_t(FieldGet(f) >> (8 * (f.size - 1 - k)));
}

uint32_t PageRead(void*, uint32_t a, unsigned w) {
    uint32_t off = a - addr::kBoardRegPage;
    Field f;
    if (FieldAt(off, f) && f.off == off && f.size == w) return FieldGet(f);
    // Any other width or offset: assemble the bytes in bus order.
    uint32_t v = 0;
    // A 32-bit read at offset 0 joins two registers: socketCtrl 0xF000 and mode 0x0200 give
    // 0xF0000200. A byte without a register contributes 0xFF and records its own fault.
    for (unsigned i = 0; i < w; ++i) {
        uint8_t b = 0xFF;
        if (FieldAt(off + i, f))
            b = FieldByte(f, off + i - f.off);
        else
            BusFaultRecord(a + i, 1, false, "board register page: no register");
        v = (v << 8) | b;
    }
    return v;
}

void PageWrite(void*, uint32_t a, uint32_t v, unsigned w) {
    uint32_t off = a - addr::kBoardRegPage;
    Field f;
    // A read-only register fails this test even at full width and falls to the byte loop, so a
    // 32-bit write to fpgaVersion records four faults and changes nothing.
    if (FieldAt(off, f) && f.off == off && f.size == w && !f.readOnly) {
        FieldSet(f, v);
        return;
    }
    for (unsigned i = 0; i < w; ++i) {
        uint8_t b = uint8_t(v >> (8 * (w - 1 - i)));
        if (!FieldAt(off + i, f)) {
            BusFaultRecord(a + i, 1, true, "board register page: no register");
            continue;
        }
        if (f.readOnly) {
            BusFaultRecord(a + i, 1, true, "board register page: read-only register");
            continue;
        }
        // A byte write to page offset 3 finds mode at offset 2, so the shift is 8 * (2 - 1 - 1) =
        // 0 and the high byte of mode survives.
        unsigned shift = 8 * (f.size - 1 - (off + i - f.off));
        uint32_t cur = FieldGet(f);
        FieldSet(f, (cur & ~(0xFFu << shift)) | (uint32_t(b) << shift));
    }
}

// ---- memory controller ------------------------------------------------------------------

constexpr uint32_t kMcBase = addr::kImmrBase + 0x100;
constexpr uint32_t kMcSize = 0x40;  // BR0/OR0 ... BR7/OR7
uint32_t g_mc[16];                  // [2n] = BRn, [2n+1] = ORn
int g_boardType = 1;

// The FPGA's chip select: option register 3 on type 1, 0 on type 2.
void UpdateBusCost() {
    uint32_t ws = board_time::kDefaultWaitStates;
    // OR3 is g_mc[2 * 3 + 1]. A value of 0xFFFF0080 gives 8 wait states; board type 0 keeps the
    // default.
    if (g_boardType == 1) ws = (g_mc[7] >> 4) & 0xF;
    if (g_boardType == 2) ws = (g_mc[1] >> 4) & 0xF;
    BusSetWaitStates(ws);
}

uint32_t McRead(void*, uint32_t a, unsigned w) {
    uint32_t off = a - kMcBase;
    if (w != 4 || (off & 3) != 0) {
        BusFaultRecord(a, w, false, "memory controller: not a 32-bit register access");
        return 0xFFFFFFFFu;
    }
    // The decoder passes on accesses that fit the 0x40-byte region, so an aligned offset is at
    // most 0x3C and the index at most 15.
    return g_mc[off / 4];
}

void McWrite(void*, uint32_t a, uint32_t v, unsigned w) {
    uint32_t off = a - kMcBase;
    if (w != 4 || (off & 3) != 0) {
        BusFaultRecord(a, w, true, "memory controller: not a 32-bit register access");
        return;
    }
    g_mc[off / 4] = v;
    // The new cost counts from the next access on, because the bus charges an access before it
    // calls the handler.
    UpdateBusCost();
}

// ---- tick counter -----------------------------------------------------------------------

uint32_t TickRead(void*, uint32_t a, unsigned w) {
    // The bus has already charged this read, so the count includes any microsecond it completed.
    uint16_t t = uint16_t(kernel::ClockUs());
    if (w == 2) return t;
    if (w == 1) return a == addr::kTickCounter ? uint8_t(t >> 8) : uint8_t(t);
    return 0xFFFFFFFFu;
}

void TickWrite(void*, uint32_t a, uint32_t, unsigned w) {
    BusFaultRecord(a, w, true, "tick counter is read-only");
}

// Safe to repeat, since mapping at a base already in use replaces that region; the new one moves
// to the end of the mapping order and so shadows overlapping older ones.
void MapCore() {
    BusMapDevice(addr::kBoardRegPage, kPageSize, BusHandler{PageRead, PageWrite, nullptr},
                 "board registers");
    BusMapDevice(kMcBase, kMcSize, BusHandler{McRead, McWrite, nullptr}, "memory controller");
    BusMapDevice(addr::kTickCounter, 2, BusHandler{TickRead, TickWrite, nullptr},
                 "tick counter");
}

struct CoreAtStart {
    CoreAtStart() { BoardCoreReset(); }
} g_coreAtStart;

}  // namespace

BoardRegs& Regs() { return g_regs; }

void BoardSetType(int type, unsigned waitStates) {
    // Nothing programmed for the previous type may remain. Wait states are cut to four bits, so 8
    // gives an option value of 0xFFFF0080 and 17 acts as 1.
    for (uint32_t& r : g_mc) r = 0;
    const uint32_t opt = 0xFFFF0000u | ((waitStates & 0xF) << 4);
    // BR0 of a type-1 board is the boot flash; BR3 is the FPGA. Type 2 has the FPGA on BR0.
    switch (type) {
        case 1:
            g_mc[0] = 0xFE000801u;
            g_mc[1] = 0xFE000FF4u;
            g_mc[6] = 0xFA401001u;
            g_mc[7] = opt;
            break;
        case 2:
            g_mc[0] = 0xFA401001u;
            g_mc[1] = opt;
            break;
        default:
            g_mc[0] = 0xFE000801u;
            g_mc[1] = 0xFE000FF4u;
            type = 0;
            break;
    }
    // The type must be stored before the cost is computed, since UpdateBusCost uses it to pick the
    // option register.
    g_boardType = type;
    UpdateBusCost();
}

int BoardType() { return g_boardType; }

void BoardCoreReset(int type, unsigned waitStates) {
    // Assigned in place, so references and pointers obtained from Regs() stay valid. The FPGA
    // version is zeroed too and has to be set again afterwards.
    g_regs = BoardRegs();
    BoardSetType(type, waitStates);
    MapCore();
}

}  // namespace sim
