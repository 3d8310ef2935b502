// FlashFX 3.0 block-map family: "FlashFX Pro 3.0 with MarvelECC", the 3.0 scheme for targets
// whose controller checks a 6-byte code per 512 bytes. It differs from the 3.0 scheme only in
// how it builds the map pages: the map blocks and replacements come from the top-down walk
// (FfxBlockMap.h: map blocks as high as the bad top blocks allow, replacements below them),
// and each map page gets ECC_Monahans_6BYTE of every 512-byte chunk j at spare 40 + 6j,
// computed over the page as handed over (x16: already exchanged, read as words; the bytes
// then stored e1 e0 e3 e2 e5 e4).
//
// Everything else is the 3.0 scheme's, so this is the 3.0 class with its slot 44 replaced (its
// slot 45 is left unused). A spare area without room for the codes is
// refused (552).
#include <cstdio>

#include "BBHostMem.h"
#include "BBMgr_Datalight_v3.h"
#include "BBReserveWalk.h"
#include "EccMonahans.h"
#include "ErrorCodes.h"

namespace {
ULONG ReplacementEntry(ULONG b, ULONG) { return FFX_ENTRY_REPL + b; }
}  // namespace

class BBMgrDatalight_v3MVECC : public BBMgrDatalight_v3 {
public:
    BBMgrDatalight_v3MVECC(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgrDatalight_v3(p, markOffset, "BBMgrDatalight_v3MVECC: dtor\n") {}
    BB_SCHEME_CONSTRUCT(BBMgrDatalight_v3MVECC)

    void Initialize() override;
    int BMPBufferGenerate() override;

    // The 6-byte code of the relocation-table family, the one generator.
    void ECC_Monahans_6BYTE(const UCHAR* data, UCHAR* ecc, UCHAR width) { ::ECC_Monahans_6BYTE(data, ecc, width); }

private:
    void SpareCodeWrite(UCHAR* page);
};

void BBMgrDatalight_v3MVECC::Initialize() {
    BBMgrDatalight_v3::Initialize();
    const ULONG need = 40 + 6 * (m_main_bytes / 512);
    if (m_spare_bytes < need)
        BB_RAISEF(ERR_BAD_DATA, "%u-byte spare area: the map page's 6-byte codes need %u bytes", unsigned(m_spare_bytes),
                  unsigned(need));
}

int BBMgrDatalight_v3MVECC::BMPBufferGenerate() {
    const ULONG E = FfxBmpEntries(m_main_bytes);
    ULONG* map = reinterpret_cast<ULONG*>(BB_HOST_ALLOC(4 * (E + 1), 0xFF));
    int result = 0;
    char line[96];
    const FfxBmpFields f = V3Fields();
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_refused[s] = 0;
        m_bmp_block[s] = BB_NO_BLOCK;
        if (CapacityRefused(s, &result)) continue;
        FfxTopWalk w;
        if (!FfxTopDownWalk(m_bad_list[s], m_bad_listed[s], m_dev_blocks, m_rba_start, 0, map, E, ReplacementEntry,
                            &w)) {
            std::snprintf(line, sizeof line, "Reserved block array too small, need:%d blocks on DUT%d \n",
                          int(m_bad_listed[s]), int(s + 1));
            result |= SocketRefuse(s, line);
            continue;
        }
        m_bmp_block[s] = w.lowerMapBlock;
        for (ULONG c = 0; c < 2; ++c) {
            FfxBmpPageWrite(m_bmp_page[s][c], m_main_bytes, m_spare_bytes, m_dev_word_size, f, c, map, w.used);  // the rest is free
            SpareCodeWrite(m_bmp_page[s][c]);
        }
    }
    m_flashapi_p->MemFree(map);
    return result;
}

void BBMgrDatalight_v3MVECC::SpareCodeWrite(UCHAR* page) {
    if (m_dev_word_size != 1 && m_dev_word_size != 2) return;
    const ULONG sw = m_dev_word_size == 2 ? 1 : 0;
    UCHAR* spare = page + m_main_bytes;
    for (ULONG j = 0; j < m_main_bytes / 512; ++j) {
        UCHAR e[6];
        ECC_Monahans_6BYTE(page + 512 * j, e, UCHAR(m_dev_word_size));
        for (ULONG k = 0; k < 6; ++k) spare[40 + 6 * j + k] = e[k ^ sw];
    }
}

BB_SCHEME_REGISTER(BBMgrDatalight_v3MVECC, 0x8e, "FlashFX Pro 3.0 with MarvelECC", "..\\BBMgr_Datalight_v3_MVECC")
