// Partitioned family v2.1, registration only: "QMP v2.1 Enhance" is "Qualcomm Multiple
// Partition v2.1" (0x73) under an ID of its own.
#include "BBMgr_QualcommMPF_21.h"

BB_SCHEME_REGISTER_AS(BBMgr_QualcommMPF_21, 0x10a, "QMP v2.1 Enhance", "..\\BBMgr_QualcommMPF_21_Enhance")
