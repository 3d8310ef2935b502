// The host programming API as this machine plays it: a FlashProgAPI that a test or the job
// runner configures before a job and inspects after it. Everything the module asks of the host
// is answered from here and everything it tells the host is recorded here.
//
// Defaults: no job settings; an empty image; all four sockets in the job; every block selected
// for erase and program; job type 1 (program), operation code 3; job option 8 = 1 (default byte
// lane), other options 0; a 256 KB work space; SysEvtChk never asks to stop; socket failures are
// answered "continue"; allocations never fail.
//
// Sockets: socket s (1-4) is DUT 4-s, bit (4-s) of a DUT mask and bit 12 + (4-s) of the board's
// socket-control register. The host keeps the job's socket state (which sockets are in the job
// and active now); SocketStateSet and a failure policy that drops sockets change it and write the
// change into the board's active DUT mask, so the FPGA stops driving a socket the host took out.
// SocketActiveGet answers from the host's state, so a module that switches the board to one
// socket for a while does not change what the host thinks is in the job.
//
// Time: DelayWait and ShortDelayWait take microseconds and advance the virtual clock.
#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FlashProgAPI.h"
#include "ImageStream.h"

namespace sim {

// What ExceptionThrow throws: the module's error, as the host received it.
class HostError : public std::exception {
public:
    HostError(UINT code, u16 line, const char* file, const char* msg, uint64_t seq = 0);
    const char* what() const noexcept override { return m_what.c_str(); }

    UINT code;
    u16 line;
    std::string file;
    std::string message;  // empty when the module gave none
    bool hasMessage;
    uint64_t seq;         // which raised error of its host this is (1 = the first)

private:
    std::string m_what;
};

class HostStandIn : public FlashProgAPI, public ImageStreamHost {
public:
    enum class FailPolicy {
        Continue,     // answer non-zero: the job goes on
        Stop,         // answer 0: the operation fails
        DropSockets,  // take the failing sockets out; go on while any socket is active
    };

    struct FailReport {
        AlgorithmTypes::DEV_OP_E op;
        UCHAR dutMask;
        ULONG address;
        u16 data;
        int answer;
    };
    struct BlockSelectEvent {
        enum Kind { SET, COMMIT } what;
        int kind;  // 0 erase, 1 program (SET only)
        ULONG block;
        int on;
    };
    struct EvtLine {
        std::string text;
        bool tooLong;  // over 85 characters: the module broke the host's rule
    };
    struct Call {  // supplies, pins and hardware settings, in call order
        std::string what;
        int64_t a, b, c, d;
    };
    struct Error {
        UINT code;
        u16 line;
        std::string file;
        std::string message;
        bool hasMessage;
        bool leftOperation;  // it ended the operation (a job error), see ErrorLeftOperation
    };
    struct Allocation {
        void* p;
        ULONG bytes;
        uint64_t seq;  // 1 for the first allocation of this host
    };
    struct StreamCall {
        int cmd;
        u64 a, position, c;
        int result;
    };

    static constexpr ULONG kDefaultWorkSpace = 256 * 1024;
    // A request above this is refused (NULL), as a real host with its memory would refuse it.
    static constexpr ULONG kMemAllocMax = 64u * 1024 * 1024;
    static constexpr uint8_t kAllocPoison = 0xCD;  // fresh host memory
    static constexpr uint8_t kFreePoison = 0xDD;   // written over memory being released

    HostStandIn();
    ~HostStandIn() override;
    HostStandIn(const HostStandIn&) = delete;
    HostStandIn& operator=(const HostStandIn&) = delete;

    // ---- configuration ---------------------------------------------------------------
    void SettingSet(const std::string& name, ULONG value);
    void SettingDataSet(const std::string& name, const std::vector<uint8_t>& bytes);
    void SettingTextSet(const std::string& name, const std::string& text);  // NUL appended
    void SettingRemove(const std::string& name);
    void SettingsClear();

    void ImageSet(std::vector<uint8_t> image);
    // Serves the image from the caller's bytes, which must stay in place while the host
    // uses them: a job runner keeps a whole-device image only once. ImageSet ends it.
    void ImageBorrow(const std::vector<uint8_t>* image) { m_borrowed = image; }
    const std::vector<uint8_t>& Image() const { return m_borrowed ? *m_borrowed : m_image; }
    // Called for every ImageBufGet with the offset and the length asked for, after the image
    // end has cut the length; returns how many bytes to deliver (more than offered is cut).
    std::function<ULONG(ULONG offset, ULONG length)> imageReadHook;
    // The next `times` reads deliver at most maxBytes each.
    void ImageShortReadNext(ULONG maxBytes, int times = 1);

