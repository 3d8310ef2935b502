/*
 * Answers the module's host calls from state that a test sets up beforehand, and keeps lists and
 * counters of what the module did for checking afterwards. Settings, image, block selection and
 * memory each have their own store, while hooks and failure counters can change single answers.
 * Socket changes go through one active mask that is copied into the board register after each
 * change. Errors are recorded and then thrown as HostError; the code that catches one outside an
 * operation reports it back, which separates job errors from those the module handled itself.
 */
#include "HostStandIn.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AddressMap.h"
#include "BoardRegs.h"
#include "SimKernel.h"

namespace sim {

namespace {

std::string ErrorText(UINT code, u16 line, const char* file, const char* msg) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "error %u at %s line %u", unsigned(code), file ? file : "?",
                  unsigned(line));
    std::string s = buf;
    if (msg != nullptr) {
        s += ": ";
        s += msg;
    }
    return s;
}

// Socket s (1-4) is DUT 4-s.
inline unsigned DutBitOfSocket(int socket) { return 1u << (4 - socket); }

// Mirrors the four bits: sockets 1 and 2 (0x3) are DUT 3 and 2, which gives 0xC.
unsigned DutMaskOfSockets(unsigned socketMask) {
    unsigned dut = 0;
    for (int s = 1; s <= 4; ++s)
        if (socketMask & (1u << (s - 1))) dut |= DutBitOfSocket(s);
    return dut;
}

// The same mirror in the other direction: DUT 0 (0x1) is socket 4, which gives 0x8. Bits above the
// fourth are ignored.
unsigned SocketMaskOfDuts(unsigned dutMask) {
    unsigned sock = 0;
    for (int i = 0; i < 4; ++i)
        if (dutMask & (1u << i)) sock |= 1u << (3 - i);
    return sock;
}

}  // namespace

// Copies the strings, so the exception does not depend on the caller's pointers. A null and an
// empty message both leave message empty; hasMessage tells them apart.
HostError::HostError(UINT c, u16 l, const char* f, const char* msg, uint64_t s)
    : code(c),
      line(l),
      file(f ? f : ""),
      message(msg ? msg : ""),
      hasMessage(msg != nullptr),
      seq(s),
      m_what(ErrorText(c, l, f, msg)) {}

HostStandIn::HostStandIn() : m_opInfo() {
    m_opInfo.opCode = 3;
    m_jobOptions[8] = 1;
    WorkSpaceSizeSet(kDefaultWorkSpace);
    BoardMaskApply();
}

// Frees what the module never gave back, so ask for MemLeakReport before the host is destroyed.
HostStandIn::~HostStandIn() {
    for (auto& e : m_live) std::free(e.first);
}

// ---- configuration ------------------------------------------------------------------------

void HostStandIn::SettingSet(const std::string& name, ULONG value) {
    // A name holds either a number or bytes, and the latest Set call replaces whichever was there.
    m_settings[name] = Setting{false, value, {}};
}

void HostStandIn::SettingDataSet(const std::string& name, const std::vector<uint8_t>& bytes) {
    m_settings[name] = Setting{true, 0, bytes};
}

// The closing NUL is part of the stored bytes, so the length answered for "ab" is 3, and an empty
// text still has one byte to hand over.
void HostStandIn::SettingTextSet(const std::string& name, const std::string& text) {
    std::vector<uint8_t> b(text.begin(), text.end());
    b.push_back(0);
    m_settings[name] = Setting{true, 0, b};
}

void HostStandIn::SettingRemove(const std::string& name) { m_settings.erase(name); }
void HostStandIn::SettingsClear() { m_settings.clear(); }

void HostStandIn::ImageSet(std::vector<uint8_t> image) {
    m_image = std::move(image);
    m_borrowed = nullptr;
}

void HostStandIn::ImageShortReadNext(ULONG maxBytes, int times) {
    m_shortReadMax = maxBytes;
    m_shortReadTimes = times;
}

void HostStandIn::JobInfoStrSet(int id, const std::string& text) { m_jobInfo[id] = text; }
void HostStandIn::JobOptionSet(int id, int value) { m_jobOptions[id] = value; }

