// "Generic Multiple Partition": the sixteen QMP partitions of the template, mapped the same
// way, but the scheme owns the program selection: every block is deselected and exactly the
// partitions' data areas are selected, whatever the host had selected. A short fixed mark
// list (spare positions 0 and 5) serves small-page devices only.
//
// Base of "X-Loader Skip", "NFC MPF" and of partitioned schemes with stored tables and
// controller ECC, which construct and destroy it as their base and call Initialize,
// BadBlocksReadNotify and BlockNumTranslate directly (all three stay virtual and public).
#pragma once
#include "BBMgr_QualcommMPF.h"

class BBMgr_GenericMPF : public BBMgr_QmpCore {
public:
    BBMgr_GenericMPF(const BB_SCHEME_PARAMS& p, ULONG markOffset);
    BB_SCHEME_CONSTRUCT(BBMgr_GenericMPF)
    // 43: "BBMgr_GenericMPF: dtor\n", the frees, then the BBMgr_Qualcomm destructor.
    ~BBMgr_GenericMPF() override;

    // 1: the build line, the 48 keys and their checks, the selection (all off, the data
    // areas on, one commit), maps, the mark list.
    void Initialize() override { BBMgr_QmpCore::Initialize(); }
    // 2, 12: the template's translation and per-socket maps.
    using BBMgr_QmpCore::BlockNumTranslate;
    int BlockNumTranslate(ULONG log, ULONG* phys) override {
        return BBMgr_QmpCore::BlockNumTranslate(log, phys);
    }
    int BadBlocksReadNotify() override { return BBMgr_QmpCore::BadBlocksReadNotify(); }
    // 20: 1 on pages of at most 512 words.
    int HasSpecialBBmark() override { return m_main_words <= 512 ? 1 : 0; }

    static const QmpVariant kGeneric;

protected:
    void AfterBaseInitialize() override;
};
