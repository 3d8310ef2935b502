// Fuzz target: the stored-table readers of "Skip JX BBT MPF V2" (0x110) and "ST Skip Bad
// Blocks" (0x11d), which decode table pages read from the devices. Any page bytes, on either
// bus width, must give a per-block result or none, never a crash, an overrun or a flag for a
// block past the device.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "SchemeDriver.h"
#include "SchemeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool st = data[0] & 1;
    schemetest::Geometry g = schemetest::Geometry::Blocks((data[0] & 4) ? 8192 : 1024);
    if (data[0] & 2) {  // 2048 main words on a 16-bit bus
        g.busWidth = 16;
        g.mainBytes = 4096;
        g.spareBytes = 128;
    }
    schemetest::SchemeDriver d(g);
    for (unsigned n = 1; n <= 16; ++n) {
        const std::string k = "QMP Partition " + std::to_string(n) + " ";
        d.Set(k + "Start", n == 1 ? 0 : 0xFFFFFFFFu);
        d.Set(k + "End", n == 1 ? 9 : 0xFFFFFFFFu);
        d.Set(k + "Length", n == 1 ? 4 : 0);
        d.Set(k + "Attribute", 0);
    }
    if (!d.Build(st ? 0x11d : 0x110).Ok() || !d.Init().Ok()) __builtin_trap();
    BadBlockMgr* m = d.Scheme();
    // The input is the page every DUT returns for every table page (bus words as the
    // algorithm stores them), repeated or cut to one page; with bit 3 it starts with the
    // signature, so the map decoder runs.
    const size_t bytes = size_t(m->m_page_words) * 2;
    std::vector<uint8_t> raw(bytes, 0xFF);
    for (size_t i = 0; i < bytes; ++i) raw[i] = data[1 + i % (size - 1)];
    if (data[0] & 8) {
        const uint8_t jx[6] = {0x42, 0x42, 0x54, 0x00, 0x00, 0x00};
        const uint8_t stSig[6] = {'B', 'b', 't', '0', 0x01, 0xFF};
        const uint8_t* sig = st ? stSig : jx;
        for (size_t k = 0; k < 6; ++k) {
            if (g.busWidth == 16)
                raw[st ? (k ^ 1) : k] = sig[k];
            else
                raw[2 * k + 1] = sig[k];
        }
    }
    std::vector<USHORT> page(bytes / 2);
    std::memcpy(page.data(), raw.data(), bytes);
    schemefuzz::RunTableReader(m, [&](int) { return page.data(); });
    d.Destroy();
    return 0;
}
