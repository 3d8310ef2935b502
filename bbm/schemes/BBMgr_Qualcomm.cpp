// Partitioned family base: "Qualcomm MSM6100 style", the skip scheme with its own identity.
#include "BBMgr_Qualcomm.h"

#include "Kernel.h"

void BBMgr_Qualcomm::NewImageDataNotify() {}

BBMgr_Qualcomm::~BBMgr_Qualcomm() { dbgprintf("BBMgr_Qualcomm: dtor\n"); }

BB_SCHEME_REGISTER(BBMgr_Qualcomm, 0x6, "Qualcomm MSM6100 style", "..\\BBMgr_Qualcomm")
