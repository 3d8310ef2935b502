/*
 * Builds the board in its constructor: it resets the global board core, creates the FPGA and one
 * NAND device per socket, and maps four FPGA windows on the global bus. The destructor takes the
 * same four windows off before the FPGA goes, because their handlers come from that object. In
 * between, sockets are filled or emptied through the FPGA, while the device objects stay owned
 * here.
 */
#include "SimBoard.h"

#include <string>

#include "AddressMap.h"
#include "BoardRegs.h"
#include "Bus.h"

namespace sim {

namespace {
SimBoard* g_current = nullptr;
}

SimBoard* SimBoard::Current() { return g_current; }

SimBoard::SimBoard(const SimBoardConfig& cfg) : m_cfg(cfg) {
    BoardCoreReset(cfg.boardType, cfg.waitStates);
    BusFaultsClear();
    m_fpga.reset(new Fpga());
    m_fpga->VersionSet(cfg.fpgaVersion, cfg.fpgaRevision);
    m_fpga->LegacyAdapterSet(cfg.legacyAdapter);
    m_fpga->FloatModeSet(cfg.floatMode);
    for (unsigned d = 0; d < Fpga::kDuts; ++d) {
        m_dev[d].reset(new nand::NandDevice(cfg.device));
        m_dev[d]->SetName("DUT" + std::to_string(d));
    }
    // Populating needs both the FPGA and the devices, so it follows the loop above. A mask of 0x5
    // fills DUT 0 and 2.
    for (unsigned d = 0; d < Fpga::kDuts; ++d) SocketPopulate(d, (cfg.populated >> d) & 1);

    BusMapDevice(addr::kFB, Fpga::kRamBase, m_fpga->FbHandler(), "FPGA NAND interface");
    BusMapRam(addr::kFB + Fpga::kRamBase, Fpga::kRamSize, m_fpga->Ram(), "FPGA block RAM");
    BusMapDevice(addr::kMassStorageBase, addr::kMassStorageSize, m_fpga->MassStorageHandler(),
                 "mass storage");
    BusMapDevice(addr::kStreamRamWindow, Fpga::kStreamRamSize, m_fpga->StreamWindowHandler(),
                 "streaming page RAM window");
    g_current = this;
}

SimBoard::~SimBoard() {
    BusUnmap(addr::kFB);
    BusUnmap(addr::kFB + Fpga::kRamBase);
    BusUnmap(addr::kMassStorageBase);
    BusUnmap(addr::kStreamRamWindow);
    // A board built later has already put itself here, and its pointer must survive.
    if (g_current == this) g_current = nullptr;
    m_fpga.reset();
}

void SimBoard::SocketPopulate(unsigned dut, bool populated) {
    dut &= 3;
    m_fpga->DeviceAttach(dut, populated ? m_dev[dut].get() : nullptr);
    if (populated)
        m_populated |= 1u << dut;
    else
        m_populated &= ~(1u << dut);
}

void SimBoard::PowerSet(bool on) {
    for (auto& d : m_dev) d->SetPowered(on);
}

void SimBoard::ConnectSet(bool on) {
    for (auto& d : m_dev) d->SetConnected(on);
}

uint64_t SimBoard::ContractFaults() const { return m_fpga->ContractFaultCount(); }

}  // namespace sim
