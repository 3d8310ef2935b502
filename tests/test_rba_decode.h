// Decoders of the reserved-area schemes' table pages, written from the formats as stated:
// each returns "" when a page holds exactly the table it should, else what differs. Codes
// are recomputed by the slow references of test_rba_reference.h.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "test_rba_reference.h"

namespace rbaref {

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

inline uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline uint32_t Le32(const uint8_t* p) {
    return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint32_t Le16(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8; }

enum class SpareCode { Bch14, Bch13 };

// Big-endian table of 2048 + 64-byte pages: 81 92 A5 A7, count, next free block, the
// pairs, 8 zero bytes per other listed block, 0x00 to the main end; spare 0xFF but for the
// seven ECC bytes at 16s + 9 of each sector.
inline std::string BeTableProblem(const std::vector<uint8_t>& p, uint32_t count, uint32_t next,
                                  const Pairs& pairs, size_t zeroEntries, SpareCode code) {
    if (p.size() != 2112) return "page size";
    if (Be32(&p[0]) != 0x8192A5A7u) return "signature";
    if (Be32(&p[4]) != count) return "count " + std::to_string(Be32(&p[4]));
    if (Be32(&p[8]) != next) return "next free " + std::to_string(Be32(&p[8]));
    size_t at = 12;
    for (const auto& pr : pairs) {
        if (Be32(&p[at]) != pr.first || Be32(&p[at + 4]) != pr.second)
            return "pair at " + std::to_string(at) + ": " + std::to_string(Be32(&p[at])) + " -> " +
                   std::to_string(Be32(&p[at + 4]));
        at += 8;
    }
    at += 8 * zeroEntries;  // the zero tail is part of the zero fill
    for (size_t k = at - 8 * zeroEntries; k < 2048; ++k)
        if (p[k] != 0) return "main fill at " + std::to_string(k);
    for (int s = 0; s < 4; ++s) {
        const uint8_t* sp = &p[2048 + 16 * s];
        for (int k = 0; k < 9; ++k)
            if (sp[k] != 0xFF) return "spare byte " + std::to_string(16 * s + k);
        std::vector<uint8_t> ecc;
        if (code == SpareCode::Bch14) {
            std::vector<uint8_t> msg(&p[512 * s], &p[512 * s] + 512);
            msg.insert(msg.end(), sp, sp + 9);
            ecc = Bch14(msg.data());
        } else {
            ecc = Bch13(&p[512 * s]);
        }
        if (std::vector<uint8_t>(sp + 9, sp + 16) != ecc) return "ECC of sector " + std::to_string(s);
    }
    return "";
}

// The little-endian table of 528-byte sectors: A6 A5 92 81, count, next free block, pairs,
// zero tail, cut into 512-byte pieces over the sectors' data; each sector's spare 0xFF but
// for the Reed-Solomon bytes at 6-15.
inline std::string SectorTableProblem(const std::vector<uint8_t>& p, uint32_t count, uint32_t next,
                                      const Pairs& pairs, size_t zeroEntries) {
    if (p.size() != 2112) return "page size";
    std::vector<uint8_t> data;  // the sectors' data bytes, back to back
    for (int s = 0; s < 4; ++s) data.insert(data.end(), &p[528 * s], &p[528 * s] + 512);
    if (Le32(&data[0]) != 0x8192A5A6u) return "signature";
    if (Le32(&data[4]) != count) return "count " + std::to_string(Le32(&data[4]));
    if (Le32(&data[8]) != next) return "next free " + std::to_string(Le32(&data[8]));
    size_t at = 12;
    for (const auto& pr : pairs) {
        if (Le32(&data[at]) != pr.first || Le32(&data[at + 4]) != pr.second)
            return "pair at " + std::to_string(at) + ": " + std::to_string(Le32(&data[at])) + " -> " +
                   std::to_string(Le32(&data[at + 4]));
        at += 8;
    }
    (void)zeroEntries;
    for (size_t k = at; k < data.size(); ++k)
        if (data[k] != 0) return "data fill at " + std::to_string(k);
    Rs10 rs;
    for (int s = 0; s < 4; ++s) {
        const uint8_t* sp = &p[528 * s + 512];
        for (int k = 0; k < 6; ++k)
            if (sp[k] != 0xFF) return "spare byte " + std::to_string(k) + " of sector " + std::to_string(s);
        if (std::vector<uint8_t>(sp + 6, sp + 16) != rs.Ecc(&p[528 * s], sp)) return "ECC of sector " + std::to_string(s);
    }
    return "";
}

// The 16-bit table: 81 7E, count, pairs, 0xFF after them to the main end; spare 0xFF but
// for the complemented Hamming code of main bytes 0-511 at 6-8.
inline std::string ShortTableProblem(const std::vector<uint8_t>& p, uint32_t count, const Pairs& pairs) {
    if (p.size() != 2112) return "page size";
    if (p[0] != 0x81 || p[1] != 0x7E) return "signature";
    if (Le16(&p[2]) != count) return "count " + std::to_string(Le16(&p[2]));
    size_t at = 4;
    for (const auto& pr : pairs) {
        if (Le16(&p[at]) != pr.first || Le16(&p[at + 2]) != pr.second)
            return "pair at " + std::to_string(at) + ": " + std::to_string(Le16(&p[at])) + " -> " +
                   std::to_string(Le16(&p[at + 2]));
        at += 4;
    }
    for (size_t k = at; k < 2048; ++k)
        if (p[k] != 0xFF) return "main fill at " + std::to_string(k);
    if (std::vector<uint8_t>(&p[2054], &p[2057]) != HammingS(&p[0])) return "Hamming code";
    for (size_t k = 2048; k < 2112; ++k)
        if ((k < 2054 || k >= 2057) && p[k] != 0xFF) return "spare byte " + std::to_string(k - 2048);
    return "";
}

}  // namespace rbaref
