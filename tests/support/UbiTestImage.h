// Images for the UBI image schemes (0xfa, 0x104, 0x11a, 0xfd), written from the format the
// schemes read, and a decoder of UBI erase-counter headers written from the UBI format: for the
// tests, the registry sweep and nothing else.
//
// Image: block 0 is the header block (N at byte 4, 15 records of {LStart, LSize, PStart, PSize}
// from byte 512, 15 flag bytes from 752, all little-endian), then the partitions' data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Types.h"

namespace ubitest {

struct Rec {
    uint32_t LStart, LSize, PStart, PSize;
    uint8_t flag;  // 1 = UBI
};

// A raw header block of blockBytes (0x00 in the table area, 0xFF elsewhere): N, the records
// given (the others left 0), their flags.
std::vector<uint8_t> HeaderBlock(size_t blockBytes, uint32_t n, const std::vector<Rec>& recs);
void Put32LE(uint8_t* p, uint32_t v);

// CRC-32 as UBI computes it (reflected 0xEDB88320, register from 0xFFFFFFFF, no final
// inversion), bit by bit.
uint32_t UbiCrc(const uint8_t* p, size_t n);

// A UBI EC header (64 bytes, natural big-endian layout) with its CRC.
std::vector<uint8_t> EcHeader(uint32_t imageSeq, uint32_t vidOffset = 2048,
                              uint32_t dataOffset = 4096, uint64_t ec = 0);
// Each 4-byte group reversed (0xfa's layout).
void ReverseWords(uint8_t* p, size_t n);

struct EcDecoded {
    std::string magic;
    uint32_t version = 0;
    uint64_t ec = 0;
    uint32_t vidOffset = 0, dataOffset = 0, imageSeq = 0;
    uint32_t crcStored = 0, crcComputed = 0;
    bool zeroPadding = false;  // bytes 5-7 and 28-59 zero
    bool Ok() const { return crcStored == crcComputed; }
};
// Decodes 64 header bytes; reversed: the bytes are in 0xfa's word-reversed layout.
EcDecoded DecodeEc(const uint8_t* p, bool reversed);

// The registry sweep's image for a UBI scheme: four blocks of this device, one UBI partition
// {0, 1, 1, 2} with its volume's header in image block 1 (and in page 1 of the header block for
// the schemes that take it from there).
std::vector<uint8_t> SweepImage(ULONG id);

}  // namespace ubitest
