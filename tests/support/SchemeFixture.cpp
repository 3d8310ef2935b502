/*
 * Runs a whole programming job on the simulated board under one bad-block scheme, then turns the
 * state left in the devices, the host and the scheme into per-socket results. RunJob is the main
 * path: it sets scheme, image, host policy, bad blocks and faults, notes baselines, runs the
 * operations, and reports what changed since the baselines. The mapping and page queries read live
 * state through the algorithm's scheme pointer, so they say something useful only once an
 * operation has built the scheme. OwnPagesFrom and OwnPagesMissing work as a pair: the first asks
 * the scheme which pages it makes itself, the second looks for them on a device.
 */
#include "SchemeFixture.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "BadBlockMgr.h"
#include "StdNand.h"

namespace schemetest {

// Range(3, 6) gives 3, 4, 5; the result is empty when from is not below to.
std::vector<ULONG> Range(ULONG from, ULONG to) {
    std::vector<ULONG> v;
    for (ULONG b = from; b < to; ++b) v.push_back(b);
    return v;
}

// A list shorter than n comes back whole, because the end is clamped to its size.
std::vector<ULONG> Head(const std::vector<ULONG>& v, size_t n) {
    return std::vector<ULONG>(v.begin(), v.begin() + long(std::min(n, v.size())));
}

// Copies the whole table, not just the first count entries, so slots past the count are restored
// too.
RegistrySnapshot::RegistrySnapshot() : count(BadBlockMgr::iNumBBQEntries) {
    std::memcpy(saved, BadBlockMgr::BBQ_Ptrs, sizeof(saved));
}

// Runs at scope exit, so the registry is put back even when a fatal assertion returns from the
// test early.
RegistrySnapshot::~RegistrySnapshot() {
    std::memcpy(BadBlockMgr::BBQ_Ptrs, saved, sizeof(saved));
    BadBlockMgr::iNumBBQEntries = count;
}

// Fields a fault maker does not set, here and in the ones below, keep the defaults of
// sim::nand::Fault.
sim::nand::Fault ProgramFail(uint32_t block, uint32_t page, uint32_t times) {
    sim::nand::Fault f;
    f.kind = sim::nand::FaultKind::ProgramFail;
    f.block = block;
    f.page = page;
    f.times = times;
    return f;
}

sim::nand::Fault EraseFail(uint32_t block, uint32_t times) {
    sim::nand::Fault f;
    f.kind = sim::nand::FaultKind::EraseFail;
    f.block = block;
    f.times = times;
    return f;
}

sim::nand::Fault BitFlip(uint32_t block, uint32_t page, uint32_t column, uint8_t bits,
                         uint32_t times) {
    sim::nand::Fault f;
    f.kind = sim::nand::FaultKind::ReadBitFlip;
    f.block = block;
    f.page = page;
    f.column = column;
    f.bits = bits;
    f.times = times;
    return f;
}

sim::nand::Fault StuckBits(uint32_t block, uint32_t page, uint32_t column, uint8_t bits,
                           uint8_t value) {
    sim::nand::Fault f;
    f.kind = sim::nand::FaultKind::ReadStuckBits;
    f.block = block;
    f.page = page;
    f.column = column;
    f.bits = bits;
    f.stuckValue = value;
    return f;
}

sim::nand::Fault GoesBad(uint32_t block, uint32_t after) {
    sim::nand::Fault f;
    f.kind = sim::nand::FaultKind::GoesBad;
    f.block = block;
    f.after = after;
    return f;
}

// Needs the whole line to be equal; use LogFind or LogCount to match a part of it.
bool SchemeOutcome::LogHas(const std::string& line) const {
    for (const auto& l : eventLog)
        if (l == line) return true;
    return false;
}

// Returns an empty string when no line contains the part.
std::string SchemeOutcome::LogFind(const std::string& part) const {
    for (const auto& l : eventLog)
        if (l.find(part) != std::string::npos) return l;
    return "";
}

// Counts lines, not occurrences: a line holding the part twice adds one.
size_t SchemeOutcome::LogCount(const std::string& part) const {
    size_t n = 0;
    for (const auto& l : eventLog)
        if (l.find(part) != std::string::npos) ++n;
    return n;
}

// Also true when no operation was run, since there is then no result to fail.
bool SchemeOutcome::AllOk() const {
    for (const auto& r : results)
        if (!r.Ok()) return false;
    return true;
}

// Socket s sets bit s - 1, so failures on sockets 1 and 3 give 0x5.
unsigned SchemeOutcome::FailedSockets() const {
    unsigned m = 0;
    for (unsigned s = 1; s <= 4; ++s)
        if (!socket[s].fails.empty()) m |= 1u << (s - 1);
    return m;
}

BadBlockMgr* SchemeFixture::Scheme() { return alg().m_bb_mgr_p; }

// The result has count entries in every case; without a scheme they are all kNone.
std::vector<ULONG> SchemeFixture::PhysMap(unsigned socket, ULONG count) {
    std::vector<ULONG> out(count, kNone);
    BadBlockMgr* m = Scheme();
    if (m == nullptr) return out;
    for (ULONG l = 0; l < count; ++l) {
        // Preset so that a DUT entry the scheme leaves unwritten reads as "no block" instead of a
        // stale number.
        ULONG phys[4] = {kNone, kNone, kNone, kNone};
        try {
            m->BlockNumTranslate(l, phys);
        } catch (const sim::HostError&) {
            // One call translates for all four DUTs, so a refusal caused by another socket leaves
            // kNone here as well.
            continue;  // refused on some socket: no answer for this block
        }
        // Socket 4 reads entry 0 and socket 1 reads entry 3.
        out[l] = phys[(4 - socket) & 3];
    }
    return out;
}

// A block number past the device gives all 0xFF, which callers cannot tell from an erased block;
// those that care check the range themselves.
std::vector<uint8_t> SchemeFixture::DeviceBlock(unsigned socket, uint32_t block) {
    std::vector<uint8_t> out(size_t(kBlockBytes), 0xFF);
    if (block >= kBlocks) return out;
    // The device takes a linear page number: with 64 pages per block, page 3 of block 2 is 2 * 64
    // + 3 = 131.
    for (uint32_t p = 0; p < kPagesPerBlock; ++p)
        Device(socket).PageRead(block * kPagesPerBlock + p, out.data() + size_t(p) * kPageBytes);
    return out;
}

// Clamped to the page end: on a 2112-byte page, 8 bytes from column 2110 give 2 bytes, and a
// column at or past the end gives none.
std::vector<uint8_t> SchemeFixture::PageHead(unsigned socket, uint32_t block, uint32_t page,
                                             size_t n, uint32_t column) {
    std::vector<uint8_t> raw = DevicePage(socket, block, page);
    if (column >= raw.size()) return {};
    return std::vector<uint8_t>(raw.begin() + column,
                                raw.begin() + long(std::min<size_t>(raw.size(), column + n)));
}

std::vector<uint8_t> SchemeFixture::Block(uint32_t seed) {
    std::vector<uint8_t> img = PatternImage(1, seed);
    return img;
}

std::vector<uint8_t> SchemeFixture::ImageBlocksAt(uint32_t blocks,
                                                  const std::map<uint32_t, std::vector<uint8_t>>& at) {
    return ErasedBlocksWith(blocks, kBlockBytes, at);
}

namespace {

std::string Hex(const uint8_t* p, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        // Two digits and the terminator fit in b; the separator goes before each byte but the
        // first, so there is no trailing space.
        std::snprintf(b, sizeof b, "%02X", p[i]);
        if (i) s += ' ';
        s += b;
    }
    return s;
}

}  // namespace

