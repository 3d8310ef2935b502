// Starts the module on the kernel stand-in and plays the host's part of the signal
// exchange: signal 3 with the host API, the algorithm back, signal 4 to destroy it.
#include <cstdio>

#include "LmSignals.h"
#include "SimKernel.h"

int main() {
    sim::kernel::ConsoleEcho(true);
    kern::Pid host = sim::kernel::AttachCurrentThread("host");
    (void)host;
    kern::Pid module = LmStart();

    SIGNAL* sig = reinterpret_cast<SIGNAL*>(kern::Alloc(sizeof(LmAlgApiSig), LM_ALG_API_SIG));
    sig->apiSig.api = nullptr;
    kern::Signal* s = reinterpret_cast<kern::Signal*>(sig);
    kern::Send(&s, module);
    const kern::SigNo selApi[] = {1, LM_ALG_API_SIG};
    kern::Signal* reply = kern::ReceiveTimeout(2000, selApi);
    if (reply) {
        std::printf("host: received the algorithm at %p\n",
                    static_cast<void*>(reinterpret_cast<SIGNAL*>(reply)->replySig.alg));
        kern::FreeBuf(&reply);
    } else {
        std::printf("host: signal 3 was not answered\n");
    }
    kern::Signal* d = kern::Alloc(sizeof(LmAlgDestroySig), LM_ALG_DESTROY_SIG);
    kern::Send(&d, module);
    const kern::SigNo selDestroy[] = {1, LM_ALG_DESTROY_SIG};
    kern::Signal* done = kern::ReceiveTimeout(2000, selDestroy);
    std::printf("host: signal 4 %s\n", done ? "answered" : "not answered");
    kern::FreeBuf(&done);
    sim::kernel::KillProcess(module);
    return done ? 0 : 1;
}
