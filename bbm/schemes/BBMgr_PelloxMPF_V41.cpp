// Partition template, registration only: "Pellox Multiple Partition v4.1" is "Qualcomm Multiple Partition
// style" (0x1a) under an ID of its own.
#include "BBMgr_QualcommMPF.h"

BB_SCHEME_REGISTER_AS(BBMgr_QualcommMPF, 0x126, "Pellox Multiple Partition v4.1", "..\\BBMgr_PelloxMPF_V41")
