// nandjob: runs a whole job on the simulated four-socket board, playing the host.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "JobFile.h"
#include "Runner.h"

using namespace nandjob;
using nlohmann::json;

namespace {

// Width is a minimum: 0x2A at width 4 gives 0x002A, and a longer value is printed in full. The
// widest use here, 8 digits, takes 11 bytes of the buffer with its terminator.
std::string Hex(uint32_t v, int width) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%0*X", width, v);
    return b;
}

std::string BlockList(const std::vector<uint32_t>& v) {
    if (v.empty()) return "none";
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? " " : "") + std::to_string(v[i]);
    return s;
}

// Writes the readable summary to stdout. Warnings about settings and overwritten pages are printed
// for information and do not affect the exit status.
void PrintResult(const JobFile& job, const JobResult& r) {
    std::printf("job %s: sockets", job.jobPath.c_str());
    for (int s : job.sockets) std::printf(" %d", s);
    std::printf("\n");
    for (const OpResult& o : r.ops)
        std::printf("  %-10s result %d%s\n", OpName(o.op), o.result, o.raised ? " (error raised)" : "");
    for (const RaisedError& e : r.errors)
        std::printf("  error %u during %s: %s (%s line %u)\n", e.code, e.op.c_str(),
                    e.message.empty() ? "(no message)" : e.message.c_str(), e.file.c_str(), e.line);
    for (const RaisedError& e : r.caughtErrors)
        std::printf("  caught inside the module (no job error): %u during %s: %s (%s line %u)\n",
                    e.code, e.op.c_str(), e.message.empty() ? "(no message)" : e.message.c_str(),
                    e.file.c_str(), e.line);
    // A failing job can report thousands of lines: the console shows the first ones,
    // report.json keeps them all.
    const size_t kShown = 40;
    if (!r.failReports.empty()) std::printf("socket failure reports: %zu\n", r.failReports.size());
    for (size_t i = 0; i < r.failReports.size() && i < kShown; ++i) {
        const FailReport& f = r.failReports[i];
        // The address holds the block above the low 12 bits and the page within them, so
        // 0x00005003 is shown as block 5 page 3.
        std::printf("  %-10s DUT mask %s address %s (block %u page %u) data %s -> host %s\n",
                    f.op.c_str(), Hex(f.mask, 1).c_str(), Hex(f.address, 8).c_str(),
                    f.address >> 12, f.address & 0xFFF, Hex(f.data, 4).c_str(),
                    f.answer ? "continue" : "stop");
    }
    if (r.failReports.size() > kShown)
        std::printf("  ... %zu more in report.json\n", r.failReports.size() - kShown);
    std::printf("sockets:\n");
    for (const SocketResult& s : r.sockets) {
        // Sockets outside the job also have an entry, with a verdict that means nothing for them.
        if (!s.active) continue;
        std::printf("  socket %d: %s, bad blocks: %s\n", s.socket, s.passed ? "PASS" : "FAIL",
                    BlockList(s.badBlocks).c_str());
        if (s.overwrittenPages)
            std::printf("    warning: %llu pages of good blocks were programmed twice\n",
                        (unsigned long long)s.overwrittenPages);
    }
    for (const std::string& n : r.unusedSettings)
        std::printf("warning: setting \"%s\" was never asked for by the module (misspelt, or "
                    "not one of this scheme's)\n",
                    n.c_str());
    for (const TypeMismatch& m : r.typeMismatches)
        std::printf("warning: setting \"%s\" was given as %s but the module asks for %s\n",
                    m.name.c_str(), m.given.c_str(),
                    m.asked == "number" ? "a number" : "bytes or text");
    const size_t kLogShown = 200;
    if (!r.eventLog.empty()) std::printf("event log: %zu lines\n", r.eventLog.size());
    for (size_t i = 0; i < r.eventLog.size() && i < kLogShown; ++i) {
        // Trimmed on a copy, because the text may bring its own line ending and printf adds one.
        // The result keeps the line as logged.
        std::string l = r.eventLog[i];
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        std::printf("  | %s\n", l.c_str());
    }
    if (r.eventLog.size() > kLogShown)
        std::printf("  ... %zu more lines in report.json\n", r.eventLog.size() - kLogShown);
    std::printf("virtual time %.3f ms", double(r.virtualUs) / 1000.0);
    for (const auto& kv : r.busAccesses)
        std::printf(", %s %llu", kv.first.c_str(), (unsigned long long)kv.second);
    std::printf("\n");
}

// Holds the complete lists that the console cuts short. Caught errors are kept under their own key
// so that a reader does not take them for job failures.
json ReportJson(const JobResult& r) {
    json j;
    // Set to an array explicitly, as are the other lists, so an empty one is written as [] and not
    // as null. The nested braces below hold only pairs starting with a string, which the JSON
    // library turns into an object.
    j["operations"] = json::array();
    for (const OpResult& o : r.ops)
        j["operations"].push_back({{"name", OpName(o.op)}, {"result", o.result}, {"raised", o.raised},
                                   {"virtual_time_us", o.virtualUs}, {"bus_accesses", o.busAccesses}});
    j["errors"] = json::array();
    for (const RaisedError& e : r.errors)
        j["errors"].push_back({{"op", e.op}, {"code", e.code}, {"message", e.message},
                               {"file", e.file}, {"line", e.line}});
    j["caught_errors"] = json::array();
    for (const RaisedError& e : r.caughtErrors)
        j["caught_errors"].push_back({{"op", e.op}, {"code", e.code}, {"message", e.message},
                                      {"file", e.file}, {"line", e.line}});
    j["fail_reports"] = json::array();
    for (const FailReport& f : r.failReports)
        j["fail_reports"].push_back({{"op", f.op}, {"op_code", f.opCode}, {"mask", f.mask},
                                     {"address", f.address}, {"block", f.address >> 12},
                                     {"page", f.address & 0xFFF}, {"data", f.data},
                                     {"answer", f.answer ? "continue" : "stop"}});
    j["sockets"] = json::object();
    // Keyed by socket number as text, so a job on sockets 1 and 3 has the keys "1" and "3" and no
    // entry for the others.
    for (const SocketResult& s : r.sockets) {
        if (!s.active) continue;
        j["sockets"][std::to_string(s.socket)] = {{"passed", s.passed}, {"bad_blocks", s.badBlocks},
                                                    {"overwritten_pages", s.overwrittenPages}};
    }
    j["event_log"] = r.eventLog;
    j["unused_settings"] = r.unusedSettings;
    j["type_mismatches"] = json::array();
    for (const TypeMismatch& m : r.typeMismatches)
        j["type_mismatches"].push_back({{"name", m.name}, {"given", m.given}, {"asked", m.asked}});
    j["stats"] = {{"bus_accesses", r.busAccesses}, {"virtual_time_us", r.virtualUs}};
    return j;
}

