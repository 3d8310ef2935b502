// Fuzz entry of the MediaTek YFR layouts ("MTK YFR/GA7/DU4 Style" and its V306 revision, the
// first input byte picks the scheme and the FMD version): the map table and, under FMD5, the
// region headers and entries the image carries. Image block 0 holds the map table (word 0 at
// byte 16; FMD4: the pattern page, then L and the region-table values from page 1); FMD5
// regions start at image block 3, the file-system partition 3 .. 5.
#include <string>

#include "SchemeFuzz.h"

namespace {
void Part(schemefuzz::Setup& s, unsigned i, ULONG start, ULONG size, ULONG attr) {
    const std::string k = "MTK Partition " + std::to_string(i) + " ";
    s.settings.push_back({k + "Start", start});
    s.settings.push_back({k + "Size", size});
    s.settings.push_back({k + "Attribute", attr});
    s.settings.push_back({k + "Max Blks", 0});
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    schemefuzz::Setup s;
    const uint8_t pick = size > 0 ? data[0] : 0;
    const bool fmd5 = (pick & 1) != 0;
    s.id = (pick & 2) ? 0xB9 : 0xB2;
    s.geo = schemetest::Geometry::SmallPage();  // small blocks: inputs fill several
    s.maxImageBlocks = 6;
    s.settings = {{"FMD Version", fmd5 ? 0x500u : 0u}, {"ECC Version", (pick & 4) ? 2u : 1u}};
    if (fmd5) {
        s.settings.push_back({"Feature set", 1});
        s.settings.push_back({"Map Table Offset", 16});
        s.settings.push_back({"Ex-Header Block", 1 | 2 << 16});
        s.settings.push_back({"Ex-Header Addr", 448});
        s.settings.push_back({"Max Partitions", 3});
        Part(s, 0, 1, 1, 0);
        Part(s, 1, 2, 1, 0x40);
        Part(s, 2, 3, 3, 0x04);
    } else {
        s.settings.push_back({"Feature set", 3});
        s.settings.push_back({"Map Table Offset", 528});
        s.settings.push_back({"FielSystem Start Block", 3});
        s.settings.push_back({"FielSystem Start Physical Block", 8});
        s.settings.push_back({"FileSystem Physical number of Blocks", 512});
        s.settings.push_back({"Max Partitions", 2});
        Part(s, 0, 1, 1, 0);
        Part(s, 1, 2, 1, 0x01);
    }
    s.bad = {{4, {1}}, {2, {3, 4}}, {1, {0x40, 0x41}}};
    return schemefuzz::RunImage(s, data, size);
}
