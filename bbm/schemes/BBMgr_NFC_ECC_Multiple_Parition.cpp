// Partitioned family: "NFC MPF", "Generic Multiple Partition" with a mark list of its own for
// every page size (spare bytes 0 and 53 on an 8-bit bus, spare words 0 and 5 on a 16-bit
// bus) and the initial bad blocks filled with zeros when programmed.
#include <new>

#include "BBMarkList.h"
#include "BBMgr_GenericMPF.h"
#include "ErrorCodes.h"

class BBMgr_NFC_ECC_Multiple_Parition : public BBMgr_GenericMPF {
public:
    enum { NFC_ENTRIES = 64 };

    BBMgr_NFC_ECC_Multiple_Parition(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_GenericMPF(p, markOffset), m_pNfcBBmark(NULL) {}
    BB_SCHEME_CONSTRUCT(BBMgr_NFC_ECC_Multiple_Parition)
    // 43: the list, then the BBMgr_GenericMPF destructor.
    ~BBMgr_NFC_ECC_Multiple_Parition() override {
        if (m_pNfcBBmark != NULL) m_flashapi_p->MemFree(m_pNfcBBmark);
        m_pNfcBBmark = NULL;
    }

    // 1: the list first (a bus width it cannot serve is refused here, before any
    // selection changes, rather than from the constructor), then the generic Initialize.
    void Initialize() override {
        if (m_pNfcBBmark == NULL) NfcListBuild();
        BBMgr_GenericMPF::Initialize();
    }
    // 18, 20, 21
    int FillBadBlocksWithZeros() override { return 1; }
    int HasSpecialBBmark() override { return 1; }
    USHORT* GetSpecialBBmark() override { return m_pNfcBBmark; }

    USHORT* m_pNfcBBmark;  // 64 entries, host memory

private:
    void NfcListBuild() {
        if (QmpNfcMarkListBuild(*this, NFC_ENTRIES, &m_pNfcBBmark) != BBMARK_LIST_OK)
            BB_RAISE(ERR_ALG_FAILED, "Not Enough Available Memory., NULL == m_pNfcBBmark\n");
    }
};

BB_SCHEME_REGISTER(BBMgr_NFC_ECC_Multiple_Parition, 0x81, "NFC MPF",
                   "..\\BBMgr_NFC_ECC_Multiple_Partition")
