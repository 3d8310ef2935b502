#include "SchemeTable.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <typeinfo>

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
