// FlashFX 3.3 header family: "FlashFX Pro 3.3 with BCM5892", the 3.3 scheme whose header pages
// carry in their spare (8-bit layout) a signature tag, the software code of each 512-byte
// chunk from "ECC store from" (32, or 8 on 512-byte pages) and a 2-byte code of the tag:
//   512-byte pages:  tag 42 64 D9 12 0F at 0-4     2048-byte pages: tag 0F 42 64 D9 12 at 1-5
//   tag code at P + 3K: t0, t1 >> 4 | (t2 & 0x0F) << 4, with t the stored software code of a
//   512-byte block of the first 8 (512) or 32 (2048) spare bytes, then FF.
// Other spare bytes keep the image page's. A position whose codes and tag code would pass the
// spare area is refused with the warning (a tag code at the last two positions would run past
// the page).
#include <cstdio>
#include <cstring>

#include "BBMgr_Datalight_v33.h"
#include "EccDatalight.h"
#include "ErrorCodes.h"
#include "FfxEccStoreFrom.h"
#include "Kernel.h"

class BBMgrDatalight_v33_BCM5892 : public BBMgrDatalight_v33 {
public:
    BBMgrDatalight_v33_BCM5892(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgrDatalight_v33(p, markOffset), m_ecc_pos(32) {
        dbgprintf("BBMgrDatalight_v33_BCM5892 construct\n");
    }
    BB_SCHEME_CONSTRUCT(BBMgrDatalight_v33_BCM5892)

    void Initialize() override;
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) override;
    int BadBlocksReadNotify() override { return BBMgrDatalight_v33::BadBlocksReadNotify(); }
    ~BBMgrDatalight_v33_BCM5892() override { dbgprintf("BBMgrDatalight_v33_BCM5892 Destruct()\n"); }

    USHORT m_ecc_pos;
};

void BBMgrDatalight_v33_BCM5892::Initialize() {
    dbgprintf("BBMgrDatalight_v33_BCM5892 Initialize()\n");
    BBMgrDatalight_v33::Initialize();
    // The codes and the 2-byte tag code after them inside the spare area.
    const int64_t limit = int64_t(m_spare_bytes) - 3 * int64_t(m_main_bytes / 512) - 1;
    m_ecc_pos = FfxEccStoreFrom(*this, m_main_bytes == 512 ? 8 : 32, limit);
    if (int64_t(m_ecc_pos) >= limit)
        BB_RAISEF(ERR_BAD_DATA, "%u-byte spare area: no room for the header page's codes from byte %u",
                  unsigned(m_spare_bytes), unsigned(m_ecc_pos));
    char line[112];
    std::snprintf(line, sizeof line, "ECC result store from #%d byte of spare area, 0 based.\n", int(m_ecc_pos));
    m_flashapi_p->EvtLogPost(line);
}

void BBMgrDatalight_v33_BCM5892::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                             ImagePageInfo& info) {
    BBMgrDatalight_v33::PageDataGet(blk, page, mode, data, info);
    if (!HeaderPage(blk, page)) return;
    static const UCHAR kTag[5] = {0x42, 0x64, 0xD9, 0x12, 0x0F};
    const ULONG K = m_main_bytes / 512;
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        UCHAR* p = data[s];
        if (p == NULL) continue;
        BBMgr_SwapEndian(p, m_page_bytes, NULL, 0);
        UCHAR* spare = p + m_main_bytes;
        ULONG tagBytes;
        if (m_main_bytes == 512) {
            std::memcpy(spare, kTag, 5);
            tagBytes = 8;
        } else if (m_main_bytes == 2048) {
            spare[1] = 0x0F;
            std::memcpy(spare + 2, kTag, 4);
            tagBytes = 32;
        } else {
            BB_RAISE(ERR_ALG_FAILED, "Page size note supported yet!\n");
        }
        SwCodesStore(p, m_ecc_pos);
        UCHAR block[512];
        std::memset(block, 0xFF, sizeof block);
        std::memcpy(block, spare, tagBytes < m_spare_bytes ? tagBytes : m_spare_bytes);
        UCHAR t[3];
        NANDSwEccStore3(NANDCalcSwEcc(block, 512), t);
        spare[m_ecc_pos + 3 * K] = t[0];
        spare[m_ecc_pos + 3 * K + 1] = UCHAR((t[1] >> 4) + ((t[2] & 0x0F) << 4));
        BBMgr_SwapEndian(p, m_page_bytes, NULL, 0);
    }
}

BB_SCHEME_REGISTER(BBMgrDatalight_v33_BCM5892, 0xd0, "FlashFX Pro 3.3 with BCM5892", "..\\BBMgr_Datalight_v33_BCM5892")
