// Scheme tests, two ways.
//
// 1. A whole job on the simulated board under one scheme (SchemeFixture::RunJob): bad blocks,
//    faults and settings per socket and an image in; per socket the physical block of each
//    logical block, the device bytes, the scheme's list, the fail reports and the event log
//    out. For what a job does on this device (1024 blocks of 64 x (2048 + 64) bytes, 8-bit).
//
//      schemetest::SchemeFixture f(jobtest::Path::SM);   // CPU (0x0008), SM (0xF116), TL (0xF117)
//      schemetest::SchemeJob job;
//      job.scheme = 0x1;                                  // "Skip Bad Blocks"
//      job.bad[4] = {3, 4};                               // socket 4: factory bad blocks
//      job.faults[2] = {schemetest::ProgramFail(6, 0)};   // socket 2: program of block 6 fails
//      job.imageAt = {{0, f.Block(1)}, {7, f.Block(2)}};  // image blocks 0 and 7, the rest erased
//      schemetest::SchemeOutcome out = f.RunJob(job);
//      EXPECT_EQ(out.socket[4].phys[3], 5u);
//      EXPECT_TRUE(out.LogHas("Skt4 bad blocks= < 2> 3, 4,"));
//      EXPECT_TRUE(f.PagesAre({{4, 1020, 0, expectedTablePage}}));  // socket, block, page, bytes
//
// 2. One scheme driven call by call with another geometry (SchemeDriver, SchemeDriver.h):
//    2048 or 4096 blocks, 512- or 4096-byte pages, a 16-bit bus; Build(id) through the registry,
//    Init, ReportBad (the scan), Translate / PhysMap, PageData over a window of the image,
//    Destroy; event log, fail reports and raised errors visible. For rules of shapes the
//    simulated device does not have, and for the fuzz entries (fuzz/SchemeFuzz.h).
//
// Helpers tests kept writing: Range / Head (block lists), PageHead (first bytes of a device
// page), SchemeOutcome::LogHas / LogFind (event-log search), Raised (the error a call raises),
// RegistrySnapshot (restores the registry a test changed), fault makers (ProgramFail,
// EraseFail, BitFlip, StuckBits, GoesBad). Test-only schemes take IDs 0x7E00-0x7EFF.
//
// Sockets are numbered 1-4 as the host numbers them (socket s is DUT 4 - s). The host takes a
// socket out of the job when it fails (FailPolicy::DropSockets), as a production host does, so
// the other sockets go on.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BadBlockMgr.h"
#include "JobFixture.h"
#include "NandDevice.h"
#include "SchemeDriver.h"

namespace schemetest {

// ---- helpers ---------------------------------------------------------------------------
std::vector<ULONG> Range(ULONG from, ULONG to);  // [from, to)
std::vector<ULONG> Head(const std::vector<ULONG>& v, size_t n);

// The error f raises through the host; a test failure (and code 0) when it raises none.
template <class F>
sim::HostError Raised(F&& f) {
    try {
        f();
    } catch (const sim::HostError& e) {
        return e;
    }
    ADD_FAILURE() << "no error was raised";
    return sim::HostError(0, 0, "", nullptr);
}

// Restores the registry a test changed (entries added or the count cut).
struct RegistrySnapshot {
    BadBlockMgr::BB_QUERY_FUNC saved[BadBlockMgr::BBQ_MAX_ENTRIES];
    int count;
    RegistrySnapshot();
    ~RegistrySnapshot();
};

// Faults of one socket's device (sim/nand/NandDevice.h has the kinds).
sim::nand::Fault ProgramFail(uint32_t block, uint32_t page = sim::nand::kAll, uint32_t times = 0);
sim::nand::Fault EraseFail(uint32_t block, uint32_t times = 0);
// Bits of a byte read inverted (times 1: once; 0: every read).
sim::nand::Fault BitFlip(uint32_t block, uint32_t page, uint32_t column, uint8_t bits = 0x01,
                         uint32_t times = 0);
sim::nand::Fault StuckBits(uint32_t block, uint32_t page, uint32_t column, uint8_t bits,
                           uint8_t value);
// After `after` good program/erase operations on the block, it fails and shows a mark.
sim::nand::Fault GoesBad(uint32_t block, uint32_t after = 0);

// A page the test expects on a device: `bytes` from `column` on (the rest is not compared).
struct ExpectedPage {
    unsigned socket;
    uint32_t block;
    uint32_t page;
    std::vector<uint8_t> bytes;
    uint32_t column = 0;
};

struct SchemeJob {
    ULONG scheme = 0x1;                                   // "Bad block handling type"
    std::vector<std::pair<std::string, ULONG>> settings;  // further job settings
    std::map<unsigned, std::vector<uint32_t>> bad;        // socket -> factory bad blocks
    std::map<unsigned, std::vector<sim::nand::Fault>> faults;  // socket -> device faults
    uint32_t imageBlocks = 8;      // size of the pattern image when `image` is empty
    std::vector<uint8_t> image;    // raw pages (2048 + 64 bytes) block after block
    // Image blocks at chosen positions (raw blocks, padded with 0xFF): the image then runs to
    // the last of them, every other block erased, and Program and Verify get one window per
    // run of given blocks, so only those blocks are programmed.
    std::map<uint32_t, std::vector<uint8_t>> imageAt;
    // A whole job, as the host runs one: power-down re-reads the marks and may fail sockets.
    std::vector<jobtest::Op> ops = {jobtest::Op::PowerUp, jobtest::Op::Erase, jobtest::Op::Program,
                                    jobtest::Op::Verify, jobtest::Op::PowerDown};
    unsigned jobSockets = 0xF;     // host socket mask (bit s-1 = socket s)
    sim::HostStandIn::FailPolicy policy = sim::HostStandIn::FailPolicy::DropSockets;
    bool stopAtFailure = false;    // stop after the first operation that does not pass
    u32 opCode = 0;                // JobOpInfoGet word 0; 0 = the host's default
};

struct SocketOutcome {
    // phys[L] = the scheme's physical block for logical block L < progBlocks on this
    // socket, asked after the job; kNone when the scheme refused the translation.
    std::vector<ULONG> phys;
    std::vector<ULONG> badListed;  // the scheme's list of this socket, in order
    ULONG badFound = 0;            // bad blocks reported to the scheme, listed or not
    std::vector<sim::HostStandIn::FailReport> fails;  // reports naming this socket
    bool inJob = true;             // still in the job at the end
    // Logical blocks of the image (below progBlocks) whose physical block does not hold
    // the image block's bytes; checked only on sockets still in the job (with imageAt: the
    // given blocks only).
    std::vector<uint32_t> imageMismatch;
    // Factory bad blocks whose contents changed during the job.
    std::vector<uint32_t> badTouched;
    // Pages of good blocks programmed while they held programmed bytes (written twice).
    uint64_t overwrittenPages = 0;
};

struct SchemeOutcome {
    std::vector<jobtest::OpResult> results;  // one per operation run
    SocketOutcome socket[5];                 // [1] to [4]
    ULONG progBlocks = 0;                    // the scheme's NumBlocksProgGet
    ULONG readBlocks = 0;                    // and NumBlocksReadGet
    std::vector<sim::HostStandIn::BlockSelectEvent> selections;
    std::vector<std::string> eventLog;
    bool AllOk() const;
    // Sockets (host mask) with at least one failure report.
    unsigned FailedSockets() const;
    // Event log of the job: a line equal to `line`; the first line containing `part`.
    bool LogHas(const std::string& line) const;
    std::string LogFind(const std::string& part) const;
    size_t LogCount(const std::string& part) const;
};

class SchemeFixture : public jobtest::JobFixture {
public:
    using jobtest::JobFixture::JobFixture;
    explicit SchemeFixture(jobtest::Path path) : jobtest::JobFixture(jobtest::PathBoard(path)) {}

