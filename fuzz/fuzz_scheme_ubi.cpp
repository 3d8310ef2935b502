// Fuzz entry of the UBI image schemes (0xfa, 0x104, 0x11a, 0xfd): the input becomes the header
// block's table (N, records, flags) and decides which image blocks open with a UBI EC header, so
// that the table reader, the selection, the maps, the header pages and the page rules all see
// arbitrary tables. Any table must give a layout inside the range and the device, or a refusal.
#include <cstring>
#include <utility>

#include "SchemeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    static const ULONG kIds[4] = {0xfa, 0x104, 0x11a, 0xfd};
    schemefuzz::Setup s;
    s.id = kIds[data[0] & 3];
    s.geo = schemetest::Geometry::Blocks(64);
    if (data[0] & 4) s.geo.busWidth = 16;
    s.geo.imgBlocks = (data[0] & 8) ? 16 : 64;
    s.maxImageBlocks = 8;
    s.bad = {{4, {ULONG(1 + data[2] % 63)}}, {2, {ULONG(1 + data[3] % 63), ULONG(1 + data[4] % 63)}},
             {1, {ULONG(1 + data[5] % 63)}}};

    const size_t page = s.geo.PageBytes(), block = s.geo.BlockBytes();
    std::vector<uint8_t> img(8 * block, 0xFF);
    // The header block from the input: N, the records, the flags, then the header pages of
    // 0x104 and 0x11a. With bit 0 of data[7] each field is one input byte (small tables that
    // fit the 64-block device), else the fields are taken as raw little-endian words.
    const uint8_t* in = data + 8;
    const size_t n = size - 8;
    size_t pos = 0;
    auto next = [&]() -> uint8_t { return pos < n ? in[pos++] : 0; };
    auto put = [&](size_t at) {
        if (data[7] & 1) {
            img[at] = next(), img[at + 1] = img[at + 2] = img[at + 3] = 0;
        } else {
            for (int i = 0; i < 4; ++i) img[at + i] = next();
        }
    };
    put(4);
    for (size_t r = 0; r < 15; ++r)
        for (size_t f = 0; f < 4; ++f) put(512 + 16 * r + 4 * f);
    for (size_t r = 0; r < 15; ++r) img[752 + r] = next() & 1;
    if (pos < n) std::memcpy(img.data() + page, in + pos, std::min(n - pos, 2 * page));
    // Image blocks 1-7: page 0 an EC header (the scheme's layout) where bit b of data[1] is set.
    // (magic, version 1, VID header offset 2048, data offset 4096; the CRC is not read.)
    uint8_t h[64] = {'U', 'B', 'I', '#', 1};
    h[18] = 0x08, h[22] = 0x10, h[27] = data[6];
    if (s.id == 0xfa)
        for (unsigned i = 0; i < 64; i += 4) std::swap(h[i], h[i + 3]), std::swap(h[i + 1], h[i + 2]);
    for (unsigned b = 1; b < 8; ++b)
        if (data[1] & (1u << b)) std::memcpy(img.data() + b * block, h, sizeof h);
    // Page 1 of block 1 holds data when bit 0 is set (a non-blank block).
    if (data[1] & 1) std::memset(img.data() + block + page, 0x00, 32);
    return schemefuzz::RunImage(s, img.data(), img.size());
}
