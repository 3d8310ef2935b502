/*
 * Turns the JSON text of a job into a checked JobFile, or throws JobFileError with the place of
 * the first problem. LoadJob reads the file and passes its text and directory to ParseJob, which
 * takes the sections in a fixed order and converts values with the small helpers in the unnamed
 * namespace. The image is loaded before the operations are read, because Program and Verify are
 * refused without one. ApplySet changes a setting in a JobFile that already exists, and
 * JobOpCodeOf derives a job code from a list of operations.
 */
#include "JobFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace nandjob {

using nlohmann::json;

namespace {

// Device geometry, used as the upper bounds for block, page and byte numbers and for the image
// size. Pages are counted with their spare bytes.
constexpr uint32_t kBlocks = 1024;
constexpr uint32_t kPages = 64;
constexpr uint32_t kPageBytes = 2112;

// Gives the directory part: "jobs/a.json" becomes "jobs" and "a.json" becomes ".". For "/a.json"
// the result is empty, which Resolve turns back into a path at the root.
std::string Dir(const std::string& p) {
    size_t s = p.rfind('/');
    return s == std::string::npos ? std::string(".") : p.substr(0, s);
}

// Paths in a job file are relative to the base directory, not to the working directory; those
// starting with a slash are kept as they are.
std::string Resolve(const std::string& base, const std::string& p) {
    if (!p.empty() && p[0] == '/') return p;
    return base + "/" + p;
}

// Never returns, which is why callers such as Uint can end with it instead of a return statement.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw JobFileError(where + ": " + what);
}

// Accepts a non-negative integer or a string that ParseSettingText reads as a number, so "0x1F"
// gives 31. Fractions, negative numbers and other text end in the last Fail. The result is cut to
// 32 bits, so max must not exceed 0xFFFFFFFF.
uint32_t Uint(const json& j, const std::string& where, uint64_t max) {
    if (j.is_number_unsigned() || (j.is_number_integer() && j.get<int64_t>() >= 0)) {
        uint64_t v = j.get<uint64_t>();
        if (v > max) Fail(where, "must be at most " + std::to_string(max));
        return uint32_t(v);
    }
    if (j.is_string()) {
        SettingValue v = ParseSettingText(j.get<std::string>());
        if (!v.isText && v.number <= max) return v.number;
    }
    Fail(where, "must be a number from 0 to " + std::to_string(max));
}

bool Bool(const json& j, const std::string& where) {
    if (!j.is_boolean()) Fail(where, "must be true or false");
    return j.get<bool>();
}

// Keeps order and duplicates, and an empty list is valid. A bad entry is named by its index, for
// example "bad_blocks[2]".
std::vector<uint32_t> Blocks(const json& j, const std::string& where) {
    if (!j.is_array()) Fail(where, "must be a list of block numbers");
    std::vector<uint32_t> out;
    for (size_t i = 0; i < j.size(); ++i)
        out.push_back(Uint(j[i], where + "[" + std::to_string(i) + "]", kBlocks - 1));
    return out;
}

// Refuses a misspelt key, which would otherwise be ignored without a word. The value must already
// be known to be an object, since only object iterators have a key.
void CheckKeys(const json& j, const std::string& where, const std::set<std::string>& known) {
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!known.count(it.key())) Fail(where, "unknown key \"" + it.key() + "\"");
}

// An entry is either an object or a bare block number. The bare form sets the block alone and
// leaves the page at the default of PageFault.
std::vector<PageFault> PageFaults(const json& j, const std::string& where, bool needPage) {
    if (!j.is_array()) Fail(where, "must be a list of {\"block\", \"page\"} entries");
    std::vector<PageFault> out;
    for (size_t i = 0; i < j.size(); ++i) {
        std::string w = where + "[" + std::to_string(i) + "]";
        const json& e = j[i];
        PageFault f;
        if (e.is_object()) {
            CheckKeys(e, w, {"block", "page"});
            if (!e.contains("block")) Fail(w, "needs \"block\"");
            f.block = Uint(e["block"], w + ".block", kBlocks - 1);
            if (e.contains("page")) f.page = Uint(e["page"], w + ".page", kPages - 1);
            else if (needPage) Fail(w, "needs \"page\"");
        } else {
            f.block = Uint(e, w, kBlocks - 1);
        }
        out.push_back(f);
    }
    return out;
}

