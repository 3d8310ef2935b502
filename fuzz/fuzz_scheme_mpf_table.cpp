// Fuzz target: the stored-table reader of "MPF MECC", which decodes table pages read from
// the devices. Any page bytes, on either bus width, must give a per-block result or none,
// never a crash, an overrun or a flag for a block past the device.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "SchemeDriver.h"
#include "SchemeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    schemetest::Geometry g = schemetest::Geometry::Blocks(1024);
    if (data[0] & 1) g.busWidth = 16;
    schemetest::SchemeDriver d(g);
    for (const auto& kv : schemefuzz::QmpPartitionKeys({{0, 9, 4}, {1016, 1023, 2}})) d.Set(kv.first, kv.second);
    d.Set("BBT Enabled", 0);
    d.Set("Debug Messages in Eventlog", data[0] >> 1 & 3);
    if (!d.Build(0xEA).Ok() || !d.Init().Ok()) __builtin_trap();
    BadBlockMgr* m = d.Scheme();
    // The input is the page every DUT returns (bus words as the algorithm stores them),
    // repeated or cut to one page; a few of its bytes carry the signature so the decoder runs.
    const size_t bytes = size_t(m->m_page_words) * 2;
    std::vector<uint8_t> raw(bytes, 0xFF);
    for (size_t i = 0; i < bytes; ++i) raw[i] = data[1 + i % (size - 1)];
    if (data[0] & 8) {
        const uint8_t sig[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
        for (int k = 0; k < 6; ++k) {
            const size_t at = 512 + size_t(k);
            if (g.busWidth == 16)
                raw[at ^ 1] = sig[k];
            else
                raw[2 * at + 1] = sig[k];
        }
    }
    std::vector<USHORT> page(bytes / 2);
    std::memcpy(page.data(), raw.data(), bytes);
    schemefuzz::RunTableReader(m, [&](int) { return page.data(); });
    d.Destroy();
    return 0;
}
