// The module's one process: hands the host its algorithm on signal 3 and destroys it on
// signal 4. Everything else runs in the host's process through direct calls.
#include "Kernel.h"
#include "LmSignals.h"
#include "ZrAlgorithm.h"

namespace {
const kern::SigNo kSelApi[] = {1, LM_ALG_API_SIG};
const kern::SigNo kSelAny[] = {0};
}  // namespace

void LmAlgServe(ZrAlgorithm* (*factory)()) {
    ZrAlgorithm* alg = factory ? factory() : NULL;
    if (alg == NULL) {
        dbgprintf("LmAlgInit():  Unable to create algorithm.\n");
    } else {
        SIGNAL* in = reinterpret_cast<SIGNAL*>(kern::Receive(kSelApi));
        dbgprintf("LmAlgInit():  Received ptr to ProgAPI\n");
        kern::Signal* inSig = reinterpret_cast<kern::Signal*>(in);
        kern::Pid host = kern::Sender(&inSig);
        alg->ProgApiPtrSet(in->apiSig.api);
        SIGNAL* out = reinterpret_cast<SIGNAL*>(kern::Alloc(sizeof(LmAlgReplySig), LM_ALG_API_SIG));
        out->replySig.alg = alg;
        kern::Signal* outSig = reinterpret_cast<kern::Signal*>(out);
        kern::Send(&outSig, host);
        dbgprintf("LmAlgInit():  Sent ptr to ZrAlgorithm.\n");
        kern::FreeBuf(&inSig);
    }
    for (;;) {
        kern::Signal* sig = kern::Receive(kSelAny);
        if (sig->sigNo == LM_ALG_DESTROY_SIG) {
            if (alg != NULL) {
                ZrAlgorithm::AlgorithmDestruct(alg);
                alg = NULL;
            }
            kern::Signal* reply = kern::Alloc(sizeof(LmAlgDestroySig), LM_ALG_DESTROY_SIG);
            kern::Send(&reply, kern::Sender(&sig));
        } else {
            dbgprintf("LmAlgInit(): Received unknown signal\n");
        }
        kern::FreeBuf(&sig);
    }
}

void LmAlgInit() { LmAlgServe(AlgoCreate); }
