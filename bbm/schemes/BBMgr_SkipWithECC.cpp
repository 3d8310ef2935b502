// Registration only: "Skip Bad Blocks with ECC" is "Skip Bad Blocks" under an ID of its own;
// the object built is a plain BBMgr_Skip and the job runs exactly as under ID 0x1.
#include "BBMgr_Skip.h"

BB_SCHEME_REGISTER_AS(BBMgr_Skip, 0x12b, "Skip Bad Blocks with ECC", "..\\BBMgr_SkipWithECC")
