/*
 * Turns a Layout description into a raw flash image held in memory. Build first fills every page
 * with a pattern, then overwrites parts of it with the header, tables, control list, block count
 * and file-system regions, so the fill has to come first and the 16-bit byte exchange last.
 * Default supplies the standard Layout. FromSectors and SectorCode stand apart from Build and work
 * on the 528-byte sector form of a device page.
 */
#include "MtkV310Image.h"

#include <algorithm>

namespace v310test {

uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Rounds up over main bytes only, because tables skip the spare areas. With 64 pages of 2048 bytes
// a block holds 131072, so 64 table bytes take one block and 0 take none.
uint32_t Layout::TableBlocks(const Region& r) const {
    const uint32_t blockMain = pagesPerBlock * mainBytes;
    return (r.tableBytes + blockMain - 1) / blockMain;
}

Layout Default() {
    Layout l;
    l.boot = {{1, 2, 0, 3}, {3, 1, 0, 2}};
    l.images = {{4, 4, 0, 4}, {8, 2, 0x01, 0}, {10, 3, 0x40, 0}, {16, 10, 0x04, 0}};
    l.ctrl = {0, 1};
    // From position 2 on, position k holds block k + 8. The 192 entries and the size word make 772
    // bytes, which fit on page 1.
    for (uint32_t b = 10; b < 200; ++b) l.ctrl.push_back(b);
    // The regions span 1 + 1 + 3 and 2 + 1 + 2 blocks, together the 10 blocks of the image entry
    // at 16. Changing one means changing that entry too.
    Region r0{1, 2, 3, 3, 64, {}, 0xA5};
    r0.list = {300 << 8 | 0, 301 << 8 | 1, 302 << 8 | 0, 303 << 8 | 0, 304 << 8 | 1,
               305 << 8 | 0, 306 << 8 | 1, 307 << 8 | 0};
    Region r1{2, 2, 2, 2, 64, {}, 0x5A};
    r1.list = {400 << 8 | 0, 401 << 8 | 1, 402 << 8 | 0, 403 << 8 | 1, 404 << 8 | 0, 405 << 8 | 0};
    l.fs = {{r0, r1}};
    return l;
}

std::vector<uint8_t> Build(const Layout& l) {
    const uint32_t P = l.PageBytes(), B = l.BlockBytes(), M = l.mainBytes;
    uint32_t blocks = l.blocks;
    if (blocks == 0) {
        for (const Entry& e : l.boot) blocks = std::max(blocks, e.start + e.count);
        // An image reserves at least two copies of cbr blocks even when its entry counts fewer.
        // The default layout ends at 16 + 10, giving 26 blocks.
        for (const Entry& e : l.images) blocks = std::max(blocks, e.start + std::max(e.count, 2 * l.cbr));
        // Block 0 is written below whatever the layout holds, so an empty one still needs a block.
        blocks = std::max<uint32_t>(blocks, 1);
    }
    std::vector<uint8_t> img(size_t(blocks) * B);
    for (uint32_t b = 0; b < blocks; ++b)
        for (uint32_t p = 0; p < l.pagesPerBlock; ++p) {
            uint8_t* pg = img.data() + size_t(b) * B + size_t(p) * P;
            for (uint32_t i = 0; i < M; ++i) pg[i] = uint8_t(b * 7 + p * 3 + i);
            // Spare bytes: each sector's first two (its block indicator) erased.
            for (uint32_t i = M; i < P; ++i) pg[i] = ((i - M) & 0xF) < 2 ? 0xFF : uint8_t(0xC0 + (i & 0xF));
        }
    // Block 0: header at 0, the two tables at 64 and 64 + 16 n, the control list on page 1.
    uint8_t* h = img.data();
    // Only the main area is cleared; the spare bytes of page 0 keep their pattern. Both tables
    // must fit in this area, as their entries are written without a bounds check.
    std::fill(h, h + M, 0);
    h[0] = uint8_t(M);
    h[1] = uint8_t(M >> 8);
    const uint32_t kib = (l.pagesPerBlock * M) >> 10;
    h[2] = uint8_t(kib);
    h[3] = uint8_t(kib >> 8);
    Put32(h + 8, (l.ioWidth ? l.ioWidth : l.busWidth) | l.featureSet << 8);
    Put32(h + 12, l.fdmVersion | l.eccVersion << 16);
    Put32(h + 16, l.imexVersion);
    const uint32_t bootAt = 64, imgAt = 64 + 16 * uint32_t(l.boot.size());
    Put32(h + 32, bootAt);
    Put32(h + 36, imgAt);
    // The control list offset counts raw bytes, spare included: 2112 for a 2048 + 64 page.
    Put32(h + 40, P);
    h[44] = uint8_t(l.boot.size());
    h[45] = uint8_t(l.boot.size() >> 8);
    h[46] = uint8_t(l.images.size());
    h[47] = uint8_t(l.images.size() >> 8);
    auto putEntry = [&](uint8_t* p, const Entry& e) {
        Put32(p, e.start);
        Put32(p + 4, e.count);
        Put32(p + 8, e.flags);
        Put32(p + 12, e.reserved);
    };
    for (size_t k = 0; k < l.boot.size(); ++k) putEntry(h + bootAt + 16 * k, l.boot[k]);
    for (size_t k = 0; k < l.images.size(); ++k) putEntry(h + imgAt + 16 * k, l.images[k]);
    // The control list in main areas from page 1 on.
    std::vector<uint8_t> ctrl(4 + 4 * l.ctrl.size());
    // A ctrlSize set by the test changes only this word; the entries of l.ctrl are all written
    // regardless.
    Put32(ctrl.data(), l.ctrlSize == 0xFFFFFFFF ? uint32_t(l.ctrl.size()) : l.ctrlSize);
    for (size_t i = 0; i < l.ctrl.size(); ++i) Put32(ctrl.data() + 4 + 4 * i, l.ctrl[i]);
    for (size_t i = 0; i < ctrl.size(); ++i) {
        // List bytes step over the spare area: with 2048 main bytes, byte 2048 lands at the start
        // of page 2. Bytes past the end of block 0 are dropped.
        const size_t page = 1 + i / M;
        if (page < l.pagesPerBlock) img[page * P + i % M] = ctrl[i];
    }
    // The CBR count.
    size_t firstCode = l.images.size();
    for (size_t i = 0; i < l.images.size(); ++i)
        if (!(l.images[i].flags & 0x04)) {
            firstCode = i;
            break;
        }
    // The count is written only when the very first image lacks flag 0x04 and its first 24 bytes
    // lie inside the image.
    if (firstCode == 0 && !l.images.empty() && size_t(l.images[0].start) * B + 24 <= img.size())
        Put32(img.data() + size_t(l.images[0].start) * B + 20, l.cbr);
    // File-system regions: the entries from the first flagged 0x04 on.
    size_t firstFs = l.images.size();
    for (size_t i = 0; i < l.images.size(); ++i)
        if (l.images[i].flags & 0x04) {
            firstFs = i;
            break;
        }
    // Region lists pair with images by position from the first flagged one, whatever flags the
    // later images carry.
    for (size_t i = firstFs; i < l.images.size() && i - firstFs < l.fs.size(); ++i) {
        uint32_t at = l.images[i].start;
        for (const Region& r : l.fs[i - firstFs]) {
            // A region whose first block would pass the image end stops the rest of this list,
            // since their start blocks lie further on.
            if (size_t(at + 1) * B > img.size()) break;
            uint8_t* rh = img.data() + size_t(at) * B;
            std::fill(rh, rh + 48 + 4 * r.list.size(), 0);
            const uint32_t w[12] = {r.lead, r.groups, uint32_t(r.list.size()), r.data, 0, r.rvdStart, 0, r.tableBytes};
            for (int k = 0; k < 12; ++k) Put32(rh + 4 * k, w[k]);
            for (size_t k = 0; k < r.list.size(); ++k) Put32(rh + 48 + 4 * k, r.list[k]);
            const uint32_t tb = at + r.lead;
            for (uint32_t x = 0; x < r.tableBytes; ++x) {
                const size_t off = size_t(tb) * B + size_t(x / M) * P + x % M;
                if (off < img.size()) img[off] = uint8_t(r.tableFill + x);
            }
            // The next region begins right behind this one's data: 16 + 1 + 1 + 3 = 21 for the
            // default.
            at += r.lead + l.TableBlocks(r) + r.data;
        }
    }
    // Exchanging pairs last lets all the code above use plain byte offsets; spare bytes are
    // exchanged too.
    if (l.busWidth == 16)
        for (size_t i = 0; i + 1 < img.size(); i += 2) std::swap(img[i], img[i + 1]);
    return img;
}

std::vector<uint8_t> SweepImage(ULONG) { return Build(Default()); }

std::vector<uint8_t> FromSectors(const std::vector<uint8_t>& dev, uint32_t mainBytes, uint32_t spareBytes) {
    std::vector<uint8_t> page(dev.size(), 0xFF);
    // The scarcest of device bytes, main area and spare area sets the sector count; a 2112-byte
    // page with 2048 + 64 gives 4. Bytes no sector fills stay 0xFF.
    const uint32_t n = std::min({uint32_t(dev.size()) / 528, mainBytes / 512, spareBytes / 16});
    for (uint32_t k = 0; k < n; ++k) {
        std::copy(dev.begin() + 528 * k, dev.begin() + 528 * k + 512, page.begin() + 512 * k);
        std::copy(dev.begin() + 528 * k + 512, dev.begin() + 528 * k + 528, page.begin() + mainBytes + 16 * k);
    }
    return page;
}

std::vector<uint8_t> SectorCode(const uint8_t* sector) {
    // The generator has its top term at bit 52, which the 52-bit register cannot hold, so the mask
    // removes it before the exclusive-or.
    const uint64_t g = 0x14523043AB86ABull, mask = (1ull << 52) - 1;
    uint64_t r = 0;
    for (int i = 0; i < 520; ++i)
        for (int b = 0; b < 8; ++b) {
            // Feeding the data bit in at the top end means no 52 zero bits have to be appended
            // after the data.
            const uint64_t fb = ((r >> 51) ^ (sector[i] >> b)) & 1;
            r = (r << 1) & mask;
            if (fb) r ^= g & mask;
        }
    std::vector<uint8_t> out(7, 0);
    // Register bit 51 becomes bit 0 of the first byte and register bit 0 becomes bit 3 of the
    // seventh, whose high nibble stays zero.
    for (int n = 0; n < 52; ++n)
        if ((r >> (51 - n)) & 1) out[size_t(n / 8)] = uint8_t(out[size_t(n / 8)] | (1u << (n % 8)));
    return out;
}

}  // namespace v310test
