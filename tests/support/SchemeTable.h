// The table of every scheme (SchemeTable.inc) and the per-scheme settings of the registry
// sweep (SweepSettings.inc), for the tests that hold the registry against them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SchemeDriver.h"
#include "Types.h"

namespace schemetest {

struct SchemeRow {
    ULONG id;
    const char* name;   // display name
    const char* file;   // file name; nullptr = none fixed
    const char* cls;    // class whose Construct the entry answers
    bool built;         // registered by now
};

const std::vector<SchemeRow>& SchemeRows();
const SchemeRow* SchemeRowOf(ULONG id);  // nullptr when the table has no such ID
// The registered file name against the row's: equal, or the row's with the "..\" prefix
// when the row gives the bare name; anything non-empty when the row fixes none.
bool FileNameMatches(const SchemeRow& row, const char* registered);

// What the sweep's small job needs to run a scheme: its job settings, and for a scheme that
// runs only on a device of another shape than the job fixture's, that shape. Such a row runs
// the sweep as direct calls on SchemeDriver, with an image as large as that device.
// `blocks`, when set, gives raw image blocks at chosen positions that the scheme needs in
// its image (a boot header near the device top...): the job then programs those blocks over
// the sweep's pattern blocks.
typedef std::map<uint32_t, std::vector<uint8_t>> (*SweepBlocksFn)(const Geometry& g);
struct SweepRow {
    ULONG id;
    std::vector<std::pair<std::string, ULONG>> settings;
    std::optional<Geometry> geometry = std::nullopt;
    SweepBlocksFn blocks = nullptr;
    // A scheme whose layout comes from the image: the image of its job (nullptr: the
    // four-block pattern image).
    std::vector<uint8_t> (*image)(ULONG id) = nullptr;
};
const std::vector<SweepRow>& SweepRows();
// The row of id, or the default row (no settings of its own) when it has none.
const SweepRow& SweepRowOf(ULONG id);

// The demangled name of an object's dynamic type.
std::string DynamicTypeName(const void* typeInfo);

}  // namespace schemetest
