// The host side of the board's mass storage, as the board sees it: where the image bytes
// come from, and the host's image-stream requests (query, advance, seek) that the board
// answers. The host stand-in implements it; the board knows nothing else of the host.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "Types.h"

namespace sim {

class ImageStreamHost {
public:
    // The board's answer to one image-stream request of the module (cmd 1 query, 2 advance,
    // 3 seek); returns what the host returns to the module.
    typedef std::function<int(int cmd, u64* a, u64* position, u64* c)> Handler;

    virtual ~ImageStreamHost() {}
    // Copies up to n image bytes from pos into dst; returns the count (0 past the end).
    virtual size_t ImageStreamRead(uint64_t pos, uint8_t* dst, size_t n) = 0;
    // From now on the host's image-stream requests go to the handler.
    virtual void ImageStreamHandlerSet(Handler handler) = 0;
};

}  // namespace sim
