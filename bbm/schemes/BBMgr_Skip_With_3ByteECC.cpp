// Registration only: "Skip With 3 ByteECC" is "Skip Bad Blocks" under an ID of its own;
// the object built is a plain BBMgr_Skip and the job runs exactly as under ID 0x1.
#include "BBMgr_Skip.h"

BB_SCHEME_REGISTER_AS(BBMgr_Skip, 0x116, "Skip With 3 ByteECC", "..\\BBMgr_Skip_With_3ByteECC")
