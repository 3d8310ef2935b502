// Must not compile with the scheme units' include paths: no scheme sees the simulator. The
// control run adds sim/host and sim/board to the paths.
#include "BadBlockMgr.h"
#include "HostStandIn.h"
