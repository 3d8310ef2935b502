// "Generic MPF NFC IMX28 BBT" (0x119) on image bytes: the FCB check of block 0, the image's
// DBBT page (block 1 here) and the chip-ID page built from block 2. Input byte 0 picks the
// DBBT and chip-ID switches, so the FCB check also runs without them.
#include <string>

#include "SchemeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    schemefuzz::Setup s;
    s.id = 0x119;
    const uint8_t pick = size > 0 ? data[0] : 0;
    s.settings = schemefuzz::QmpPartitionKeys({{0, 2, 3}, {3, 20, 1}});
    s.settings.push_back({"iMX FCB Copies", 1});
    s.settings.push_back({"iMX FW Starting Block #", 2});
    s.settings.push_back({"iMX DBBT Create?", pick & 1u});
    s.settings.push_back({"ChipID-Programming", (pick >> 1) & 1u});
    s.settings.push_back({"ChipID-Sector", 2});
    s.settings.push_back({"Debug Messages in Eventlog", (pick >> 2) & 3u});
    s.pages = {0, 1, 4};
    return schemefuzz::RunImage(s, data, size);
}
