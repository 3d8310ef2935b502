/*
 * Runs simulated processes as threads, each with a pid and a queue of signals. Send stamps the
 * sender into a hidden header and moves the buffer to the target's queue; a receive takes the
 * first match or waits on g_cv. The blocked flag tells WaitIdle when a process has nothing left to
 * handle. Stop and KillProcess end a process with an exception that unwinds its thread up to
 * StartProcess, which then frees what is still queued. The console text has a mutex of its own,
 * g_conMu.
 */
#include "SimKernel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct ProcessKilled {};

struct SigHeader {
    kern::Pid sender;
    kern::Pid owner;
    uint32_t size;
    uint32_t magic;
};
constexpr uint32_t kSigMagic = 0x5167AB1Eu;
// Rounded up to a multiple of 16 so the signal body keeps its alignment: a 20-byte header would
// take 32 bytes, a 16-byte one stays at 16.
constexpr size_t kHeader = (sizeof(SigHeader) + 15) & ~size_t(15);

struct Proc {
    kern::Pid pid = 0;
    std::string name;
    std::deque<kern::Signal*> queue;
    std::thread thread;
    bool killed = false;
    bool ended = false;
    bool blocked = false;  // in a receive with nothing matching
};

// Guards g_procs, g_nextPid and the queue and flags of every Proc. It is not recursive, so Self(),
// which may lock it, has to be called before it is taken.
std::mutex g_mu;
std::condition_variable g_cv;
std::map<kern::Pid, std::shared_ptr<Proc>> g_procs;
kern::Pid g_nextPid = 0x10001;
thread_local std::shared_ptr<Proc> t_self;
std::atomic<size_t> g_liveSignals{0};

// The console is written from static initialisers too (the scheme registry reports a refused
// registration there), so it is built on first use, never by another unit's initialiser order.
std::string& ConsoleBuf() {
    static std::string text;
    return text;
}
std::mutex g_conMu;  // constexpr-constructed: ready before any initialiser
bool g_echo = false;

SigHeader* Header(kern::Signal* s) {
    return reinterpret_cast<SigHeader*>(reinterpret_cast<char*>(s) - kHeader);
}

// sel[0] is the count and the numbers follow: {2, 100, 101} takes signal 100 or 101. A null
// selection or a count of 0 takes any signal.
bool Matches(const kern::Signal* s, const kern::SigNo* sel) {
    if (sel == nullptr || sel[0] == 0) return true;
    for (kern::SigNo i = 1; i <= sel[0]; ++i)
        if (sel[i] == s->sigNo) return true;
    return false;
}

std::shared_ptr<Proc> Self() {
    if (!t_self) {
        // A thread the kernel did not start: give it a pid so it can send and receive.
        sim::kernel::AttachCurrentThread("anonymous");
    }
    return t_self;
}

kern::Signal* ReceiveImpl(const kern::SigNo* sel, bool timed, uint32_t ms) {
    // Has to come before the lock: Self() may attach the thread, and that locks g_mu itself.
    std::shared_ptr<Proc> me = Self();
    std::unique_lock<std::mutex> lk(g_mu);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Tested ahead of the queue, so a killed process ends even when a matching signal is
        // waiting.
        if (me->killed) {
            me->blocked = false;
            throw ProcessKilled();
        }
        for (auto it = me->queue.begin(); it != me->queue.end(); ++it) {
            if (Matches(*it, sel)) {
                kern::Signal* s = *it;
                me->queue.erase(it);
                me->blocked = false;
                return s;
            }
        }
        if (timed && ms == 0) return nullptr;
        // The lock is held from the failed search until the wait begins, so WaitIdle sees this
        // flag only once the thread is really waiting.
        me->blocked = true;
        g_cv.notify_all();
        if (timed) {
            if (g_cv.wait_until(lk, deadline) == std::cv_status::timeout) {
                me->blocked = false;
                // One last look before giving up.
                for (auto it = me->queue.begin(); it != me->queue.end(); ++it) {
                    if (Matches(*it, sel)) {
                        kern::Signal* s = *it;
                        me->queue.erase(it);
                        return s;
                    }
                }
                return nullptr;
            }
        } else {
            g_cv.wait(lk);
        }
    }
}

void ConsoleWrite(const char* text) {
    std::lock_guard<std::mutex> lk(g_conMu);
    ConsoleBuf() += text;
    if (g_echo) {
        fputs(text, stderr);
        fflush(stderr);
    }
}

}  // namespace

