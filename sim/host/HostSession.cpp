/*
 * Plays the host's half of the signal exchange: Start sends signal 3 and takes the algorithm from
 * the reply, Run calls operations on it, and Stop sends signal 4 and kills the process. Each wait
 * for an answer has a time limit, so a silent module ends in an error rather than a hang. Run
 * depends on the pointer that a successful Start stored.
 */
#include "HostSession.h"

#include "LmSignals.h"
#include "SimKernel.h"
#include "ZrAlgorithm.h"

namespace sim {

namespace {
constexpr u32 kAnswerMs = 10000;  // real-time bound on the module's answer
}  // namespace

HostSession::~HostSession() {
    if (Running()) Stop(NULL);
}

bool HostSession::Start(FlashProgAPI* host, std::string* error) {
    sim::kernel::AttachCurrentThread("host");
    m_module = LmStart();
    SIGNAL* sig = reinterpret_cast<SIGNAL*>(kern::Alloc(sizeof(LmAlgApiSig), LM_ALG_API_SIG));
    sig->apiSig.api = host;
    kern::Signal* s = reinterpret_cast<kern::Signal*>(sig);
    kern::Send(&s, m_module);
    const kern::SigNo selApi[] = {1, LM_ALG_API_SIG};
    kern::Signal* reply = kern::ReceiveTimeout(kAnswerMs, selApi);
    if (reply == NULL) {
        if (error) *error = "the module did not answer signal 3";
        // m_module is already set, so Running() stays true and Stop or the destructor still ends
        // the process.
        return false;
    }
    // Read before FreeBuf gives the reply buffer back.
    m_zr = reinterpret_cast<SIGNAL*>(reply)->replySig.alg;
    kern::FreeBuf(&reply);
    if (m_zr == NULL) {
        if (error) *error = "signal 3 answered without an algorithm";
        return false;
    }
    return true;
}

bool HostSession::Stop(std::string* error) {
    if (!Running()) return true;
    kern::Signal* d = kern::Alloc(sizeof(LmAlgDestroySig), LM_ALG_DESTROY_SIG);
    kern::Send(&d, m_module);
    const kern::SigNo selDestroy[] = {1, LM_ALG_DESTROY_SIG};
    kern::Signal* done = kern::ReceiveTimeout(kAnswerMs, selDestroy);
    const bool answered = done != NULL;
    if (answered)
        kern::FreeBuf(&done);
    else if (error)
        *error = "the module did not answer signal 4";
    // Killed with or without an answer; clearing m_module makes a second Stop return true at once.
    sim::kernel::KillProcess(m_module);
    m_module = 0;
    m_zr = NULL;
    return answered;
}

// Call it only after Start returned true, and pass a window for Program, Verify and Read, which
// dereference it.
int HostSession::Run(HostOp op, ImagePageInfo* window) {
    FlashAlg* fa = static_cast<FlashAlg*>(m_zr);
    AlgImagePaging* ip = FlashAlg64::FromZr(m_zr);
    switch (op) {
        case HostOp::PowerUp: m_zr->PowerUp(); return 0;
        case HostOp::PowerDown: m_zr->PowerDown(); return 0;
        case HostOp::IDCheck: return fa->IDCheck();
        case HostOp::BlankCheck: return fa->BlankCheck();
        case HostOp::Erase: return fa->Erase();
        case HostOp::Protect: return fa->Protect();
        case HostOp::Program: return ip->Program(*window);
        case HostOp::Verify: return ip->Verify(*window);
        case HostOp::Read: return ip->Read(*window);
    }
    return 0;
}

}  // namespace sim
