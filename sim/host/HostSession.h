// The host's side of the exchange with the load module, as a test or the job runner plays
// it: the module's process started, the host API handed over in signal 3 and the algorithm
// taken back; at the end signal 4, its answer, and the process ended.
#pragma once
#include <string>

#include "HostOps.h"
#include "ImagePageInfo.h"
#include "Kernel.h"

class FlashProgAPI;
class ZrAlgorithm;

namespace sim {

class HostSession {
public:
    HostSession() {}
    ~HostSession();  // stops a session still running
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Starts the module on the calling thread's behalf (it becomes the host's process) and
    // hands it the host API. False, with *error set, when no algorithm comes back.
    bool Start(FlashProgAPI* host, std::string* error);
    // Signal 4. False, with *error set, when the module does not answer; the process is
    // ended either way.
    bool Stop(std::string* error);

    bool Running() const { return m_module != 0; }
    ZrAlgorithm* Alg() const { return m_zr; }

    // One operation on the algorithm; Program, Verify and Read work on the window. IDCheck
    // gives the algorithm's answer (1 pass, 0 fail), PowerUp and PowerDown 0. An error the
    // module raises comes back as the host's exception.
    int Run(HostOp op, ImagePageInfo* window = NULL);

private:
    kern::Pid m_module = 0;
    ZrAlgorithm* m_zr = NULL;
};

}  // namespace sim
