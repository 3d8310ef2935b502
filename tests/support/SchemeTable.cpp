#include "SchemeTable.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <typeinfo>

#include "MtkReference.h"
#include "MtkV310Image.h"
#include "UbiTestImage.h"

namespace schemetest {

const std::vector<SchemeRow>& SchemeRows() {
#define BUILT true
#define TODO false
#define SCHEME_ROW(ID, NAME, FILE, CLASS, STATE) SchemeRow{ID, NAME, FILE, CLASS, STATE},
    static const std::vector<SchemeRow> rows = {
#include "SchemeTable.inc"
    };
#undef SCHEME_ROW
#undef TODO
#undef BUILT
    return rows;
}

const SchemeRow* SchemeRowOf(ULONG id) {
    for (const SchemeRow& r : SchemeRows())
        if (r.id == id) return &r;
    return nullptr;
}

bool FileNameMatches(const SchemeRow& row, const char* registered) {
    if (registered == nullptr || registered[0] == '\0') return false;
    if (row.file == nullptr) return true;
    if (std::strcmp(row.file, registered) == 0) return true;
    return std::strncmp(row.file, "..\\", 3) != 0 &&
           std::string("..\\") + row.file == registered;
}

namespace {

using Settings = std::vector<std::pair<std::string, ULONG>>;

struct PartitionRow {
    ULONG start, end, length;
};

// The Start, End and Length keys "<prefix> Partition N ..." of partitions 1 to count: the
// given ones first, the others unused (Start and End 0xFFFFFFFF, Length 0).
Settings PartitionKeys(const char* prefix, std::initializer_list<PartitionRow> parts,
                       unsigned count = 16) {
    Settings s;
    const PartitionRow* p = parts.begin();
    for (unsigned n = 1; n <= count; ++n, ++p) {
        const PartitionRow r = p < parts.end() ? *p : PartitionRow{0xFFFFFFFFu, 0xFFFFFFFFu, 0};
        const std::string k = std::string(prefix) + " Partition " + std::to_string(n) + " ";
        s.push_back({k + "Start", r.start});
        s.push_back({k + "End", r.end});
        s.push_back({k + "Length", r.length});
    }
    return s;
}

// The QMP partition keys of `parts` partitions: partition 1 over the whole device (its first
// four blocks data), the others unused.
Settings QmpSweepKeys(unsigned parts) { return PartitionKeys("QMP", {{0, 1023, 4}}, parts); }

// A small layout inside the sweep's four image blocks: partition 1 is blocks 0-1 with one
// data block, partition 2 blocks 2-5 with two; the sweep's bad blocks 3 and 5 fall into
// partition 2's reserve.
Settings SmallLayout(const char* prefix) { return PartitionKeys(prefix, {{0, 1, 1}, {2, 5, 2}}); }

// Nine contiguous partitions of two blocks (one of data), as the flash-layout head names.
Settings NinePartitions() {
    return PartitionKeys("QMP", {{0, 1, 1}, {2, 3, 1}, {4, 5, 1}, {6, 7, 1}, {8, 9, 1},
                                 {10, 11, 1}, {12, 13, 1}, {14, 15, 1}, {16, 17, 1}},
                         9);
}

// The sixteen serial-number area keys: area 1 on (ten bytes at block 1, page 2), the others off.
Settings LoqAreas() {
    Settings s;
    for (unsigned a = 1; a <= 8; ++a) {
        const std::string k = "LOQ Partition " + std::to_string(a) + " ";
        s.push_back({k + "Start", a == 1 ? 2048u * 64u + 2048u * 2u : 0xFFFFFFFFu});
        s.push_back({k + "Size", a == 1 ? 10u : 0u});
    }
    return s;
}

// Code partitions inside the sweep's four image blocks, an empty file-system area at block 8.
Settings MtkSweepKeys() { return MtkPartitionKeys(false, {{0, 2, 1, 0, 0}, {2, 1, 1, 1, 0}, {8, 0, 0, 0, 0}}); }
// FDM 4.5 in FOTA style with version-2 spare bytes: partition 3 placed after partition 2,
// partition 4 two blocks after partition 3's start.
Settings Fdm45SweepKeys() {
    Settings s = MtkPartitionKeys(true, {{0, 1, 1, 0, 0}, {1, 1, 1, 1, 0}, {2, 1, 1, 2, 2}, {3, 1, 1, 1, 0},
                                {8, 0, 0, 0, 0}});
    s.push_back({"Version", 2});
    s.push_back({"Feature set", 0});
    return s;
}

// QMP keys with the "QMP Partition N Attribute" keys the QLMM scheme also requires.
Settings QlmmKeys() {
    Settings s = PartitionKeys("QMP", {{0, 15, 4}});
    for (unsigned n = 1; n <= 16; ++n) s.push_back({"QMP Partition " + std::to_string(n) + " Attribute", 0});
    return s;
}

// An RVN boot header page at the front of a raw block of g: signature, boot block 0, record 0
// naming block 10 (tag 1), record 1 block 0 (so a "BADT" reader takes block 10), the other
// records unused (tag 255).
std::vector<uint8_t> RvnHeaderBlock(const Geometry& g) {
    std::vector<uint8_t> b(g.BlockBytes(), 0xFF);
    const uint32_t spare = g.PageBytes() / (g.mainBytes / 512) - 512;
    auto put = [&](uint32_t d, uint32_t v) {
        const uint32_t r = d + d / 512 * spare;
        for (int i = 0; i < 4; ++i) b[r + i] = uint8_t(v >> (8 * i));
    };
    put(0, 0x400DB1B1u);
    put(52, 0);
    for (uint32_t j = 0; j < 16; ++j) {
        put(96 + 48 * j + 4, j < 2 ? 1 : 255);
        put(96 + 48 * j + 8, j == 0 ? 10 : 0);
    }
    return b;
}

// The header block at dev - 4 and a "BADT" page on block 10.
std::map<uint32_t, std::vector<uint8_t>> RvnTopBlocks(const Geometry& g) {
    std::vector<uint8_t> badt(g.BlockBytes(), 0xFF);
    std::memcpy(badt.data(), "BADT", 4);
    return {{g.blocks - 4, RvnHeaderBlock(g)}, {10, badt}};
}

// "Skip with RVN" on the sweep's four blocks: all four are header blocks.
std::map<uint32_t, std::vector<uint8_t>> RvnFourBlocks(const Geometry& g) {
    std::map<uint32_t, std::vector<uint8_t>> m;
    for (uint32_t b = 0; b < 4; ++b) m[b] = RvnHeaderBlock(g);
    return m;
}

// A 4096 + 224-byte device small enough for a whole-device image: 64 blocks of 8 pages.
Geometry Mx51Shape() {
    Geometry g;
    g.blocks = 64;
    g.pagesPerBlock = 8;
    g.mainBytes = 4096;
    g.spareBytes = 224;
    return g;
}

// XSR-style and Samsung file-system schemes: the Windows CE table on a small 16-bit device,
// and the seven PocketMory areas of one bank (TOC at 2-3, context candidates at 20-23).
Geometry WinCeShape() {
    Geometry g;
    g.blocks = 256;
    g.pagesPerBlock = 16;
    g.mainBytes = 1024;
    g.spareBytes = 32;
    g.busWidth = 16;
    return g;
}
// The GBBM2 XSR scheme on the 16-bit 2048-byte pages it codes per sector: 128 blocks, RBA
// 100-127.
Geometry XsrShape() {
    Geometry g;
    g.blocks = 128;
    g.pagesPerBlock = 8;
    g.busWidth = 16;
    return g;
}
std::vector<std::pair<std::string, ULONG>> PocketMoryAreas() {
    const ULONG area[7][3] = {{0, 1, 2}, {2, 3, 1}, {4, 9, 4}, {10, 19, 8}, {20, 23, 1}, {24, 33, 10}, {34, 99, 60}};
    std::vector<std::pair<std::string, ULONG>> s;
    for (int n = 1; n <= 7; ++n) {
        const std::string k = "PocketMory " + std::to_string(n) + " ";
        s.push_back({k + "Start", area[n - 1][0]});
        s.push_back({k + "End", area[n - 1][1]});
        s.push_back({k + "Length", area[n - 1][2]});
        s.push_back({k + "Option", 0});
    }
    return s;
}

}  // namespace

const std::vector<SweepRow>& SweepRows() {
    static const std::vector<SweepRow> rows = {
#include "SweepSettings.inc"
    };
    return rows;
}

const SweepRow& SweepRowOf(ULONG id) {
    static const SweepRow kDefault{0xFFFFFFFFu, {}};
    for (const SweepRow& r : SweepRows())
        if (r.id == id) return r;
    return kDefault;
}

std::string DynamicTypeName(const void* typeInfo) {
    const std::type_info* ti = static_cast<const std::type_info*>(typeInfo);
    int status = 0;
    char* d = abi::__cxa_demangle(ti->name(), nullptr, nullptr, &status);
    std::string out = (status == 0 && d != nullptr) ? d : ti->name();
    std::free(d);
    return out;
}

}  // namespace schemetest