// Starts from a clean socket state: sockets dropped by earlier failures are forgotten, so
// SocketStateSet may bring them back.
void HostStandIn::JobSocketsSet(unsigned socketMask) {
    m_socketsInJob = socketMask & 0xF;
    m_socketsActive = m_socketsInJob;
    m_socketsDropped = 0;
    BoardMaskApply();
}

void HostStandIn::BoardMaskApply() {
    BoardRegs& r = Regs();
    // Replaces bits 15-12 only and keeps the lower twelve. With sockets 1 and 2 active the DUT
    // mask is 0xC, so the field adds 0xC000.
    r.socketCtrl = u16((r.socketCtrl & 0x0FFF) | (DutMaskOfSockets(m_socketsActive) << 12));
}

// Only deselected blocks are stored, so a block nobody has mentioned counts as selected and the
// host needs no block count.
void HostStandIn::BlockSelectPreset(int kind, ULONG block, bool on) {
    if (kind != 0 && kind != 1) return;
    if (on)
        m_deselected[kind].erase(block);
    else
        m_deselected[kind].insert(block);
}

// Refills the whole space with the fill pattern. The buffer may move, so a pointer from an earlier
// WorkSpaceGet must not be used after this.
void HostStandIn::WorkSpaceSizeSet(ULONG bytes) { m_workSpace.assign(bytes, kAllocPoison); }

// Turns the relative count into an absolute sequence number: after 10 allocations, nth = 1 marks
// number 11. Zero cancels a pending failure.
void HostStandIn::MemAllocFailNth(uint64_t nth) { m_failAtSeq = nth ? m_allocSeq + nth : 0; }

void HostStandIn::PinAbsentSet(int pin, bool absent) {
    if (absent)
        m_absentPins.insert(pin);
    else
        m_absentPins.erase(pin);
}

// ---- what the module did --------------------------------------------------------------------

size_t HostStandIn::BlockSelectCommits() const {
    return size_t(std::count_if(m_blockEvents.begin(), m_blockEvents.end(),
                                [](const BlockSelectEvent& e) { return e.what == BlockSelectEvent::COMMIT; }));
}

bool HostStandIn::BlockSelected(int kind, ULONG block) const {
    if (kind != 0 && kind != 1) return false;
    return m_deselected[kind].count(block) == 0;
}

size_t HostStandIn::EventLogTooLong() const {
    return size_t(std::count_if(m_evtLog.begin(), m_evtLog.end(),
                                [](const EvtLine& l) { return l.tooLong; }));
}

size_t HostStandIn::CallCount(const std::string& what) const {
    return size_t(std::count_if(m_calls.begin(), m_calls.end(),
                                [&](const Call& c) { return c.what == what; }));
}

// The map is ordered by address, so the list is sorted by sequence number to give the order of the
// requests.
std::vector<HostStandIn::Allocation> HostStandIn::MemLive() const {
    std::vector<Allocation> v;
    for (const auto& e : m_live) v.push_back(e.second);
    std::sort(v.begin(), v.end(), [](const Allocation& a, const Allocation& b) { return a.seq < b.seq; });
    return v;
}

std::string HostStandIn::MemLeakReport() const {
    std::string s;
    for (const Allocation& a : MemLive()) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "leak: allocation #%llu of %lu bytes\n",
                      (unsigned long long)a.seq, (unsigned long)a.bytes);
        s += buf;
    }
    return s;
}

// Finds only the exact pointer MemAlloc returned; an address inside a block gives 0.
ULONG HostStandIn::MemSize(const void* p) const {
    auto it = m_live.find(const_cast<void*>(p));
    return it == m_live.end() ? 0 : it->second.bytes;
}

void HostStandIn::Record(const char* what, int64_t a, int64_t b, int64_t c, int64_t d) {
    m_calls.push_back(Call{what, a, b, c, d});
}

// ---- FlashProgAPI -------------------------------------------------------------------------

void HostStandIn::Supply1LevelSet(u16 level, int flag) { m_supply[0] = level; Record("Supply1LevelSet", level, flag); }
void HostStandIn::Supply2LevelSet(u16 level, int flag) { m_supply[1] = level; Record("Supply2LevelSet", level, flag); }
void HostStandIn::Supply3LevelSet(u16 level, int flag) { m_supply[2] = level; Record("Supply3LevelSet", level, flag); }
void HostStandIn::PinLevelSet(int pin, int level, int a, int b) { Record("PinLevelSet", pin, level, a, b); }

