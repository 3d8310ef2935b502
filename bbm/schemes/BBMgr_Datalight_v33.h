// FlashFX 3.3 header family: "Datalight FlashFX Pro 3.3" (0xce), its BCM5892 subclass (0xd0)
// and the Tera scheme (0x107), a variant of the 3.3 rules kept as a row of this class.
//
// The image is programmed block for block. A reserve of R = M + 2 blocks sits at the top
// (M = the maximum bad blocks: dev x 24 / 1024, Tera dev x 20 / 1024, or "BB: max allowed"
// below the device size); the top M logical blocks are not programmed, but for the header
// logical block (image blocks - 2, Tera - 1), which goes to the highest good blocks of each
// socket. A bad block high in the reserve stands for itself; every other bad block gets the
// next good reserve block from the top, past the header blocks. Page 0 (and on) of the header
// block carries, over the image page's main area, the "dBBM5.00" header:
//
//   0  "dBBM5.00"   8  serial     12  12         16  pages per block (16 bits)
//   18 log2 main bytes (8 bits)   19  0          20  R (16 bits)   22  0
//   24 dev - R      28  R          32  1          36  the other header block (24 bits), 0
//   40 0            44  CRC-32 (reflected, zlib's) over the header with 44-47 zero
//   48 + 4k         entry of reserve block dev - 1 - k: FF FF FF FF free, the bad block a
//                   replacement stands for (bits 28-31 clear), a header block + 0x10000000
// all little-endian; on x16 the finished header has every byte pair exchanged.
//
// The header logical block lies near the device top, where a host's image rarely reaches:
// the scheme hands it to the algorithm as a block written before the job, from the image
// when the image holds it, else over an erased window (the header over FF pages).
//
// Safety rules beyond the format, all refusals rather than a wrong layout: replacements
// never come from below the top M blocks (the two lowest reserve blocks take image data), a
// socket without enough of them, or without its header blocks, gets no header and no block;
// a bad block is never addressed (one that stands for itself translates to no block).
#pragma once
#include "BadBlockMgr.h"

class BBMgrDatalight_v33 : public BadBlockMgr {
public:
    BBMgrDatalight_v33(const BB_SCHEME_PARAMS& p, ULONG markOffset);
    BB_SCHEME_CONSTRUCT(BBMgrDatalight_v33)

    void Initialize() override;                                  // 1
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;  // 2
    ULONG NumBlocksProgGet() override { return m_img_blocks; }   // 3
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }  // 4
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;              // 7
    int BadBlocksReadNotify() override;                          // 12
    void NewImageDataNotify() override {}                        // 13
    // 22, 23: the header block, written whether or not the host's image reaches it.
    ULONG GetNumBlocksPreProg() override { return 1; }
    int GetPreProgBlock(ULONG index, ULONG* phys) override;
    ~BBMgrDatalight_v33() override;                              // 43
    // 44: every served socket's header; 0.
    virtual int BMPBufferGenerate();

    // What the Tera copy changes.
    struct Row {
        ULONG per1024;       // default maximum bad blocks per 1024 device blocks
        ULONG headerBack;    // header logical block = image blocks - headerBack
        bool teraRoles;      // the first search gives the receiving block
        const char* dtorLine;
    };

    ULONG m_header_bytes;
    UCHAR* m_header_buf[MAX_SOCKET_NUM];  // header + one page, host memory
    UCHAR* m_page_buf[MAX_SOCKET_NUM];    // the header pages handed over
    ULONG m_ReservedAreaBlocks;           // R
    ULONG m_serial_number;
    ULONG m_HeaderPhyBlock[MAX_SOCKET_NUM];      // receives the header
    ULONG m_HeaderPhyBlockNext[MAX_SOCKET_NUM];  // the other one, recorded in the header
    UCHAR m_refused[MAX_SOCKET_NUM];             // no header, no block

protected:
    BBMgrDatalight_v33(const BB_SCHEME_PARAMS& p, ULONG markOffset, const Row& row);
    ULONG HeaderLogical() const { return m_img_blocks - m_row->headerBack; }
    // Header pages: pages 0 .. m_header_bytes / m_main_bytes of the header block.
    bool HeaderPage(ULONG blk, ULONG page) const;
    void FreeBuffers();
    // The software code of each 512-byte main chunk j at spare from + 3j (the caller checked
    // that they fit).
    void SwCodesStore(UCHAR* page, ULONG from) const;

private:
    void HeaderWrite(ULONG s);
    const Row* m_row;
};
