// A small job on the simulated board for the operation tests: four sockets with the
// device of the device file, the host stand-in with an image of a few blocks (every later
// block is left out of the job's selections, so whole-device loops stay short), and the
// algorithm built by the device factory and powered up.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "HostStandIn.h"
#include "LmSignals.h"
#include "AddressMap.h"
#include "BoardRegs.h"
#include "Bus.h"
#include "Fpga.h"
#include "FpgaSM.h"
#include "NandDevice.h"
#include "SimKernel.h"
#include "StdNand.h"
#include "ZrAlgorithm.h"

namespace opsjob {

enum class Path { CPU, SM, TL };

inline const char* PathName(Path p) {
    return p == Path::CPU ? "CPU" : (p == Path::SM ? "StateMachine" : "TurboLane");
}

constexpr size_t kPageBytes = 2112;
constexpr size_t kPagesPerBlock = 64;
constexpr size_t kBlockBytes = kPageBytes * kPagesPerBlock;
constexpr ULONG kDeviceBlocks = 1024;

// The controller board with an FPGA of the path's kind and the device in all four sockets.
class Board {
public:
    explicit Board(Path p, const sim::nand::NandConfig& dev = sim::nand::NandConfig()) {
        for (unsigned d = 0; d < 4; ++d) m_dev[d].reset(new sim::nand::NandDevice(dev));
        sim::BoardCoreReset(1, 8);
        sim::BusFaultsClear();
        if (p == Path::CPU)
            m_fpga.VersionSet(0x0010, 0);  // standard FPGA: processor cycles only
        else if (p == Path::SM)
            m_fpga.VersionSet(0xF116, 6);  // accelerated FPGA with error records
        else
            m_fpga.VersionSet(0xF117, 0);  // Turbo-Lane FPGA
        m_fpga.LegacyAdapterSet(true);
        for (unsigned d = 0; d < 4; ++d) m_fpga.DeviceAttach(d, m_dev[d].get());
        sim::BusMapDevice(sim::addr::kFB, sim::Fpga::kRamBase, sim::BusHandler{FbR, FbW, &m_fpga},
                          "FPGA");
        sim::BusMapRam(sim::addr::kFB + sim::Fpga::kRamBase, sim::Fpga::kRamSize, m_fpga.Ram(),
                       "FPGA block RAM");
        sim::BusMapDevice(sim::addr::kMassStorageBase, sim::addr::kMassStorageSize,
                          sim::BusHandler{MsR, MsW, &m_fpga}, "mass storage");
        sim::BusMapDevice(sim::addr::kStreamRamWindow, sim::Fpga::kStreamRamSize,
                          sim::BusHandler{WinR, WinW, &m_fpga}, "streaming page RAM window");
    }
    ~Board() {
        sim::BusUnmap(sim::addr::kFB);
        sim::BusUnmap(sim::addr::kFB + sim::Fpga::kRamBase);
        sim::BusUnmap(sim::addr::kMassStorageBase);
        sim::BusUnmap(sim::addr::kStreamRamWindow);
    }
    sim::nand::NandDevice& Dut(unsigned d) { return *m_dev[d & 3]; }
    sim::Fpga& fpga() { return m_fpga; }
    uint64_t ContractFaults() const { return m_fpga.ContractFaultCount(); }

private:
    // The bus hands a device its absolute address; the FPGA model takes offsets.
    static sim::Fpga& F(void* c) { return *static_cast<sim::Fpga*>(c); }
    static uint32_t FbR(void* c, uint32_t a, unsigned w) { return F(c).FbRead(a - sim::addr::kFB, w); }
    static void FbW(void* c, uint32_t a, uint32_t v, unsigned w) { F(c).FbWrite(a - sim::addr::kFB, v, w); }
    static uint32_t MsR(void* c, uint32_t a, unsigned w) {
        return F(c).MsRead(a - sim::addr::kMassStorageBase, w);
    }
    static void MsW(void* c, uint32_t a, uint32_t v, unsigned w) {
        F(c).MsWrite(a - sim::addr::kMassStorageBase, v, w);
    }
    static uint32_t WinR(void* c, uint32_t a, unsigned w) {
        return F(c).WindowRead(a - sim::addr::kStreamRamWindow, w);
    }
    static void WinW(void* c, uint32_t a, uint32_t v, unsigned w) {
        F(c).WindowWrite(a - sim::addr::kStreamRamWindow, v, w);
    }
    // The devices outlive the FPGA that holds them.
    std::unique_ptr<sim::nand::NandDevice> m_dev[4];
    sim::Fpga m_fpga;
};

// Image bytes: a pattern that differs from page to page and block to block, with the
// bad-block mark byte (spare byte 0) erased so the image passes the mark check.
inline std::vector<uint8_t> PatternImage(unsigned blocks) {
    std::vector<uint8_t> img(blocks * kBlockBytes);
    for (size_t i = 0; i < img.size(); ++i)
        img[i] = uint8_t((i * 131u) ^ (i / kPageBytes * 29u) ^ 0x35u);
    for (size_t p = 0; p < blocks * kPagesPerBlock; ++p) img[p * kPageBytes + 2048] = 0xFF;
    return img;
}

class OpsJob {
public:
    explicit OpsJob(Path p, unsigned nBlocks = 3,
                    const sim::nand::NandConfig& dev = sim::nand::NandConfig())
        : path(p), blocks(nBlocks), board(p, dev), image(PatternImage(nBlocks)) {
        host.ImageSet(image);
        host.SettingSet("Bad block handling type", 1);  // "Skip Bad Blocks"
        sim::StreamAttach(board.fpga(), host);
        sim::StreamPrime(board.fpga(), 0);  // the host's stream stands at the image start
        for (ULONG b = blocks; b < kDeviceBlocks; ++b) {
            host.BlockSelectPreset(0, b, false);
            host.BlockSelectPreset(1, b, false);
        }
    }
    ~OpsJob() {
        if (zr) ZrAlgorithm::AlgorithmDestruct(zr);
    }
    OpsJob(const OpsJob&) = delete;
    OpsJob& operator=(const OpsJob&) = delete;

