// The FPGA's NAND state machine and streaming engine (FpgaSM.cpp, FpgaStream.cpp): their
// state, and what tests and the job runner use to shape them.
//
// State machine (FB+0x80 .. FB+0xFF, FB+0x250):
//   0x80 control/status  bit 0 busy and bits 7-4 the DUTs still running (read only); a DUT
//        that times out keeps its bit after the run until a reset; bits 8, 9, 10 start a
//        program, a compare, a compare (same run) and read back 0 (they clear themselves);
//        bit 16 reset: stops a run, clears the compare and bit-error results; bit 17 the
//        data-input select (kept, no effect on the model's data path).
//   0x84 mode, 0x88 count/start: kept as written. A run takes bits 2-0 address cycles, bit 4
//        two-byte read, bit 5 interleaved verify, bits 9-8 = 3 an 8-bit bus, bit 10 a
//        16-bit bus; the count's bits 15-0 are the bus words of the run, bit 29 selects
//        address set 1 and page buffer 1.
//   0x8C compare result, 0xA4 bit-error result, error records at FB+0x16000: see the run.
//   0x90/0x94/0x98 switch masks: any non-zero mask hands the NAND bus to the state machine
//        (a CPU cycle then is a contract fault); 0xA0, 0xA8, 0xAC, 0xB0 kept as written.
//   0x250 mass-storage block-RAM address: twice the byte address the next load writes to;
//        reads back without bits 2-0; advanced by each load.
// Runs. The DUTs of a run are the active ones whose chip enable is low. The run's address
// set (address RAM words 0-4 or 8-12, byte n of a word for DUT n) and its page data are
// taken when it starts: page buffer 0 is the page RAM, buffer 1 the second page buffer from
// revision 4 (before: page RAM + 0x1000); on a Turbo-Lane FPGA (0xF112, 0xF117) the data
// come from the streaming page RAM at the streaming page-RAM address register (bus words),
// wrapping at 0x4800. A program sends 0x80, the address, the data and 0x10 to every DUT of
// the run, waits the busy-poll delay, polls each DUT until it is ready and reads its status
// (0x70): a failed status (bit 0) sets bits n and n+4 of the compare result; with
// interleaved verify the page is then read back and compared. A compare sends 0x00, the
// address and, with the two-byte read, 0x30, waits until the DUT is ready and reads the
// page: every differing bit of the bus word (8 or 16 bits) counts as a bit error. Compare result: bit
// n = DUT n differed, bit n+4 = DUT n failed beyond counting (its count overflowed the
// bit-error field or the 255 error records, or it timed out). Bit-error result: 8 bits per
// DUT on FPGAs with error records (0xF116, 0xF117), else 4 bits per DUT, saturating. Error
// records: one per failing bus word, bits 31-16 the word's position, bits 15-0 four 4-bit
// per-DUT counts. A DUT not ready kSmDutTimeoutNs after the start times out.
//
// Streaming engine (mass-storage registers at 0xFA800200 + 0x18 .. 0x4C, streaming page RAM
// window 0xFA824000 .. +0x4800, read only). Control/status at 0xFA800218: bit 10 busy, bits
// 11-13 transfer errors (read only); bit 14 current buffer; bit 17 starts a load of (bits
// 29-24) + 1 sectors of 512 bytes from the image stream to the block-RAM address; bit 23
// address wrap at 0x4800; bits 31-30 multiplexer. A seek or advance of the host's image
// stream (StreamAttach) primes the ring: 16 sectors from the new position go to the
// streaming page RAM at 0x2000 x (bit 14), and later loads continue after them.
//
// Contract checks (recorded through Fpga::ContractFault, so they show in BusFaults()):
// a start while a run goes on, without the NAND bus or with the reset held; the switch masks
// taken back while a run goes on; a CPU write into the page buffer or the address set of a
// run before its end was seen (checked when the run's end is seen and at the next start);
// a load while a transfer is busy; the block-RAM address changed while busy; a run that
// starts on sectors still loading; a ring overrun (a load into bytes a run still reads, a
// load larger than the ring, or past its end without address wrap).
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "Fpga.h"
#include "ImageStream.h"
#include "NandDevice.h"

namespace sim {

constexpr uint64_t kSmDutTimeoutNs = 2000000;   // 2 ms of virtual time
constexpr uint64_t kSectorLoadNs = 20000;       // one 512-byte sector from mass storage

struct FpgaSmState {
    // State-machine registers (FB+0x80 .. FB+0xFF), by word.
    uint32_t regs[0x20] = {};
    uint32_t ctrlKept = 0;   // control bits 16 and 17
    uint32_t comp = 0;       // compare result
    uint32_t bitErr = 0;     // bit-error result
    uint32_t msBramAddr = 0; // FB+0x250