::testing::AssertionResult SchemeFixture::PagesAre(const std::vector<ExpectedPage>& pages) {
    // All pages are compared before returning, so one failure message covers each page that
    // differs.
    std::ostringstream os;
    bool ok = true;
    for (const ExpectedPage& e : pages) {
        const std::vector<uint8_t> raw = DevicePage(e.socket, e.block, e.page);
        const std::string where = "socket " + std::to_string(e.socket) + " block " +
                                  std::to_string(e.block) + " page " + std::to_string(e.page);
        // Must come before the comparison, which indexes raw by column plus offset without a check
        // of its own.
        if (size_t(e.column) + e.bytes.size() > raw.size()) {
            os << where << ": " << e.bytes.size() << " bytes from column " << e.column
               << " pass the page end (" << raw.size() << ")\n";
            ok = false;
            continue;
        }
        size_t first = SIZE_MAX, count = 0;
        for (size_t i = 0; i < e.bytes.size(); ++i)
            if (raw[e.column + i] != e.bytes[i]) {
                if (first == SIZE_MAX) first = i;
                ++count;
            }
        if (count == 0) continue;
        ok = false;
        // Rounds down to a 16-byte row counted from the start of the expected bytes, not of the
        // page. With column 2048 and the first difference at offset 37, the row starts at offset
        // 32 and is printed as column 2080.
        const size_t from = first & ~size_t(15);
        const size_t n = std::min<size_t>(16, e.bytes.size() - from);
        os << where << ": " << count << " of " << e.bytes.size() << " bytes differ, first at byte "
           << (e.column + first) << "\n  device   [" << (e.column + from) << "] "
           << Hex(raw.data() + e.column + from, n) << "\n  expected [" << (e.column + from)
           << "] " << Hex(e.bytes.data() + from, n) << "\n";
    }
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << os.str();
}

