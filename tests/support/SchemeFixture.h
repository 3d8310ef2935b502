// A job under one bad-block scheme, for tests that are tables: bad blocks per socket, job
// settings and an image in; per socket the physical block of each logical block, the device
// bytes, the scheme's bad-block list and the failure reports out, with the block selections
// and the event log of the job.
//
//   schemetest::SchemeFixture f;
//   schemetest::SchemeJob job;
//   job.scheme = 0x1;                       // "Skip Bad Blocks"
//   job.bad[4] = {3, 4};                    // socket 4: factory bad blocks 3 and 4
//   schemetest::SchemeOutcome out = f.RunJob(job);
//   EXPECT_EQ(out.socket[4].phys[3], 5u);
//   EXPECT_TRUE(out.socket[4].imageMismatch.empty());
//
// Sockets are numbered 1-4 as the host numbers them (socket s is DUT 4 - s). The host takes a
// socket out of the job when it fails (FailPolicy::DropSockets), as a production host does, so
// the other sockets go on.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "JobFixture.h"

class BadBlockMgr;

namespace schemetest {

constexpr ULONG kNone = 0xFFFFFFFFu;  // no physical block / translation refused

struct SchemeJob {
    ULONG scheme = 0x1;                                   // "Bad block handling type"
    std::vector<std::pair<std::string, ULONG>> settings;  // further job settings
    std::map<unsigned, std::vector<uint32_t>> bad;        // socket -> factory bad blocks
    uint32_t imageBlocks = 8;      // size of the pattern image when `image` is empty
    std::vector<uint8_t> image;    // raw pages (2048 + 64 bytes) block after block
    std::vector<jobtest::Op> ops = {jobtest::Op::PowerUp, jobtest::Op::Erase,
                                    jobtest::Op::Program, jobtest::Op::Verify};
    unsigned jobSockets = 0xF;     // host socket mask (bit s-1 = socket s)
    sim::HostStandIn::FailPolicy policy = sim::HostStandIn::FailPolicy::DropSockets;
    bool stopAtFailure = false;    // stop after the first operation that does not pass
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
    // the image block's bytes; checked only on sockets still in the job.
    std::vector<uint32_t> imageMismatch;
    // Factory bad blocks whose contents changed during the job.
    std::vector<uint32_t> badTouched;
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
};

class SchemeFixture : public jobtest::JobFixture {
public:
    using jobtest::JobFixture::JobFixture;

    // Sets up the devices and the host as the job says and runs its operations.
    SchemeOutcome RunJob(const SchemeJob& job);

    using jobtest::JobFixture::Scheme;  // Scheme(id) chooses it
    // The scheme the algorithm built (nullptr before Initialize).
    BadBlockMgr* Scheme();
    // The scheme's physical block of each logical block 0..count-1 on a socket.
    std::vector<ULONG> PhysMap(unsigned socket, ULONG count);
    // Raw bytes (2112 per page) of a device block, and of a block of the host's image.
    std::vector<uint8_t> DeviceBlock(unsigned socket, uint32_t block);
    std::vector<uint8_t> ImageBlock(uint32_t logical);
};

}  // namespace schemetest
