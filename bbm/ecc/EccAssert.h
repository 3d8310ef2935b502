// Refusals inside the codes: 32 "assert failed: " and the condition, with the unit's own
// line and file name (the codes are free functions: no scheme to raise through).
#pragma once
#include "LM_Phapi.h"

#define ECC_ASSERT(COND)                                                                     \
    do {                                                                                     \
        if (!(COND)) ExcErrorMsg(32, __LINE__, __FILE_NAME__, "assert failed: " #COND);      \
    } while (0)
