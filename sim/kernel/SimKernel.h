// Kernel stand-in: processes as threads, each with a pid and a signal queue; a virtual
// clock that only delays and the simulated board advance; the debug console captured in
// memory. Deterministic: nothing here reads the wall clock except the host-side safety
// timeouts, which only bound a wait that should never be reached.
#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>
#include "Kernel.h"

namespace sim {
namespace kernel {

// What kern::Fatal throws. The stand-in ends the process it reaches the top of; a caller
// in the host's process (a test) sees it as an exception like any host error.
class FatalError : public std::exception {
public:
    explicit FatalError(u32 code) : m_code(code) {}
    u32 Code() const { return m_code; }
    const char* what() const noexcept override { return "fatal error without a host API"; }

private:
    u32 m_code;
};

// Starts a process running body() on its own thread. The body may call kern::Stop().
kern::Pid StartProcess(const std::string& name, std::function<void()> body);
// Gives the calling thread a pid of its own (the host side of a test or of nandjob).
kern::Pid AttachCurrentThread(const std::string& name);
void DetachCurrentThread();
// Ends a process from outside: its current or next wait for a signal ends the process.
// Joins its thread. Safe on a process that already ended.
void KillProcess(kern::Pid pid);
// Waits (bounded by a real-time safety limit) until the process is blocked in a receive
// with nothing matching in its queue, or has ended. Returns false on the safety limit.
bool WaitIdle(kern::Pid pid, uint32_t safetyMs = 10000);
bool ProcessAlive(kern::Pid pid);
size_t QueueLength(kern::Pid pid);

// Virtual clock, in microseconds. Inline: every simulated bus access reads or moves it.
extern uint64_t g_clockUs;
inline uint64_t ClockUs() { return g_clockUs; }
inline void AdvanceUs(uint64_t us) { g_clockUs += us; }
inline void SetClockUs(uint64_t us) { g_clockUs = us; }
constexpr uint32_t kTickUs = 1000;

// Debug console.
std::vector<std::string> ConsoleLines();  // completed and pending text, split at '\n'
std::string ConsoleText();
void ConsoleClear();
void ConsoleEcho(bool on);
size_t ConsoleCount(const std::string& text);  // occurrences of text in the console

// Live signal buffers (to find leaks in tests).
size_t LiveSignals();

}  // namespace kernel
}  // namespace sim
