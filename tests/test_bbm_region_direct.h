// Direct calls on a scheme built through the registry with a geometry of the test's choice
// (the job fixture's device has 1024 blocks; region layouts reach further up): the host
// stand-in, the scheme's life cycle as the algorithm drives it, and per-socket maps.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "HostStandIn.h"
#include "LM_Phapi.h"
#include "SimKernel.h"

namespace regiontest {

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

struct Geometry {
    ULONG devBlocks = 1024, imgBlocks = 0, pages = 64, mainBytes = 2048, spareBytes = 64,
          maxBad = 20;
};

class Direct {
public:
    explicit Direct(ULONG id, const Geometry& g = Geometry()) : m_id(id), m_g(g) {
        LM_Phapi::LMRegisterAPI(&host);
        sim::kernel::ConsoleClear();
        host.FailPolicySet(sim::HostStandIn::FailPolicy::Continue);
    }
    ~Direct() {
        if (m != nullptr) m->DeleteObj();
        LM_Phapi::m_BBMgr_p = nullptr;
    }
    BadBlockMgr* Build() {
        BadBlockMgr::BB_QUERY_FUNC q = nullptr;
        EXPECT_TRUE(BadBlockMgr::GetBBSchemeCallBack(int(m_id), &q));
        BadBlockMgr::BB_SCHEME_PARAMS p = {m_g.devBlocks, m_g.imgBlocks ? m_g.imgBlocks : m_g.devBlocks,
                                           m_g.pages, m_g.maxBad, m_g.mainBytes, m_g.spareBytes,
                                           &host, 8, 0, 0, 0, 0, 0};
        EXPECT_TRUE(BadBlockMgr::BBSchemeContruct(q, &p, &m));
        return m;
    }
    // Build, Initialize, report the bad blocks (socket -> blocks) in ascending order as the
    // algorithm does, then the acceptance check; its result.
    int Start(const std::map<unsigned, std::vector<ULONG>>& bad) {
        if (m == nullptr) Build();
        m->Initialize();
        return Report(bad);
    }
    int Report(const std::map<unsigned, std::vector<ULONG>>& bad) {
        m->NewDevicesNotify();
        std::map<ULONG, USHORT> masks;
        for (const auto& sb : bad)
            for (ULONG b : sb.second) masks[b] |= USHORT(1u << (4 - sb.first));
        for (const auto& bm : masks) m->ReportBadBlock(bm.second, bm.first);
        m->PostBadBlockInfo();
        return m->BadBlocksReadNotify();
    }
    // Physical block of each logical block in [from, to) on a socket (1-4).
    std::vector<ULONG> Map(unsigned socket, ULONG from, ULONG to) {
        std::vector<ULONG> out;
        for (ULONG l = from; l < to; ++l) {
            ULONG phys[4] = {0, 0, 0, 0};
            m->BlockNumTranslate(l, phys);
            out.push_back(phys[4 - socket]);
        }
        return out;
    }
    ULONG Phys(unsigned socket, ULONG l) { return Map(socket, l, l + 1)[0]; }
    std::vector<std::string> Log() const {
        std::vector<std::string> out;
        for (const auto& l : host.EventLog()) out.push_back(l.text);
        return out;
    }
    bool LogHas(const std::string& line) const {
        for (const auto& l : host.EventLog())
            if (l.text == line) return true;
        return false;
    }
    // Host socket mask of the fail reports so far.
    unsigned Failed() const {
        unsigned mask = 0;
        for (const auto& r : host.FailReports())
            for (unsigned d = 0; d < 4; ++d)
                if (r.dutMask & (1u << d)) mask |= 1u << (3 - d);
        return mask;
    }

    sim::HostStandIn host;
    BadBlockMgr* m = nullptr;

private:
    ULONG m_id;
    Geometry m_g;
};

inline std::vector<ULONG> Range(ULONG from, ULONG to) {
    std::vector<ULONG> v;
    for (ULONG b = from; b < to; ++b) v.push_back(b);
    return v;
}

}  // namespace regiontest
