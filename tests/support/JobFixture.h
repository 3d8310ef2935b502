// A whole job on the simulated board, as the host runs it: the board with its four devices,
// the host stand-in, the kernel stand-in with the module's process started, and the
// algorithm the module handed over in the signal 3 exchange. Tests shape the job (settings,
// image, factory bad blocks, faults, the host's answers), run operations and look at the
// results, the device bytes, the failure reports and the event log.
//
//   jobtest::JobFixture job;                       // CPU path, four devices
//   job.Set("Bad block handling type", 1);
//   job.FactoryBad(2, 7);                          // socket 2, block 7
//   EXPECT_EQ(job.Run(jobtest::Op::PowerUp).code, OP_OK);
//
// Sockets are numbered 1-4 as the host numbers them; socket s is DUT 4 - s. The module is
// loaded afresh for every fixture: its module-lifetime statics start as at load.
// Initialize runs once, before the first operation (or explicitly with Init()), so settings
// made before that reach it. Errors the module raises come back in OpResult, never as an
// exception; when the implicit Initialize raises, the job goes no further and every
// operation gives that refusal.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "HostSession.h"
#include "HostStandIn.h"
#include "ImagePageInfo.h"
#include "Kernel.h"
#include "NandDevice.h"
#include "SimBoard.h"

class StdNand;
class ZrAlgorithm;

namespace jobtest {

using Op = sim::HostOp;
inline const char* OpName(Op op) { return sim::HostOpName(op); }

// What an operation gave the host.
struct OpResult {
    int code = 0;            // the operation's result (IDCheck: 1 pass, 0 fail)
    bool raised = false;     // the module raised an error instead of returning
    UINT error = 0;          // its code
    std::string message;     // its message ("" when none)
    bool Ok() const { return !raised && code == 0; }
};
std::ostream& operator<<(std::ostream& os, const OpResult& r);

// Board set-ups by the path the FPGA version gives the algorithm.
sim::SimBoardConfig CpuPathBoard();     // standard FPGA: CPU cycles only
sim::SimBoardConfig SmPathBoard();      // accelerated FPGA with the NAND state machine
sim::SimBoardConfig TurboLaneBoard();   // Turbo-Lane FPGA

// The three paths by name, for tests that run the same job on each.
enum class Path { CPU, SM, TL };
const char* PathName(Path p);
sim::SimBoardConfig PathBoard(Path p);

// An image window over `bytes` bytes at buf that stand for image blocks firstBlock on.
ImagePageInfo WindowOver(UCHAR* buf, size_t bytes, uint32_t firstBlock, uint32_t count, u32 srcKind);

class JobFixture {
public:
    static constexpr uint32_t kPageBytes = 2112;
    static constexpr uint32_t kMainBytes = 2048;
    static constexpr uint32_t kPagesPerBlock = 64;
    static constexpr uint32_t kBlocks = 1024;
    static constexpr uint32_t kBlockBytes = kPageBytes * kPagesPerBlock;

    explicit JobFixture(const sim::SimBoardConfig& cfg = CpuPathBoard());
    ~JobFixture();
    JobFixture(const JobFixture&) = delete;
    JobFixture& operator=(const JobFixture&) = delete;

    sim::SimBoard& board() { return *m_board; }
    sim::HostStandIn& host() { return *m_host; }
    StdNand& alg();                 // the full object (valid after construction)
    ZrAlgorithm* zr() { return m_zr; }  // what the host holds

    // ---- the job -------------------------------------------------------------------
    void Set(const std::string& name, ULONG value) { m_host->SettingSet(name, value); }
    void Unset(const std::string& name) { m_host->SettingRemove(name); }
    // The scheme by its ID ("Bad block handling type").
    void Scheme(ULONG id) { Set("Bad block handling type", id); }
    void ImageSet(std::vector<uint8_t> image) { m_host->ImageSet(std::move(image)); }
    // An image of `blocks` blocks, raw pages (2048 data + 64 spare): a byte pattern that
    // differs per page, spare bytes erased (0xFF) so no bad-block mark is carried.
    static std::vector<uint8_t> PatternImage(uint32_t blocks, uint32_t seed = 1);
    // An image of `blocks` raw blocks patterned in every byte, spare included, but for the
    // bad-block mark byte (spare byte 0), which stays erased.
    static std::vector<uint8_t> SparePatternImage(uint32_t blocks);
    // Leaves every block from `firstBlock` on out of the job's selections (program and
    // erase/verify kinds), so whole-device loops stay short.
    void SelectBlocksBelow(uint32_t firstBlock);
    // Feeds the FPGA's streaming engine from the host's image and answers the host's
    // image-stream calls, the stream standing at the image start (the Turbo-Lane path).
    void ImageStreamAttach();
    // The src kind of the whole-image windows Run() builds (0 unless set).
    void SrcKindSet(u32 kind) { m_srcKind = kind; }
    // The short job of the operation tests: `image` as the host's image, "Skip Bad Blocks",
    // the image stream attached, the blocks after the image left out of the selections,
    // and whole-image windows that may stream on a Turbo-Lane board (src kind 1 elsewhere).
    void ShortJob(std::vector<uint8_t> image);
    void ShortJob(uint32_t blocks) { ShortJob(SparePatternImage(blocks)); }
    uint32_t ImageBlocks() const { return uint32_t(m_host->Image().size() / kBlockBytes); }
    // A window of the host's image: blocks [first, first + count) (image bytes, not copied).
    ImagePageInfo Window(uint32_t firstBlock, uint32_t count, bool stream = false);
    ImagePageInfo WindowOfKind(uint32_t firstBlock, uint32_t count, u32 srcKind);
    // A window onto a buffer of this fixture for reading back (Read); ReadBuffer() holds it.
    ImagePageInfo ReadWindow(uint32_t firstBlock, uint32_t count);
    std::vector<uint8_t>& ReadBuffer() { return m_readBuf; }

