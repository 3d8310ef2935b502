// Partitioned family: "Generic Multiple Partition", the QMP core with a selection of its own
// (only the data areas), a seven-entry mark list and a build line; see the header.
#include "BBMgr_GenericMPF.h"

#include <cstdio>

#include "Kernel.h"

const QmpVariant BBMgr_GenericMPF::kGeneric = {
    kQmpStartKeys, kQmpEndKeys, kQmpLengthKeys, kQmpReserveDut,
    false, false,
    0,  // any page size
    QmpVariant::LIST_FIXED, 7, 7,
    {0, 5, QmpVariant::NO_MARK},
    {0, 5, QmpVariant::NO_MARK},
    false,
    true,
};

BBMgr_GenericMPF::BBMgr_GenericMPF(const BB_SCHEME_PARAMS& p, ULONG markOffset)
    : BBMgr_QmpCore(p, markOffset, kGeneric) {}

BBMgr_GenericMPF::~BBMgr_GenericMPF() { dbgprintf("BBMgr_GenericMPF: dtor\n"); }

void BBMgr_GenericMPF::AfterBaseInitialize() {
    char line[96];
    std::snprintf(line, sizeof line, "Generic Multiple Partition was built on %s %s", __DATE__,
                  __TIME__);
    MgrLogMsg(line, int(sizeof line));
}

BB_SCHEME_REGISTER(BBMgr_GenericMPF, 0x74, "Generic Multiple Partition", "..\\BBMgr_GenericMPF")
