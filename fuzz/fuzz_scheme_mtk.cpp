// Fuzz entry of the MediaTek file-transfer layouts ("MTK File Trans format" and "MTK NAND
// FDM 4.5", the first input byte picks one): the region table the image carries. The area is
// one region from block 0 with two file-system blocks, so the table sits in image block 3 and
// the input's fourth block is the table; any values must place blocks inside their regions
// or fail the socket.
#include <string>

#include "SchemeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    schemefuzz::Setup s;
    const bool fdm45 = size > 0 && (data[0] & 1);
    s.id = fdm45 ? 0x9d : 0x63;
    s.geo = schemetest::Geometry::SmallPage();  // small blocks: inputs fill several
    for (unsigned n = 1; n <= 16; ++n) {
        const std::string k = "MTK Partition " + std::to_string(n) + " ";
        const bool fs = n == 1;
        s.settings.push_back({k + "Start", fs ? 0 : 0xFFFFFFFFu});
        s.settings.push_back({k + "Size", fs ? 256 : 0});
        s.settings.push_back({k + "CodeFlag", 0});
        s.settings.push_back({k + (fdm45 ? "MRFlag" : "MFlag"), fdm45 ? 0 : 2});
        if (fdm45) s.settings.push_back({k + "Max blocks", fs ? 2 : 0});
    }
    s.settings.push_back({"Version", size > 1 ? ULONG(data[1] & 3) : 1});
    s.settings.push_back({"Feature set", 1});
    s.bad = {{4, {1}}, {2, {3, 4}}, {1, {0x40, 0x41}}};
    return schemefuzz::RunImage(s, data, size);
}
