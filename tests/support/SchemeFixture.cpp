#include "SchemeFixture.h"

#include <algorithm>
#include <cstring>

#include "BadBlockMgr.h"
#include "StdNand.h"

namespace schemetest {

bool SchemeOutcome::AllOk() const {
    for (const auto& r : results)
        if (!r.Ok()) return false;
    return true;
}

unsigned SchemeOutcome::FailedSockets() const {
    unsigned m = 0;
    for (unsigned s = 1; s <= 4; ++s)
        if (!socket[s].fails.empty()) m |= 1u << (s - 1);
    return m;
}

BadBlockMgr* SchemeFixture::Scheme() { return alg().m_bb_mgr_p; }

std::vector<ULONG> SchemeFixture::PhysMap(unsigned socket, ULONG count) {
    std::vector<ULONG> out(count, kNone);
    BadBlockMgr* m = Scheme();
    if (m == nullptr) return out;
    for (ULONG l = 0; l < count; ++l) {
        ULONG phys[4] = {kNone, kNone, kNone, kNone};
        try {
            m->BlockNumTranslate(l, phys);
        } catch (const sim::HostError&) {
            continue;  // refused on some socket: no answer for this block
        }
        out[l] = phys[(4 - socket) & 3];
    }
    return out;
}

std::vector<uint8_t> SchemeFixture::DeviceBlock(unsigned socket, uint32_t block) {
    std::vector<uint8_t> out(size_t(kBlockBytes), 0xFF);
    if (block >= kBlocks) return out;
    for (uint32_t p = 0; p < kPagesPerBlock; ++p)
        Device(socket).PageRead(block * kPagesPerBlock + p, out.data() + size_t(p) * kPageBytes);
    return out;
}

std::vector<uint8_t> SchemeFixture::ImageBlock(uint32_t logical) {
    const std::vector<uint8_t>& img = host().Image();
    std::vector<uint8_t> out(size_t(kBlockBytes), 0xFF);
    const size_t off = size_t(logical) * kBlockBytes;
    if (off < img.size())
        std::memcpy(out.data(), img.data() + off, std::min(out.size(), img.size() - off));
    return out;
}

SchemeOutcome SchemeFixture::RunJob(const SchemeJob& job) {
    SchemeOutcome out;
    Scheme(job.scheme);
    for (const auto& s : job.settings) Set(s.first, s.second);
    ImageSet(job.image.empty() ? PatternImage(job.imageBlocks) : job.image);
    host().JobSocketsSet(job.jobSockets);
    host().FailPolicySet(job.policy);

    std::map<unsigned, std::map<uint32_t, std::vector<uint8_t>>> badBefore;
    for (const auto& sb : job.bad) {
        for (uint32_t b : sb.second) {
            FactoryBad(sb.first, b);
            badBefore[sb.first][b] = DeviceBlock(sb.first, b);
        }
    }

    const size_t reportsBefore = host().FailReports().size();
    const size_t eventsBefore = host().BlockSelectEvents().size();
    const size_t logBefore = host().EventLog().size();
    for (jobtest::Op op : job.ops) {
        jobtest::OpResult r = Run(op);
        out.results.push_back(r);
        const bool ok = op == jobtest::Op::IDCheck ? (!r.raised && r.code == 1) : r.Ok();
        if (!ok && job.stopAtFailure) break;
    }

    const auto& reports = host().FailReports();
    const auto& events = host().BlockSelectEvents();
    const auto& log = host().EventLog();
    out.selections.assign(events.begin() + long(eventsBefore), events.end());
    for (size_t k = logBefore; k < log.size(); ++k) out.eventLog.push_back(log[k].text);

    BadBlockMgr* m = Scheme();
    if (m != nullptr) {
        out.progBlocks = m->NumBlocksProgGet();
        out.readBlocks = m->NumBlocksReadGet();
    }
    const uint32_t imageBlocks = uint32_t(host().Image().size() / kBlockBytes);
    for (unsigned s = 1; s <= 4; ++s) {
        SocketOutcome& so = out.socket[s];
        const unsigned dut = 4 - s;
        for (size_t k = reportsBefore; k < reports.size(); ++k)
            if (reports[k].dutMask & (1u << dut)) so.fails.push_back(reports[k]);
        so.inJob = (host().JobSocketsActive() >> (s - 1)) & 1;
        if (m != nullptr && m->m_initialized) {
            const ULONG n = std::min<ULONG>(m->m_bad_listed[dut], m->m_list_capacity);
            for (ULONG k = 0; k < n; ++k) so.badListed.push_back(m->m_bad_list[dut][k].block);
            so.badFound = m->m_bad_found[dut];
        }
        so.phys = PhysMap(s, out.progBlocks);
        if (so.inJob) {
            const uint32_t check = std::min<uint32_t>(imageBlocks, out.progBlocks);
            for (uint32_t l = 0; l < check; ++l)
                if (so.phys[l] == kNone || DeviceBlock(s, so.phys[l]) != ImageBlock(l))
                    so.imageMismatch.push_back(l);
        }
        for (const auto& bb : badBefore[s])
            if (DeviceBlock(s, bb.first) != bb.second) so.badTouched.push_back(bb.first);
    }
    return out;
}

}  // namespace schemetest