namespace kern {

// Returns a zeroed body behind a filled header; running out of memory aborts, so callers get no
// null. The header records the size asked for, not the padded one: a request for 4 bytes records 4
// but gets at least 16.
Signal* Alloc(u32 size, SigNo no) {
    size_t body = size < sizeof(Signal) ? sizeof(Signal) : size;
    // Bodies that carry a pointer are larger than their target size on a 64-bit host.
    if (body < 16) body = 16;
    char* raw = static_cast<char*>(std::calloc(1, kHeader + body));
    if (raw == nullptr) std::abort();
    SigHeader* h = reinterpret_cast<SigHeader*>(raw);
    h->owner = t_self ? t_self->pid : 0;
    h->sender = 0;
    h->size = size;
    h->magic = kSigMagic;
    Signal* s = reinterpret_cast<Signal*>(raw + kHeader);
    s->sigNo = no;
    ++g_liveSignals;
    return s;
}

// Ownership passes to the kernel and the caller's pointer is cleared, even when the target does
// not exist. A null signal is ignored.
void Send(Signal** sig, Pid to) {
    if (sig == nullptr || *sig == nullptr) return;
    Signal* s = *sig;
    *sig = nullptr;
    Header(s)->sender = Self()->pid;
    std::lock_guard<std::mutex> lk(g_mu);
    auto it = g_procs.find(to);
    if (it == g_procs.end() || it->second->ended) {
        // Sent to a process that is gone: the kernel drops it.
        std::free(reinterpret_cast<char*>(s) - kHeader);
        --g_liveSignals;
        return;
    }
    it->second->queue.push_back(s);
    // Cleared here and not when the receiver wakes: otherwise a WaitIdle right after this Send
    // would still see the old flag and return too early.
    it->second->blocked = false;
    g_cv.notify_all();
}

Signal* Receive(const SigNo* sel) { return ReceiveImpl(sel, false, 0); }

Signal* ReceiveTimeout(u32 ms, const SigNo* sel) { return ReceiveImpl(sel, true, ms); }

Pid Sender(Signal** sig) { return (sig && *sig) ? Header(*sig)->sender : 0; }

// Clears the caller's pointer, so a second call through the same pointer does nothing. A header
// without the magic number aborts.
void FreeBuf(Signal** sig) {
    if (sig == nullptr || *sig == nullptr) return;
    SigHeader* h = Header(*sig);
    if (h->magic != kSigMagic) std::abort();
    h->magic = 0;
    std::free(reinterpret_cast<char*>(h));
    --g_liveSignals;
    *sig = nullptr;
}

Pid CurrentPid() { return Self()->pid; }

void Delay(u32 ms) { sim::kernel::AdvanceUs(uint64_t(ms) * 1000); }

u32 GetTicks() { return u32(sim::kernel::ClockUs() / sim::kernel::kTickUs); }

u32 SystemTick() { return sim::kernel::kTickUs; }

// Unwinds the calling process; the catch in StartProcess's thread takes the exception. An attached
// thread has no such catch around it, so there the exception goes on to the caller.
void Stop() {
    throw ProcessKilled();
}

void Fatal(u32 code) { throw sim::kernel::FatalError(code); }

Pid CreateProcess(const char* name, void (*entry)(), u32 priority, u32 stackBytes) {
    (void)priority;  // one runnable process: priorities do not change the outcome here
    (void)stackBytes;
    return sim::kernel::StartProcess(name ? name : "", [entry]() {
        entry();
        kern::Stop();  // a process body that returns stops itself
    });
}

}  // namespace kern

// Text past 2047 characters is cut from the console, while the return value is the full length
// vsnprintf reports.
int dbgprintf(const char* fmt, ...) {
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    ConsoleWrite(buf);
    return n;
}

