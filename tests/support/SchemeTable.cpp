#include "SchemeTable.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <typeinfo>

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

const SweepRow& SweepRowOf(ULONG id) {
    static const SweepRow kDefault{0xFFFFFFFFu, {}};
    static const std::vector<SweepRow> rows = {
#include "SweepSettings.inc"
    };
    for (const SweepRow& r : rows)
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
