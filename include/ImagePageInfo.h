// The host's record of one window of the page image, handed to Program, Verify and Read
// and on to the schemes' page-data queries.
#pragma once
#include "Types.h"

struct ImagePageInfo {
    UCHAR* beg_data_p;   // first byte of the page-image buffer
    UCHAR* end_data_p;   // last valid byte of the buffer
    u32 img_offset_lo;   // image byte offset of beg_data_p, low word
    u32 first_sector;    // first sector (erase block) the buffer covers
    u32 num_sectors;     // number of sectors the buffer covers
    UCHAR page_flags0;   // host flags, not read by this system
    UCHAR page_flags1;
    u16 page_flags2;
    u16 page_flags3;
    UCHAR page_flags4;
    u32 img_offset_hi;   // image byte offset, high word
    u32 src_kind;        // 4 = the image may be streamed (Turbo-Lane path allowed)
    u64 stream_offset;   // stream byte position for a seek; all ones = use img_offset_hi:lo

    static constexpr u32 SRC_KIND_STREAM = 4;
    static constexpr u64 STREAM_OFFSET_NONE = ~0ull;
};
