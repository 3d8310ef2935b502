// Device parameter records. DEVPARMS, DEVPINS and DEVSECTORS are also handed to the host
// (GetDevParms, GetDevPins, GetDevSectors), so their field order is part of the host contract.
#pragma once
#include "AlgorithmTypes.h"
#include "Types.h"

struct DEVPARMS {                // 84 bytes on the target
    u32 HostWord0;               // not read by this system
    u32 AdapterNum;              // socket adapter, looked up in the legacy adapter table
    UCHAR HostByte0, HostByte1;  // not read by this system
    u16 MakerCode;               // first ID word after read-ID
    u16 DeviceCode;              // second ID word (replaced by the die's code per die)
    UCHAR DataWidth;             // bus width in bits, 8 or 16
    UCHAR Reserved0;
    u32 DevBytes;                // device bytes including spare areas
    u32 NumBlocks;               // erase blocks
    u16 PinCount;                // DEVPINS entries, for the host
    u16 Supply1Level;
    u16 Supply2Level;
    u16 Supply3Level;
    u32 HostWord1;
    u32 EraseTimeout;            // status polls
    u32 ProgTimeout;             // status polls
    u32 HostWord2;
    u32 BBMarkDefault;           // bit 15 set: bits 14-0 = mark byte offset
    u32 ReadFlags;
    u32 CmdFlags;
    u32 AlgFlags;
    u32 Reserved1[5];
};

struct DEVPIN {
    u32 Pin;   // PIN_NAME_E; 31 = no connection
    u32 Kind;  // pin kind code, for the host
};

struct DEVPINS {  // 504 bytes
    DEVPIN Entry[63];
};

struct DEVSECTOR {
    u32 FirstByte;
    u32 LastByte;
};

struct DEVSECTORS {
    DEVSECTOR Sector[2];
};

struct DEVSECTORGROUPS {  // 16-byte records; count 0 or size 0 ends the list
    u32 Word0;
    u32 Word1;
    u32 SectorBytes;
    u32 SectorCount;
};

struct DEVPARMS_64 {  // handed to the 64-bit constructor; not read by this system
    u32 Words[32];
};

struct StdNandParams {
    u32 DevBlocks;
    u32 ImgBlocks;
    u32 PagesPerBlock;
    u32 BlkBadMax;
    u32 MainWords;
    u32 SpareWords;
    u32 AleStyle;      // 0 three address cycles; 1, 2, 4 four; 3, 5, 6, 7 five
    u32 ReadTimeout;   // status polls
    u32 ResetTimeout;  // status polls
};

struct StdNandParamsPins {
    u32 DevBlocks;
    u32 ImgBlocks;
    u32 PagesPerBlock;
    u32 BlkBadMax;
    u32 MainWords;
    u32 SpareWords;
    u32 AleStyle;
    u32 ReadTimeout;
    u32 ResetTimeout;
    PIN_NAME_E PinWE;
    PIN_NAME_E PinOE;
    PIN_NAME_E PinALE;
    PIN_NAME_E PinCLE;
    PIN_NAME_E PinCE;
    PIN_NAME_E PinSE;
    const char* BBSchemeKey;  // NULL = "Bad block handling type"
    u32 BlockOffset;          // added to block numbers in block-selection queries
    UCHAR Reserved0;
    UCHAR FPGAWaitStates;
    UCHAR Reserved1[2];
};

struct NAND_OTP_Region {  // 16 bytes
    u32 Sector;       // image sector (logical block) that carries the region's data
    u32 DeviceBlock;  // physical block of the OTP page
    u32 Page;         // page within that block
    u32 Column;       // column where the region starts, in bus words
};

struct NAND_OTP_Info {
    u32 RegionCount;
    UCHAR EntryLength;        // command bytes that switch the device into its OTP area
    UCHAR EntryCommands[14];  // issued in order, one command cycle each
    UCHAR Flags;              // bit 0 read-confirm command after the address,
                              // bit 1 program-confirm command after the data
    UCHAR ReadConfirmCmd;
    UCHAR ProgConfirmCmd;
    UCHAR NotRead[14];
    const NAND_OTP_Region* Regions;
};

struct NandDieInfo {  // 32 bytes per die
    u32 DeviceCode;
    u32 ChipEnablePin;
    u32 FirstBlock;
    u32 LastBlock;
    UCHAR NotRead[16];
};
