// Fuzz target: the table-pair reader of "BBM ZIMG", which decodes table pages read from the
// devices ("Bbt0" first, "1tbB" where it failed). Any page bytes, on either bus width, must
// give a per-block result or none, never a crash, an overrun or a flag past the device.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "SchemeDriver.h"
#include "SchemeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    schemetest::Geometry g = schemetest::Geometry::Blocks(1024);
    if (data[0] & 1) g.busWidth = 16;
    schemetest::SchemeDriver d(g);
    for (const auto& kv : schemefuzz::QmpPartitionKeys({{0, 9, 4}, {10, 19, 4}, {20, 29, 4}})) d.Set(kv.first, kv.second);
    d.Set("Debug Messages in Eventlog", data[0] >> 1 & 3);
    if (!d.Build(0x4B).Ok() || !d.Init().Ok()) __builtin_trap();
    BadBlockMgr* m = d.Scheme();
    // The input is the page every DUT returns (two pages: the second from data[1] on),
    // with the signature planted on request so the decoder runs.
    const size_t bytes = size_t(m->m_page_words) * 2;
    const size_t sig = m->m_main_bytes + 8;
    std::vector<USHORT> page[2];
    for (int q = 0; q < 2; ++q) {
        std::vector<uint8_t> raw(bytes, 0xFF);
        for (size_t i = 0; i < bytes; ++i) raw[i] = data[2 + (i + size_t(q) * 7) % (size - 2)];
        if (data[1] & (1 << q)) {
            const uint8_t* s = q == 0 ? reinterpret_cast<const uint8_t*>("Bbt0\x01")
                                      : reinterpret_cast<const uint8_t*>("1tbB\x01");
            for (size_t k = 0; k < 5; ++k) {
                const size_t at = sig + k;
                if (g.busWidth == 16)
                    raw[at ^ 1] = s[k];
                else
                    raw[2 * at + 1] = s[k];
            }
        }
        page[q].resize(bytes / 2);
        std::memcpy(page[q].data(), raw.data(), bytes);
    }
    schemefuzz::RunTableReader(m, [&](int i) { return page[i].data(); });
    d.Destroy();
    return 0;
}
