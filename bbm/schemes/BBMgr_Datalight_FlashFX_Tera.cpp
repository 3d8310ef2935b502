// FlashFX 3.3 header family: "Datalight FlashFX Tera", the 3.3 scheme with a reserve of
// dev x 20 / 1024 bad blocks, the header in the last image block, placed on the highest good
// block (the next one below recorded in the header), and in the header pages' spare (8-bit
// layout) a tag, the fixed bytes C2 C2 and the software code of each 512-byte chunk from the
// required "ECC store from":
//   512-byte pages:  42 64 D9 12 0F FF at 0-5, C2 C2 at 11-12
//   2048-byte pages: FF 0F 42 64 D9 12 at 0-5, C2 C2 at 44-45
// The 3.3 class with the Tera row. A position whose codes would pass the spare area is refused
// (553) rather than written past the page.
#include <cstdio>
#include <cstring>

#include "BBMgr_Datalight_v33.h"
#include "ErrorCodes.h"
#include "Kernel.h"

namespace {
const BBMgrDatalight_v33::Row kTera = {20, 1, true, "BBMgr_Datalight_FlashFX_Tera: dtor\n"};
}

class BBMgr_Datalight_FlashFX_Tera : public BBMgrDatalight_v33 {
public:
    BBMgr_Datalight_FlashFX_Tera(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgrDatalight_v33(p, markOffset, kTera), m_ECCStoreFrom_Byte(32) {}
    BB_SCHEME_CONSTRUCT(BBMgr_Datalight_FlashFX_Tera)

    void Initialize() override;
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) override;

    ULONG m_ECCStoreFrom_Byte;
};

void BBMgr_Datalight_FlashFX_Tera::Initialize() {
    m_ECCStoreFrom_Byte = m_main_bytes == 512 ? 8 : 32;
    if (!m_flashapi_p->SpecialFeatureGet("ECC store from", &m_ECCStoreFrom_Byte))
        BB_RAISE(ERR_WORKSPACE, "<<ECC store from>> missed, check Database !!!");
    dbgprintf("m_ECCStoreFrom_Byte = %x\n", unsigned(m_ECCStoreFrom_Byte));
    if (u64(m_ECCStoreFrom_Byte) + 3 * (m_main_bytes / 512) > m_spare_bytes)
        BB_RAISEF(ERR_ALG_FAILED, "'ECC store from' = %u: the %u codes do not fit the %u-byte spare area",
                  unsigned(m_ECCStoreFrom_Byte), unsigned(m_main_bytes / 512), unsigned(m_spare_bytes));
    BBMgrDatalight_v33::Initialize();
}

void BBMgr_Datalight_FlashFX_Tera::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                               ImagePageInfo& info) {
    BBMgrDatalight_v33::PageDataGet(blk, page, mode, data, info);
    if (!HeaderPage(blk, page)) return;
    static const UCHAR kTag512[6] = {0x42, 0x64, 0xD9, 0x12, 0x0F, 0xFF};
    static const UCHAR kTag2048[6] = {0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12};
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        UCHAR* p = data[s];
        if (p == NULL) continue;
        BBMgr_SwapEndian(p, m_page_bytes, NULL, 0);
        UCHAR* spare = p + m_main_bytes;
        ULONG c2;
        if (m_main_bytes == 512 && m_spare_bytes >= 13) {
            std::memcpy(spare, kTag512, 6);
            c2 = 11;
        } else if (m_main_bytes == 2048 && m_spare_bytes >= 46) {
            std::memcpy(spare, kTag2048, 6);
            c2 = 44;
        } else {
            BB_RAISE(ERR_WORKSPACE, NULL);
        }
        spare[c2] = spare[c2 + 1] = 0xC2;
        SwCodesStore(p, m_ECCStoreFrom_Byte);
        BBMgr_SwapEndian(p, m_page_bytes, NULL, 0);
    }
}

BB_SCHEME_REGISTER(BBMgr_Datalight_FlashFX_Tera, 0x107, "Datalight FlashFX Tera", "..\\BBMgr_Datalight_FlashFX_Tera")
