// The test files' reading of MTD-style bad block tables from device pages: two bits per block,
// the low pair first, 11 good; a four-byte pattern and a version byte where the layout puts
// them. Each test file keeps its layout (where the state bytes and the codes lie) and its own
// check of the codes; what a table says is read here once.
//
// Header-only; a test file names what it uses (`using schemetest::MtdTable;`).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "AlgorithmTypes.h"

namespace schemetest {

// Where a layout keeps the state byte of block b; empty: at b / 4.
using StateByteAt = std::function<size_t(ULONG block)>;

// Every block of the first `blocks` whose pair is not 11.
inline std::vector<ULONG> MtdTableBad(const uint8_t* states, ULONG blocks, const StateByteAt& at = nullptr) {
    std::vector<ULONG> bad;
    for (ULONG b = 0; b < blocks; ++b) {
        const size_t pos = at ? at(b) : b / 4;
        if (((states[pos] >> (2 * (b % 4))) & 3) != 3) bad.push_back(b);
    }
    return bad;
}
inline std::vector<ULONG> MtdTableBad(const std::vector<uint8_t>& page, ULONG blocks, const StateByteAt& at = nullptr) {
    return MtdTableBad(page.data(), blocks, at);
}

struct MtdTable {
    std::string pattern;
    int version = -1;
    std::vector<ULONG> bad;  // every block whose pair is not 11
    bool codesOk = true;     // left to the caller's layout
};
// The pattern at `sig`, the version byte after it and the blocks' states of a table page.
inline MtdTable ReadMtdTable(const std::vector<uint8_t>& page, size_t sig, ULONG blocks,
                             const StateByteAt& at = nullptr) {
    MtdTable t;
    t.pattern.assign(page.begin() + long(sig), page.begin() + long(sig) + 4);
    t.version = page[sig + 4];
    t.bad = MtdTableBad(page.data(), blocks, at);
    return t;
}

// A 16-bit device stores every byte pair exchanged: the page in byte order again.
inline std::vector<uint8_t> WordsSwapped(std::vector<uint8_t> p) {
    for (size_t i = 0; i + 1 < p.size(); i += 2) std::swap(p[i], p[i + 1]);
    return p;
}

}  // namespace schemetest
