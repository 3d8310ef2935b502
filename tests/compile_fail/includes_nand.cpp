// Must not compile with the scheme units' include paths: a scheme reaches the device only
// through the algorithm's calls on it. The control run adds nand/ to the paths.
#include "BadBlockMgr.h"
#include "StdNand.h"
