// One scheme driven call by call on the host stand-in, with a device geometry of the test's
// choosing (2048 or 4096 blocks, 512- or 4096-byte pages, a 16-bit bus...): no board, no
// device, no algorithm. The scheme is built through the registry from the job setting
// "Bad block handling type", as the algorithm builds it, and each call below is one call the
// algorithm makes on it. Errors the scheme raises come back in the Call record; the event
// log, fail reports, settings looked up and the debug console stay visible on host().
//
//   schemetest::Geometry g;                 // this device: 1024 blocks of 64 x (2048 + 64)
//   g.blocks = 4096; g.busWidth = 16;
//   schemetest::SchemeDriver d(g);
//   d.Set("Required good block area: Start block", 0);
//   ASSERT_TRUE(d.Build(0x1).Ok());         // Construct through the registry
//   ASSERT_TRUE(d.Init().Ok());             // GetBadBlockMarkOffset, Initialize, NewImageDataNotify
//   d.ReportBad({{4, {3, 4}}, {2, {7}}});   // the scan: socket -> bad blocks
//   EXPECT_EQ(d.Translate(3)[4], 5u);       // physical block on socket 4
//   schemetest::PageOut p = d.PageData(3, 0);  // over a window of the whole image
//
// Sockets are numbered 1-4 as the host numbers them (socket s is DUT 4 - s). Not for use
// together with a JobFixture in the same test: both register their host with the board
// layer. Nothing here uses GoogleTest, so fuzz programs use it too.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "HostStandIn.h"
#include "ImagePageInfo.h"

namespace schemetest {

constexpr ULONG kNone = 0xFFFFFFFFu;  // no physical block / translation refused

// A device shape, in bytes per page area (the scheme gets bus words).
struct Geometry {
    ULONG blocks = 1024;
    ULONG pagesPerBlock = 64;
    ULONG mainBytes = 2048;
    ULONG spareBytes = 64;
    UCHAR busWidth = 8;     // 8 or 16
    ULONG maxBad = 20;      // bad blocks a socket's list may hold
    ULONG imgBlocks = 0;    // blocks of the programming range; 0 = blocks
    ULONG devAreaSize = 0;  // user bytes on the device; 0 = none given

    ULONG PageBytes() const { return mainBytes + spareBytes; }
    ULONG BlockBytes() const { return PageBytes() * pagesPerBlock; }
    ULONG WordBytes() const { return busWidth == 16 ? 2 : 1; }
    BadBlockMgr::BB_SCHEME_PARAMS Params(FlashProgAPI* api) const;

    // Shapes later schemes are written for.
    static Geometry ThisDevice() { return Geometry(); }
    static Geometry Blocks(ULONG n);            // this device with n blocks
    static Geometry SmallPage();                // 512 + 16 bytes, 32 pages, 4096 blocks
    static Geometry LargePage4K();              // 4096 + 128 bytes, 64 pages, 2048 blocks
    static Geometry Bus16();                    // this device on a 16-bit bus
    static Geometry SmallBlocks(ULONG n);       // n blocks of one 512 + 16-byte page
};

// An image of `blocks` raw blocks of blockBytes, erased (0xFF) but for the given ones (a
// shorter block is padded with 0xFF, an empty one stays erased).
std::vector<uint8_t> ErasedBlocksWith(uint32_t blocks, size_t blockBytes,
                                      const std::map<uint32_t, std::vector<uint8_t>>& at);

// The outcome of one call on the scheme.
struct Call {
    bool raised = false;
    UINT code = 0;          // the error's code
    std::string message;    // its message ("" when none)
    bool hasMessage = false;
    std::string file;       // the file it names
    int result = 0;         // the call's own result when it returned
    bool Ok() const { return !raised; }
    std::string Text() const;  // "result N" or "error C \"message\"" for failure messages
};

// A page as PageDataGet handed it over.
struct PageOut {
    Call call;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SAME;
    // Bytes per socket [1..4] (page bytes of the geometry); empty = NULL pointer there.
    std::vector<uint8_t> socket[5];
    const UCHAR* ptr[5] = {};  // the raw pointers, by socket
    bool Programmed(unsigned s) const { return ptr[s] != nullptr; }
};

class SchemeDriver {
public:
    explicit SchemeDriver(const Geometry& g = Geometry());
    ~SchemeDriver();  // destroys the scheme if it still lives; gives the board layer back
    SchemeDriver(const SchemeDriver&) = delete;
    SchemeDriver& operator=(const SchemeDriver&) = delete;

    sim::HostStandIn& host() { return m_host; }
    const Geometry& geo() const { return m_geo; }
    // The record Build passes; change it before Build for odd shapes (die areas...).
    BadBlockMgr::BB_SCHEME_PARAMS& Params() { return m_params; }

