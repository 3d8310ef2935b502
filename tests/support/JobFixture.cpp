#include "JobFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <sstream>

#include "Bus.h"
#include "FpgaSM.h"
#include "LM_Phapi.h"
#include "SimKernel.h"
#include "StdNand.h"
#include "ZrAlgorithm.h"

namespace jobtest {

std::ostream& operator<<(std::ostream& os, const OpResult& r) {
    if (r.raised) return os << "error " << r.error << " \"" << r.message << "\"";
    return os << "result " << r.code;
}

sim::SimBoardConfig CpuPathBoard() {
    sim::SimBoardConfig c;
    c.fpgaVersion = 0x0008;  // standard FPGA
    c.fpgaRevision = 0;
    return c;
}

sim::SimBoardConfig SmPathBoard() {
    sim::SimBoardConfig c;
    c.fpgaVersion = 0xF116;
    c.fpgaRevision = 6;
    return c;
}

sim::SimBoardConfig TurboLaneBoard() {
    sim::SimBoardConfig c;
    c.fpgaVersion = 0xF117;
    c.fpgaRevision = 0;
    return c;
}

const char* PathName(Path p) {
    return p == Path::CPU ? "CPU" : (p == Path::SM ? "StateMachine" : "TurboLane");
}

sim::SimBoardConfig PathBoard(Path p) {
    return p == Path::CPU ? CpuPathBoard() : (p == Path::SM ? SmPathBoard() : TurboLaneBoard());
}

namespace {

const u16 kDefaultMarkList[7] = {2, 0, 0, 0, 0, 0, 15};

// A fresh load of the module: its statics as the loader leaves them.
void ModuleStaticsReset() {
    bDisable_TL = false;
    // The whole array is zeroed first because the copy below covers only the seven listed entries;
    // whatever lies beyond them must not keep values from an earlier fixture.
    std::memset(default_BBmark_16bitsmallpage, 0, sizeof default_BBmark_16bitsmallpage);
    std::memcpy(default_BBmark_16bitsmallpage, kDefaultMarkList, sizeof kDefaultMarkList);
    LM_Phapi::m_initialized = false;
    LM_Phapi::m_flashapi_p = nullptr;
    LM_Phapi::m_BBMgr_p = nullptr;
}

}  // namespace

// Order matters: console text, bus faults and module statics outlive a fixture, so they are
// cleared before Start() can run anything that reads or adds to them. The board and host exist
// before the session that uses them.
JobFixture::JobFixture(const sim::SimBoardConfig& cfg) {
    sim::kernel::ConsoleClear();
    sim::BusFaultsClear();
    ModuleStaticsReset();
    m_board = new sim::SimBoard(cfg);
    m_host = new sim::HostStandIn();
    std::string error;
    // ADD_FAILURE marks the test failed but does not leave the constructor, so m_zr is still
    // assigned after a failed start.
    if (!m_session.Start(m_host, &error)) ADD_FAILURE() << error;
    m_zr = m_session.Alg();
}

JobFixture::~JobFixture() {
    std::string error;
    // The session stops while host and board are still alive; only then are they deleted, in
    // reverse order of creation.
    if (!m_session.Stop(&error)) ADD_FAILURE() << error;
    LM_Phapi::m_flashapi_p = nullptr;
    delete m_host;
    delete m_board;
}

StdNand& JobFixture::alg() {
    // An unchecked downcast: it relies on the module having handed over a StdNand.
    return *static_cast<StdNand*>(FlashAlg64::FromZr(m_zr));
}

std::vector<uint8_t> JobFixture::PatternImage(uint32_t blocks, uint32_t seed) {
    std::vector<uint8_t> img(size_t(blocks) * kBlockBytes, 0xFF);
    for (uint32_t p = 0; p < blocks * kPagesPerBlock; ++p) {
        uint8_t* page = img.data() + size_t(p) * kPageBytes;
        // Using p + 1 keeps the multiplier from being zero on page 0, so each page starts its own
        // sequence. Arithmetic wraps at 32 bits.
        uint32_t x = (p + 1) * 2654435761u ^ seed;
        for (uint32_t i = 0; i < kMainBytes; ++i) {
            x = x * 1103515245u + 12345u;
            // Bits 16-23 are taken because the low bits of such a generator repeat after short
            // periods.
            page[i] = uint8_t(x >> 16);
        }
    }
    return img;
}

// Mixes the byte offset with the page number, so equal columns of neighbouring pages differ: byte
// 0 of page 0 is 0x35, and byte 0 of page 1 (offset 2112) is 0xC0 ^ 0x1D ^ 0x35 = 0xE8.
std::vector<uint8_t> JobFixture::SparePatternImage(uint32_t blocks) {
    std::vector<uint8_t> img(size_t(blocks) * kBlockBytes);
    for (size_t i = 0; i < img.size(); ++i)
        img[i] = uint8_t((i * 131u) ^ (i / kPageBytes * 29u) ^ 0x35u);
    for (size_t p = 0; p < size_t(blocks) * kPagesPerBlock; ++p) img[p * kPageBytes + kMainBytes] = 0xFF;
    return img;
}

// Only deselects: blocks below firstBlock keep whatever selection they had.
void JobFixture::SelectBlocksBelow(uint32_t firstBlock) {
    for (ULONG b = firstBlock; b < kBlocks; ++b) {
        m_host->BlockSelectPreset(0, b, false);
        m_host->BlockSelectPreset(1, b, false);
    }
}

void JobFixture::ImageStreamAttach() {
    sim::StreamAttach(m_board->fpga(), *m_host);
    sim::StreamPrime(m_board->fpga(), 0);
}

void JobFixture::ShortJob(std::vector<uint8_t> image) {
    // The image goes in first, since ImageBlocks() below is computed from its size to decide where
    // deselection begins.
    ImageSet(std::move(image));
    Scheme(1);  // "Skip Bad Blocks"
    ImageStreamAttach();
    SelectBlocksBelow(ImageBlocks());
    const uint16_t v = m_board->Config().fpgaVersion;
    SrcKindSet(v == 0xF117 || v == 0xF112 ? ImagePageInfo::SRC_KIND_STREAM : 1);
}

ImagePageInfo JobFixture::Window(uint32_t firstBlock, uint32_t count, bool stream) {
    return WindowOfKind(firstBlock, count, stream ? ImagePageInfo::SRC_KIND_STREAM : 0);
}

ImagePageInfo WindowOver(UCHAR* buf, size_t bytes, uint32_t firstBlock, uint32_t count, u32 srcKind) {
    ImagePageInfo w;
    std::memset(&w, 0, sizeof w);
    w.beg_data_p = buf;
    // An empty window has no last byte: keep the end on the start rather than before it.
    w.end_data_p = bytes ? buf + bytes - 1 : buf;
    // Widened to 64 bits before multiplying, then split into two halves. Block 3 gives 3 * 135168
    // = 405504, with a high half of 0.
    const u64 off = u64(firstBlock) * JobFixture::kBlockBytes;
    w.img_offset_lo = u32(off);
    w.img_offset_hi = u32(off >> 32);
    w.first_sector = firstBlock;
    w.num_sectors = count;
    w.src_kind = srcKind;
    w.stream_offset = ImagePageInfo::STREAM_OFFSET_NONE;
    return w;
}

ImagePageInfo JobFixture::WindowOfKind(uint32_t firstBlock, uint32_t count, u32 srcKind) {
    const std::vector<uint8_t>& img = m_host->Image();
    const size_t off = size_t(firstBlock) * kBlockBytes;
    size_t len = size_t(count) * kBlockBytes;
    // Clips the byte range at the end of the image but leaves num_sectors at count: blocks 8 to 11
    // of a 10-block image give 270336 bytes and still four sectors.
    if (off + len > img.size()) len = img.size() > off ? img.size() - off : 0;
    return WindowOver(const_cast<UCHAR*>(img.data()) + off, len, firstBlock, count, srcKind);
}

ImagePageInfo JobFixture::ReadWindow(uint32_t firstBlock, uint32_t count) {
    // The 0xEE fill makes bytes that a read never wrote stand out from erased 0xFF. Refilling also
    // overwrites the data of the previous read window.
    m_readBuf.assign(size_t(count) * kBlockBytes, 0xEE);
    return WindowOver(m_readBuf.data(), m_readBuf.size(), firstBlock, count, m_srcKind);
}

// Maps sockets 1, 2, 3, 4 to DUTs 3, 2, 1, 0.
void JobFixture::SocketEmpty(unsigned socket) { m_board->SocketPopulate((4 - socket) & 3, false); }

std::vector<uint8_t> JobFixture::DevicePage(unsigned socket, uint32_t block, uint32_t page) {
    std::vector<uint8_t> raw(kPageBytes);
    Device(socket).PageRead(block * kPagesPerBlock + page, raw.data());
    return raw;
}

void JobFixture::DevicePageWrite(unsigned socket, uint32_t block, uint32_t page,
                                 const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> buf(raw);
    // A short page is padded with erased bytes and a long one is cut to 2112.
    buf.resize(kPageBytes, 0xFF);
    Device(socket).PageWrite(block * kPagesPerBlock + page, buf.data());
}

void JobFixture::DeviceByteSet(unsigned socket, uint32_t block, uint32_t page, uint32_t column,
                               uint8_t value) {
    std::vector<uint8_t> raw = DevicePage(socket, block, page);
    // at() throws for a column of 2112 or more, before anything is written back.
    raw.at(column) = value;
    DevicePageWrite(socket, block, page, raw);
}

// Compares block for block at the same physical address, so data shifted past a bad block counts
// as a mismatch. A partial block at the image's end is not compared.
std::string JobFixture::DutMismatch(unsigned dut) {
    for (uint32_t b = 0; b < ImageBlocks(); ++b)
        for (uint32_t p = 0; p < kPagesPerBlock; ++p) {
            std::vector<uint8_t> got(kPageBytes);
            m_board->Dut(dut).PageRead(b * kPagesPerBlock + p, got.data());
            if (std::memcmp(got.data(), &m_host->Image()[(size_t(b) * kPagesPerBlock + p) * kPageBytes],
                            kPageBytes) != 0)
                return "block " + std::to_string(b) + " page " + std::to_string(p);
        }
    return "";
}

bool JobFixture::DutBlockMatches(unsigned dut, uint32_t block) {
    std::vector<uint8_t> got(kPageBytes);
    for (uint32_t p = 0; p < kPagesPerBlock; ++p) {
        m_board->Dut(dut).PageRead(block * kPagesPerBlock + p, got.data());
        const size_t at = (size_t(block) * kPagesPerBlock + p) * kPageBytes;
        // A block that is not wholly inside the image is reported as not matching instead of being
        // read past the end.
        if (at + kPageBytes > m_host->Image().size() ||
            std::memcmp(got.data(), &m_host->Image()[at], kPageBytes) != 0)
            return false;
    }
    return true;
}

bool JobFixture::DutBlockErased(unsigned dut, uint32_t block) {
    for (uint32_t p = 0; p < kPagesPerBlock; ++p)
        if (!m_board->Dut(dut).PageErased(block * kPagesPerBlock + p)) return false;
    return true;
}

template <class F>
OpResult JobFixture::Guard(F&& f) {
    OpResult r;
    try {
        r.code = f();
    } catch (const sim::HostError& e) {
        m_host->ErrorLeftOperation(e);  // the operation boundary: a job error
        r.raised = true;
        r.error = e.code;
        r.message = e.message;
    }
    return r;
}

OpResult JobFixture::Init() {
    // Set before the attempt, so even a failed explicit Init() is not repeated by EnsureInit(),
    // and with the refusal cleared later operations still run.
    m_initDone = true;
    m_initRefusal = OpResult();  // an explicit Initialize: its caller judges the result
    return Guard([&] {
        m_zr->Initialize();
        return 0;
    });
}

// A host whose Initialize is refused (a setting or the image) takes the job no further: the
// refusal is every operation's result.
bool JobFixture::EnsureInit() {
    if (m_initDone) return !m_initRefusal.raised;
    // Init() clears the refusal first and its result is stored afterwards, so an error here
    // persists and blocks later operations.
    m_initRefusal = Init();
    return !m_initRefusal.raised;
}

OpResult JobFixture::Run(Op op) {
    if (!EnsureInit()) return m_initRefusal;
    // Recorded only once initialization has passed; NextJob() uses it to decide whether a
    // power-down is still needed.
    m_lastOp = op;
    switch (op) {
        case Op::PowerUp:
        case Op::PowerDown:
        case Op::IDCheck:
        case Op::BlankCheck:
        case Op::Erase:
        case Op::Protect:
            return Guard([&] { return m_session.Run(op); });
        case Op::Program: {
            // The window is a local that lives until the operation returns. Program() repeats the
            // EnsureInit() check, which by then has nothing left to do.
            ImagePageInfo w = WindowOfKind(0, ImageBlocks(), m_srcKind);
            return Program(w);
        }
        case Op::Verify: {
            ImagePageInfo w = WindowOfKind(0, ImageBlocks(), m_srcKind);
            return Verify(w);
        }
        case Op::Read: {
            ImagePageInfo w = ReadWindow(0, u32(m_host->Image().size() / kBlockBytes));
            return Read(w);
        }
    }
    return OpResult();
}

OpResult JobFixture::Program(ImagePageInfo& w) {
    if (!EnsureInit()) return m_initRefusal;
    m_lastOp = Op::Program;
    return Guard([&] { return m_session.Run(Op::Program, &w); });
}

OpResult JobFixture::Verify(ImagePageInfo& w) {
    if (!EnsureInit()) return m_initRefusal;
    m_lastOp = Op::Verify;
    return Guard([&] { return m_session.Run(Op::Verify, &w); });
}

OpResult JobFixture::Read(ImagePageInfo& w) {
    if (!EnsureInit()) return m_initRefusal;
    m_lastOp = Op::Read;
    return Guard([&] { return m_session.Run(Op::Read, &w); });
}

OpResult JobFixture::RunAll(const std::vector<Op>& ops) {
    OpResult r;
    for (Op op : ops) {
        r = Run(op);
        // IDCheck passes with 1, where the other operations pass with 0. A list ending in a passed
        // IDCheck thus returns code 1, for which Ok() is false.
        const bool ok = op == Op::IDCheck ? (!r.raised && r.code == 1) : r.Ok();
        if (!ok) return r;
    }
    return r;
}

int JobFixture::Code(Op op) {
    const OpResult r = Run(op);
    if (r.raised) {
        ADD_FAILURE() << OpName(op) << ": " << r;
        return kRaised;
    }
    return r.code;
}

std::vector<sim::HostStandIn::FailReport> JobFixture::FailReportsOf(AlgorithmTypes::DEV_OP_E op) {
    std::vector<sim::HostStandIn::FailReport> out;
    for (const auto& f : m_host->FailReports())
        if (f.op == op) out.push_back(f);
    return out;
}

unsigned JobFixture::FailedDuts() {
    unsigned m = 0;
    for (const auto& f : m_host->FailReports()) m |= f.dutMask;
    // Masks are ORed together: reports with 0x1 and 0x4 give 0x5, however often each DUT failed.
    return m;
}

std::vector<std::string> JobFixture::EventLog() {
    std::vector<std::string> out;
    for (const auto& l : m_host->EventLog()) out.push_back(l.text);
    return out;
}

// Counts log entries, so an entry containing the text twice counts once.
size_t JobFixture::EventLogCount(const std::string& substring) {
    size_t n = 0;
    for (const auto& l : m_host->EventLog())
        if (l.text.find(substring) != std::string::npos) ++n;
    return n;
}

size_t JobFixture::ConsoleCount(const std::string& text) {
    return sim::kernel::ConsoleCount(text);
}

uint64_t JobFixture::ContractFaults() { return m_board->ContractFaults(); }

std::string JobFixture::ContractFaultText() {
    std::ostringstream os;
    // Switches back to decimal after each address, because the stream would otherwise keep
    // printing numbers in hex.
    for (const auto& f : sim::BusFaults()) os << f.what << " @0x" << std::hex << f.addr << std::dec << "\n";
    for (unsigned d = 0; d < 4; ++d)
        for (const auto& v : m_board->Dut(d).Violations()) os << "DUT" << d << ": " << v << "\n";
    return os.str();
}

}  // namespace jobtest