::testing::AssertionResult SchemeFixture::PageErased(unsigned socket, uint32_t block,
                                                     uint32_t page) {
    return PageIs(socket, block, page, std::vector<uint8_t>(kPageBytes, 0xFF));
}

// A weaker test than imageMismatch: a physical block holding anything but 0xFF counts as present,
// whatever its bytes are.
std::vector<uint32_t> SchemeFixture::ImageBlocksMissing(const SchemeOutcome& o, unsigned socket) {
    std::vector<uint32_t> out;
    const std::vector<uint8_t>& img = host().Image();
    // A partial block at the end of the image is dropped by the division.
    const uint32_t imageBlocks = uint32_t(img.size() / kBlockBytes);
    const SocketOutcome& so = o.socket[socket];
    const std::vector<uint8_t> erased(size_t(kBlockBytes), 0xFF);
    for (uint32_t l = 0; l < imageBlocks && l < o.progBlocks && l < so.phys.size(); ++l) {
        // An erased image block would look the same programmed or not, so it proves nothing.
        if (ImageBlock(l) == erased) continue;
        const ULONG p = so.phys[l];
        if (p == kNone || p >= kBlocks || DeviceBlock(socket, uint32_t(p)) == erased) out.push_back(l);
    }
    return out;
}

namespace {

bool AllFF(const UCHAR* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0xFF) return false;
    return true;
}

}  // namespace