// Counts first, then compares: with a limit of 2, calls 1 and 2 answer 0 and call 3 answers 1. The
// hook runs before the comparison, so a limit it sets already applies to the current call.
int HostStandIn::SysEvtChk() {
    ++m_sysEvtCalls;
    if (sysEvtHook) sysEvtHook(m_sysEvtCalls);
    return m_sysEvtCalls > m_stopAfter ? 1 : 0;
}

void HostStandIn::PinModeSet(int pin, int mode, int flag) { Record("PinModeSet", pin, mode, flag); }
void HostStandIn::DelayWait(ULONG n) { kernel::AdvanceUs(n); }
void HostStandIn::ShortDelayWait(ULONG n) { kernel::AdvanceUs(n); }

hw::BusAddr HostStandIn::BoardBaseAddrGet() { return addr::kBoardBase; }
hw::BusAddr HostStandIn::GangSktBaseAddrGet() { return addr::kGangPort; }
hw::BusAddr HostStandIn::GangCompareRegAddrGet() { return addr::kGangCompare; }
hw::BusAddr HostStandIn::GangCompareMaskRegAddrGet() { return addr::kGangCompareMask; }
hw::BusAddr HostStandIn::SingleSktBaseAddrGet() { return addr::kSinglePort; }

// The returned pointer refers to m_jobInfoOut and holds only until the next call, which overwrites
// that string. Id 0x12 without a text of its own gives the image size in decimal, and other unset
// ids give "0".
const char* HostStandIn::JobInfoStrGet(int id) {
    auto it = m_jobInfo.find(id);
    if (it != m_jobInfo.end())
        m_jobInfoOut = it->second;
    else if (id == 0x12)
        m_jobInfoOut = std::to_string(Image().size());
    else
        m_jobInfoOut = "0";
    return m_jobInfoOut.c_str();
}

int HostStandIn::JobOptionGet(int id) {
    auto it = m_jobOptions.find(id);
    return it == m_jobOptions.end() ? 0 : it->second;
}

void HostStandIn::HWConfigSet(int code) { Record("HWConfigSet", code); }
void HostStandIn::HWParamSet(int code) { Record("HWParamSet", code); }

// A hook's answer replaces the policy completely, so with a hook set no socket is dropped here,
// whatever the policy says.
int HostStandIn::SocketFailReport(AlgorithmTypes::DEV_OP_E op, UCHAR dutMask, ULONG address,
                                  u16 data) {
    FailReport r{op, dutMask, address, data, 1};
    if (failReportHook) {
        r.answer = failReportHook(r);
    } else {
        switch (m_failPolicy) {
            case FailPolicy::Continue:
                r.answer = 1;
                break;
            case FailPolicy::Stop:
                r.answer = 0;
                break;
            case FailPolicy::DropSockets: {
                // Only sockets still active count as dropped. With all four active, a failure on
                // DUT 0 (0x1) gives socket mask 0x8; 0x7 stays active and the answer is 1. When
                // the last active socket goes, the answer is 0.
                unsigned out = SocketMaskOfDuts(dutMask & 0xF) & m_socketsActive;
                m_socketsDropped |= out;
                m_socketsActive &= ~out;
                BoardMaskApply();
                r.answer = m_socketsActive != 0 ? 1 : 0;
                break;
            }
        }
    }
    m_failReports.push_back(r);
    return r.answer;
}

int HostStandIn::BlockSelectGet(int kind, ULONG block) { return BlockSelected(kind, block) ? 1 : 0; }

void HostStandIn::BlockSelectSet(int kind, ULONG block, int on) {
    // Recorded before the kind is checked, so a call with an unknown kind shows in the events
    // although it changes no selection.
    m_blockEvents.push_back(BlockSelectEvent{BlockSelectEvent::SET, kind, block, on});
    BlockSelectPreset(kind, block, on != 0);
}

void HostStandIn::BlockSelectCommit() {
    m_blockEvents.push_back(BlockSelectEvent{BlockSelectEvent::COMMIT, 0, 0, 0});
}

