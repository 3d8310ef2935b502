// Fuzz entry of the MediaTek V310 scheme (0xe8): the image describes the layout. The input is
// XORed into the parts of a valid small-page image that the scheme decodes: block 0's first
// three main areas (IM header, both tables, the control list), the first code image's CBR
// count and the two file-system region headers with their lists. Whatever they say, the
// scheme must refuse it with a named error or map inside the device.
#include <algorithm>

#include "MtkV310Image.h"
#include "SchemeFuzz.h"
// The test support's image builder, compiled into this program (the fuzz build links only
// the scheme driver).
#include "MtkV310Image.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    schemefuzz::Setup s;
    s.id = 0xe8;
    s.geo = schemetest::Geometry::SmallPage();
    v310test::Layout l = v310test::Default();
    l.pagesPerBlock = s.geo.pagesPerBlock;
    l.mainBytes = s.geo.mainBytes;
    l.spareBytes = s.geo.spareBytes;
    std::vector<uint8_t> img = v310test::Build(l);
    const size_t P = l.PageBytes(), B = l.BlockBytes();
    size_t used = 0;
    auto take = [&](size_t at, size_t n) {
        n = std::min(n, size - used);
        // XORed, so that zero bytes keep the valid layout and the fuzzer starts from it.
        for (size_t i = 0; i < n && at + i < img.size(); ++i) img[at + i] ^= data[used + i];
        used += n;
    };
    for (size_t pg = 0; pg < 3; ++pg) take(pg * P, l.mainBytes);
    take(size_t(l.images[0].start) * B + 16, 8);
    take(size_t(16) * B, 96);
    take(size_t(21) * B, 96);
    s.maxImageBlocks = uint32_t(img.size() / B);
    s.bad = {{4, {1, 14}}, {3, {20, 4095}}, {2, {301}}, {1, {12, 303}}};
    return schemefuzz::RunImage(s, img.data(), img.size());
}