    // Sets up the devices and the host as the job says and runs its operations. On a
    // Turbo-Lane board the image stream is attached and the windows may stream.
    SchemeOutcome RunJob(const SchemeJob& job);

    using jobtest::JobFixture::Scheme;  // Scheme(id) chooses it
    // The scheme the algorithm built (nullptr before Initialize).
    BadBlockMgr* Scheme();
    // The scheme's physical block of each logical block 0..count-1 on a socket.
    std::vector<ULONG> PhysMap(unsigned socket, ULONG count);
    // Raw bytes (2112 per page) of a device block, and of a block of the host's image.
    std::vector<uint8_t> DeviceBlock(unsigned socket, uint32_t block);
    std::vector<uint8_t> ImageBlock(uint32_t logical);
    // The first n bytes of a device page from column on.
    std::vector<uint8_t> PageHead(unsigned socket, uint32_t block, uint32_t page, size_t n,
                                  uint32_t column = 0);
    // A patterned raw block (data differs per page and seed, spare erased).
    static std::vector<uint8_t> Block(uint32_t seed);
    // An image of `blocks` blocks, erased but for the given raw blocks.
    static std::vector<uint8_t> ImageBlocksAt(uint32_t blocks,
                                              const std::map<uint32_t, std::vector<uint8_t>>& at);
    // Device pages against the test's bytes, with the first difference in the message.
    ::testing::AssertionResult PagesAre(const std::vector<ExpectedPage>& pages);
    ::testing::AssertionResult PageIs(unsigned socket, uint32_t block, uint32_t page,
                                      const std::vector<uint8_t>& bytes, uint32_t column = 0) {
        return PagesAre({ExpectedPage{socket, block, page, bytes, column}});
    }
    // An erased page (all 0xFF) on a device.
    ::testing::AssertionResult PageErased(unsigned socket, uint32_t block, uint32_t page);

    // Image blocks below the image's end and the scheme's range that hold data in the image
    // but are nowhere on the socket after the job: no physical block, or one left erased.
    std::vector<uint32_t> ImageBlocksMissing(const SchemeOutcome& o, unsigned socket);
    // The pages the scheme builds of its own at and beyond logical block `from` (its range
    // and its pre-programmed blocks): the page data it hands over whatever the image holds
    // there (the same over two image windows of different fill), other than erased. The
    // first six and the last two pages of each block are asked.
    struct OwnPage {
        ULONG logical, page;
        ULONG phys[4];  // per DUT
        UCHAR duts;     // DUTs the page is built for
    };
    std::vector<OwnPage> OwnPagesFrom(ULONG from);
    // Own pages (OwnPagesFrom) that are erased on the socket: "L/p->P" each.
    std::vector<std::string> OwnPagesMissing(const std::vector<OwnPage>& own, unsigned socket);
};

}  // namespace schemetest
