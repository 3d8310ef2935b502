// ICERA boot-layout family (BBMgr_IceraLayout.h): "BBM ICERA 4bit ECC". The header page
// also carries, at byte 56, the physical block of the last block of boot-code copy 3, and
// the header and bitmap pages carry a 52-bit BCH parity per slice (EccIcera.h) in the eight
// bytes at main + 16s + 8 (bits 0-31, then 32-51, little-endian). Slice s covers 528 bytes
// from 528s, the last one only 520, so on 528 x n-byte pages it ends where its own slot
// begins and covers the earlier slots: slices go in ascending order, slots not cleared.
#include <cstring>

#include "BBFlashField.h"
#include "BBMgr_IceraLayout.h"
#include "EccIcera.h"
#include "Kernel.h"

class BBMgr_ICERA_4bitECC : public BBMgr_IceraLayout {
public:
    using BBMgr_IceraLayout::BBMgr_IceraLayout;
    BB_SCHEME_CONSTRUCT(BBMgr_ICERA_4bitECC)
    ~BBMgr_ICERA_4bitECC() override { dbgprintf("BBMgr_ICERA_4bitECC: dtor\n"); }

    // Parities of all slices of a page buffer (bus order), in place; 0.
    int Calculate4bitECC(UCHAR* page);

protected:
    const char* ClassNameGet() const override { return "BBMgr_ICERA_4bitECC"; }
    bool HasLastBootBlockField() const override { return true; }
    void PageCodesWrite(ULONG dut, const UCHAR* built) override;
    bool PageCodesMatch(int idx, ULONG dut) override;
};

int BBMgr_ICERA_4bitECC::Calculate4bitECC(UCHAR* page) {
    ToStreamOrder(page);
    const ULONG slices = m_page_bytes / ICERA_SLICE_BYTES;
    for (ULONG s = 0; s < slices; ++s) {
        const ULONG slot = m_main_bytes + 16 * s + 8;
        if (slot + 8 > m_page_bytes) break;  // no room for the slot on this page size
        u32 par[2];
        IceraSliceParity(page + ICERA_SLICE_BYTES * s, s + 1 == slices ? ICERA_SLICE_BYTES - 8 : ICERA_SLICE_BYTES,
                         par);
        BBPut32LE(page + slot, par[0]);
        BBPut32LE(page + slot + 4, par[1]);
    }
    ToStreamOrder(page);
    return 0;
}

void BBMgr_ICERA_4bitECC::PageCodesWrite(ULONG dut, const UCHAR* built) {
    UCHAR* p = m_EccPage_p[dut];
    std::memcpy(p, built, m_page_bytes);  // the whole page: no fill needed first
    Calculate4bitECC(p);
}

// The spare area recomputed against the spare area as read.
bool BBMgr_ICERA_4bitECC::PageCodesMatch(int idx, ULONG dut) {
    (void)idx;
    UCHAR* saved = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(m_spare_bytes));
    if (saved == NULL) return false;
    UCHAR* p = m_EccPage_p[dut];
    std::memcpy(saved, p + m_main_bytes, m_spare_bytes);
    Calculate4bitECC(p);
    const bool same = std::memcmp(saved, p + m_main_bytes, m_spare_bytes) == 0;
    m_flashapi_p->MemFree(saved);
    return same;
}

BB_SCHEME_REGISTER(BBMgr_ICERA_4bitECC, 0xF0, "BBM ICERA 4bit ECC", "..\\BBMgr_ICERA_4bitECC")
