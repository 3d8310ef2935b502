// Device file of the 1-Gbit, 8-bit, 2048 + 64-byte-page NAND device in its 63-ball package
// (64 pages per block, 1024 blocks): its parameter tables and the factory the module's
// process calls.
#include "DevRecords.h"
#include "LmSignals.h"
#include "StdNand.h"
#include "ZrAlgorithm.h"

namespace {

DEVPARMS _parms = {
    1,           // host word
    0x0217,      // AdapterNum: the 63-ball adapter with the spare-area enable on pin 0xA9
    100, 0,      // host bytes
    0x00AD,      // MakerCode
    0x00A1,      // DeviceCode
    8,           // DataWidth
    0,           // reserved
    0x08400000,  // DevBytes: 1024 blocks x 64 pages x 2112 bytes
    1024,        // NumBlocks
    63,          // DEVPINS entries
    0x00BE,      // Supply1Level
    0x0320,      // Supply2Level
    0x00AF,      // Supply3Level
    0,           // host word
    5000,        // EraseTimeout (status polls)
    500,         // ProgTimeout (status polls)
    3,           // host word
    0x8000,      // BBMarkDefault: mark at spare byte 0
    0x00000001,  // ReadFlags: two-cycle page read
    0x00000001,  // CmdFlags: reset before each program command
    0x00000000,  // AlgFlags
    {0, 0, 0, 0, 0},
};

DEVPINS MakePins() {
    DEVPINS p;
    for (DEVPIN& e : p.Entry) e = {31, 0};
    const struct {
        int index;
        u32 pin, kind;
    } used[] = {
        {0, 12, 1},   {1, 0xA5, 1}, {3, 0x100A0, 1}, {4, 0xA6, 4}, {5, 15, 1},  {7, 0xA7, 4},
        {8, 0xA4, 1}, {31, 32, 4},  {35, 1, 10},     {37, 33, 4},  {39, 1, 10}, {40, 37, 4},
        {41, 39, 4},  {42, 3, 11},  {43, 34, 4},     {44, 35, 4},  {45, 36, 4}, {46, 38, 4},
        {47, 3, 11},
    };
    for (const auto& u : used) p.Entry[u.index] = {u.pin, u.kind};
    return p;
}
DEVPINS _pins = MakePins();

DEVSECTORS _sects = {{
    {0x00000000, 0x00020FFF},  // block 0
    {0x083DF000, 0x083FFFFF},  // block 1023
}};

StdNandParamsPins alg_params = {
    1024,     // DevBlocks
    1024,     // ImgBlocks
    64,       // PagesPerBlock
    20,       // BlkBadMax
    2048,     // MainWords
    64,       // SpareWords
    2,        // AleStyle: two column and two row cycles
    30,       // ReadTimeout (status polls)
    500,      // ResetTimeout (status polls)
    0xA6,     // PinWE
    0xA7,     // PinOE
    0xA5,     // PinALE
    0xA4,     // PinCLE
    8,        // PinCE
    0xA9,     // PinSE
    NULL,     // BBSchemeKey: "Bad block handling type"
    0,        // BlockOffset
    0,        // reserved
    0,        // FPGAWaitStates
    {0, 0},
};

}  // namespace

ZrAlgorithm* AlgoCreate() {
    StdNand* alg = StdNand::CreateObj(&_parms, &_pins, &_sects, &alg_params, 0, 0, 0, 0, 0, false);
    if (alg == NULL) return NULL;
    return static_cast<FlashAlg*>(alg);
}
