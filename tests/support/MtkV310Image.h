// Images for the MediaTek V310 scheme (0xe8), written in the test from the format the scheme
// reads, and the test's own view of the 528-byte sector layout: for the tests, the registry
// sweep and the fuzz entry.
//
// Image (raw pages of main + spare bytes, all fields little-endian, on a 16-bit device every
// byte pair exchanged):
//   image offset 0      the 48-byte IM header: page size, block KiB, I/O width, feature set 0,
//                       FDM 0x0500, ECC 3, IMEX 1, the offsets of the boot-region table, the
//                       image table and the control list, the two table counts
//   tables              16-byte entries {start, count, flags, reserved}, in block 0's main area
//   control list        u32 size, then the physical blocks, from page 1 of block 0
//   first code image    page 0 carries the CBR block count at byte 20
//   file-system region  a 48-byte header (w0 leading blocks, w1 groups, w2 entries, w3 data
//                       blocks, w5 reserve start, w7 table bytes) and its entries
//                       (block << 8 | group) at the start of its first block; its mapping
//                       table at the start of the block after the leading ones
// Every other page carries a pattern that differs per block and page.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Types.h"

namespace v310test {

struct Entry {
    uint32_t start, count, flags, reserved;
};

struct Region {
    uint32_t lead, groups, data, rvdStart, tableBytes;
    std::vector<uint32_t> list;  // (block << 8) | group
    uint8_t tableFill = 0xA5;    // the image's table bytes
};

struct Layout {
    uint32_t pagesPerBlock = 64, mainBytes = 2048, spareBytes = 64, busWidth = 8;
    std::vector<Entry> boot;
    std::vector<Entry> images;
    std::vector<uint32_t> ctrl;  // physical blocks by position
    uint32_t cbr = 1;            // CBR block count in the first code image's page 0
    std::vector<std::vector<Region>> fs;  // per file-system image, its regions
    // IM header fields the tests spoil.
    uint32_t fdmVersion = 0x0500, eccVersion = 3, imexVersion = 1, featureSet = 0;
    uint32_t ioWidth = 0;        // 0 = busWidth
    uint32_t ctrlSize = 0xFFFFFFFF;  // 0xFFFFFFFF = ctrl.size()
    uint32_t blocks = 0;         // image blocks; 0 = to the last block used

    uint32_t PageBytes() const { return mainBytes + spareBytes; }
    uint32_t BlockBytes() const { return PageBytes() * pagesPerBlock; }
    uint32_t TableBlocks(const Region& r) const;
};

// Boot regions 1-2 and 3, code images 4 (CBR, 1 block x 2), 8-9 (mapping table, 0x01) and
// 10-12 (first block last, 0x40), file-system image 16-25 of two regions; the control list
// 0, 1, then 10, 11, ...; region 0 (16-20): one leading block, table block 17, data 18-20 on
// 300-302, reserve 303-307 in groups 0/1; region 1 (21-25): two leading blocks, table 23,
// data 24-25 on 400-401, reserve 402-405.
Layout Default();

std::vector<uint8_t> Build(const Layout& l);

// The registry sweep's image (the default layout).
std::vector<uint8_t> SweepImage(ULONG id);

// Image page from a device page in the sector layout (only whole sectors are read back).
std::vector<uint8_t> FromSectors(const std::vector<uint8_t>& dev, uint32_t mainBytes, uint32_t spareBytes);
// The 52 parity bits of a sector over its bytes 0..519 (from bit 0 of byte 0, the highest
// coefficient), by the generator 0x14523043AB86AB, as bytes 520..526 (low nibble of 526).
std::vector<uint8_t> SectorCode(const uint8_t* sector);

uint32_t Get32(const uint8_t* p);
void Put32(uint8_t* p, uint32_t v);

}  // namespace v310test