// Gives an empty list until the scheme exists and is initialized. Ordinary blocks come first in
// logical order, then the pre-programmed ones.
std::vector<SchemeFixture::OwnPage> SchemeFixture::OwnPagesFrom(ULONG from) {
    std::vector<OwnPage> out;
    BadBlockMgr* m = Scheme();
    if (m == nullptr || !m->m_initialized) return out;
    const size_t blockBytes = size_t(kBlockBytes);
    std::vector<UCHAR> bufA(blockBytes), bufB(blockBytes);
    auto window = [&](std::vector<UCHAR>& buf, UCHAR fill, ULONG L) {
        // Refilled for each page asked, so bytes altered through an earlier window cannot leak
        // into the next answer.
        std::fill(buf.begin(), buf.end(), fill);
        return jobtest::WindowOver(buf.data(), buf.size(), uint32_t(L), 1, 1);
    };
    // The pages schemes put their own structures on: the first and the last of a block.
    const ULONG pages[] = {0, 1, 2, 3, 4, 5, kPagesPerBlock - 2, kPagesPerBlock - 1};
    // A page built over the erased window counts as the scheme's own when it is the same over
    // another window, when its main area is not the erased window's (a header, a table; not
    // a code over erased data), or, for a pre-programmed block, whenever it is not erased:
    // that is what the engine writes there when the image ends before it.
    auto scan = [&](ULONG L, const ULONG phys[4], bool preProg) {
        for (ULONG p : pages) {
            // Null at the start, so a pointer the scheme leaves unset is taken as no page for that
            // DUT.
            UCHAR* a[4] = {};
            UCHAR* b[4] = {};
            BadBlockMgr::DATA_MODE_E ma = BadBlockMgr::DATA_MODE_SAME, mb = ma;
            // The first answer is copied because the second PageDataGet may reuse the memory it
            // points to. An empty copy stands for a DUT with no page or an erased one.
            std::vector<std::vector<UCHAR>> copyA(4);
            try {
                ImagePageInfo wa = window(bufA, 0xFF, L);
                m->PageDataGet(L, p, ma, a, wa);
                for (int d = 0; d < 4; ++d) {
                    // In per-DUT mode each DUT has its own pointer; otherwise entry 0 serves all
                    // four.
                    const UCHAR* src = ma == BadBlockMgr::DATA_MODE_PER_DUT ? a[d] : a[0];
                    if (src != nullptr && !AllFF(src, kPageBytes)) copyA[d].assign(src, src + kPageBytes);
                }
                bool any = false;
                for (int d = 0; d < 4; ++d) any = any || !copyA[d].empty();
                // A page that just passes the image through is all 0xFF over the first window and
                // is dropped here, without a second call.
                if (!any) continue;
                // The second fill exposes bytes computed from the image. A code in the spare over
                // erased data changes with 0x5A, so it is not counted, while a fixed marker in the
                // spare stays the same and is.
                ImagePageInfo wb = window(bufB, 0x5A, L);
                m->PageDataGet(L, p, mb, b, wb);
            } catch (const sim::HostError&) {
                continue;  // a page the scheme refuses is never programmed
            }
            OwnPage o{L, p, {phys[0], phys[1], phys[2], phys[3]}, 0};
            for (int d = 0; d < 4; ++d) {
                const UCHAR* src = mb == BadBlockMgr::DATA_MODE_PER_DUT ? b[d] : b[0];
                if (copyA[d].empty() || src == nullptr) continue;
                // The main area is tested on the first answer, where the image is all 0xFF, so any
                // other byte there came from the scheme.
                if (preProg || !AllFF(copyA[d].data(), kMainBytes) ||
                    std::memcmp(src, copyA[d].data(), kPageBytes) == 0)
                    o.duts |= UCHAR(1u << d);
            }
            if (o.duts) out.push_back(o);
        }
    };
    // The pre-programmed blocks go where the scheme says; the rest of the range where it
    // translates them.
    std::map<ULONG, std::array<ULONG, 4>> pre;
    for (ULONG i = 0; i < m->GetNumBlocksPreProg(); ++i) {
        ULONG phys[4] = {kNone, kNone, kNone, kNone};
        const int L = m->GetPreProgBlock(i, phys);
        // The sign is tested first: a negative result cast to ULONG would be huge and pass the
        // comparison with from. A logical block given twice keeps its last placement.
        if (L >= 0 && ULONG(L) >= from) pre[ULONG(L)] = {phys[0], phys[1], phys[2], phys[3]};
    }
    const ULONG prog = m->NumBlocksProgGet();
    for (ULONG L = from; L < prog; ++L) {
        // A block the scheme took out of the job's selection is written only as one of its
        // pre-programmed blocks.
        if (pre.count(L) || !host().BlockSelectGet(1, L)) continue;
        ULONG phys[4] = {kNone, kNone, kNone, kNone};
        try {
            m->BlockNumTranslate(L, phys);
        } catch (const sim::HostError&) {
            continue;
        }
        scan(L, phys, false);
    }
    for (const auto& kv : pre) scan(kv.first, kv.second.data(), true);
    return out;
}