void* HostStandIn::MemAlloc(ULONG bytes) {
    // Refused requests use up a number too, so the sequence counts requests and not successes.
    uint64_t seq = ++m_allocSeq;
    bool fail = (m_failAtSeq != 0 && seq == m_failAtSeq) ||
                (memAllocFailHook && memAllocFailHook(seq, bytes));
    // The planned failure happens once; the memory hook is asked again for later requests.
    if (seq == m_failAtSeq) m_failAtSeq = 0;
    if (fail || bytes > kMemAllocMax) return nullptr;
    // malloc(0) may return null, which would look like a refusal, so an empty request gets one
    // byte and is recorded with size 0.
    void* p = std::malloc(bytes ? bytes : 1);
    if (p == nullptr) return nullptr;
    std::memset(p, kAllocPoison, bytes);
    m_live[p] = Allocation{p, bytes, seq};
    return p;
}

void HostStandIn::MemFree(void* p) {
    if (p == nullptr) return;
    auto it = m_live.find(p);
    if (it == m_live.end()) {
        // Not ours or already released: count it, leave the memory alone.
        ++m_badFrees;
        return;
    }
    // The size comes from the record, so the fill must come before the erase, and it must come
    // before free while the memory is still owned.
    std::memset(p, kFreePoison, it->second.bytes);
    m_live.erase(it);
    std::free(p);
}

// The name is noted before the search, so lookups of missing settings are visible too. A setting
// stored as bytes answers 0 here, and *value is written only on success.
int HostStandIn::SpecialFeatureGet(const char* name, ULONG* value) {
    if (name == nullptr) return 0;
    m_lookups.push_back(name);
    m_asks[name] |= ASK_NUMBER;
    auto it = m_settings.find(name);
    if (it == m_settings.end() || it->second.isData) return 0;
    if (value != nullptr) *value = it->second.value;
    return 1;
}

// The module receives a copy made with MemAlloc: it counts as an allocation, can be made to fail
// like one, and stays in MemLive until the module frees it. Number settings answer 0, as do
// lengths that would not fit the int result.
int HostStandIn::SpecialFeatureDataGet(const char* name, UCHAR** data) {
    if (name == nullptr) return 0;
    m_lookups.push_back(name);
    m_asks[name] |= ASK_DATA;
    auto it = m_settings.find(name);
    if (it == m_settings.end() || !it->second.isData) return 0;
    const std::vector<uint8_t>& b = it->second.data;
    // The answer is the length; a setting of no bytes has nothing to hand over.
    if (b.empty() || b.size() > 0x7FFFFFFFu) return 0;
    void* p = MemAlloc(ULONG(b.size()));
    if (p == nullptr) return 0;
    std::memcpy(p, b.data(), b.size());
    if (data != nullptr)
        *data = static_cast<UCHAR*>(p);
    else
        MemFree(p);
    return int(b.size());
}

// A null line is kept as an empty one. A line over the limit is stored whole and only flagged, so
// a test can see the full text.
void HostStandIn::EvtLogPost(const char* line) {
    std::string s = line ? line : "";
    bool tooLong = s.size() > EVT_LOG_LINE_MAX;
    m_evtLog.push_back(EvtLine{std::move(s), tooLong});
}

int HostStandIn::PinAvailGet(int pin) { return m_absentPins.count(pin) ? 0 : 1; }

void HostStandIn::ExceptionThrow(UINT code, u16 line, const char* file, const char* msg) {
    m_errors.push_back(Error{code, line, file ? file : "", msg ? msg : "", msg != nullptr, false});
    // The list size after the push is this error's sequence number, so the first error gets 1.
    throw HostError(code, line, file, msg, m_errors.size());
}

// Finds the record by sequence number minus one. The default number 0 matches nothing, so a
// HostError built without one changes no record.
void HostStandIn::ErrorLeftOperation(const HostError& e) {
    if (e.seq >= 1 && e.seq <= m_errors.size()) m_errors[size_t(e.seq - 1)].leftOperation = true;
}

std::vector<HostStandIn::Error> HostStandIn::Errors() const {
    std::vector<Error> v;
    for (const Error& e : m_errors)
        if (e.leftOperation) v.push_back(e);
    return v;
}

std::vector<HostStandIn::Error> HostStandIn::CaughtErrors() const {
    std::vector<Error> v;
    for (const Error& e : m_errors)
        if (!e.leftOperation) v.push_back(e);
    return v;
}

