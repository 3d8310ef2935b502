// Skip schemes with a bad-block table block ("Brasquine Mode4 style" and Mode5): per socket
// one table page, repeated over every page of the first good block, and every image block
// moved behind it. "device blocks offset" O > 0 leaves the table out and moves the image
// O + 1 good blocks up instead. The table page (written as built on either bus width):
//   0   the 13-character signature and a 0 byte, then FF FF
//   16  listed bad blocks + 1: Mode4 one byte (AND 0xFF) then 00 00 and the list from 19;
//       Mode5 16-bit little-endian then 00 00 and the list from 20
//       the list: the socket's bad blocks in list order, 16-bit little-endian; 0xFF after
// Mode5 differs only in its page and in selecting the table block itself.
//
// The table block lies past the image's end whenever the image is shorter than the range,
// where the host's windows never reach it: it is the one block programmed ahead of the job.
#pragma once
#include "BBMgr_Skip.h"

class BBMgr_MODE4 : public BBMgr_Skip {
public:
    struct TableFormat {
        const char* signature;  // 13 characters
        ULONG countBytes;       // 1 or 2
        ULONG listOffset;       // 19 or 20
        const char* dtorLine;
    };

    BB_SCHEME_CONSTRUCT(BBMgr_MODE4)
    BBMgr_MODE4(const BB_SCHEME_PARAMS& p, ULONG mark, const TableFormat& f = kMode4)
        : BBMgr_Skip(p, mark), m_format(f) {}

    void Initialize() override;
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    using BBMgr_Skip::BlockNumTranslate;
    ULONG NumBlocksProgGet() override;
    ULONG NumBlocksReadGet() override;
    void PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    ULONG GetNumBlocksPreProg() override { return HasTable() ? 1 : 0; }
    int GetPreProgBlock(ULONG index, ULONG* phys) override;
    ~BBMgr_MODE4() override;

    static const char* const m_spec_func_offset;
    static const TableFormat kMode4;

protected:
    bool HasTable() const { return m_BlockOffset == 0; }
    ULONG TableBlock() { return NumBlocksProgGet() - 1; }

    const TableFormat& m_format;
    ULONG m_BlockOffset = 0;
    UCHAR* m_TablePage_p[MAX_SOCKET_NUM] = {};
};
