// Fuzz target: the bitmap reader of the ICERA boot layouts ("BBM ICERA" and "BBM ICERA 4bit
// ECC"), which decodes the bitmap pages read back from the devices. Any page bytes, on
// either bus width, must give a per-block result or none, never a crash, an overrun or a
// flag for a block past the device.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "EccIcera.h"
#include "SchemeDriver.h"
#include "SchemeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    schemetest::Geometry g = schemetest::Geometry::Blocks(1024);
    if (data[0] & 1) g.busWidth = 16;
    const bool fourBit = data[0] & 2;
    schemetest::SchemeDriver d(g);
    d.Set("ICERA: Header Copies", 2 + (data[0] >> 4 & 3));  // one copy allows no header bad block at all
    if (!d.Build(fourBit ? 0xF0 : 0x98).Ok() || !d.Init().Ok()) __builtin_trap();
    BadBlockMgr* m = d.Scheme();
    // The input is the page every DUT returns, in stream order, repeated or cut to one page.
    const size_t bytes = g.PageBytes();
    std::vector<uint8_t> stream(bytes);
    for (size_t i = 0; i < bytes; ++i) stream[i] = data[1 + i % (size - 1)];
    // Give it the right codes now and then, so the bitmap itself is decoded.
    if (data[0] & 4) {
        const size_t slices = bytes / 528;
        for (size_t s = 0; s < slices; ++s) {
            uint8_t* slot = &stream[g.mainBytes + 16 * s + 8];
            if (fourBit) {
                u32 p[2];
                IceraSliceParity(&stream[528 * s], s + 1 == slices ? 520 : 528, p);
                for (int k = 0; k < 4; ++k) slot[k] = uint8_t(p[0] >> (8 * k)), slot[4 + k] = uint8_t(p[1] >> (8 * k));
            } else {
                slot[0] = slot[1] = 0;
                const ULONG c = mphalnand_ECCCalculate(&stream[528 * s], 528);
                slot[0] = uint8_t(c), slot[1] = uint8_t(c >> 8);
            }
        }
    }
    // Bus words as the algorithm stores them: a byte of an 8-bit bus in the low half of its
    // big-endian word; a 16-bit word with the stream's two bytes exchanged.
    std::vector<uint8_t> raw(size_t(m->m_page_words) * 2, 0xFF);
    for (size_t i = 0; i < bytes; ++i) {
        if (g.busWidth == 16)
            raw[i ^ 1] = stream[i];
        else
            raw[2 * i + 1] = stream[i];
    }
    std::vector<USHORT> page(raw.size() / 2);
    std::memcpy(page.data(), raw.data(), raw.size());
    schemefuzz::RunTableReader(m, [&](int) { return page.data(); });
    d.Destroy();
    return 0;
}
