// FlashFX 3.0 block-map family: "Datalight FlashFX Pro 3.0" (0x4c) and its 4.1 subclasses
// (0xd2, 0xd4), which add spare bytes to the map pages.
//
// The device is a user area from block 0 and a reserve of R = dev x 24 / 1024 blocks at the
// top. Image blocks 0 .. N - 1 (N = image blocks - R) are programmed in place; a bad user
// block is replaced, per socket, by a free reserve block counted down from the device top.
// Logical blocks N and N + 1 are the two map blocks, two adjacent good reserve blocks of each
// socket: page 0 holds that socket's BMP page (copy 0 in the lower block, copy 1 in the upper,
// format in FfxBlockMap.h), every other page is all FF. A host's image rarely reaches them,
// so they are the blocks the algorithm writes before the job: from the image where it holds
// them, else over an erased window.
//
// Safety rules beyond the format, all refusals rather than a wrong layout: a socket
// that fails a capacity check, or that has no two adjacent free reserve blocks, gets no map
// pages and no block at all (it is reported and the host drops it); a reserve with more blocks
// than the map page has entries is refused (552); an image smaller than the reserve leaves no
// user blocks rather than a wrapped count; the x16 mark list's allocation is checked (553).
#pragma once
#include "BadBlockMgr.h"
#include "FfxBlockMap.h"

class BBMgrDatalight_v3 : public BadBlockMgr {
public:
    BBMgrDatalight_v3(const BB_SCHEME_PARAMS& p, ULONG markOffset);
    BB_SCHEME_CONSTRUCT(BBMgrDatalight_v3)

    void Initialize() override;                                  // 1
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;  // 2
    ULONG NumBlocksProgGet() override { return m_user_blocks + 2; }  // 3
    ULONG NumBlocksReadGet() override { return m_user_blocks; }      // 4: maps not read back
    ULONG NumWordsProgPerPageGet(ULONG blk, ULONG page) override;    // 5
    ULONG NumWordsReadPerPageGet(ULONG blk, ULONG page) override;    // 6
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;              // 7
    int BadBlocksReadNotify() override;                          // 12
    void NewImageDataNotify() override {}                        // 13
    int HasSpecialBBmark() override { return m_dev_word_size == 2; }  // 20
    USHORT* GetSpecialBBmark() override { return m_special_bbmark; }  // 21
    // 22, 23: the two map blocks, written whether or not the host's image reaches them.
    ULONG GetNumBlocksPreProg() override { return 2; }
    int GetPreProgBlock(ULONG index, ULONG* phys) override;
    ~BBMgrDatalight_v3() override;                               // 43

    // 44: every socket's map pages from its list; non-zero when a fail report was answered 0.
    virtual int BMPBufferGenerate();
    // 45: socket s's map (E entries) and replacements; the upper map block.
    virtual ULONG BlockMapGenerate(int socket, ULONG* map, bool fromTop);

    // Raise 553 "parity bit location invalid" for a position outside the width.
    void InsertParityBit(USHORT& value, int odd, int position);
    void InsertParityBit(ULONG& value, int odd, int position);
    static ULONG DclEccGenerate(const UCHAR* data, UINT count);

    ULONG m_rba_start;
    ULONG m_rba_blocks;
    ULONG m_uba_start;
    ULONG m_user_blocks;       // N
    ULONG m_buf_bytes;         // (main + spare words) x word size
    UCHAR* m_bmp_page[MAX_SOCKET_NUM][2];  // copy 0 and copy 1 per socket, host memory
    UCHAR* m_ff_page;
    USHORT* m_special_bbmark;  // x16 only
    ULONG m_bmp_block[MAX_SOCKET_NUM];     // the lower map block per socket
    UCHAR m_refused[MAX_SOCKET_NUM];       // no map pages, no blocks

protected:
    // For the schemes of the family that are copies of this one (another debug line).
    BBMgrDatalight_v3(const BB_SCHEME_PARAMS& p, ULONG markOffset, const char* dtorLine);
    // The steps of Initialize the copies share: the lists' counts and the refusals cleared;
    // the map pages and the FF page allocated (once); the reserve of m_blk_bad_max blocks at
    // the top with the layout checks, N, and the map blocks selected and committed.
    void ListsReset();
    void BuffersAlloc();
    void ReserveSet();
    // The socket gets no map pages and no block; the line and a fail report; 1 when the
    // host answered 0.
    int SocketRefuse(ULONG s, const char* line);
    // The two capacity tests of a socket's list (reserve, map page), with their lines; true
    // when the socket was refused. Clears the list's replacements.
    bool CapacityRefused(ULONG s, int* result);
    // The header fields of the 3.0 page: reserve start, block-size code, reserve size.
    FfxBmpFields V3Fields() const;
    void FreeBuffers();

private:
    const char* m_dtor_line;
};
