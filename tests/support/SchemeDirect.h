// A scheme built straight through the registry with a geometry of the test's choosing, on a
// host stand-in without a board: for the rules a whole job on this device cannot reach
// (other bus widths and page sizes, refused allocations, calls the algorithm never makes).
//
//   schemetest::SchemeDirect d;            // 1024 blocks of 64 pages, 2048 + 64 bytes, x8
//   d.params.bus_width = 16;
//   BadBlockMgr* m = d.Build(0x3c);        // raises as the module would (sim::HostError)
//   m->Initialize();
//   ...
//   m->DeleteObj();
#pragma once
#include <string>

#include "BadBlockMgr.h"
#include "HostStandIn.h"
#include "LM_Phapi.h"

namespace schemetest {

struct SchemeDirect {
    sim::HostStandIn host;
    BadBlockMgr::BB_SCHEME_PARAMS params;
    SchemeDirect() : params{1024, 1024, 64, 20, 2048, 64, &host, 8, 0, 0, 0, 0, 0} {
        LM_Phapi::LMRegisterAPI(&host);
    }
    BadBlockMgr* Build(ULONG id) {
        host.SettingSet("Bad block handling type", id);
        return BadBlockMgr::Construct(&params, nullptr);
    }
    // The error f raises; a test failure when it raises none.
    template <class F>
    static sim::HostError Raised(F&& f) {
        try {
            f();
        } catch (const sim::HostError& e) {
            return e;
        }
        return sim::HostError(0, 0, "", "no error was raised");
    }
};

}  // namespace schemetest