namespace sim {
namespace kernel {

// The entry goes into g_procs before the thread starts, so a Send to the returned pid finds a
// queue even if the body has not begun to run. It stays there after the body ends, until
// KillProcess removes it.
kern::Pid StartProcess(const std::string& name, std::function<void()> body) {
    auto p = std::make_shared<Proc>();
    p->name = name;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        p->pid = g_nextPid++;
        g_procs[p->pid] = p;
    }
    p->thread = std::thread([p, body]() {
        t_self = p;
        try {
            body();
        } catch (const ProcessKilled&) {
        } catch (const std::exception& e) {
            ConsoleWrite("kernel: process ended by an error: ");
            ConsoleWrite(e.what());
            ConsoleWrite("\n");
        } catch (...) {
            ConsoleWrite("kernel: process ended by an error\n");
        }
        // Marking the end and emptying the queue under one lock leaves no gap: a later Send sees
        // ended and frees its signal itself.
        std::lock_guard<std::mutex> lk(g_mu);
        p->ended = true;
        p->blocked = false;
        for (kern::Signal* s : p->queue) {
            std::free(reinterpret_cast<char*>(s) - kHeader);
            --g_liveSignals;
        }
        p->queue.clear();
        g_cv.notify_all();
    });
    return p->pid;
}

kern::Pid AttachCurrentThread(const std::string& name) {
    if (t_self) return t_self->pid;
    auto p = std::make_shared<Proc>();
    p->name = name;
    std::lock_guard<std::mutex> lk(g_mu);
    p->pid = g_nextPid++;
    g_procs[p->pid] = p;
    t_self = p;
    return p->pid;
}

void DetachCurrentThread() {
    if (!t_self) return;
    std::lock_guard<std::mutex> lk(g_mu);
    for (kern::Signal* s : t_self->queue) {
        std::free(reinterpret_cast<char*>(s) - kHeader);
        --g_liveSignals;
    }
    t_self->queue.clear();
    t_self->ended = true;
    g_procs.erase(t_self->pid);
    t_self.reset();
}

// A body that neither receives nor returns keeps the join waiting. An attached thread has nothing
// to join: it is only marked as killed and taken out of the table.
void KillProcess(kern::Pid pid) {
    std::shared_ptr<Proc> p;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        auto it = g_procs.find(pid);
        if (it == g_procs.end()) return;
        p = it->second;
        p->killed = true;
        g_cv.notify_all();
    }
    // Joined without g_mu, because the ending thread needs that lock for its own clean-up.
    if (p->thread.joinable()) p->thread.join();
    std::lock_guard<std::mutex> lk(g_mu);
    g_procs.erase(pid);
}

// An unknown pid counts as idle. The local shared_ptr keeps the Proc alive if it leaves the table
// during the wait.
bool WaitIdle(kern::Pid pid, uint32_t safetyMs) {
    std::unique_lock<std::mutex> lk(g_mu);
    auto it = g_procs.find(pid);
    if (it == g_procs.end()) return true;
    std::shared_ptr<Proc> p = it->second;
    return g_cv.wait_for(lk, std::chrono::milliseconds(safetyMs),
                         [&] { return p->ended || p->blocked; });
}

bool ProcessAlive(kern::Pid pid) {
    std::lock_guard<std::mutex> lk(g_mu);
    auto it = g_procs.find(pid);
    return it != g_procs.end() && !it->second->ended;
}

size_t QueueLength(kern::Pid pid) {
    std::lock_guard<std::mutex> lk(g_mu);
    auto it = g_procs.find(pid);
    return it == g_procs.end() ? 0 : it->second->queue.size();
}

// Only the thread running a job (the host's) moves the clock: the module process only
// waits for signals. A plain counter keeps bus accesses cheap on the 32-bit target.
uint64_t g_clockUs = 0;

// The text "a\nb" gives two entries and "a\n" only one, since a newline at the very end opens no
// further line.
std::vector<std::string> ConsoleLines() {
    std::lock_guard<std::mutex> lk(g_conMu);
    std::vector<std::string> out;
    size_t start = 0;
    while (start < ConsoleBuf().size()) {
        size_t nl = ConsoleBuf().find('\n', start);
        if (nl == std::string::npos) {
            out.push_back(ConsoleBuf().substr(start));
            break;
        }
        out.push_back(ConsoleBuf().substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

std::string ConsoleText() {
    std::lock_guard<std::mutex> lk(g_conMu);
    return ConsoleBuf();
}

void ConsoleClear() {
    std::lock_guard<std::mutex> lk(g_conMu);
    ConsoleBuf().clear();
}

void ConsoleEcho(bool on) {
    std::lock_guard<std::mutex> lk(g_conMu);
    g_echo = on;
}

size_t ConsoleCount(const std::string& text) {
    std::lock_guard<std::mutex> lk(g_conMu);
    // An empty text would match at every step without moving pos, and the loop would not end.
    if (text.empty()) return 0;
    size_t n = 0;
    for (size_t pos = ConsoleBuf().find(text); pos != std::string::npos;
         pos = ConsoleBuf().find(text, pos + text.size()))
        ++n;
    return n;
}

size_t LiveSignals() { return g_liveSignals.load(); }

}  // namespace kernel
}  // namespace sim
