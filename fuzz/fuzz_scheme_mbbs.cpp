// Fuzz target: the table readers of the per-partition rule schemes ("ALG_MBBS" with the
// BCH-4 table pair, and the mixed style with BB-map blocks), which decode pages read back
// from the devices. Any page bytes, on either bus width, give a per-block result or none,
// never a crash, an overrun or a flag for a block past the device.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "SchemeDriver.h"
#include "SchemeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    schemetest::Geometry g = schemetest::Geometry::Blocks(1024);
    if (data[0] & 1) g.busWidth = 16;
    const bool mixed = (data[0] & 2) != 0;
    schemetest::SchemeDriver d(g);
    if (mixed) {
        d.Set("QMP Partition 1 Start", 0);
        d.Set("QMP Partition 1 End", 9);
        d.Set("QMP Partition 1 Length", 4);
        d.Set("QMP Partition 2 Start", 1000);
        d.Set("QMP Partition 2 End", 1023);
        d.Set("QMP Partition 2 Length", 2);
        d.Set("QMP Partition 2 Style", (data[0] & 4) ? 3 : 2);
    } else {
        d.Set("ALG_MBBS: Partition 0 Start", 0);
        d.Set("ALG_MBBS: Partition 0 Length", 3);
        d.Set("ALG_MBBS: Partition 0 Size", 3);
    }
    if (!d.Build(mixed ? 0x9C : 0xF9).Ok() || !d.Init().Ok()) __builtin_trap();
    BadBlockMgr* m = d.Scheme();
    std::vector<uint8_t> raw = schemefuzz::InputPage(m, data, size);
    // A signature where each reader looks, so the decoders run.
    if (data[0] & 8) {
        const size_t at = mixed ? 514 : 2104;
        const uint8_t sig[4] = {0x42, 0x62, 0x74, 0x30};
        schemefuzz::PutTableBytes(raw, at, sig, 4, g.busWidth == 16);
    }
    schemefuzz::RunTableReader(m, raw);
    if (!d.Destroy().Ok()) __builtin_trap();
    return 0;
}
