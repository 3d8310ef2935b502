// The whole simulated controller board: board core (register page, memory controller preset
// for the board type, tick counter), the FPGA NAND interface and a NAND device in each of the
// four sockets, all mapped on the bus. The bus and the board registers are global, so there
// is one board at a time: constructing one resets the board core and maps everything again;
// destroying it unmaps the FPGA. Create the board before the host stand-in (the host writes
// its socket mask into the board registers).
//
// DUT n sits in socket 4-n. Every device starts erased, powered and connected; a test shapes
// it (factory bad blocks, faults, saved contents) through Dut() or Socket() before the job.
#pragma once
#include <cstdint>
#include <memory>

#include "Fpga.h"
#include "NandDevice.h"

namespace sim {

struct SimBoardConfig {
    int boardType = 1;             // memory controller preset: 1, 2 or 0 (unknown board)
    unsigned waitStates = 8;       // FPGA chip-select wait states
    uint16_t fpgaVersion = 0xF116; // version register bits 15-0
    uint8_t fpgaRevision = 6;      // version register bits 31-24
    bool legacyAdapter = true;     // the device's adapter routes its pins to the FPGA
    Fpga::FloatMode floatMode = Fpga::FloatMode::PullUp;
    unsigned populated = 0xF;      // DUT mask of the sockets holding a device
    nand::NandConfig device;       // the same device in every socket
};

class SimBoard {
public:
    explicit SimBoard(const SimBoardConfig& cfg = SimBoardConfig());
    ~SimBoard();
    SimBoard(const SimBoard&) = delete;
    SimBoard& operator=(const SimBoard&) = delete;

    // The board now on the bus, or nullptr.
    static SimBoard* Current();

    const SimBoardConfig& Config() const { return m_cfg; }
    Fpga& fpga() { return *m_fpga; }
    nand::NandDevice& Dut(unsigned dut) { return *m_dev[dut & 3]; }
    nand::NandDevice& Socket(unsigned socket) { return *m_dev[(4 - socket) & 3]; }

    // An empty socket floats; the device object stays, so it can be put back.
    void SocketPopulate(unsigned dut, bool populated);
    bool SocketPopulated(unsigned dut) const { return (m_populated >> (dut & 3)) & 1; }

    // Supplies and connection of every socket.
    void PowerSet(bool on);
    void ConnectSet(bool on);

    // Sum of every device's protocol violations and the FPGA's contract faults.
    uint64_t ContractFaults() const;

private:
    SimBoardConfig m_cfg;
    std::unique_ptr<Fpga> m_fpga;
    std::unique_ptr<nand::NandDevice> m_dev[Fpga::kDuts];
    unsigned m_populated = 0;
};

}  // namespace sim