// State 4 takes a socket out and state 1 brings it back; other states are recorded but leave the
// active mask as it is. For socket 2 the bit is 0x2.
void HostStandIn::SocketStateSet(int state, int socket) {
    Record("SocketStateSet", state, socket);
    if (socket < 1 || socket > 4) return;
    unsigned bit = 1u << (socket - 1);
    if (state == 4) {
        m_socketsActive &= ~bit;
    } else if (state == 1) {
        // Only a socket of the job that no failure took out can come back.
        if ((m_socketsInJob & bit) && !(m_socketsDropped & bit)) m_socketsActive |= bit;
    }
    BoardMaskApply();
}

JobOpInfo* HostStandIn::JobOpInfoGet() { return &m_opInfo; }

int HostStandIn::SocketActiveGet(int socket) {
    if (socket < 1 || socket > 4) return 0;
    return (m_socketsActive >> (socket - 1)) & 1u;
}

// The buffer stays owned by the host and must not go to MemFree. An empty work space gives a null
// pointer and size 0.
ULONG HostStandIn::WorkSpaceGet(void** buffer) {
    if (buffer != nullptr) *buffer = m_workSpace.empty() ? nullptr : m_workSpace.data();
    return ULONG(m_workSpace.size());
}

// Three limits apply in turn: the image end, the hook, then the short-read maximum. With a
// 1000-byte image, offset 900 and length 200, 100 bytes remain; a short read of 64 then delivers
// 64. Each step can only lower the count, so the copy never runs past the image.
ULONG HostStandIn::ImageBufGet(ULONG offset, ImageBufDest* dst, ULONG length) {
    ++m_imageReads;
    if (dst == nullptr || dst->buf == nullptr) return 0;
    const std::vector<uint8_t>& image = Image();
    ULONG avail = offset < image.size() ? ULONG(image.size() - offset) : 0;
    ULONG n = std::min(length, avail);
    if (imageReadHook) n = std::min(n, imageReadHook(offset, n));
    if (m_shortReadTimes > 0) {
        n = std::min(n, m_shortReadMax);
        // Used up even by a read that delivers nothing, such as one past the image end.
        --m_shortReadTimes;
    }
    if (n) std::memcpy(dst->buf, image.data() + offset, n);
    return n;
}

void HostStandIn::ReadPhaseSet(int phase) { Record("ReadPhaseSet", phase); }

hw::BusAddr HostStandIn::HWRegAddrGet(int id) { return addr::HostRegAddr(id); }

void HostStandIn::HWSwitchSet(int on) { Record("HWSwitchSet", on); }
void HostStandIn::DUTConnectSet(int on) { Record("DUTConnectSet", on); }
int HostStandIn::JobTypeGet() { return m_jobType; }

// Works from the position passed in and leaves m_streamPos alone. The early return keeps the
// subtraction below from wrapping; with a 10-byte image, position 8 and n = 4, it copies 2 bytes.
size_t HostStandIn::ImageStreamRead(uint64_t pos, uint8_t* dst, size_t n) {
    const std::vector<uint8_t>& image = Image();
    if (pos >= image.size()) return 0;
    const size_t k = std::min<size_t>(n, size_t(image.size() - pos));
    std::memcpy(dst, image.data() + pos, k);
    return k;
}

int HostStandIn::MassStorageCtrl(int cmd, u64* a, u64* position, u64* c) {
    // Takes the values before the request is answered, because the hook and the query write
    // through the same pointers. The log therefore holds what the module sent, plus the result.
    StreamCall rec{cmd, a ? *a : 0, position ? *position : 0, c ? *c : 0, 0};
    int result;
    if (massStorageHook) {
        // The hook answers the whole request, so m_streamPos and the seek refusal play no part
        // while one is set.
        result = massStorageHook(cmd, a, position, c);
    } else {
        switch (cmd) {
            case 1:
                if (a) *a = 1;
                if (position) *position = m_streamPos;
                result = 1;
                break;
            case 2:
                if (position) m_streamPos = *position;
                result = 1;
                break;
            case 3:
                if (m_refuseSeek) {
                    // A refused seek leaves the stream position where it was.
                    result = 0;
                } else {
                    if (position) m_streamPos = *position;
                    result = 1;
                }
                break;
            default:
                result = 0;
                break;
        }
    }
    rec.result = result;
    m_streamCalls.push_back(rec);
    return result;
}

}  // namespace sim