    // ---- the devices ------------------------------------------------------------------
    sim::nand::NandDevice& Device(unsigned socket) { return m_board->Socket(socket); }
    void FactoryBad(unsigned socket, uint32_t block) { Device(socket).FactoryBadBlockAdd(block); }
    void Fault(unsigned socket, const sim::nand::Fault& f) { Device(socket).FaultAdd(f); }
    void SocketEmpty(unsigned socket);
    // Raw page of a device (2112 bytes), and the bytes of a page area.
    std::vector<uint8_t> DevicePage(unsigned socket, uint32_t block, uint32_t page);
    // Writes a raw page straight into a device (no cycles, no time).
    void DevicePageWrite(unsigned socket, uint32_t block, uint32_t page,
                         const std::vector<uint8_t>& raw);
    // One byte of a page written straight into a device (the rest of the page kept).
    void DeviceByteSet(unsigned socket, uint32_t block, uint32_t page, uint32_t column,
                       uint8_t value);
    // The host's image against a device, by DUT (0-3): "" when every page of the image is
    // on the device, else the first page that differs.
    std::string DutMismatch(unsigned dut);
    bool DutBlockMatches(unsigned dut, uint32_t block);  // the image's bytes of that block
    bool DutBlockErased(unsigned dut, uint32_t block);

    // ---- running --------------------------------------------------------------------------
    OpResult Init();  // Initialize (once; later calls run it again, as a host may)
    OpResult Run(Op op);
    OpResult Program(ImagePageInfo& w);
    OpResult Verify(ImagePageInfo& w);
    OpResult Read(ImagePageInfo& w);
    // Program, Verify and Read take the whole image as one window.
    OpResult RunAll(const std::vector<Op>& ops);  // stops at the first failing result
    // The result code of an operation that must return: an error it raises fails the test
    // (and gives kRaised).
    static constexpr int kRaised = -1000;
    int Code(Op op);
    // Power down and up again: the next job on the same devices.
    // Ends the job (unless its last operation was a power-down) and powers up the next.
    OpResult NextJob() {
        return m_lastOp == Op::PowerDown ? Run(Op::PowerUp) : RunAll({Op::PowerDown, Op::PowerUp});
    }

    // ---- what happened ---------------------------------------------------------------
    const std::vector<sim::HostStandIn::FailReport>& FailReports() { return m_host->FailReports(); }
    // Failure reports of one operation code.
    std::vector<sim::HostStandIn::FailReport> FailReportsOf(AlgorithmTypes::DEV_OP_E op);
    // DUT mask of every failure report so far.
    unsigned FailedDuts();
    std::vector<std::string> EventLog();
    size_t EventLogCount(const std::string& substring);
    bool EventLogHas(const std::string& substring) { return EventLogCount(substring) > 0; }
    size_t ConsoleCount(const std::string& text);
    // Device protocol violations and FPGA contract faults since the fixture was built.
    uint64_t ContractFaults();
    std::string ContractFaultText();

private:
    template <class F>
    OpResult Guard(F&& f);
    bool EnsureInit();  // false: the implicit Initialize raised (m_initRefusal)

    sim::SimBoard* m_board = nullptr;
    sim::HostStandIn* m_host = nullptr;
    sim::HostSession m_session;
    ZrAlgorithm* m_zr = nullptr;
    bool m_initDone = false;
    OpResult m_initRefusal;
    u32 m_srcKind = 0;
    std::vector<uint8_t> m_readBuf;
    Op m_lastOp = Op::PowerUp;  // the last operation Run() or Program/Verify ran
};

}  // namespace jobtest