// Decides between exit status 0 and 1. A module that did not start needs no test of its own, since
// RunJob records an error for it. Errors caught inside the module do not count.
bool Passed(const JobResult& r) {
    if (!r.errors.empty()) return false;
    for (const OpResult& o : r.ops)
        if (o.raised || o.result != 0) return false;
    for (const SocketResult& s : r.sockets)
        if (s.active && !s.passed) return false;
    return true;
}

}  // namespace

// Exit status 0 means the job passed or a listing or help was printed, 1 that the job ran and
// failed, and 2 that the command line, job file or output directory was refused or an output file
// could not be written.
int main(int argc, char** argv) {
    CLI::App app{"Runs a NAND programming job on the simulated four-socket board."};
    app.require_subcommand(1);
    CLI::App* list = app.add_subcommand("list-schemes", "Print the registered bad-block schemes");
    CLI::App* run = app.add_subcommand("run", "Run a job file");
    std::string jobFile, outDir;
    std::vector<std::string> sets;
    bool dump = false;
    run->add_option("JOB", jobFile, "Job file (JSON)")->required();
    run->add_option("--set", sets, "Override or add one job setting: \"NAME=VALUE\"");
    run->add_option("--out", outDir, "Directory for report.json (and device dumps)");
    run->add_flag("--dump", dump, "Write socketN.bin device contents to the --out directory");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 prints the help or the error itself and returns 0 for a help request. Its various
        // error codes are all folded into 2.
        int rc = app.exit(e);
        return rc == 0 ? 0 : 2;
    }

    if (*list) {
        std::fputs(SchemeListing().c_str(), stdout);
        return 0;
    }

    JobFile job;
    try {
        job = LoadJob(jobFile);
        // Applied after the file is loaded, so the command line has the last word over the job's
        // own settings.
        for (const std::string& s : sets) ApplySet(job, s);
        // Thrown as a JobFileError to share the message format and exit status of the handler
        // below.
        if (dump && outDir.empty()) throw JobFileError("--dump needs --out DIR");
        if (!outDir.empty()) {
            struct stat st;
            // Checked before the job runs, so an unusable directory does not cost a whole run.
            // mkdir creates the last path level only, so the parent must exist. The second stat
            // refuses an existing file of that name.
            if (stat(outDir.c_str(), &st) != 0 && mkdir(outDir.c_str(), 0755) != 0)
                throw JobFileError("--out \"" + outDir + "\": cannot create the directory");
            if (stat(outDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                throw JobFileError("--out \"" + outDir + "\": not a directory");
        }
    } catch (const JobFileError& e) {
        std::fprintf(stderr, "nandjob: %s\n", e.what());
        return 2;
    }

    RunOptions opt;
    if (dump) opt.dumpDir = outDir;
    // Progress goes to stderr, and only when that is a terminal, so redirected output is not
    // filled with carriage returns.
    if (isatty(STDERR_FILENO)) {
        opt.progress = [](const char* op, uint32_t blocks) {
            std::fprintf(stderr, "\r%-10s %5u blocks", op, blocks);
            std::fflush(stderr);
        };
    }
    JobResult r = RunJob(job, opt);
    // Blanks the progress line, which is 23 characters for counts of up to five digits, and
    // returns the cursor to the start.
    if (opt.progress) std::fprintf(stderr, "\r%30s\r", "");
    // Printed before the files are written, so the result is seen even if writing fails and the
    // status becomes 2.
    PrintResult(job, r);

    if (!outDir.empty()) {
        std::ofstream rep(outDir + "/report.json");
        rep << ReportJson(r).dump(2) << "\n";
        if (!rep) {
            std::fprintf(stderr, "nandjob: cannot write %s/report.json\n", outDir.c_str());
            return 2;
        }
        // Empty unless a Read was reached, in which case read.bin holds the bytes of the first
        // socket in the job.
        if (!r.readBack.empty()) {
            std::ofstream f(outDir + "/read.bin", std::ios::binary);
            f.write(reinterpret_cast<const char*>(r.readBack.data()), std::streamsize(r.readBack.size()));
            if (!f) {
                std::fprintf(stderr, "nandjob: cannot write %s/read.bin\n", outDir.c_str());
                return 2;
            }
        }
        // Dumps are made only with an output directory, so checking inside this branch is enough.
        // The first failure is reported and ends the program with report.json already written.
        for (const std::string& e : r.writeErrors) {
            std::fprintf(stderr, "nandjob: cannot write %s\n", e.c_str());
            return 2;
        }
    }
    return Passed(r) ? 0 : 1;
}
