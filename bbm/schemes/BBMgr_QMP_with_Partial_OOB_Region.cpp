// Partitioned family v2.1, registration only: "QMP with Partial OOB Region" is "Qualcomm
// Multiple Partition v2.1" (0x73) under an ID of its own.
#include "BBMgr_QualcommMPF_21.h"

BB_SCHEME_REGISTER_AS(BBMgr_QualcommMPF_21, 0x125, "QMP with Partial OOB Region",
                      "..\\BBMgr_QMP_with_Partial_OOB_Region")
