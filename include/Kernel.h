// The real-time kernel's services as the module uses them: one process, signals,
// delay, clock and the debug console. On this machine sim/kernel provides them.
#pragma once
#include <cstddef>
#include "Types.h"

namespace kern {

typedef u32 SigNo;
typedef u32 Pid;

// Every signal buffer begins with its 32-bit signal number.
struct Signal {
    SigNo sigNo;
};

// Selection lists: sel[0] = number of entries, then the signal numbers; {0} = any signal.
Signal* Alloc(u32 size, SigNo no);
void Send(Signal** sig, Pid to);       // *sig is NULL afterwards
Signal* Receive(const SigNo* sel);     // blocks
Signal* ReceiveTimeout(u32 ms, const SigNo* sel);  // NULL when nothing arrived
Pid Sender(Signal** sig);
void FreeBuf(Signal** sig);
Pid CurrentPid();
void Delay(u32 ms);
u32 GetTicks();
u32 SystemTick();  // microseconds per tick
[[noreturn]] void Stop();  // ends the calling process
// Creates a prioritized process running entry().
Pid CreateProcess(const char* name, void (*entry)(), u32 priority, u32 stackBytes);

// Ends the calling process on an error no host can be told of (the module calls it only
// while no host API is registered).
[[noreturn]] void Fatal(u32 code);

}  // namespace kern

// Debug console.
int dbgprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
