// A job file, checked: everything a run needs, validated before any device is touched.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "HostOps.h"

namespace nandjob {

// A job file or command line that cannot be run: exit status 2, nothing run.
struct JobFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct SettingValue {
    bool isText = false;
    uint32_t number = 0;
    std::string text;
};

struct PageFault {
    uint32_t block = 0;
    uint32_t page = 0;
};

struct BitError {
    uint32_t block = 0;
    uint32_t page = 0;
    uint32_t byte = 0;  // byte within the page (data then spare)
    uint32_t bit = 0;
    bool stuck = false;
};

struct DeviceSetup {
    std::vector<uint32_t> badBlocks;
    std::vector<PageFault> programFail;
    std::vector<uint32_t> eraseFail;
    std::vector<BitError> bitErrors;
    std::vector<uint32_t> goesBad;  // blocks that go bad during the job
    bool neverReady = false;
    bool wrongId = false;
    bool missing = false;
    bool writeProtected = false;
    std::string state;  // saved device contents to start from (absolute path)
};

using Op = sim::HostOp;
inline const char* OpName(Op op) { return sim::HostOpName(op); }

struct JobFile {
    std::string jobPath;
    std::string imagePath;  // absolute or relative to the working directory
    std::vector<uint8_t> image;
    std::map<std::string, SettingValue> settings;
    std::vector<int> sockets;  // 1..4
    std::vector<Op> operations;
    std::map<int, DeviceSetup> devices;  // by socket number
    // The host's answer to a socket failure report: take the failing sockets out of the job
    // and go on with the others (a production host's way), answer "continue" and keep them
    // in, or stop the operation.
    enum class OnFail { Drop, Continue, Stop };
    OnFail onFail = OnFail::Drop;
    uint32_t abortAfterBlocks = 0;  // 0 = never
    // The host's operation code for the whole job (JobOpInfoGet, word 0); unset = the code
    // that matches the operations (JobOpCodeOf).
    std::optional<uint32_t> opCode;
    uint16_t fpgaVersion = 0xF116;
    uint8_t fpgaRevision = 6;
    uint32_t windowBlocks = 16;  // image window the host hands over per call
};

// The operation code a host sends for a job of these operations: 10 a program job with a
// verify step, 3 a program job, 13 a verify job (over the read range); a job with neither
// sends the code of its first device operation: 6 read, 2 erase, 1 blank check (0 none).
uint32_t JobOpCodeOf(const std::vector<Op>& ops);

// Reads and checks a job file; image paths are relative to the job file.
JobFile LoadJob(const std::string& path);
// The same for job text already read; `name` names it in messages, `baseDir` anchors paths.
JobFile ParseJob(const std::string& text, const std::string& name, const std::string& baseDir);
// "NAME=VALUE": a number (decimal or 0x hex) or else text.
void ApplySet(JobFile& job, const std::string& assignment);
SettingValue ParseSettingText(const std::string& text);

}  // namespace nandjob