// Reads the whole file into memory, in binary mode so that no byte is translated. An empty file
// gives an empty vector, which the caller has to check.
std::vector<uint8_t> ReadFile(const std::string& path, const std::string& where) {
    std::ifstream f(path, std::ios::binary);
    if (!f) Fail(where, "cannot read \"" + path + "\"");
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

}  // namespace

// Never fails: whatever is not a plain number up to 0xFFFFFFFF comes back as text. "25" and "0x19"
// both give 25, "010" is decimal 10, and "12ab", "-1" and 4294967296 stay text.
SettingValue ParseSettingText(const std::string& text) {
    SettingValue v;
    const char* s = text.c_str();
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old value would make
    // a good number look bad.
    errno = 0;
    unsigned long long n = 0;
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // The first character must be a digit because strtoull itself would accept leading blanks and
    // signs, and would wrap "-1" to a huge value.
    bool digits = !text.empty() && (hex || (text[0] >= '0' && text[0] <= '9'));
    if (digits) n = std::strtoull(s, &end, hex ? 16 : 10);
    // The end pointer must have reached the end of the text, otherwise "12ab" would pass as 12.
    if (digits && errno == 0 && end && *end == '\0' && n <= 0xFFFFFFFFull) {
        v.number = uint32_t(n);
        return v;
    }
    v.isText = true;
    v.text = text;
    return v;
}

// Splits at the first equals sign, so the value may contain more of them: "A=b=c" sets A to "b=c".
// An empty value is allowed, an empty name is not. An existing setting of that name is replaced.
void ApplySet(JobFile& job, const std::string& assignment) {
    size_t eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0)
        throw JobFileError("--set \"" + assignment + "\": expected NAME=VALUE");
    job.settings[assignment.substr(0, eq)] = ParseSettingText(assignment.substr(eq + 1));
}

JobFile LoadJob(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw JobFileError(path + ": cannot read the job file");
    // The extra parentheses around the first iterator are needed; without them the line would
    // declare a function named text.
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return ParseJob(text, path, Dir(path));
}

// Program and Verify take precedence wherever they stand in the list: both together give 10,
// Program alone 3, Verify alone 13.
uint32_t JobOpCodeOf(const std::vector<Op>& ops) {
    auto has = [&](Op o) { return std::find(ops.begin(), ops.end(), o) != ops.end(); };
    if (has(Op::Program)) return has(Op::Verify) ? 10u : 3u;
    if (has(Op::Verify)) return 13u;
    // Without those two, the first match in list order decides: PowerUp, Erase, Read gives 2 for
    // the erase. A list with none of the three falls through to 0.
    for (Op o : ops) {
        if (o == Op::Read) return 6u;
        if (o == Op::Erase) return 2u;
        if (o == Op::BlankCheck) return 1u;
    }
    return 0u;
}

