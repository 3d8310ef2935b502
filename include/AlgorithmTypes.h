// Enumerations shared with the host.
#pragma once
#include "Types.h"

struct AlgorithmTypes {
    enum ALGO_TYPE_E : u32 {
        ALGO_TYPE_BASE = 1,   // two-argument ZrAlgorithm constructor
        ALGO_TYPE_FLASH = 2,  // FlashAlg
        ALGO_TYPE_NAND = 5,   // StdNand
    };
    // Bit 31 of the algorithm type word: the object lives in the board layer's pool.
    static constexpr u32 ALGO_TYPE_POOL_FLAG = 0x80000000u;

    enum DEV_OP_E : int {
        ID_CHECK = 0,
        BLANK_CHECK = 1,
        ERASE = 2,
        PROGRAM = 3,
        VERIFY = 5,
        READ = 6,          // device read; also the reason schemes give for bad blocks
        BB_INFO_READ = 7,  // reading a scheme's bad-block information failed
        NO_OP = 23,        // no failure recorded
    };

    typedef u8 OSC_FREQ_E;  // 8-bit oscillator frequency code

    enum ALG_SUPPORT_QUERY_E : int {
        ALG_SUPPORT_BASIC = 0,  // always true
        ALG_SUPPORT_TL = 2,     // Turbo-Lane streaming program and verify
    };
};

enum PROG_API_TYPE_E : int {
    PROG_API_TYPE_BASE = 1,   // two-argument constructor
    PROG_API_TYPE_FLASH = 2,  // the host API is a FlashProgAPI
};

enum PIN_LEVEL_E : int { PIN_LEVEL_LOW = 0, PIN_LEVEL_HIGH = 1 };

// Pin identifiers as the device tables and the host use them (31 = no connection).
typedef u32 PIN_NAME_E;
