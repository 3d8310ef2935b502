#include "SchemeDriver.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "LM_Phapi.h"

namespace schemetest {

BadBlockMgr::BB_SCHEME_PARAMS Geometry::Params(FlashProgAPI* api) const {
    BadBlockMgr::BB_SCHEME_PARAMS p;
    // Fields not set below reach the scheme as zero.
    std::memset(&p, 0, sizeof p);
    p.dev_blocks = blocks;
    p.img_blocks = imgBlocks != 0 ? imgBlocks : blocks;
    p.pages_per_blk = pagesPerBlock;
    p.blk_bad_max = maxBad;
    // The scheme counts in bus words: 2048 main bytes are 1024 words on a 16-bit bus.
    p.main_words = mainBytes / WordBytes();
    p.spare_words = spareBytes / WordBytes();
    p.flashapi_p = api;
    p.bus_width = busWidth;
    p.dev_area_size = devAreaSize;
    return p;
}

Geometry Geometry::Blocks(ULONG n) {
    Geometry g;
    g.blocks = n;
    return g;
}

Geometry Geometry::SmallPage() {
    Geometry g;
    g.blocks = 4096;
    g.pagesPerBlock = 32;
    g.mainBytes = 512;
    g.spareBytes = 16;
    return g;
}

Geometry Geometry::SmallBlocks(ULONG n) {
    Geometry g;
    g.blocks = n;
    g.pagesPerBlock = 1;
    g.mainBytes = 512;
    g.spareBytes = 16;
    return g;
}

Geometry Geometry::LargePage4K() {
    Geometry g;
    // Pages per block stay at the default 64, so a block is 64 x 4224 = 270336 bytes.
    g.blocks = 2048;
    g.mainBytes = 4096;
    g.spareBytes = 128;
    g.maxBad = 40;
    return g;
}

Geometry Geometry::Bus16() {
    Geometry g;
    g.busWidth = 16;
    return g;
}

std::string Call::Text() const {
    std::ostringstream os;
    if (raised)
        os << "error " << code << " \"" << message << "\" (" << file << ")";
    else
        os << "result " << result;
    return os.str();
}

SchemeDriver::SchemeDriver(const Geometry& g) : m_geo(g) {
    // The earlier API pointer has to be saved before the next line replaces it.
    m_savedApi = LM_Phapi::m_flashapi_p;
    LM_Phapi::LMRegisterAPI(&m_host);
    m_params = g.Params(&m_host);
    // Taken before any scheme exists, so a later difference from PoolLive shows buffers still
    // held.
    m_poolAtStart = PoolLive();
}

SchemeDriver::~SchemeDriver() {
    // The scheme goes first, while this host is still the registered API.
    if (m_scheme != nullptr) Destroy();
    if (LM_Phapi::m_BBMgr_p == m_scheme) LM_Phapi::m_BBMgr_p = nullptr;
    LM_Phapi::m_flashapi_p = m_savedApi;
}

template <class F>
Call SchemeDriver::Guard(F&& f) {
    Call c;
    try {
        c.result = f();
    } catch (const sim::HostError& e) {
        c.raised = true;
        c.code = e.code;
        c.message = e.message;
        c.hasMessage = e.hasMessage;
        c.file = e.file;
    }
    return c;
}

void SchemeDriver::ImageSet(std::vector<uint8_t> raw) { m_host.ImageSet(std::move(raw)); }

std::vector<uint8_t> ErasedBlocksWith(uint32_t blocks, size_t blockBytes,
                                      const std::map<uint32_t, std::vector<uint8_t>>& at) {
    std::vector<uint8_t> img(size_t(blocks) * blockBytes, 0xFF);
    for (const auto& b : at) {
        if (b.first >= blocks || b.second.empty()) continue;  // an empty block stays erased
        // A block longer than blockBytes is cut, so it cannot spill into its neighbour.
        std::memcpy(img.data() + size_t(b.first) * blockBytes, b.second.data(), std::min(blockBytes, b.second.size()));
    }
    return img;
}

void SchemeDriver::ImageBlocksAt(uint32_t blocks, const std::map<uint32_t, std::vector<uint8_t>>& at) {
    m_host.ImageSet(ErasedBlocksWith(blocks, m_geo.BlockBytes(), at));
}

std::vector<uint8_t> SchemeDriver::PatternBlock(uint32_t seed) const {
    std::vector<uint8_t> blk(m_geo.BlockBytes(), 0xFF);
    for (ULONG p = 0; p < m_geo.pagesPerBlock; ++p) {
        uint8_t* page = blk.data() + size_t(p) * m_geo.PageBytes();
        // Each page gets its own start value: seed * 64 + p differs for every page while blocks
        // have at most 64 pages, and the odd multiplier keeps different inputs different in 32
        // bits.
        uint32_t x = (seed * 64 + p + 1) * 2654435761u;
        for (ULONG i = 0; i < m_geo.mainBytes; ++i) {
            x = x * 1103515245u + 12345u;
            // Takes bits 16 to 23, since the low bits of such a generator repeat after short
            // periods.
            page[i] = uint8_t(x >> 16);
        }
    }
    return blk;
}

void SchemeDriver::PatternImage(uint32_t blocks) {
    std::vector<uint8_t> img;
    img.reserve(size_t(blocks) * m_geo.BlockBytes());
    for (uint32_t b = 0; b < blocks; ++b) {
        // Block b carries seed b + 1, so image block 3 is compared with PatternBlock(4).
        std::vector<uint8_t> blk = PatternBlock(b + 1);
        img.insert(img.end(), blk.begin(), blk.end());
    }
    m_host.ImageSet(std::move(img));
}

Call SchemeDriver::Build(ULONG id) {
    // An earlier scheme is removed first and the outcome of that is dropped. If Construct then
    // raises, m_scheme stays null.
    if (m_scheme != nullptr) Destroy();
    Set("Bad block handling type", id);
    return Guard([&] {
        m_scheme = BadBlockMgr::Construct(&m_params, nullptr);
        return 0;
    });
}

Call SchemeDriver::Init() {
    return Guard([&] {
        // Without a scheme the result is -1 but nothing is raised, so Ok() still holds.
        if (m_scheme == nullptr) return -1;
        // The offset is asked for before Initialize, and is returned only when both later calls
        // come back without raising.
        const int off = int(m_scheme->GetBadBlockMarkOffset());
        m_scheme->Initialize();
        m_scheme->NewImageDataNotify();
        return off;
    });
}

Call SchemeDriver::ReportBad(const std::map<unsigned, std::vector<uint32_t>>& bad) {
    std::map<uint32_t, UCHAR> masks;
    // Merges the sockets of a block into one DUT mask, socket 4 as bit 0 and socket 1 as bit 3.
    // Block 3 bad on sockets 4 and 2 gives 0x5 and is reported once; the map keeps blocks
    // ascending.
    for (const auto& s : bad)
        for (uint32_t b : s.second) masks[b] |= UCHAR(1u << ((4 - s.first) & 3));
    return Guard([&] {
        if (m_scheme == nullptr) return -1;
        m_scheme->NewDevicesNotify();
        std::vector<UCHAR> perBlock(m_geo.blocks, 0);
        for (const auto& m : masks) {
            // A block number past the device is left out of this table yet still reported below,
            // so tests can try such numbers.
            if (m.first < perBlock.size()) perBlock[m.first] = m.second;
            if (m_scheme->ReportBadBlock(m.second, m.first) != 0) return -1;
        }
        m_scheme->ReportBackBadBlock(perBlock.data());
        m_scheme->PostBadBlockInfo();
        return m_scheme->BadBlocksReadNotify();
    });
}

Call SchemeDriver::Start(ULONG id, const std::map<unsigned, std::vector<uint32_t>>& bad) {
    Call c = Build(id);
    // Only a raised error stops the chain; a result of -1 does not.
    if (c.Ok()) c = Init();
    if (c.Ok()) c = ReportBad(bad);
    return c;
}

Call SchemeDriver::Translate(ULONG logical, std::array<ULONG, 5>& phys) {
    phys.fill(kNone);
    // The scheme fills this by DUT, so p[0] belongs to socket 4. When the call raises, anything it
    // had stored is discarded and every socket keeps kNone.
    ULONG p[4] = {kNone, kNone, kNone, kNone};
    Call c = Guard([&] { return m_scheme ? m_scheme->BlockNumTranslate(logical, p) : -1; });
    if (!c.raised)
        for (unsigned s = 1; s <= 4; ++s) phys[s] = p[4 - s];
    return c;
}

std::array<ULONG, 5> SchemeDriver::Translate(ULONG logical) {
    std::array<ULONG, 5> phys;
    Translate(logical, phys);
    return phys;
}

std::vector<ULONG> SchemeDriver::PhysMap(unsigned socket, ULONG count) {
    std::vector<ULONG> out(count, kNone);
    // A socket number above 4 reads the unused slot 0, which is always kNone.
    for (ULONG l = 0; l < count; ++l) out[l] = Translate(l)[socket <= 4 ? socket : 0];
    return out;
}

std::vector<ULONG> SchemeDriver::PhysMap(unsigned socket, ULONG from, ULONG to) {
    std::vector<ULONG> out;
    for (ULONG l = from; l < to; ++l) out.push_back(Translate(l)[socket <= 4 ? socket : 0]);
    return out;
}

ImagePageInfo SchemeDriver::Window(uint32_t first, uint32_t count) {
    ImagePageInfo w;
    std::memset(&w, 0, sizeof w);
    const std::vector<uint8_t>& img = m_host.Image();
    const size_t bb = m_geo.BlockBytes();
    const size_t off = size_t(first) * bb;
    size_t len = size_t(count) * bb;
    // Cuts the window at the image end, down to nothing when it starts beyond it. Only the data
    // range shrinks; num_sectors keeps the requested count.
    if (off + len > img.size()) len = img.size() > off ? img.size() - off : 0;
    UCHAR* base = const_cast<UCHAR*>(img.data());
    w.beg_data_p = base + off;
    // The end pointer names the last byte, not the one after it. An empty window has both pointers
    // equal.
    w.end_data_p = len ? base + off + len - 1 : base + off;
    w.img_offset_lo = u32(off);
    // The offset is split into two 32-bit halves; widening before the shift keeps it defined where
    // size_t has 32 bits.
    w.img_offset_hi = u32(uint64_t(off) >> 32);
    w.first_sector = first;
    w.num_sectors = count;
    w.stream_offset = ImagePageInfo::STREAM_OFFSET_NONE;
    return w;
}

PageOut SchemeDriver::PageData(ULONG blk, ULONG page) {
    // A partial block at the image end is not counted.
    const uint32_t blocks = uint32_t(m_host.Image().size() / m_geo.BlockBytes());
    ImagePageInfo w = Window(0, blocks);
    return PageData(blk, page, w);
}

PageOut SchemeDriver::PageData(ULONG blk, ULONG page, ImagePageInfo& w) {
    PageOut out;
    UCHAR* data[4] = {nullptr, nullptr, nullptr, nullptr};
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SAME;
    out.call = Guard([&] {
        if (m_scheme == nullptr) return -1;
        m_scheme->PageDataGet(blk, page, mode, data, w);
        return 0;
    });
    // After a raise all pointers stay null, so no socket counts as programmed.
    if (out.call.raised) return out;
    out.mode = mode;
    const size_t n = m_geo.PageBytes();
    for (unsigned s = 1; s <= 4; ++s) {
        // In the SAME mode one pointer in slot 0 serves all four sockets; otherwise each DUT has
        // its own slot. A non-null pointer must have a whole page of bytes behind it, as that much
        // is copied.
        const UCHAR* p = mode == BadBlockMgr::DATA_MODE_SAME ? data[0] : data[4 - s];
        out.ptr[s] = p;
        if (p != nullptr) out.socket[s].assign(p, p + n);
    }
    return out;
}

Call SchemeDriver::Destroy() {
    BadBlockMgr* m = m_scheme;
    // Cleared before the delete, so a DeleteObj that raises cannot lead to a second delete from
    // the destructor.
    m_scheme = nullptr;
    Call c = Guard([&] {
        if (m != nullptr) m->DeleteObj();
        return 0;
    });
    // The board layer must not keep pointing at the scheme just deleted.
    if (LM_Phapi::m_BBMgr_p == m) LM_Phapi::m_BBMgr_p = nullptr;
    return c;
}

std::vector<std::string> SchemeDriver::EventLog() const {
    std::vector<std::string> out;
    for (const auto& l : m_host.EventLog()) out.push_back(l.text);
    return out;
}

bool SchemeDriver::EventLogHas(const std::string& s) const { return !EventLogFind(s).empty(); }

std::string SchemeDriver::EventLogFind(const std::string& s) const {
    for (const auto& l : m_host.EventLog())
        if (l.text.find(s) != std::string::npos) return l.text;
    return "";
}

bool SchemeDriver::EventLogHasLine(const std::string& line) const {
    for (const auto& l : m_host.EventLog())
        if (l.text == line) return true;
    return false;
}

unsigned SchemeDriver::FailedSockets() const {
    unsigned mask = 0;
    for (const auto& r : m_host.FailReports())
        for (unsigned d = 0; d < 4; ++d)
            if (r.dutMask & (1u << d)) mask |= 1u << (3 - d);
    return mask;
}

std::vector<sim::HostStandIn::FailReport> SchemeDriver::FailReportsOf(unsigned socket) const {
    std::vector<sim::HostStandIn::FailReport> out;
    for (const auto& r : m_host.FailReports())
        if (r.dutMask & (1u << ((4 - socket) & 3))) out.push_back(r);
    return out;
}

std::vector<ULONG> SchemeDriver::BadListed(unsigned socket) {
    std::vector<ULONG> out;
    // The lists are read straight from the scheme's members, so nothing is touched before it is
    // initialized.
    if (m_scheme == nullptr || !m_scheme->m_initialized) return out;
    const unsigned dut = (4 - socket) & 3;
    // The count is limited to the capacity so that the loop stays inside the list.
    const ULONG n = std::min<ULONG>(m_scheme->m_bad_listed[dut], m_scheme->m_list_capacity);
    for (ULONG k = 0; k < n; ++k) out.push_back(m_scheme->m_bad_list[dut][k].block);
    return out;
}

int SchemeDriver::PoolLive() { return LM_Phapi::AlignedBufLive(); }

}  // namespace schemetest
