/*
 * Builds the bytes of UBI test images and reads them back: a partition table block in
 * little-endian order, erase-counter headers in big-endian order closed by a CRC, and the
 * four-block image that joins the two. EcHeader and DecodeEc use the same field offsets, so a
 * change to one must be made in the other. Reversing words twice gives the original bytes, so
 * ReverseWords both makes the swapped layout and undoes it.
 */
#include "UbiTestImage.h"

#include <cstring>

namespace ubitest {

void Put32LE(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

namespace {
void Put32BE(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}
uint32_t Get32BE(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
}  // namespace

std::vector<uint8_t> HeaderBlock(size_t blockBytes, uint32_t n, const std::vector<Rec>& recs) {
    std::vector<uint8_t> b(blockBytes, 0xFF);
    // Clears the whole table: 15 records of 16 bytes run from 512 to 751 and the flags from 752 to
    // 766, so records not given read as zero.
    std::memset(b.data(), 0, 768);
    Put32LE(b.data() + 4, n);
    for (size_t k = 0; k < recs.size() && k < 15; ++k) {
        uint8_t* r = b.data() + 512 + 16 * k;
        Put32LE(r, recs[k].LStart);
        Put32LE(r + 4, recs[k].LSize);
        Put32LE(r + 8, recs[k].PStart);
        Put32LE(r + 12, recs[k].PSize);
        b[752 + k] = recs[k].flag;
    }
    return b;
}

uint32_t UbiCrc(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return c;
}

std::vector<uint8_t> EcHeader(uint32_t imageSeq, uint32_t vidOffset, uint32_t dataOffset, uint64_t ec) {
    std::vector<uint8_t> h(64, 0);
    std::memcpy(h.data(), "UBI#", 4);
    h[4] = 1;
    Put32BE(h.data() + 8, uint32_t(ec >> 32));
    Put32BE(h.data() + 12, uint32_t(ec));
    Put32BE(h.data() + 16, vidOffset);
    Put32BE(h.data() + 20, dataOffset);
    Put32BE(h.data() + 24, imageSeq);
    // Comes last because the CRC covers the 60 bytes before it.
    Put32BE(h.data() + 60, UbiCrc(h.data(), 60));
    return h;
}

void ReverseWords(uint8_t* p, size_t n) {
    for (size_t i = 0; i + 4 <= n; i += 4) {
        std::swap(p[i], p[i + 3]);
        std::swap(p[i + 1], p[i + 2]);
    }
}

EcDecoded DecodeEc(const uint8_t* src, bool reversed) {
    uint8_t h[64];
    std::memcpy(h, src, 64);
    if (reversed) ReverseWords(h, 64);
    EcDecoded d;
    d.magic.assign(reinterpret_cast<const char*>(h), 4);
    d.version = h[4];
    d.ec = uint64_t(Get32BE(h + 8)) << 32 | Get32BE(h + 12);
    d.vidOffset = Get32BE(h + 16);
    d.dataOffset = Get32BE(h + 20);
    d.imageSeq = Get32BE(h + 24);
    d.crcStored = Get32BE(h + 60);
    d.crcComputed = UbiCrc(h, 60);
    d.zeroPadding = h[5] == 0 && h[6] == 0 && h[7] == 0;
    for (int i = 28; i < 60; ++i) d.zeroPadding = d.zeroPadding && h[i] == 0;
    return d;
}

std::vector<uint8_t> SweepImage(ULONG id) {
    const size_t page = 2112, block = 64 * page;
    std::vector<uint8_t> img = HeaderBlock(block, 1, {{0, 1, 1, 2, 1}});
    img.resize(4 * block, 0xFF);
    std::vector<uint8_t> h = EcHeader(0x5EED);
    // Swapped only after the CRC is in place, since the CRC is taken over the natural byte order.
    if (id == 0xfa) ReverseWords(h.data(), h.size());
    std::memcpy(img.data() + block, h.data(), h.size());     // the volume's first block
    std::memcpy(img.data() + page, h.data(), h.size());      // page 1 of the header block
    return img;
}

}  // namespace ubitest
