// Signals between the host and the module process.
#pragma once
#include "Kernel.h"

class ProgAPI;
class ZrAlgorithm;

#define LM_ALG_API_SIG 3      // host -> module: ProgAPI*; reply: ZrAlgorithm*
#define LM_ALG_DESTROY_SIG 4  // host -> module: destroy; reply: none

struct LmAlgApiSig {
    kern::SigNo sigNo;
    ProgAPI* api;
};

struct LmAlgReplySig {
    kern::SigNo sigNo;
    ZrAlgorithm* alg;
};

struct LmAlgDestroySig {
    kern::SigNo sigNo;
};

union SIGNAL {
    kern::SigNo sigNo;
    LmAlgApiSig apiSig;
    LmAlgReplySig replySig;
    LmAlgDestroySig destroySig;
};

class ZrAlgorithm;
// Device factory (device file).
ZrAlgorithm* AlgoCreate();
// The module process body: never returns.
[[noreturn]] void LmAlgInit();
// The same exchange with the algorithm built by the given factory.
[[noreturn]] void LmAlgServe(ZrAlgorithm* (*factory)());
// Start-up of the load module: creates the module process lm_alg_main.
kern::Pid LmStart();
