#include "Runner.h"

#include <cstring>

#include "BadBlockMgr.h"
#include "BoardRegs.h"
#include "Bus.h"
#include "FpgaSM.h"
#include "ErrorCodes.h"
#include "HostSession.h"
#include "HostStandIn.h"
#include "LM_Phapi.h"
#include "SimBoard.h"
#include "SimKernel.h"
#include "StdNand.h"
#include "ZrAlgorithm.h"

namespace nandjob {

namespace {

// Data and spare bytes together. A block is 64 such pages, 135168 bytes, and window offsets, image
// block counts and the read-back buffer all rest on that figure.
constexpr uint32_t kPageBytes = 2112;
constexpr uint32_t kBlockBytes = kPageBytes * 64;

// Names the operation code of a failure report. A code not listed becomes "OTHER", and the caller
// keeps the raw number beside the name, so nothing is lost.
const char* DevOpName(int op) {
    switch (op) {
        case AlgorithmTypes::ID_CHECK: return "ID_CHECK";
        case AlgorithmTypes::BLANK_CHECK: return "BLANK_CHECK";
        case AlgorithmTypes::ERASE: return "ERASE";
        case AlgorithmTypes::PROGRAM: return "PROGRAM";
        case AlgorithmTypes::VERIFY: return "VERIFY";
        case AlgorithmTypes::READ: return "READ";
        case AlgorithmTypes::BB_INFO_READ: return "BB_INFO_READ";
        default: return "OTHER";
    }
}

// Describes count blocks of a buffer starting at block first. The byte range is cut at the
// buffer's end but num_sectors is not: with 200000 bytes, first 1 and count 1, the offset is
// 135168 and the length 64832, so end_data_p is base + 199999. That end pointer is inclusive. The
// window only points into the buffer, which must outlive the call it is passed to.
ImagePageInfo Window(UCHAR* base, size_t total, uint32_t first, uint32_t count) {
    ImagePageInfo w;
    std::memset(&w, 0, sizeof w);
    size_t off = size_t(first) * kBlockBytes;
    size_t len = size_t(count) * kBlockBytes;
    if (off + len > total) len = total > off ? total - off : 0;
    w.beg_data_p = base + off;
    w.end_data_p = len ? base + off + len - 1 : base + off;
    w.img_offset_lo = u32(off);
    w.first_sector = first;
    w.num_sectors = count;
    w.src_kind = 1;  // an image held in memory
    w.stream_offset = ImagePageInfo::STREAM_OFFSET_NONE;
    return w;
}

// Puts one socket's device into the state the job asks for: saved contents first, then factory bad
// blocks and faults.
void ApplyDevice(sim::nand::NandDevice& dev, const DeviceSetup& d) {
    using sim::nand::Fault;
    using sim::nand::FaultKind;
    using sim::nand::kAll;
    if (!d.state.empty()) {
        std::string err;
        if (!dev.Load(d.state, &err)) throw JobFileError("device state \"" + d.state + "\": " + err);
    }
    // Most faults are a kind at a place (every block or page where none is named).
    auto add = [&dev](FaultKind kind, uint32_t block, uint32_t page) {
        Fault f;
        f.kind = kind;
        f.block = block;
        f.page = page;
        dev.FaultAdd(f);
    };
    for (uint32_t b : d.badBlocks) dev.FactoryBadBlockAdd(b);
    for (const PageFault& p : d.programFail) add(FaultKind::ProgramFail, p.block, p.page);
    for (uint32_t b : d.eraseFail) add(FaultKind::EraseFail, b, kAll);
    for (const BitError& e : d.bitErrors) {
        Fault f;
        // A stuck bit and a one-time flip differ in kind and in repetition: only the flip is
        // limited with times = 1. The bit number becomes a mask within the byte, so bit 3 gives
        // 0x08.
        f.kind = e.stuck ? FaultKind::ReadStuckBits : FaultKind::ReadBitFlip;
        f.block = e.block;
        f.page = e.page;
        f.column = e.byte;
        f.bits = uint8_t(1u << e.bit);
        if (!e.stuck) f.times = 1;
        dev.FaultAdd(f);
    }
    for (uint32_t b : d.goesBad) add(FaultKind::GoesBad, b, kAll);
    if (d.neverReady) add(FaultKind::NeverReady, kAll, kAll);
    if (d.wrongId) {
        // Built by hand because it carries an ID index and value, which the add helper has no
        // parameters for.
        Fault f;
        f.kind = FaultKind::WrongId;
        f.idIndex = 1;
        f.idValue = 0x00;
        dev.FaultAdd(f);
    }
    if (d.writeProtected) add(FaultKind::WriteProtect, kAll, kAll);
}

}  // namespace

// The module prints its schemes to the simulated console, so the listing is obtained by clearing
// that console, letting it print and returning the text. Earlier console text is lost.
std::string SchemeListing() {
    sim::kernel::ConsoleClear();
    BadBlockMgr::GetAllBBSchemes();
    return sim::kernel::ConsoleText();
}

// Console, bus faults and bus statistics live outside this function and are cleared here for each
// run. Errors the module raises end up in the result instead of leaving as exceptions, as long as
// they are sim::HostError.
JobResult RunJob(const JobFile& job, const RunOptions& opt) {
    JobResult res;
    sim::kernel::ConsoleClear();
    sim::BusFaultsClear();

    sim::SimBoardConfig cfg;
    cfg.fpgaVersion = job.fpgaVersion;
    cfg.fpgaRevision = job.fpgaRevision;
    // Starts with all four sockets fitted and clears the bit of each missing one, in DUT order.
    // With socket 2 missing, 4 - 2 is bit 2 and the mask becomes 0xB.
    unsigned populated = 0xF;
    for (const auto& kv : job.devices)
        if (kv.second.missing) populated &= ~(1u << ((4 - kv.first) & 3));
    cfg.populated = populated;
    sim::SimBoard board(cfg);
    for (const auto& kv : job.devices) ApplyDevice(board.Socket(unsigned(kv.first)), kv.second);

    sim::HostStandIn host;
    // The host's image stream feeds the Turbo-Lane engine from the image's start.
    sim::StreamAttach(board.fpga(), host);
    sim::StreamPrime(board.fpga(), 0);
    // For these two FPGA versions the Program and Verify windows are marked as coming from the
    // stream. Read windows stay marked as memory.
    const bool streamed = job.fpgaVersion == 0xF112 || job.fpgaVersion == 0xF117;
    // Socket order here, not DUT order: socket 1 is bit 0, so sockets 1 and 3 give 0x5.
    unsigned socketMask = 0;
    for (int s : job.sockets) socketMask |= 1u << (s - 1);
    host.JobSocketsSet(socketMask);
    for (const auto& kv : job.settings) {
        if (kv.second.isText)
            host.SettingTextSet(kv.first, kv.second.text);
        else
            host.SettingSet(kv.first, kv.second.number);
    }
    // The image is held once, as on the board: the host serves its reads from the job's
    // bytes and the module's windows point into them (the module only reads them).
    const std::vector<uint8_t>& image = job.image;
    host.ImageBorrow(&image);
    host.FailPolicySet(job.onFail == JobFile::OnFail::Stop       ? sim::HostStandIn::FailPolicy::Stop
                       : job.onFail == JobFile::OnFail::Continue ? sim::HostStandIn::FailPolicy::Continue
                                                                 : sim::HostStandIn::FailPolicy::DropSockets);
    if (job.abortAfterBlocks) host.SysEvtStopAfter(job.abortAfterBlocks);
    for (Op op : job.operations)
        if (op == Op::Program) host.JobTypeSet(1);
    // One code for the whole job, as a host sends it: the schemes and the verify act on it.
    host.JobOpCodeSet(job.opCode ? *job.opCode : JobOpCodeOf(job.operations));

    // The clock and counters start after board and host are set up, so the job totals cover module
    // start, Initialize, the operations and the stop.
    const uint64_t t0 = sim::kernel::ClockUs();
    sim::BusStatsClear();

    // The host's side of the module exchange: signal 3 out, the algorithm back.
    sim::HostSession session;
    // The session is declared after the board and the host, so it is destroyed before them and the
    // host pointer it was given stays valid for its whole life.
    session.Start(&host, NULL);
    ZrAlgorithm* zr = session.Alg();
    res.moduleStarted = zr != nullptr;
    if (zr == nullptr) {
        RaisedError e;
        e.op = "start";
        e.message = "the module did not hand over an algorithm";
        res.errors.push_back(e);
    }

    // Runs one step and records its result, virtual time, bus accesses and the errors raised
    // during it. It returns false only when an error left the step; a nonzero result still returns
    // true, so the job goes on to the next operation although the sockets will be marked failed.
    auto guard = [&](Op op, auto&& f) -> bool {
        OpResult r;
        r.op = op;
        // Marks where this step's errors begin in the host's running list, so that earlier steps'
        // errors are not listed again.
        const size_t before = host.RaisedErrors().size();
        const uint64_t tStart = sim::kernel::ClockUs();
        // Has to be a copy, since it is the starting point subtracted from the counters after the
        // step.
        const sim::BusStats b0 = sim::BusStatsGet();
        try {
            r.result = f();
        } catch (const sim::HostError& e) {
            // Only an error that leaves the operation is the job's; one the module raised
            // and caught itself is listed apart.
            host.ErrorLeftOperation(e);
            r.raised = true;
        }
        const sim::BusStats& b1 = sim::BusStatsGet();
        r.virtualUs = sim::kernel::ClockUs() - tStart;
        r.busAccesses = (b1.ramReads - b0.ramReads) + (b1.ramWrites - b0.ramWrites) +
                        (b1.devReads - b0.devReads) + (b1.devWrites - b0.devWrites);
        for (size_t i = before; i < host.RaisedErrors().size(); ++i) {
            const auto& he = host.RaisedErrors()[i];
            RaisedError e;
            e.op = OpName(op);
            e.code = he.code;
            e.line = he.line;
            e.file = he.file;
            e.message = he.hasMessage ? he.message : "";
            (he.leftOperation ? res.errors : res.caughtErrors).push_back(e);
        }
        res.ops.push_back(r);
        return !r.raised;
    };

    std::vector<uint8_t> readBack;
    if (zr != nullptr) {
        const size_t caughtBefore = res.caughtErrors.size();
        bool initialised = guard(Op::PowerUp, [&] { zr->Initialize(); return 0; });
        // What Initialize raised belongs to the job's set-up.
        for (size_t i = caughtBefore; i < res.caughtErrors.size(); ++i)
            res.caughtErrors[i].op = "Initialize";
        if (!initialised) {
            res.ops.back().op = Op::PowerUp;
            res.errors.back().op = "Initialize";
        } else {
            // Initialize went through guard for its error handling only. On success its entry is
            // dropped, so the results hold just the operations the job asked for; on failure it
            // stays as the only entry.
            res.ops.clear();
        }
        // Rounds up so a partly filled last block counts: 200000 bytes make 2 blocks. An empty
        // image gives 0, and Program and Verify then hand over no window and return 0.
        const uint32_t imageBlocks = uint32_t((image.size() + kBlockBytes - 1) / kBlockBytes);
        for (Op op : job.operations) {
            if (!initialised) break;
            if (opt.progress) {
                // The host's call counter runs over the whole job, so the count at the start of
                // the operation is subtracted. Progress is reported at 16, 32, 48 and so on. The
                // hook takes op and base by value because it is called after this scope has ended.
                const uint64_t base = host.SysEvtCalls();
                host.sysEvtHook = [&opt, op, base](uint64_t calls) {
                    if ((calls - base) % 16 == 0) opt.progress(OpName(op), uint32_t(calls - base));
                };
            }
            bool ok = true;
            switch (op) {
                // ID check reports success as nonzero, the reverse of the other operations, so it
                // is turned round to make 0 mean passed everywhere in the results.
                case Op::IDCheck: ok = guard(op, [&] { return session.Run(op) ? 0 : 1; }); break;
                case Op::PowerUp:
                case Op::PowerDown:
                case Op::BlankCheck:
                case Op::Erase:
                case Op::Protect: ok = guard(op, [&] { return session.Run(op); }); break;
                case Op::Program:
                case Op::Verify:
                case Op::Read: {
                    // Read takes its length from the image, and reads one block when the job has
                    // none.
                    uint32_t blocks = op == Op::Read ? (imageBlocks ? imageBlocks : 1) : imageBlocks;
                    if (op == Op::Read) {
                        // A later Read in the same job replaces the bytes of an earlier one.
                        readBack.assign(size_t(blocks) * kBlockBytes, 0xFF);
                        // The host reads back one socket, the first of the job, through the
                        // single-socket port: it names that socket's DUT in the socket control.
                        unsigned dut = unsigned(4 - job.sockets.front());
                        // Only bits 8 and 9 change and the rest of the register is kept. Socket 3
                        // is DUT 1 and sets 0x100; socket 1 is DUT 3 and sets 0x300.
                        sim::Regs().socketCtrl = uint16_t((sim::Regs().socketCtrl & ~0x300u) | (dut << 8));
                    }
                    ok = guard(op, [&] {
                        // With 40 blocks and a window of 16 the calls cover blocks 0-15, 16-31 and
                        // 32-39. windowBlocks must be above 0 for the loop to advance. The first
                        // nonzero code skips the remaining windows of this operation only.
                        for (uint32_t first = 0; first < blocks; first += job.windowBlocks) {
                            uint32_t n = std::min(job.windowBlocks, blocks - first);
                            int rc;
                            if (op == Op::Read) {
                                ImagePageInfo w = Window(readBack.data(), readBack.size(), first, n);
                                rc = session.Run(op, &w);
                            } else {
                                ImagePageInfo w = Window(const_cast<UCHAR*>(image.data()),
                                                         image.size(), first, n);
                                if (streamed) w.src_kind = ImagePageInfo::SRC_KIND_STREAM;
                                rc = session.Run(op, &w);
                            }
                            if (rc != 0) return rc;
                        }
                        return 0;
                    });
                    break;
                }
            }
            if (!ok) break;  // an error raised ends the job
        }
        // Cleared before the stop, so calls made during shutdown are not shown as progress of the
        // last operation.
        host.sysEvtHook = nullptr;
        // The module's own view of each socket's bad blocks, before the algorithm goes: the
        // lists of the algorithm's own scheme (not an inner scheme of a composite, which the
        // board layer may name), and only once that scheme has initialised its lists.
        BadBlockMgr* scheme = static_cast<StdNand*>(FlashAlg64::FromZr(zr))->m_bb_mgr_p;
        if (scheme != nullptr && scheme->m_initialized) {
            res.sockets.resize(4);
            for (unsigned dut = 0; dut < 4; ++dut) {
                ULONG* list = nullptr;
                int n = scheme->GetBadBlockTable(dut, &list);
                // DUT 0 is socket 4 and goes to index 3, while DUT 3 is socket 1 and goes to index
                // 0.
                SocketResult& sr = res.sockets[4 - dut - 1];
                for (int i = 0; list && i < n; ++i) sr.badBlocks.push_back(list[i]);
            }
        }
    }

    // Signal 4: the module destroys the algorithm and answers.
    std::string stopError;
    // Done even when no algorithm was handed over, so a failed start can add a second error here.
    if (!session.Stop(&stopError)) {
        RaisedError e;
        e.op = "stop";
        e.message = stopError;
        res.errors.push_back(e);
    }
    // A static pointer that outlasts this run, reset so that a later run in the same process does
    // not begin with it.
    LM_Phapi::m_flashapi_p = nullptr;

    // Changes nothing if the bad-block lists were filled in above; otherwise it creates the four
    // entries with empty lists.
    res.sockets.resize(4);
    unsigned failedDuts = 0;
    for (const auto& f : host.FailReports()) {
        FailReport r;
        r.opCode = f.op;
        r.op = DevOpName(f.op);
        r.mask = f.dutMask;
        r.address = f.address;
        r.data = f.data;
        r.answer = f.answer;
        res.failReports.push_back(r);
        // Collected whatever the host answered, so a socket kept in the job by "continue" still
        // fails.
        failedDuts |= f.dutMask;
    }
    for (int sck = 1; sck <= 4; ++sck) {
        SocketResult& sr = res.sockets[sck - 1];
        sr.socket = sck;
        sr.active = (socketMask >> (sck - 1)) & 1;
        unsigned dut = unsigned(4 - sck);
        // The two masks are read in their own orders: a failure in DUT mask 0x8 belongs to socket
        // 1, whose dropped bit is bit 0.
        sr.passed = !((failedDuts >> dut) & 1) && !((host.SocketsDropped() >> (sck - 1)) & 1);
        // An error or a nonzero result cannot be pinned on one socket here, so it fails all four.
        if (!res.errors.empty()) sr.passed = false;
        for (const OpResult& o : res.ops)
            if (o.raised || o.result != 0) sr.passed = false;
        sr.overwrittenPages = board.Socket(unsigned(sck)).OverwrittenPages();
    }
    for (const auto& l : host.EventLog()) res.eventLog.push_back(l.text);
    // Settings are found by their exact names: a typo or a number written as text is never
    // seen by the module, so the user hears of it.
    const auto& asks = host.SettingAsks();
    for (const auto& kv : job.settings) {
        auto it = asks.find(kv.first);
        if (it == asks.end()) {
            res.unusedSettings.push_back(kv.first);
            continue;
        }
        // The module may ask for one name in both ways. A mismatch is reported only if it never
        // asked in the form the job gave.
        const bool number = it->second & sim::HostStandIn::ASK_NUMBER;
        const bool data = it->second & sim::HostStandIn::ASK_DATA;
        if (kv.second.isText && number && !data)
            res.typeMismatches.push_back({kv.first, "text", "number"});
        else if (!kv.second.isText && data && !number)
            res.typeMismatches.push_back({kv.first, "number", "bytes"});
    }
    const sim::BusStats& st = sim::BusStatsGet();
    res.busAccesses["ram_reads"] = st.ramReads;
    res.busAccesses["ram_writes"] = st.ramWrites;
    res.busAccesses["register_reads"] = st.devReads;
    res.busAccesses["register_writes"] = st.devWrites;
    res.virtualUs = sim::kernel::ClockUs() - t0;
    res.console = sim::kernel::ConsoleText();
    res.readBack = std::move(readBack);
    // Saved after the stop, so the files hold the final contents, for all four sockets and not
    // just those in the job. A failed save is noted and the others are still tried.
    if (!opt.dumpDir.empty()) {
        for (int sck = 1; sck <= 4; ++sck) {
            std::string path = opt.dumpDir + "/socket" + std::to_string(sck) + ".bin";
            std::string err;
            if (!board.Socket(unsigned(sck)).Save(path, &err)) res.writeErrors.push_back(path + ": " + err);
        }
    }
    return res;
}

}  // namespace nandjob
