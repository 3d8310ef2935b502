// FlashFX 3.0 block-map family: "Datalight FlashFX Pro 4.1", the 3.0 scheme whose map pages
// carry in page 0's spare a block-status byte (0x0F) and two copies of the 3-byte code of
// each 512-byte main chunk (DclEccGenerate, bytes as DclEccStore3 keeps them). The copies
// start at "ECC1 store from" and "ECC2 store from" (12 and 8) and never overlap: a chunk gets
// a code only while 3j + 3 fits the distance between them. On x16 devices the codes are taken
// and stored in the 8-bit layout, then the page is exchanged again; the status byte is
// written into the page as stored.
//
// Also the inner file-system scheme of composites, built over a part of the device whose
// block 0 is a later chip block: it uses nothing but its parameter record.
#include <cstdio>

#include "BBMgr_Datalight_v3.h"
#include "EccDatalight.h"
#include "ErrorCodes.h"
#include "Kernel.h"

class BBMgrDatalight_v41 : public BBMgrDatalight_v3 {
public:
    BBMgrDatalight_v41(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgrDatalight_v3(p, markOffset), m_ecc1_pos(12), m_ecc2_pos(8), m_status_pos(7), m_hw_ecc(0),
          m_header_ecc(1) {
        dbgprintf("BBMgrDatalight_v41 construct\n");
    }
    BB_SCHEME_CONSTRUCT(BBMgrDatalight_v41)

    void Initialize() override;
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data, ImagePageInfo& info) override;
    int BadBlocksReadNotify() override { return BBMgrDatalight_v3::BadBlocksReadNotify(); }
    ~BBMgrDatalight_v41() override { dbgprintf("BBMgrDatalight_v41 Destruct()\n"); }

    USHORT m_ecc1_pos;
    USHORT m_ecc2_pos;
    USHORT m_status_pos;
    UCHAR m_hw_ecc;
    UCHAR m_header_ecc;

private:
    void CodesStore(UCHAR* page);
};

void BBMgrDatalight_v41::Initialize() {
    dbgprintf("BBMgrDatalight_v41 Initialize()\n");
    BBMgrDatalight_v3::Initialize();
    m_ecc1_pos = 12;
    m_ecc2_pos = 8;
    m_hw_ecc = 0;
    m_header_ecc = 1;
    ULONG v = 0;
    // A copy must fit the spare area; other values are ignored.
    if (m_flashapi_p->SpecialFeatureGet("ECC1 store from", &v) && u64(v) + 3 <= m_spare_bytes) m_ecc1_pos = USHORT(v);
    if (m_flashapi_p->SpecialFeatureGet("ECC2 store from", &v) && u64(v) + 3 <= m_spare_bytes) m_ecc2_pos = USHORT(v);
    m_status_pos = USHORT(m_ecc2_pos - 1);
    if (m_flashapi_p->SpecialFeatureGet("Hardware ECC", &v) && v == 1) {
        m_hw_ecc = 1;
        m_status_pos = 3;
    }
    if (m_flashapi_p->SpecialFeatureGet("Block Status Position", &v)) m_status_pos = USHORT(v);
    char line[112];
    if (m_hw_ecc == 1)
        std::snprintf(line, sizeof line, "HW ECC will be used for the header.");
    else
        std::snprintf(line, sizeof line, "Two copies of ECC result stored from #%d and #%d of spare area, 0 based.",
                      int(m_ecc1_pos), int(m_ecc2_pos));
    m_flashapi_p->EvtLogPost(line);
    if (m_status_pos < m_spare_bytes) {
        std::snprintf(line, sizeof line,
                      "Block Status is stored at #%dth byte of spare area, 0 based. will be updated", int(m_status_pos));
        m_flashapi_p->EvtLogPost(line);
    }
    if (m_flashapi_p->SpecialFeatureGet("FlashFX: Header ECC", &v) && v == 0) m_header_ecc = 0;
}

void BBMgrDatalight_v41::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                     ImagePageInfo& info) {
    // The patch below writes into the page handed over, the host's image outside the map
    // blocks: nothing past them is served.
    if (blk >= NumBlocksProgGet()) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
    BBMgrDatalight_v3::PageDataGet(blk, page, mode, data, info);
    if (blk < m_user_blocks || page != 0) return;
    // The map pages themselves, built again from the same main area: every call gives the
    // same bytes.
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        UCHAR* p = data[s];
        if (p == NULL || !m_header_ecc) continue;
        if (m_status_pos < m_spare_bytes) p[m_main_bytes + m_status_pos] = 0x0F;
        if (m_hw_ecc == 1) continue;
        BBMgr_SwapEndian(p, m_page_bytes, NULL, 0);
        CodesStore(p);
        BBMgr_SwapEndian(p, m_page_bytes, NULL, 0);
    }
}

void BBMgrDatalight_v41::CodesStore(UCHAR* page) {
    UCHAR* spare = page + m_main_bytes;
    const ULONG dist = m_ecc1_pos > m_ecc2_pos ? ULONG(m_ecc1_pos - m_ecc2_pos) : ULONG(m_ecc2_pos - m_ecc1_pos);
    for (ULONG j = 0; j < m_main_bytes / 512 && 3 * j + 3 <= dist; ++j) {
        UCHAR code[3];
        DclEccStore3(DclEccGenerate(page + 512 * j, 512), code);
        const ULONG at1 = m_ecc1_pos + 3 * j, at2 = m_ecc2_pos + 3 * j;
        if (u64(at1) + 3 <= m_spare_bytes)
            for (int b = 0; b < 3; ++b) spare[at1 + b] = code[b];
        if (u64(at2) + 3 <= m_spare_bytes)
            for (int b = 0; b < 3; ++b) spare[at2 + b] = code[b];
    }
}

BB_SCHEME_REGISTER(BBMgrDatalight_v41, 0xd2, "Datalight FlashFX Pro 4.1", "..\\BBMgr_Datalight_v41")