    void Start() {
        bDisable_TL = false;  // a fresh module in every job of these tests
        sim::kernel::ConsoleClear();
        zr = AlgoCreate();
        ASSERT_NE(zr, nullptr);
        alg = FlashAlg64::FromZr(zr);
        zr->ProgApiPtrSet(&host);
        zr->Initialize();
        zr->PowerUp();
    }
    // Power down and up again: the next job on the same devices.
    void NextJob() {
        zr->PowerDown();
        zr->PowerUp();
    }

    ImagePageInfo Window(std::vector<uint8_t>& buf, ULONG first, ULONG count) {
        ImagePageInfo w;
        std::memset(&w, 0, sizeof(w));
        w.beg_data_p = buf.data() + first * kBlockBytes;
        w.end_data_p = buf.data() + (first + count) * kBlockBytes - 1;
        const u64 off = u64(first) * kBlockBytes;
        w.img_offset_lo = u32(off);
        w.img_offset_hi = u32(off >> 32);
        w.first_sector = first;
        w.num_sectors = count;
        w.src_kind = path == Path::TL ? ImagePageInfo::SRC_KIND_STREAM : 1;
        w.stream_offset = ImagePageInfo::STREAM_OFFSET_NONE;
        return w;
    }

    int Erase() { return zr ? static_cast<FlashAlg*>(alg)->Erase() : -1; }
    int BlankCheck() { return static_cast<FlashAlg*>(alg)->BlankCheck(); }
    int Program() {
        ImagePageInfo w = Window(image, 0, blocks);
        return alg->Program(w);
    }
    int Verify() {
        ImagePageInfo w = Window(image, 0, blocks);
        return alg->Verify(w);
    }
    int ReadBack(std::vector<uint8_t>& out) {
        out.assign(image.size(), 0xEE);
        ImagePageInfo w = Window(out, 0, blocks);
        return alg->Read(w);
    }

    std::vector<sim::HostStandIn::FailReport> Reports(AlgorithmTypes::DEV_OP_E op) const {
        std::vector<sim::HostStandIn::FailReport> out;
        for (const auto& r : host.FailReports())
            if (r.op == op) out.push_back(r);
        return out;
    }
    bool EventLogHas(const std::string& text) const {
        for (const auto& l : host.EventLog())
            if (l.text.find(text) != std::string::npos) return true;
        return false;
    }

    bool PageMatches(unsigned dut, size_t block, size_t page) {
        std::vector<uint8_t> got(kPageBytes);
        board.Dut(dut).PageRead(uint32_t(block * kPagesPerBlock + page), got.data());
        return std::memcmp(got.data(), &image[(block * kPagesPerBlock + page) * kPageBytes],
                           kPageBytes) == 0;
    }
    bool BlockMatches(unsigned dut, size_t block) {
        for (size_t p = 0; p < kPagesPerBlock; ++p)
            if (!PageMatches(dut, block, p)) return false;
        return true;
    }
    bool BlockErased(unsigned dut, size_t block) {
        for (size_t p = 0; p < kPagesPerBlock; ++p)
            if (!board.Dut(dut).PageErased(uint32_t(block * kPagesPerBlock + p))) return false;
        return true;
    }
    // "" when every page of the image is on the device, else the first page that differs.
    std::string DeviceMismatch(unsigned dut) {
        for (size_t b = 0; b < blocks; ++b)
            for (size_t p = 0; p < kPagesPerBlock; ++p)
                if (!PageMatches(dut, b, p))
                    return "block " + std::to_string(b) + " page " + std::to_string(p);
        return "";
    }

    Path path;
    unsigned blocks;
    Board board;  // before the host: the host writes its socket mask into the board
    sim::HostStandIn host;
    std::vector<uint8_t> image;
    ZrAlgorithm* zr = nullptr;
    FlashAlg64* alg = nullptr;
};

}  // namespace opsjob
