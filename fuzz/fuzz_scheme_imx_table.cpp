// Fuzz target: the stored-table readers of the i.MX table schemes (0xAD, 0x10E, 0xDC, 0xFC),
// which decode table pages read from the devices, and the image's table page of 0xAD. Any
// page bytes, on either bus width where the layout allows it, must give a per-block result
// or none, never a crash, an overrun or a flag for a block past the device; an image page
// is taken or refused with 552.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "SchemeDriver.h"
#include "SchemeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const ULONG kIds[4] = {0xAD, 0x10E, 0xDC, 0xFC};
    const ULONG id = kIds[data[0] & 3];
    schemetest::Geometry g = schemetest::Geometry::Blocks(1024);
    // 0xAD and 0x10E need 2048 main words: a 16-bit bus only with 4096-byte pages.
    if (data[0] & 4) {
        g.busWidth = 16;
        if (id == 0xAD || id == 0x10E) g.mainBytes = 4096, g.spareBytes = 128;
    }
    schemetest::SchemeDriver d(g);
    const ULONG end2 = id == 0x10E ? 1019 : 1023;
    for (const auto& kv : schemefuzz::QmpPartitionKeys({{0, 9, 4}, {1016, end2, id == 0xAD ? 8u : 2u}}))
        d.Set(kv.first, kv.second);
    d.Set("BBT Enabled", 0);
    d.Set("Debug Messages in Eventlog", data[0] >> 4 & 3);
    if (!d.Build(id).Ok() || !d.Init().Ok()) __builtin_trap();
    BadBlockMgr* m = d.Scheme();
    std::vector<uint8_t> raw = schemefuzz::InputPage(m, data, size);
    // A few inputs carry a signature where the layout has it, so the decoder runs.
    const size_t sigAt = (id == 0xAD || id == 0x10E) ? m->m_main_words / 4 : 512;
    if (data[0] & 0x40) {
        const uint8_t sig[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
        schemefuzz::PutTableBytes(raw, sigAt, sig, 6, g.busWidth == 16);
    }
    schemefuzz::RunTableReader(m, raw);
    // The image's table page of 0xAD: the same bytes as an image block at the top.
    if (id == 0xAD && d.ReportBad({}).Ok()) {
        std::vector<uint8_t> block(g.BlockBytes(), 0xFF);
        for (size_t i = 0; i < block.size() && i < size - 1; ++i) block[i] = data[1 + i];
        if (data[0] & 0x80) std::memcpy(block.data(), "Bbt0\x01\xFF", 6);
        d.ImageBlocksAt(1024, {{1023, block}});
        const schemetest::PageOut p = d.PageData(1023, 0);
        if (p.call.raised && p.call.code != 552) __builtin_trap();
    }
    d.Destroy();
    return 0;
}
