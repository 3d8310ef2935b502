// References for the MediaTek layouts' tests, from the formats rather than from a scheme's own
// code: the spare-area codes (parities over bit addresses a = 8j + b), and the placement a
// file-system area must have: per region (256 blocks from `first`) its listed bad blocks,
// cumulative capacities 244 - bad, region(v) = regions with cap <= v, and each table entry on
// the (u+1)-th good block of its region; then each region's first good block (the block that
// carries the region's pattern).
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "AlgorithmTypes.h"

namespace schemetest {

// E bit k: XOR of the data bits whose address has bit k clear; O: bit k set.
inline void MtkParities(const uint8_t* d, size_t n, unsigned bits, uint32_t& E, uint32_t& O) {
    E = O = 0;
    for (size_t j = 0; j < n; ++j)
        for (unsigned b = 0; b < 8; ++b)
            if (d[j] >> b & 1) {
                const uint32_t a = uint32_t(j * 8 + b);
                for (unsigned k = 0; k < bits; ++k) (a >> k & 1 ? O : E) ^= 1u << k;
            }
}
// Version 1: E lo, E hi, O lo, O hi (12 bits, not inverted).
inline std::vector<uint8_t> Code512(const uint8_t* d) {
    uint32_t E, O;
    MtkParities(d, 512, 12, E, O);
    return {uint8_t(E), uint8_t(E >> 8 & 0xF), uint8_t(O), uint8_t(O >> 8 & 0xF)};
}
// Version 2: big-endian (~O & 0x7FF) + 4096 (~E & 0x7FF).
inline std::vector<uint8_t> Code256(const uint8_t* d) {
    uint32_t E, O;
    MtkParities(d, 256, 11, E, O);
    const uint32_t v = (~O & 0x7FFu) | (~E & 0x7FFu) << 12;
    return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}
inline std::vector<uint8_t> Code8(const uint8_t* d) {
    uint32_t E, O;
    MtkParities(d, 8, 7, E, O);
    return {uint8_t(~E & 0x7F), uint8_t(~O & 0x7F)};
}

// The spare area a built 2048 + 64-byte page (8-bit bus) must carry, from its main area and
// the image page's spare bytes. Version 2: two 256-byte codes per sector at 8 + 16i, and on
// a region page the code of the sector's spare bytes at 14 + 16i. Version 1: on a region page
// a code per sector at 8 + 16i and the value word at 4 (where `putValue`), else four codes
// from 44 on and the sum of the spare's first 31 words at 62. The layouts differ in how many
// sectors a region page codes.
inline std::vector<uint8_t> MtkExpectedSpare(const std::vector<uint8_t>& page, std::vector<uint8_t> s, int version,
                                             bool region, int regionSectors, bool putValue, uint32_t value) {
    const uint8_t* m = page.data();
    auto put = [&](size_t at, const std::vector<uint8_t>& c) { std::copy(c.begin(), c.end(), s.begin() + long(at)); };
    if (version == 2) {
        const int sectors = region ? regionSectors : 4;
        for (int i = 0; i < sectors; ++i) {
            put(8 + 16 * i, Code256(m + 512 * i));
            put(11 + 16 * i, Code256(m + 512 * i + 256));
            if (region) put(14 + 16 * i, Code8(s.data() + 16 * i));
        }
        return s;
    }
    if (region) {
        for (int i = 0; i < regionSectors; ++i) put(8 + 16 * i, Code512(m + 512 * i));
        if (putValue)
            for (int k = 0; k < 4; ++k) s[4 + k] = uint8_t(value >> (8 * k));
        return s;
    }
    for (int i = 0; i < 4; ++i) put(44 + 4 * i, Code512(m + 512 * i));
    uint32_t sum = 0;
    for (size_t i = 0; i < 62; i += 2) sum += uint32_t(s[i]) | uint32_t(s[i + 1]) << 8;
    s[62] = uint8_t(sum);
    s[63] = uint8_t(sum >> 8);
    return s;
}


inline std::vector<ULONG> ExpectedFs(ULONG first, ULONG regions, const std::vector<uint32_t>& table,
                                     const std::vector<uint32_t>& bad) {
    auto isBad = [&](ULONG b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); };
    auto nthGood = [&](ULONG from, ULONG n) {  // n from 0
        for (ULONG b = from;; ++b)
            if (!isBad(b) && n-- == 0) return b;
    };
    std::vector<long> cap(regions);
    long c = 0;
    for (ULONG k = 0; k < regions; ++k) {
        long badK = 0;
        for (uint32_t b : bad) badK += b >= first + 256 * k && b < first + 256 * (k + 1);
        cap[k] = (c += 244 - badK);
    }
    std::vector<ULONG> out;
    ULONG r = 0, u = 0;
    for (uint32_t v : table) {
        ULONG k = 0;
        for (long x : cap) k += x <= long(v);
        if (k > r) u = 0;
        r = k;
        ++u;
        out.push_back(nthGood(first + 256 * r, u));
    }
    for (ULONG k = 0; k < regions; ++k) out.push_back(nthGood(first + 256 * k, 0));
    return out;
}

// The MediaTek file-transfer keys of partitions 1 to 16 ("MTK Partition N Start", Size,
// CodeFlag, MFlag; FDM 4.5: MRFlag and Max blocks): the given ones first, the others unused
// with CodeFlag 0.
struct MtkPartitionRow {
    ULONG start, size, codeFlag, flag, max;
};
inline std::vector<std::pair<std::string, ULONG>> MtkPartitionKeys(bool fdm45, const std::vector<MtkPartitionRow>& parts) {
    std::vector<std::pair<std::string, ULONG>> s;
    for (unsigned n = 1; n <= 16; ++n) {
        const MtkPartitionRow r = n <= parts.size() ? parts[n - 1] : MtkPartitionRow{0xFFFFFFFFu, 0, 0, 0, 0};
        const std::string k = "MTK Partition " + std::to_string(n) + " ";
        s.push_back({k + "Start", r.start});
        s.push_back({k + "Size", r.size});
        s.push_back({k + "CodeFlag", r.codeFlag});
        if (fdm45) {
            s.push_back({k + "MRFlag", r.flag});
            s.push_back({k + "Max blocks", r.max});
        } else {
            s.push_back({k + "MFlag", r.flag});
        }
    }
    return s;
}

}  // namespace schemetest
