// Codes that cross the host boundary: error codes raised through
// FlashProgAPI::ExceptionThrow, and the result codes of the device operations.
#pragma once
#include "Types.h"

enum : UINT {
    ERR_POOL_EXHAUSTED = 31,   // board-layer object pool full
    ERR_INTERNAL = 32,         // internal check failed ("assert failed: ...")
    ERR_NOT_SUPPORTED = 33,    // operation not provided (no message)
    ERR_BOARD_TYPE = 37,       // controller board not recognised
    ERR_BAD_ARGUMENT = 39,     // argument outside its range (no message)
    ERR_OUT_OF_RANGE = 40,     // block or page outside the device or programmed range
    ERR_IMAGE_TOO_LARGE = 41,  // image larger than the area that holds it
    ERR_WORKSPACE = 545,       // host work space or table memory too small
    ERR_BAD_DATA = 552,        // image, table or device feature not usable
    ERR_ALG_FAILED = 553,      // missing/invalid job setting, layout, memory or device failure
    ERR_STREAM_SEEK = 689,     // host refused an image-stream seek (no message)
};

enum : int {
    OP_OK = 0,
    OP_ABORTED = 1,
    OP_BLANK_FAIL = 3,
    OP_PROG_FAIL = 6,
    OP_ERASE_FAIL = 10,
    OP_VERIFY_FAIL = 11,
    OP_READ_FAIL = 12,
};
