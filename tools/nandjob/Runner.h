// Plays the host for one job on the simulated four-socket board.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "JobFile.h"

namespace nandjob {

struct OpResult {
    Op op;
    int result = 0;       // the operation's result code
    bool raised = false;  // the operation raised an error instead of returning
    uint64_t virtualUs = 0;     // virtual time the operation took
    uint64_t busAccesses = 0;   // bus accesses it made
};

struct RaisedError {
    std::string op;
    uint32_t code = 0;
    uint32_t line = 0;
    std::string file;
    std::string message;
};

struct FailReport {
    std::string op;
    int opCode = 0;
    uint8_t mask = 0;  // DUT mask
    uint32_t address = 0;
    uint16_t data = 0;
    int answer = 0;
};

struct SocketResult {
    int socket = 0;
    bool active = false;
    bool passed = true;
    std::vector<uint32_t> badBlocks;
    // Pages of good blocks the job programmed while they held programmed bytes: written twice.
    uint64_t overwrittenPages = 0;
};

// A setting the job gave as text where the module asked for a number, or as a number where
// it asked for bytes or text.
struct TypeMismatch {
    std::string name;
    std::string given;  // "text" or "number"
    std::string asked;  // "number" or "bytes"
};

struct JobResult {
    std::vector<OpResult> ops;
    std::vector<RaisedError> errors;        // errors that ended an operation
    std::vector<RaisedError> caughtErrors;  // raised and caught inside the module: no job error
    std::vector<FailReport> failReports;
    std::vector<SocketResult> sockets;  // sockets 1..4
    std::vector<std::string> eventLog;
    std::vector<std::string> unusedSettings;  // given by the job, never asked for
    std::vector<TypeMismatch> typeMismatches;
    std::map<std::string, uint64_t> busAccesses;
    uint64_t virtualUs = 0;
    std::string console;
    std::vector<std::string> writeErrors;  // device dumps that could not be written
    bool moduleStarted = false;
    std::vector<uint8_t> readBack;                   // what Read handed the host
};

struct RunOptions {
    std::string dumpDir;  // when set: socketN.bin device contents are written there
    // Called with the operation name and the block count so far (progress on a terminal).
    std::function<void(const char* op, uint32_t blocks)> progress;
};

JobResult RunJob(const JobFile& job, const RunOptions& opt);

// The registry listing as the module prints it.
std::string SchemeListing();

}  // namespace nandjob
