// ICERA boot-layout family (BBMgr_IceraLayout.h): "BBM ICERA", whose header and bitmap pages
// carry a 14-bit code per 528-byte slice, little-endian in the two bytes at main + 16s + 8.
// Slices are coded in ascending order with their own slot zeroed and the earlier slots
// already filled (with 2048 + 64-byte pages every slot lies in the last slice).
#include <cstring>

#include "BBFlashField.h"
#include "BBMgr_IceraLayout.h"
#include "EccIcera.h"
#include "Kernel.h"

class BBMgr_ICERA : public BBMgr_IceraLayout {
public:
    using BBMgr_IceraLayout::BBMgr_IceraLayout;
    BB_SCHEME_CONSTRUCT(BBMgr_ICERA)
    ~BBMgr_ICERA() override { dbgprintf("BBMgr_ICERA: dtor\n"); }

protected:
    const char* ClassNameGet() const override { return "BBMgr_ICERA"; }
    void PageCodesWrite(ULONG dut, const UCHAR* built) override;
    bool PageCodesMatch(int idx, ULONG dut) override;

private:
    ULONG Slices() const { return m_page_bytes / ICERA_SLICE_BYTES; }
    ULONG Slot(ULONG s) const { return m_main_bytes + 16 * s + 8; }
    // A slot must lie in the page; on the page sizes of this system it always does.
    bool SlotFits(ULONG s) const { return Slot(s) + 2 <= m_page_bytes; }
};

void BBMgr_ICERA::PageCodesWrite(ULONG dut, const UCHAR* built) {
    UCHAR* p = m_EccPage_p[dut];
    std::memcpy(p, built, m_page_bytes);
    ToStreamOrder(p);
    for (ULONG s = 0; s < Slices() && SlotFits(s); ++s) {
        BBPut16LE(p + Slot(s), 0);
        BBPut16LE(p + Slot(s), mphalnand_ECCCalculate(p + ICERA_SLICE_BYTES * s, ICERA_SLICE_BYTES));
    }
    ToStreamOrder(p);
}

bool BBMgr_ICERA::PageCodesMatch(int idx, ULONG dut) {
    UCHAR* p = m_EccPage_p[dut];
    ToStreamOrder(p);
    for (ULONG s = 0; s < Slices() && SlotFits(s); ++s) {
        const ULONG stored = BBGet16LE(p + Slot(s));
        BBPut16LE(p + Slot(s), 0);
        const ULONG real = mphalnand_ECCCalculate(p + ICERA_SLICE_BYTES * s, ICERA_SLICE_BYTES);
        if (stored != real) {
            dbgprintf("BBMgr_ICERA::BB_TableAnalyzeResult pageindex = #%d\n", idx);
            dbgprintf("dut#%d ecc mismatch while  fragment = 0x%X, ecclocation = #%d offset = #%d\n", int(dut),
                      unsigned(s), int(Slot(s)), int(ICERA_SLICE_BYTES * s));
            dbgprintf("ecc = 0x%X, realecc = 0x%X\n", unsigned(stored), unsigned(real));
            return false;
        }
        BBPut16LE(p + Slot(s), stored);
    }
    return true;
}

BB_SCHEME_REGISTER(BBMgr_ICERA, 0x98, "BBM ICERA", "..\\BBMgr_ICERA")