// A page counts as absent when its DUT has no physical block, the block is past the device, or the
// page is still erased.
std::vector<std::string> SchemeFixture::OwnPagesMissing(const std::vector<OwnPage>& own,
                                                        unsigned socket) {
    std::vector<std::string> out;
    const unsigned d = 4 - socket;
    for (const OwnPage& o : own) {
        // duts is indexed by DUT, so socket 4 is bit 0.
        if (!(o.duts & (1u << d))) continue;
        const ULONG p = o.phys[d];
        if (p != kNone && p < kBlocks && !Device(socket).PageErased(uint32_t(p) * kPagesPerBlock + o.page))
            continue;
        // Reads like "1020/0->1021", or "1020/0->none" when there is no physical block.
        out.push_back(std::to_string(o.logical) + "/" + std::to_string(o.page) + "->" +
                      (p == kNone ? std::string("none") : std::to_string(p)));
    }
    return out;
}

// Bytes past the end of the image read as 0xFF, so a short last block is padded and a block beyond
// the image looks erased.
std::vector<uint8_t> SchemeFixture::ImageBlock(uint32_t logical) {
    const std::vector<uint8_t>& img = host().Image();
    std::vector<uint8_t> out(size_t(kBlockBytes), 0xFF);
    const size_t off = size_t(logical) * kBlockBytes;
    if (off < img.size())
        std::memcpy(out.data(), img.data() + off, std::min(out.size(), img.size() - off));
    return out;
}

