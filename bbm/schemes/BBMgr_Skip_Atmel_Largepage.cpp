// Registration only: "Skip with Atmel BBM Largepage" is "Skip Bad Blocks" under an ID of its own;
// the object built is a plain BBMgr_Skip and the job runs exactly as under ID 0x1.
#include "BBMgr_Skip.h"

BB_SCHEME_REGISTER_AS(BBMgr_Skip, 0xb5, "Skip with Atmel BBM Largepage", "..\\BBMgr_Skip_Atmel_Largepage")