    // ---- the job --------------------------------------------------------------------
    void Set(const std::string& key, ULONG value) { m_host.SettingSet(key, value); }
    void SetData(const std::string& key, const std::vector<uint8_t>& b) { m_host.SettingDataSet(key, b); }
    void SetText(const std::string& key, const std::string& t) { m_host.SettingTextSet(key, t); }
    void Unset(const std::string& key) { m_host.SettingRemove(key); }
    // The job's image: raw pages (main then spare bytes) of this geometry, block after block.
    void ImageSet(std::vector<uint8_t> raw);
    const std::vector<uint8_t>& Image() const { return m_host.Image(); }
    // An image of `blocks` blocks, all erased (0xFF) but the given ones, each a whole raw
    // block (shorter blocks are padded with 0xFF). For tables and heads near the device top
    // without a full-device image.
    void ImageBlocksAt(uint32_t blocks, const std::map<uint32_t, std::vector<uint8_t>>& at);
    // A patterned raw block of this geometry: data bytes differ per page, spare erased.
    std::vector<uint8_t> PatternBlock(uint32_t seed) const;
    // `blocks` pattern blocks.
    void PatternImage(uint32_t blocks);

    // ---- the calls ------------------------------------------------------------------
    // Sets "Bad block handling type" to id and builds the scheme through the registry
    // (BadBlockMgr::Construct), as the algorithm does.
    Call Build(ULONG id);
    BadBlockMgr* Scheme() { return m_scheme; }
    // GetBadBlockMarkOffset (in result), Initialize, NewImageDataNotify.
    Call Init();
    // One bad-block scan: NewDevicesNotify, ReportBadBlock per block with the mask of the
    // sockets it is bad on (ascending blocks), ReportBackBadBlock, PostBadBlockInfo,
    // BadBlocksReadNotify (its result in result). A non-zero ReportBadBlock answer stops the
    // scan there with result -1, as the algorithm stops.
    Call ReportBad(const std::map<unsigned, std::vector<uint32_t>>& bad);
    // Build, Init and ReportBad: the first of them that raised, else ReportBad's Call.
    Call Start(ULONG id, const std::map<unsigned, std::vector<uint32_t>>& bad);
    // BlockNumTranslate: [1..4] the physical block per socket ([0] unused). The Call form
    // gives the error; the plain form answers kNone on every socket when it raised.
    Call Translate(ULONG logical, std::array<ULONG, 5>& phys);
    std::array<ULONG, 5> Translate(ULONG logical);
    // Every logical block 0..count-1 on one socket.
    std::vector<ULONG> PhysMap(unsigned socket, ULONG count);
    // Logical blocks from..to-1 on one socket.
    std::vector<ULONG> PhysMap(unsigned socket, ULONG from, ULONG to);
    // NumBlocksProgGet / NumBlocksReadGet.
    ULONG ProgBlocks() { return m_scheme ? m_scheme->NumBlocksProgGet() : 0; }
    ULONG ReadBlocks() { return m_scheme ? m_scheme->NumBlocksReadGet() : 0; }
    // A window of the image, blocks [first, first + count) (cut at the image end), as the
    // host hands it to Program and Verify.
    ImagePageInfo Window(uint32_t first, uint32_t count);
    // PageDataGet over a window of the whole image, or over the given one.
    PageOut PageData(ULONG blk, ULONG page);
    PageOut PageData(ULONG blk, ULONG page, ImagePageInfo& w);
    // DeleteObj (runs the destructor and returns the pool block).
    Call Destroy();

    // ---- what happened ----------------------------------------------------------------
    std::vector<std::string> EventLog() const;
    bool EventLogHas(const std::string& substring) const;
    // The first event-log line containing substring ("" when none).
    std::string EventLogFind(const std::string& substring) const;
    // Whether the event log holds exactly this line.
    bool EventLogHasLine(const std::string& line) const;
    const std::vector<sim::HostStandIn::FailReport>& FailReports() const { return m_host.FailReports(); }
    // Fail reports naming the socket.
    std::vector<sim::HostStandIn::FailReport> FailReportsOf(unsigned socket) const;
    // Host socket mask (bit s-1 = socket s) of the sockets named in fail reports.
    unsigned FailedSockets() const;
    // The scheme's list of one socket (block numbers, in order), after a scan.
    std::vector<ULONG> BadListed(unsigned socket);
    // Pool blocks live now and when the driver was made.
    static int PoolLive();
    int PoolLiveAtStart() const { return m_poolAtStart; }

private:
    template <class F>
    Call Guard(F&& f);

    Geometry m_geo;
    sim::HostStandIn m_host;
    BadBlockMgr::BB_SCHEME_PARAMS m_params;
    BadBlockMgr* m_scheme = nullptr;
    FlashProgAPI* m_savedApi = nullptr;
    int m_poolAtStart = 0;
};

}  // namespace schemetest
