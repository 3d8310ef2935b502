// The operations a host runs on the module's algorithm, and their names in reports.
#pragma once

namespace sim {

enum class HostOp { PowerUp, IDCheck, BlankCheck, Erase, Program, Verify, Read, Protect, PowerDown };

inline const char* HostOpName(HostOp op) {
    switch (op) {
        case HostOp::PowerUp: return "PowerUp";
        case HostOp::IDCheck: return "IDCheck";
        case HostOp::BlankCheck: return "BlankCheck";
        case HostOp::Erase: return "Erase";
        case HostOp::Program: return "Program";
        case HostOp::Verify: return "Verify";
        case HostOp::Read: return "Read";
        case HostOp::Protect: return "Protect";
        case HostOp::PowerDown: return "PowerDown";
    }
    return "?";
}

}  // namespace sim