    void JobInfoStrSet(int id, const std::string& text);  // id 0x12 overrides the image size
    void JobOptionSet(int id, int value);
    void JobOpCodeSet(u32 code) { m_opInfo.opCode = code; }
    void JobTypeSet(int type) { m_jobType = type; }

    // Sockets in the job (bit s-1 = socket s); also written to the board's active mask.
    void JobSocketsSet(unsigned socketMask);
    unsigned JobSocketsActive() const { return m_socketsActive; }  // socket mask
    unsigned SocketsDropped() const { return m_socketsDropped; }   // socket mask

    void FailPolicySet(FailPolicy p) { m_failPolicy = p; }
    // Overrides the policy when set: the answer to give for a report.
    std::function<int(const FailReport&)> failReportHook;

    // Calls 1..N answer 0, every later call asks to stop (N = 0: the first call stops).
    void SysEvtStopAfter(uint64_t calls) { m_stopAfter = calls; }
    // Called on every abort check (about once per block) with the calls so far: progress.
    std::function<void(uint64_t calls)> sysEvtHook;
    void SysEvtStopNever() { m_stopAfter = UINT64_MAX; }
    uint64_t SysEvtCalls() const { return m_sysEvtCalls; }

    void BlockSelectPreset(int kind, ULONG block, bool on);  // not recorded as an event
    void WorkSpaceSizeSet(ULONG bytes);

    // Allocation failures: the nth MemAlloc from now fails once (1 = the next one); a hook
    // (seq, bytes) -> true fails any chosen request.
    void MemAllocFailNth(uint64_t nth);
    std::function<bool(uint64_t seq, ULONG bytes)> memAllocFailHook;

    void PinAbsentSet(int pin, bool absent = true);

    // The image stream of the accelerated mode. Without a hook: query answers a = 1 and the
    // current position; advance and seek set the position and answer 1; a seek answers 0 when
    // refusals are on.
    std::function<int(int cmd, u64* a, u64* position, u64* c)> massStorageHook;
    void StreamSeekRefuse(bool refuse) { m_refuseSeek = refuse; }
    u64 StreamPosition() const { return m_streamPos; }

    // ---- what the module did ---------------------------------------------------------
    const std::vector<FailReport>& FailReports() const { return m_failReports; }
    const std::vector<BlockSelectEvent>& BlockSelectEvents() const { return m_blockEvents; }
    size_t BlockSelectCommits() const;
    bool BlockSelected(int kind, ULONG block) const;
    const std::vector<EvtLine>& EventLog() const { return m_evtLog; }
    size_t EventLogTooLong() const;
    const std::vector<Call>& Calls() const { return m_calls; }
    size_t CallCount(const std::string& what) const;
    u16 SupplyLevel(int n) const { return m_supply[(n - 1) & 3]; }
    // Errors: ExceptionThrow records every error the module raises; the host's side of an
    // operation that catches one at the operation boundary names it with ErrorLeftOperation.
    // Only those are job errors (Errors). An error the module caught itself (a scheme that
    // reads a list up to its first missing setting) stays among CaughtErrors: no job error.
    void ErrorLeftOperation(const HostError& e);
    std::vector<Error> Errors() const;        // job errors: those that left an operation
    std::vector<Error> CaughtErrors() const;  // raised and caught inside the module
    const std::vector<Error>& RaisedErrors() const { return m_errors; }  // all, in order
    const std::vector<std::string>& SettingLookups() const { return m_lookups; }
    // How the module asked for each setting name: a number (SpecialFeatureGet), bytes or
    // text (SpecialFeatureDataGet), or both.
    enum SettingAsk : unsigned { ASK_NUMBER = 1, ASK_DATA = 2 };
    const std::map<std::string, unsigned>& SettingAsks() const { return m_asks; }
    const std::vector<StreamCall>& StreamCalls() const { return m_streamCalls; }
    uint64_t ImageReads() const { return m_imageReads; }

    std::vector<Allocation> MemLive() const;  // allocation order
    std::string MemLeakReport() const;        // empty when nothing is live
    ULONG MemSize(const void* p) const;       // 0 when p is not live host memory
    uint64_t MemAllocCount() const { return m_allocSeq; }
    uint64_t MemBadFrees() const { return m_badFrees; }

