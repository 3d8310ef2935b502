// Partition template copy "Skip With 3ByteSAMECC": the 256-partition copy's code over the
// template's sixteen partitions, so the template with main areas of 512, 2048 or 4096 bytes.
// It computes no code whatever its name says: the spare bytes are the image's, as targets
// of this layout expect.
#include "BBMgr_QualcommMPF.h"
#include "Kernel.h"

class BBMgr_Skip_With_3ByteSAMECC : public BBMgr_QmpCore {
public:
    BBMgr_Skip_With_3ByteSAMECC(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_QmpCore(p, markOffset, kQmpTemplateTo4kRow) {}
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_With_3ByteSAMECC)
    ~BBMgr_Skip_With_3ByteSAMECC() override { dbgprintf("BBMgr_Skip_With_3ByteSAMECC: dtor\n"); }
};

BB_SCHEME_REGISTER(BBMgr_Skip_With_3ByteSAMECC, 0x127, "Skip With 3ByteSAMECC",
                   "..\\BBMgr_Skip_With_3ByteSAMECC")
