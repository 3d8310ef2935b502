// Fuzz skeleton for a scheme's image decoder: the input bytes become the job's image, the
// scheme is built through the registry on the host stand-in (SchemeDriver, any geometry),
// initialised, given a scan, asked for every logical block's translation and for the pages
// of the image, and destroyed. Any crash, overrun (AddressSanitizer), block at or beyond the
// device end, error code outside Setup::allowed or pool block left behind stops the fuzzer.
// One program may serve a whole family (pick the ID or settings from Setup per input).
//
//   // fuzz/fuzz_scheme_<family>.cpp
//   #include "SchemeFuzz.h"
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
//       schemefuzz::Setup s;
//       s.id = 0x1;                       // the scheme, by ID
//       s.settings = {{"...", 4}};        // what its Initialize needs
//       s.geo = schemetest::Geometry::Blocks(2048);
//       return schemefuzz::RunImage(s, data, size);
//   }
//
// Programs named fuzz/fuzz_scheme_*.cpp are built by -DNANDALG_FUZZ=ON (clang) and run for a
// few seconds each by the test command.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SchemeDriver.h"

namespace schemefuzz {

struct Setup {
    ULONG id = 0x1;                                       // "Bad block handling type"
    schemetest::Geometry geo;                             // the device shape
    std::vector<std::pair<std::string, ULONG>> settings;  // further job settings
    std::map<unsigned, std::vector<uint32_t>> bad = {{4, {1}}, {2, {3, 4}}};  // socket -> blocks
    uint32_t maxImageBlocks = 4;  // input beyond this many blocks is cut
    std::vector<ULONG> pages = {0, 1};  // pages asked of every image block (and the last page)
    // Errors a scheme may raise on bad input: setting/layout (553), data (552), range (40),
    // size (41), work space (545).
    std::set<UINT> allowed = {552, 553, 40, 41, 545};
};

// Runs one input; 0 (libFuzzer's "keep going"), or traps on a finding.
int RunImage(const Setup& s, const uint8_t* data, size_t size);

// Drives a built and initialised scheme's stored-table reader: the initial mark handling,
// every table page it asks for, answered on all four DUTs by the bus words pageOf(i) gives
// for table page i, then the per-block result. Traps on a table page at or beyond the
// device end, a flag written past the device's blocks, or any exception.
void RunTableReader(BadBlockMgr* m, const std::function<USHORT*(int)>& pageOf);

// One raw read-back page of m (two bytes per bus word, high byte first): the input from
// data[1] on, repeated or cut to the page. Needs size >= 2.
std::vector<uint8_t> InputPage(const BadBlockMgr* m, const uint8_t* data, size_t size);
// RunTableReader with `raw` (a page as InputPage gives) for every table page.
void RunTableReader(BadBlockMgr* m, const std::vector<uint8_t>& raw);

// The QMP template's keys of partitions 1 to 16: the given rows first, the others unused
// (Start and End 0xFFFFFFFF, Length 0).
struct QmpPart {
    ULONG start, end, length;
};
std::vector<std::pair<std::string, ULONG>> QmpPartitionKeys(const std::vector<QmpPart>& parts);

// Writes n bytes into a raw read-back page (two bytes per bus word, high byte first) at
// byte position `at` of the device's data: on a 16-bit bus byte at of the words, on an 8-bit
// bus the low byte of word `at`. For signatures a reader must see, so its decoder runs.
void PutTableBytes(std::vector<uint8_t>& raw, size_t at, const uint8_t* bytes, size_t n, bool bus16);

}  // namespace schemefuzz
