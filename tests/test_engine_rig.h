// Shared rig of the engine tests: a simulated board with four devices, a host stand-in
// registered with the board layer, and one command engine from the pool.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AddressMap.h"
#include "Bus.h"
#include "ErrorCodes.h"
#include "FpgaSM.h"
#include "HostStandIn.h"
#include "LM_Phapi.h"
#include "NANDHardwareAPI.h"
#include "SimBoard.h"
#include "SimKernel.h"

namespace enginetest {

constexpr uint32_t kPageBytes = 2112;
constexpr uint32_t kPagesPerBlock = 64;

inline sim::SimBoardConfig BoardCfg(uint16_t version, uint8_t revision) {
    sim::SimBoardConfig c;
    c.fpgaVersion = version;
    c.fpgaRevision = revision;
    return c;
}

// What the host received when the module raised an error.
struct Raised {
    bool raised = false;
    UINT code = 0;
    std::string message;
    bool withMessage = false;
    bool hasMessage() const { return withMessage; }
};

template <class F>
Raised Catch(F&& f) {
    Raised r;
    try {
        f();
    } catch (const sim::HostError& e) {
        r.raised = true;
        r.code = e.code;
        r.message = e.message;
        r.withMessage = e.hasMessage;
    }
    return r;
}

class Rig {
public:
    explicit Rig(const sim::SimBoardConfig& cfg = BoardCfg(0xF116, 6)) : board(cfg) {
        sim::BusFaultsClear();
        LM_Phapi::LMRegisterAPI(&host);
        api = NANDHardwareAPI::CreateObj();
    }
    ~Rig() {
        if (api != nullptr) api->DeleteObj();
    }

    // Initialize with the pins of the legacy adapter the board models.
    void Init() {
        ASSERT_EQ(api->Initialize(&host, true), 0);
        api->InitPins(8, 0xA6, 0xA7, 0xA5, 0xA4);
    }
    void InitSM(ULONG addrBytes = 4, ULONG width = 8, ULONG delayUs = 0) {
        Init();
        NAND_API_PARMS p{};
        p.PageSize = kPageBytes;
        p.NumAddrBytes = addrBytes;
        p.DataWidth = width;
        p.WaitStates = 2;
        p.TwoByteReadCmd = 1;
        p.uSdelayBusyPoll = delayUs;
        api->SetFPGADefaults();
        api->SM_InitNandParameters(&p);
    }

    // Event-log lines without their line ends.
    std::vector<std::string> EventLog() const {
        std::vector<std::string> out;
        for (const auto& l : host.EventLog()) {
            std::string t = l.text;
            while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
            out.push_back(t);
        }
        return out;
    }
    bool Logged(const std::string& line) const {
        for (const auto& l : EventLog())
            if (l == line) return true;
        return false;
    }
    std::vector<std::string> Faults() const {
        std::vector<std::string> out;
        for (const auto& f : sim::BusFaults()) out.push_back(f.what);
        return out;
    }
    bool Faulted(const std::string& part) const {
        for (const auto& f : Faults())
            if (f.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<uint8_t> Page(unsigned dut, uint32_t page) {
        std::vector<uint8_t> p(kPageBytes);
        board.Dut(dut).PageRead(page, p.data());
        return p;
    }

    sim::SimBoard board;
    sim::HostStandIn host;
    NANDHardwareAPI* api = nullptr;
};

// Deterministic page contents.
inline std::vector<uint8_t> Pattern(uint32_t seed, size_t n = kPageBytes) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    return v;
}

// The five address words of a page: row byte k of all four DUTs in one word, DUT n in bits
// 8n+7..8n, after two column words (address style 2).
inline void PageAddr(const uint32_t rows[4], ULONG out[5]) {
    out[0] = out[1] = 0;
    for (int k = 0; k < 3; ++k) {
        ULONG w = 0;
        for (int d = 0; d < 4; ++d) w |= ULONG((rows[d] >> (8 * k)) & 0xFF) << (8 * d);
        out[2 + k] = w;
    }
}

}  // namespace enginetest
