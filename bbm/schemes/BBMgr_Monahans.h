// The Monahans relocation-table family: the image stays in place block for block, every bad
// block of a socket is sent to a good block of a reserved area, and the socket's relocation
// table goes into the last page of block 0 (page ppb - 1), the image's bytes behind it:
//
//   0           0x4E 'N'            (x16: the two bytes of every pair exchanged, so the
//   1           0x52 'R'             device holds the little-endian 16-bit words of x8)
//   2-3         n, the socket's bad-block count, little-endian
//   4 + 4j      entry j's bad block (low 16 bits), little-endian, in list order
//   6 + 4j      its replacement; 0xFFFF for a bad block at or above top - R
//   4 + 4n ..   0xFF up to 4 + 4R - 1
//   4 + 4R ..   the image's bytes of that page, spare included; the spare code of the
//               scheme (below) over the built page replaces spare bytes
//
// Replacement of a bad block b: with c1 the number of the socket's entries at or below b,
// the c1-th block not in the list counting down from top - 1 (the boot-ROM scheme may count
// up from its start block instead). Translation: a listed block goes to its replacement,
// every other block stays.
//
// BBMgr_MonahansCore holds this once. A scheme of the family is its own class on the core
// with a row (MonahansVariant): its debug lines, its unit's file name for raised errors,
// its spare code and its settings. The spare codes, for every 512-byte unit j of the main
// area when the table page is coded:
//   CODE_6BYTE      ECC_Monahans_6BYTE at spare 40 + 6j (x16: e1 e0 e3 e2 e5 e4)
//   CODE_2X3BYTE    ECC_Monahans_2_3BByte at spare 40 + 6j (x16: a1 a0 ..., or natural
//                   order with "ECC Byte Swap Enable")
//   CODE_ONCHIP     0xFF at spare 16j + 8 .. 16j + 15 (the device's on-chip ECC)
//   CODE_OMAP       CODE_6BYTE while "OMAP ECC Block Cnt" > 0, else CODE_ONCHIP
//   CODE_BOOTROM    CalBootRomEcc over main + spare 0-31 reversed into spare 32-61 (x16:
//                   each pair exchanged; the code over the pair-swapped page or the buffer
//                   as it is, by the row)
//
// Departures from the target's own code, all refusals of what it would get wrong: a socket
// refused for too many bad blocks gets no block (0xFFFFFFFF) and no table page instead of a
// translation read past its R replacements; a reserve that a setting moves onto blocks
// selected for programming or past the device is refused (553); code slots that would pass the
// 64-byte spare area (main areas above 2048 bytes, or other than 2048 for the boot-ROM
// code) are refused (552); the boot-ROM scheme checks that its table fits the page.
#pragma once
#include "BadBlockMgr.h"

struct MonahansVariant {
    enum Code { CODE_6BYTE, CODE_2X3BYTE, CODE_ONCHIP, CODE_OMAP, CODE_BOOTROM };
    enum Settings {
        SET_MON,      // "MON: ..." keys, "Spare area", force-FF, next reserved block
        SET_BOOTROM,  // "RBA area: ..." keys and "Reserved block direction"; always coded
    };
    const char* file;      // the unit's source file, named by every error raised
    const char* initLine;  // debug console, with m_dev_word_size
    const char* dtorLine;
    UCHAR code;            // Code
    UCHAR settings;        // Settings
    bool byteSwapKey;      // reads "ECC Byte Swap Enable" after "Spare area"
    bool omapKey;          // reads "OMAP ECC Block Cnt" right after the base Initialize
    bool block4015;        // block 4015 must be good on every socket
    bool bchSwap16;        // CODE_BOOTROM on x16: over the pair-swapped page
};

class BBMgr_MonahansCore : public BadBlockMgr {
public:
    // 1: the settings, the reserve's deselection, the buffers.
    void Initialize() override;
    // 2: slot 44 from block 0.
    int BlockNumTranslate(ULONG log, ULONG* phys) override { return BlockNumTranslate(log, phys, 0); }
    // 3: min(m_img_blocks, m_dev_blocks - R).
    ULONG NumBlocksProgGet() override;
    // 4
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // 7: image pages; the socket's table page at block 0, page ppb - 1; with force-FF pages
    // ppb - 24 to ppb - 2 of block 0 not programmed.
    void PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    // 12: the base check, then per socket the count check, replacements and table.
    int BadBlocksReadNotify() override;
    // 43: the buffers (each class prints its own line first).
    ~BBMgr_MonahansCore() override;
    // 44: a listed block to its replacement; start is not used.
    virtual int BlockNumTranslate(ULONG log, ULONG* phys, ULONG start);

    ULONG m_reserved_blocks;  // R
    ULONG m_next_reserved;    // top: replacements counted down from top - 1 (the boot-ROM
                              // scheme's m_rba_top)
    ULONG m_rba_start_block;  // first reserved block (counting up; boot-ROM scheme only)
    UCHAR m_update_ecc;       // the table page gets the spare code
    UCHAR m_ecc_byte_swap;    // CODE_2X3BYTE on x16: natural byte order
    UCHAR m_force_ff;         // pages ppb - 24 .. ppb - 2 of block 0 stay erased
    UCHAR m_reserve_down;     // 1: count down from top - 1; 0: up from m_rba_start_block
    s32 m_omap_ecc_blocks;    // blocks below it carry the software code (CODE_OMAP)
    ULONG* m_repl_blocks[MAX_SOCKET_NUM];  // R entries each, host memory
    UCHAR* m_table_page[MAX_SOCKET_NUM];   // one page each, host memory
    ULONG m_repl_count[MAX_SOCKET_NUM];    // replacements valid (the first entries of the list)
    UCHAR m_refused[MAX_SOCKET_NUM];       // too many bad blocks: no block, no table page

protected:
    BBMgr_MonahansCore(const BB_SCHEME_PARAMS& p, ULONG markOffset, const MonahansVariant& v);
    const MonahansVariant* m_row;

private:
    void SettingsMon();
    void SettingsBootRom();
    void GeometryCheck();
    void ReserveCheck(const char* key, ULONG value, u64 lo);
    void Replace(ULONG dut);
    void TableWrite(ULONG dut);
    void SpareCodeWrite(UCHAR* page);
    void FreeBuffers();
    [[noreturn]] void Fail(UINT code, u16 line, const char* msg) const { RaiseAt(code, line, m_row->file, msg); }

    UCHAR* m_swap_page;  // CODE_BOOTROM on x16 with bchSwap16: the pair-swapped copy
    ULONG* m_walk;       // R + 1 entries: the good blocks in walk order, then scratch
};
