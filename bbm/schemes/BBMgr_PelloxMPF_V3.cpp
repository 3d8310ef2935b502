// Partition template, registration only: "Pellox Multiple Partition V3 Varim" is "Qualcomm Multiple Partition
// style" (0x1a) under an ID of its own.
#include "BBMgr_QualcommMPF.h"

BB_SCHEME_REGISTER_AS(BBMgr_QualcommMPF, 0x100, "Pellox Multiple Partition V3 Varim", "..\\BBMgr_PelloxMPF_V3")
