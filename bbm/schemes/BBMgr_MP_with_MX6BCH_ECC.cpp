// Partition template, registration only: "MP with MX6 BCH ECC" is "Qualcomm Multiple Partition
// style" (0x1a) under an ID of its own. It computes no ECC.
#include "BBMgr_QualcommMPF.h"

BB_SCHEME_REGISTER_AS(BBMgr_QualcommMPF, 0x128, "MP with MX6 BCH ECC", "..\\BBMgr_MP_with_MX6BCH_ECC")