    // The run.
    struct Run {
        bool active = false;
        bool program = false;
        bool verifyAfter = false;
        bool x16 = false;
        bool twoByteRead = false;
        unsigned duts = 0;
        unsigned pending = 0;   // DUTs still running (control bits 7-4)
        uint8_t phase[4] = {};  // 0 waits for program status, 1 waits for read data, 2 done
        uint64_t pollAfterNs = 0;
        uint64_t deadlineNs = 0;
        unsigned addrCycles = 0;
        uint8_t addr[4][8] = {};
        uint32_t addrSetOff = 0;        // FB offset of the address set
        uint8_t addrSnap[20] = {};
        uint32_t dataOff = 0;           // FB offset of the data (non-streaming)
        bool dataInStream = false;
        uint32_t streamAddr = 0;        // byte address in the streaming page RAM
        uint32_t bytes = 0;
        std::vector<uint8_t> data;      // the page as the run took it
        bool overrun = false;           // a load wrote into the run's data
        unsigned diffDuts = 0, overflowDuts = 0;
        uint32_t errBits[4] = {};
        uint32_t records = 0;
        // Before wakeNs, while no device changed (nand::NandDevice::StateChanges() still
        // wakeStamp), every DUT of the run is still busy and in time: advancing does nothing.
        uint64_t wakeNs = 0;
        uint64_t wakeStamp = 0;
    } run;
    unsigned timedOut = 0;   // control bits 7-4 left by the last run
    std::vector<uint8_t> readBack;  // a compare's page as the DUT gave it (kept allocated)

    // Streaming engine.
    uint32_t ms[0x40] = {};        // mass-storage registers, by word from 0xFA800200
    uint32_t msCtrl = 0;           // kept bits of 0xFA800218
    uint32_t msErrors = 0;         // bits 11-13 of the last load
    uint64_t msBusyUntilNs = 0;
    bool msBusyForever = false;
    uint32_t loadLo = 0, loadLen = 0;  // RAM range of the load in flight
    uint64_t streamPos = 0;            // image position of the next sector to load
    uint64_t hostPos = 0;              // the host's stream position (StreamAttach)
    std::function<size_t(uint64_t pos, uint8_t* dst, size_t n)> source;
    // Injected faults of the next loads: error bits (11-13) set when a load ends, or a load
    // that never ends.
    uint32_t injectErrors = 0;
    bool injectStuck = false;
    uint64_t sectorsLoaded = 0;
};

// Brings the state machine's run up to the virtual clock (every register access does).
// Inline: a busy poll of the control register comes here at every access.
void SmAdvanceRun(Fpga& fpga);
inline bool SmQuiet(const FpgaSmState::Run& r) {  // advancing would change nothing now
    return !r.active ||
           (Fpga::NowNs() < r.wakeNs && nand::NandDevice::StateChanges() == r.wakeStamp);
}
inline void SmAdvance(Fpga& fpga) {
    if (!SmQuiet(fpga.sm->run)) SmAdvanceRun(fpga);
}

// The state machine's control/status register (FB+0x80) as it reads now.
inline uint32_t SmCtrlValue(const FpgaSmState& s) {
    return (s.run.active ? 0x1u : 0u) | ((s.run.pending | s.timedOut) << 4) | s.ctrlKept;
}

inline uint32_t Fpga::SmReadPolled(uint32_t off, unsigned w) {
    if (off == kSmFirst && w == 4 && SmQuiet(sm->run)) return SmCtrlValue(*sm);
    return SmRead(off, w);
}

// Feeds the streaming engine from the host's image and answers its image-stream requests
// (query, advance, seek) as the board's mass storage would: seek and advance prime the ring
// at the new position.
void StreamAttach(Fpga& fpga, ImageStreamHost& host);
// Primes the ring from position pos of the attached source (seek or advance).
void StreamPrime(Fpga& fpga, uint64_t pos);

// Stuck bits at one bus location (a register or a RAM word): while the object lives, a read
// returns the bits of `mask` as in `value` and the other bits as last written. It sits over
// whatever serves that address on the bus (the location must not be the first byte of the
// region it shadows).
class BusStuckBits {
public:
    BusStuckBits(uint32_t addr, unsigned width, uint32_t mask, uint32_t value);
    ~BusStuckBits();
    BusStuckBits(const BusStuckBits&) = delete;
    BusStuckBits& operator=(const BusStuckBits&) = delete;

private:
    static uint32_t Read(void* ctx, uint32_t addr, unsigned w);
    static void Write(void* ctx, uint32_t addr, uint32_t v, unsigned w);
    uint32_t m_addr;
    unsigned m_width;
    uint32_t m_mask, m_value;
    uint8_t m_store[4] = {};
};

}  // namespace sim
