// Fuzz target: the RVN boot header readers of "Skip with RVN", "Skip_MX31" and "Skip_MX51".
// The input is the header block's first bytes (signature forced on by bit 0 of the first
// byte, so the record checks run); any header must give a refusal or translations inside
// the device and whole pages, never a crash, an overrun or a block past the device end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "SchemeDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const ULONG kIds[3] = {0x54, 0x86, 0xB1};
    const ULONG id = kIds[(data[0] >> 1) % 3];
    schemetest::Geometry g;
    g.blocks = 16;
    g.maxBad = 2;
    g.pagesPerBlock = 8;
    if (id == 0xB1) g.mainBytes = 4096, g.spareBytes = 224;
    if (id == 0x54) g.imgBlocks = 8;
    schemetest::SchemeDriver d(g);
    std::vector<uint8_t> head(g.BlockBytes(), 0xFF);
    std::memcpy(head.data(), data + 1, std::min(size - 1, head.size()));
    if (data[0] & 1) {
        const uint8_t sig[4] = {0xB1, 0xB1, 0x0D, 0x40};
        std::memcpy(head.data(), sig, 4);
    }
    std::map<uint32_t, std::vector<uint8_t>> at;
    if (id == 0x54)
        for (uint32_t b = 0; b < 8; ++b) at[b] = head;
    else
        at[g.blocks - 4] = head;
    d.ImageBlocksAt(g.blocks, at);
    const schemetest::Call c = d.Start(id, {{4, {1}}, {3, {14, 15}}});
    auto allowed = [](const schemetest::Call& k) {
        return k.Ok() || k.code == 552 || k.code == 553 || k.code == 40 || k.code == 545;
    };
    if (!allowed(c)) __builtin_trap();
    if (c.Ok()) {
        const ULONG prog = d.ProgBlocks();
        for (ULONG l = 0; l < prog; ++l) {
            const std::array<ULONG, 5> p = d.Translate(l);
            for (unsigned s = 1; s <= 4; ++s)
                if (p[s] != schemetest::kNone && p[s] >= g.blocks) __builtin_trap();
        }
        for (ULONG blk = 0; blk < prog; ++blk)
            for (ULONG pg : {0u, 1u}) {
                const schemetest::PageOut o = d.PageData(blk, pg);
                if (!allowed(o.call)) __builtin_trap();
            }
    }
    d.Destroy();
    return 0;
}