// The order matters: image, policy, bad blocks and faults must be in place before the baselines,
// and the baselines before the first operation. When imageAt is given, job.image and
// job.imageBlocks are ignored.
SchemeOutcome SchemeFixture::RunJob(const SchemeJob& job) {
    SchemeOutcome out;
    Scheme(job.scheme);
    for (const auto& s : job.settings) Set(s.first, s.second);
    if (job.opCode != 0) host().JobOpCodeSet(job.opCode);

    // Runs of consecutive given blocks: one program and verify window each.
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    if (!job.imageAt.empty()) {
        // The map is sorted, so its last key sets the image size: blocks 0, 1 and 7 give an
        // 8-block image.
        const uint32_t blocks = job.imageAt.rbegin()->first + 1;
        ImageSet(ImageBlocksAt(blocks, job.imageAt));
        for (const auto& b : job.imageAt) {
            // Sorted keys also mean that only the latest run can grow: blocks 0, 1 and 7 become
            // the runs {0, 2} and {7, 1}.
            if (!runs.empty() && runs.back().first + runs.back().second == b.first)
                ++runs.back().second;
            else
                runs.push_back({b.first, 1});
        }
    } else {
        ImageSet(job.image.empty() ? PatternImage(job.imageBlocks) : job.image);
    }
    host().JobSocketsSet(job.jobSockets);
    host().FailPolicySet(job.policy);
    if (board().Config().fpgaVersion == 0xF117) {
        ImageStreamAttach();
        SrcKindSet(ImagePageInfo::SRC_KIND_STREAM);
    }

    std::map<unsigned, std::map<uint32_t, std::vector<uint8_t>>> badBefore;
    for (const auto& sb : job.bad) {
        for (uint32_t b : sb.second) {
            FactoryBad(sb.first, b);
            // Read after FactoryBad, so the bad mark is part of the baseline and does not itself
            // show up as a touched block.
            badBefore[sb.first][b] = DeviceBlock(sb.first, b);
        }
    }
    for (const auto& sf : job.faults)
        for (const auto& f : sf.second) Fault(sf.first, f);

    // The device counters and host logs accumulate, so these starting points keep earlier activity
    // on the same fixture out of this outcome.
    uint64_t overwrittenBefore[5] = {};
    for (unsigned s = 1; s <= 4; ++s) overwrittenBefore[s] = Device(s).OverwrittenPages();
    const size_t reportsBefore = host().FailReports().size();
    const size_t eventsBefore = host().BlockSelectEvents().size();
    const size_t logBefore = host().EventLog().size();
    for (jobtest::Op op : job.ops) {
        jobtest::OpResult r;
        if (!runs.empty() && (op == jobtest::Op::Program || op == jobtest::Op::Verify)) {
            for (const auto& run : runs) {
                ImagePageInfo w = WindowOfKind(run.first, run.second,
                                               board().Config().fpgaVersion == 0xF117
                                                   ? ImagePageInfo::SRC_KIND_STREAM
                                                   : 0);
                r = op == jobtest::Op::Program ? Program(w) : Verify(w);
                // The first failing run ends the operation and its result stands for the whole of
                // it; later runs get no window.
                if (!r.Ok()) break;
            }
        } else {
            r = Run(op);
        }
        out.results.push_back(r);
        // IDCheck is judged by its own rule: it passes with code 1 and no raised error.
        const bool ok = op == jobtest::Op::IDCheck ? (!r.raised && r.code == 1) : r.Ok();
        if (!ok && job.stopAtFailure) break;
    }

    const auto& reports = host().FailReports();
    const auto& events = host().BlockSelectEvents();
    const auto& log = host().EventLog();
    out.selections.assign(events.begin() + long(eventsBefore), events.end());
    for (size_t k = logBefore; k < log.size(); ++k) out.eventLog.push_back(log[k].text);

    // Fetched after the operations, since they are what builds the scheme. If there is none,
    // progBlocks stays 0 and the maps and image checks below come out empty.
    BadBlockMgr* m = Scheme();
    if (m != nullptr) {
        out.progBlocks = m->NumBlocksProgGet();
        out.readBlocks = m->NumBlocksReadGet();
    }
    const uint32_t imageBlocks = uint32_t(host().Image().size() / kBlockBytes);
    for (unsigned s = 1; s <= 4; ++s) {
        SocketOutcome& so = out.socket[s];
        const unsigned dut = 4 - s;
        // A report can name several DUTs in its mask and is then copied to each of those sockets.
        for (size_t k = reportsBefore; k < reports.size(); ++k)
            if (reports[k].dutMask & (1u << dut)) so.fails.push_back(reports[k]);
        // The host mask counts by socket and the report mask by DUT: socket 1 is bit 0 here but
        // bit 3 in dutMask.
        so.inJob = (host().JobSocketsActive() >> (s - 1)) & 1;
        if (m != nullptr && m->m_initialized) {
            // Bounded by the list capacity so the loop cannot read past the list; badFound below
            // may be larger than the number listed.
            const ULONG n = std::min<ULONG>(m->m_bad_listed[dut], m->m_list_capacity);
            for (ULONG k = 0; k < n; ++k) so.badListed.push_back(m->m_bad_list[dut][k].block);
            so.badFound = m->m_bad_found[dut];
        }
        so.phys = PhysMap(s, out.progBlocks);
        if (so.inJob) {
            const uint32_t check = std::min<uint32_t>(imageBlocks, out.progBlocks);
            for (uint32_t l = 0; l < check; ++l) {
                // Blocks between the given ones were never programmed by this job's windows, so
                // they are not compared.
                if (!job.imageAt.empty() && job.imageAt.count(l) == 0) continue;
                // kNone is tested first so that it is not used as a block number. The comparison
                // covers whole raw blocks, spare bytes included.
                if (so.phys[l] == kNone || DeviceBlock(s, so.phys[l]) != ImageBlock(l))
                    so.imageMismatch.push_back(l);
            }
        }
        // Any changed byte counts, whether from a program or an erase of the bad block.
        for (const auto& bb : badBefore[s])
            if (DeviceBlock(s, bb.first) != bb.second) so.badTouched.push_back(bb.first);
        so.overwrittenPages = Device(s).OverwrittenPages() - overwrittenBefore[s];
    }
    return out;
}

}  // namespace schemetest