    // ---- FlashProgAPI ----------------------------------------------------------------
    void Supply1LevelSet(u16 level, int flag) override;
    void Supply2LevelSet(u16 level, int flag) override;
    void Supply3LevelSet(u16 level, int flag) override;
    void PinLevelSet(int pin, int level, int a, int b) override;
    int SysEvtChk() override;
    void PinModeSet(int pin, int mode, int flag) override;
    void DelayWait(ULONG n) override;
    void ShortDelayWait(ULONG n) override;
    hw::BusAddr BoardBaseAddrGet() override;
    hw::BusAddr GangSktBaseAddrGet() override;
    hw::BusAddr GangCompareRegAddrGet() override;
    hw::BusAddr GangCompareMaskRegAddrGet() override;
    const char* JobInfoStrGet(int id) override;
    int JobOptionGet(int id) override;
    hw::BusAddr SingleSktBaseAddrGet() override;
    void HWConfigSet(int code) override;
    int SocketFailReport(AlgorithmTypes::DEV_OP_E op, UCHAR dutMask, ULONG address,
                         u16 data) override;
    int BlockSelectGet(int kind, ULONG block) override;
    void BlockSelectSet(int kind, ULONG block, int on) override;
    void HWParamSet(int code) override;
    void* MemAlloc(ULONG bytes) override;
    void MemFree(void* p) override;
    int SpecialFeatureGet(const char* name, ULONG* value) override;
    int SpecialFeatureDataGet(const char* name, UCHAR** data) override;
    void EvtLogPost(const char* line) override;
    int PinAvailGet(int pin) override;
    [[noreturn]] void ExceptionThrow(UINT code, u16 line, const char* file,
                                     const char* msg) override;
    void SocketStateSet(int state, int socket) override;
    JobOpInfo* JobOpInfoGet() override;
    int SocketActiveGet(int socket) override;
    ULONG WorkSpaceGet(void** buffer) override;
    ULONG ImageBufGet(ULONG offset, ImageBufDest* dst, ULONG length) override;
    void ReadPhaseSet(int phase) override;
    hw::BusAddr HWRegAddrGet(int id) override;
    void HWSwitchSet(int on) override;
    void DUTConnectSet(int on) override;
    void BlockSelectCommit() override;
    int JobTypeGet() override;
    int MassStorageCtrl(int cmd, u64* a, u64* position, u64* c) override;

    // ---- ImageStreamHost: the board's mass storage reads the image from here ----------
    size_t ImageStreamRead(uint64_t pos, uint8_t* dst, size_t n) override;
    void ImageStreamHandlerSet(Handler handler) override { massStorageHook = std::move(handler); }

private:
    struct Setting {
        bool isData;
        ULONG value;
        std::vector<uint8_t> data;
    };
    void Record(const char* what, int64_t a = 0, int64_t b = 0, int64_t c = 0,
                int64_t d = 0);
    void BoardMaskApply();

    std::map<std::string, Setting> m_settings;
    std::vector<std::string> m_lookups;
    std::map<std::string, unsigned> m_asks;
    std::vector<uint8_t> m_image;
    const std::vector<uint8_t>* m_borrowed = nullptr;  // ImageBorrow: served instead of m_image
    uint64_t m_imageReads = 0;
    ULONG m_shortReadMax = 0;
    int m_shortReadTimes = 0;
    std::map<int, std::string> m_jobInfo;
    std::string m_jobInfoOut;
    std::map<int, int> m_jobOptions;
    JobOpInfo m_opInfo;
    int m_jobType = 1;

    unsigned m_socketsInJob = 0xF;
    unsigned m_socketsActive = 0xF;
    unsigned m_socketsDropped = 0;
    FailPolicy m_failPolicy = FailPolicy::Continue;
    std::vector<FailReport> m_failReports;

    uint64_t m_stopAfter = UINT64_MAX;
    uint64_t m_sysEvtCalls = 0;

    std::set<ULONG> m_deselected[2];
    std::vector<BlockSelectEvent> m_blockEvents;

    std::vector<EvtLine> m_evtLog;
    std::vector<Call> m_calls;
    u16 m_supply[4] = {0, 0, 0, 0};
    std::set<int> m_absentPins;
    std::vector<Error> m_errors;

    std::vector<uint8_t> m_workSpace;

    std::map<void*, Allocation> m_live;
    uint64_t m_allocSeq = 0;
    uint64_t m_failAtSeq = 0;
    uint64_t m_badFrees = 0;

    bool m_refuseSeek = false;
    u64 m_streamPos = 0;
    std::vector<StreamCall> m_streamCalls;
};

}  // namespace sim