// The path is used for messages and kept in the job; base is the directory that the image and
// state paths start from. The text may come from anywhere, as the job file itself is not opened
// here.
JobFile ParseJob(const std::string& text, const std::string& path, const std::string& base) {
    JobFile job;
    job.jobPath = path;
    json j;
    // Wraps the JSON library's exception, so that callers see syntax errors as the same type as
    // all the others.
    try {
        j = json::parse(text);
    } catch (const json::exception& e) {
        throw JobFileError(path + ": not a valid JSON job file (" + std::string(e.what()) + ")");
    }
    if (!j.is_object()) Fail(path, "the job file must be a JSON object");
    // The key "description" is accepted but not read, which leaves room for a remark in the job
    // file.
    CheckKeys(j, path, {"image", "settings", "sockets", "operations", "devices", "host", "fpga",
                        "window_blocks", "description"});

    if (j.contains("image")) {
        if (!j["image"].is_string()) Fail("image", "must be a path");
        job.imagePath = Resolve(base, j["image"].get<std::string>());
        job.image = ReadFile(job.imagePath, "image");
        // An empty file would pass the page check below, as 0 is a multiple of 2112, and would
        // later look like a job with no image.
        if (job.image.empty()) Fail("image", "\"" + job.imagePath + "\" is empty");
        if (job.image.size() % kPageBytes)
            Fail("image", "size " + std::to_string(job.image.size()) +
                              " is not a whole number of 2112-byte pages");
        if (job.image.size() > uint64_t(kBlocks) * kPages * kPageBytes)
            Fail("image", "larger than the device");
    }

    if (j.contains("settings")) {
        const json& s = j["settings"];
        if (!s.is_object()) Fail("settings", "must be an object of NAME: value");
        for (auto it = s.begin(); it != s.end(); ++it) {
            SettingValue v;
            // A string in the settings stays text even if it looks like a number: "25" is text
            // here, while ApplySet would turn it into the number 25.
            if (it->is_string()) {
                v.isText = true;
                v.text = it->get<std::string>();
            } else {
                v.number = Uint(*it, "settings.\"" + it.key() + "\"", 0xFFFFFFFFull);
            }
            job.settings[it.key()] = v;
        }
    }

    if (j.contains("sockets")) {
        const json& s = j["sockets"];
        if (!s.is_array() || s.empty()) Fail("sockets", "must be a non-empty list of 1 to 4");
        std::set<int> seen;
        for (size_t i = 0; i < s.size(); ++i) {
            // Uint lets 0 through because it only has an upper bound, so the next line refuses it.
            int n = int(Uint(s[i], "sockets[" + std::to_string(i) + "]", 4));
            if (n < 1) Fail("sockets[" + std::to_string(i) + "]", "socket numbers are 1 to 4");
            // insert reports false in second if the number was already there. The job keeps the
            // sockets in the order listed, not in the sorted order of the set.
            if (!seen.insert(n).second) Fail("sockets", "socket " + std::to_string(n) + " twice");
            job.sockets.push_back(n);
        }
    } else {
        job.sockets = {1, 2, 3, 4};
    }

    if (!j.contains("operations")) Fail(path, "needs \"operations\"");
    {
        const json& o = j["operations"];
        if (!o.is_array() || o.empty()) Fail("operations", "must be a non-empty list");
        static const std::map<std::string, Op> names = {
            {"PowerUp", Op::PowerUp}, {"IDCheck", Op::IDCheck}, {"BlankCheck", Op::BlankCheck},
            {"Erase", Op::Erase}, {"Program", Op::Program}, {"Verify", Op::Verify},
            {"Read", Op::Read}, {"Protect", Op::Protect}, {"PowerDown", Op::PowerDown}};
        for (size_t i = 0; i < o.size(); ++i) {
            std::string w = "operations[" + std::to_string(i) + "]";
            if (!o[i].is_string()) Fail(w, "must be an operation name");
            auto it = names.find(o[i].get<std::string>());
            if (it == names.end())
                Fail(w, "unknown operation \"" + o[i].get<std::string>() +
                            "\" (known: PowerUp, IDCheck, BlankCheck, Erase, Program, Verify, "
                            "Read, Protect, PowerDown)");
            // Relies on the image section having been handled above; an empty image can only mean
            // that none was given.
            if ((it->second == Op::Program || it->second == Op::Verify) && job.image.empty())
                Fail(w, std::string(it->first) + " needs an \"image\"");
            job.operations.push_back(it->second);
        }
    }

    if (j.contains("devices")) {
        const json& d = j["devices"];
        if (!d.is_object()) Fail("devices", "must be an object keyed by socket number");
        for (auto it = d.begin(); it != d.end(); ++it) {
            std::string w = "devices.\"" + it.key() + "\"";
            // JSON keys are strings, so the socket number is parsed from text. The isText check
            // has to come with it, as the number is not set for text.
            SettingValue key = ParseSettingText(it.key());
            if (key.isText || key.number < 1 || key.number > 4) Fail(w, "socket numbers are 1 to 4");
            const json& e = *it;
            if (!e.is_object()) Fail(w, "must be an object");
            CheckKeys(e, w, {"bad_blocks", "program_fail", "erase_fail", "bit_errors", "goes_bad",
                             "never_ready", "wrong_id", "missing", "write_protect", "state"});
            DeviceSetup ds;
            if (e.contains("bad_blocks")) ds.badBlocks = Blocks(e["bad_blocks"], w + ".bad_blocks");
            if (e.contains("program_fail"))
                ds.programFail = PageFaults(e["program_fail"], w + ".program_fail", true);
            if (e.contains("erase_fail")) {
                // Only the block matters for an erase. A page given in the entry is still checked
                // for its range and then dropped.
                for (const PageFault& pf : PageFaults(e["erase_fail"], w + ".erase_fail", false))
                    ds.eraseFail.push_back(pf.block);
            }
            if (e.contains("goes_bad")) ds.goesBad = Blocks(e["goes_bad"], w + ".goes_bad");
            if (e.contains("bit_errors")) {
                const json& b = e["bit_errors"];
                if (!b.is_array()) Fail(w + ".bit_errors", "must be a list");
                for (size_t i = 0; i < b.size(); ++i) {
                    std::string wb = w + ".bit_errors[" + std::to_string(i) + "]";
                    if (!b[i].is_object()) Fail(wb, "must be an object");
                    CheckKeys(b[i], wb, {"block", "page", "byte", "bit", "stuck"});
                    BitError be;
                    if (!b[i].contains("block") || !b[i].contains("page") || !b[i].contains("byte"))
                        Fail(wb, "needs \"block\", \"page\" and \"byte\"");
                    be.block = Uint(b[i]["block"], wb + ".block", kBlocks - 1);
                    be.page = Uint(b[i]["page"], wb + ".page", kPages - 1);
                    // Counted over the whole page, 0 to 2111, so the first spare byte is 2048.
                    be.byte = Uint(b[i]["byte"], wb + ".byte", kPageBytes - 1);
                    if (b[i].contains("bit")) be.bit = Uint(b[i]["bit"], wb + ".bit", 7);
                    if (b[i].contains("stuck")) be.stuck = Bool(b[i]["stuck"], wb + ".stuck");
                    ds.bitErrors.push_back(be);
                }
            }
            if (e.contains("never_ready")) ds.neverReady = Bool(e["never_ready"], w + ".never_ready");
            if (e.contains("wrong_id")) ds.wrongId = Bool(e["wrong_id"], w + ".wrong_id");
            if (e.contains("missing")) ds.missing = Bool(e["missing"], w + ".missing");
            if (e.contains("write_protect"))
                ds.writeProtected = Bool(e["write_protect"], w + ".write_protect");
            if (e.contains("state")) {
                if (!e["state"].is_string()) Fail(w + ".state", "must be a path");
                ds.state = Resolve(base, e["state"].get<std::string>());
                // Opened only to report an unreadable path now, before the job starts. The content
                // is not read here; the job keeps just the path.
                std::ifstream sf(ds.state, std::ios::binary);
                if (!sf) Fail(w + ".state", "cannot read \"" + ds.state + "\"");
            }
            job.devices[int(key.number)] = ds;
        }
    }

    if (j.contains("host")) {
        const json& h = j["host"];
        if (!h.is_object()) Fail("host", "must be an object");
        CheckKeys(h, "host", {"on_fail", "abort_after_blocks", "op_code"});
        if (h.contains("on_fail")) {
            // A value that is not a string becomes an empty one, so it ends in the same message as
            // an unknown word.
            std::string v = h["on_fail"].is_string() ? h["on_fail"].get<std::string>() : "";
            if (v == "drop") job.onFail = JobFile::OnFail::Drop;
            else if (v == "continue") job.onFail = JobFile::OnFail::Continue;
            else if (v == "stop") job.onFail = JobFile::OnFail::Stop;
            else Fail("host.on_fail", "must be \"drop\", \"continue\" or \"stop\"");
        }
        if (h.contains("abort_after_blocks"))
            job.abortAfterBlocks = Uint(h["abort_after_blocks"], "host.abort_after_blocks", 1u << 30);
        if (h.contains("op_code")) job.opCode = Uint(h["op_code"], "host.op_code", 0xFFFFFFFFu);
    }

    if (j.contains("fpga")) {
        const json& fp = j["fpga"];
        if (!fp.is_object()) Fail("fpga", "must be an object");
        CheckKeys(fp, "fpga", {"version", "revision"});
        // The maximum given to Uint matches the narrower type, so the cast cannot lose bits.
        if (fp.contains("version")) job.fpgaVersion = uint16_t(Uint(fp["version"], "fpga.version", 0xFFFF));
        if (fp.contains("revision")) job.fpgaRevision = uint8_t(Uint(fp["revision"], "fpga.revision", 0xFF));
    }
    if (j.contains("window_blocks"))
        job.windowBlocks = Uint(j["window_blocks"], "window_blocks", kBlocks);
    // Uint accepts 0, so it is refused here. The check stands outside the condition and therefore
    // covers the default value too.
    if (job.windowBlocks == 0) Fail("window_blocks", "must be at least 1");
    return job;
}

}  // namespace nandjob
