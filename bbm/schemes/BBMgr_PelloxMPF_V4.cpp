// Partition template, registration only: "Pellox Multiple Partition v4" is "Qualcomm Multiple Partition
// style" (0x1a) under an ID of its own.
#include "BBMgr_QualcommMPF.h"

BB_SCHEME_REGISTER_AS(BBMgr_QualcommMPF, 0x124, "Pellox Multiple Partition v4", "..\\BBMgr_PelloxMPF_V4")
