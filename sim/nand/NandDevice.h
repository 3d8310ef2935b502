// Simulated NAND flash device: the 1-Gbit SLC x8 device of the device file (2048 + 64-byte
// pages, 64 pages a block, 1024 blocks), as one socket of the board sees it.
//
// Bus side. The FPGA model (sim/board/Fpga.h) turns each bus access into NAND cycles and hands
// them here: Command (CLE high), Address (ALE high), DataIn (write strobe), DataOut (read
// strobe). Every cycle carries the virtual time in nanoseconds; an operation makes the device
// busy until that time has passed (BoardTime.h: tR, tPROG, tBERS). The device never advances
// the clock itself: the module's delays and busy polls do.
//
// Commands: 0xFF reset; 0x90 read ID (one address cycle, then the ID bytes); 0x00 ... 0x30 page
// read (two column and two row cycles, further cycles ignored); 0x00 alone leaves status mode
// and returns to data output at the current column; 0x70 status (the status byte is returned
// by every read until the next command); 0x80 ... 0x10 page program (0x80 fills the page
// register with 0xFF; data cycles go to the register from the column on); 0x60 ... 0xD0 block
// erase (two row cycles). The OTP area, where the device has one, is entered by its command
// sequence (Config::otpEntry) and left by reset; in it the read and program commands reach
// the OTP pages instead of the array.
//
// Status byte: bit 7 not write-protected, bit 6 ready, bit 5 array ready, bit 0 the last
// program or erase failed.
//
// Storage. Pages are held sparsely in raw order (2048 data then 64 spare bytes): an erased
// page holds no memory. A program only clears bits (page &= register). Devices that hold the
// same bytes at a page (a gang program) share them; a change copies them first.
//
// Contract checks. A cycle the device cannot take (anything but reset, the status command and
// status reads while busy; a confirm without its set-up; an unknown command; a data read while
// busy) is recorded as a violation with its text and passed to the sink the board installs,
// so a test sees the system's own protocol mistakes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BoardTime.h"

namespace sim {
namespace nand {

constexpr uint32_t kAll = 0xFFFFFFFFu;

// Geometry of the device (bytes; this device has an 8-bit bus).
struct NandGeometry {
    uint32_t mainBytes = 2048;
    uint32_t spareBytes = 64;
    uint32_t pagesPerBlock = 64;
    uint32_t blocks = 1024;
    uint32_t PageBytes() const { return mainBytes + spareBytes; }
    uint32_t Pages() const { return pagesPerBlock * blocks; }
    uint64_t DeviceBytes() const { return uint64_t(PageBytes()) * Pages(); }
};

// Operation times, nanoseconds. Defaults: the board's typical values (BoardTime.h).
struct NandTiming {
    uint64_t readNs = uint64_t(board_time::kReadPageUs) * 1000;        // tR
    uint64_t programNs = uint64_t(board_time::kProgramPageUs) * 1000;  // tPROG
    uint64_t eraseNs = uint64_t(board_time::kEraseBlockUs) * 1000;     // tBERS
    uint64_t resetNs = 5000;  // tRST; a reset while busy ends the busy time early (the
                              // operation's effect, applied at its start, stands)
};

// Injectable faults, by name (FaultName / FaultFromName give the names the job files use).
enum class FaultKind : uint8_t {
    ProgramFail,    // "program-fail": program status fails on the chosen pages; page left as it was
    EraseFail,      // "erase-fail": erase status fails on the chosen blocks; block left as it was
    ReadBitFlip,    // "bit-flip": bits of a byte read inverted (times 1 = one-off, 0 = every read)
    ReadStuckBits,  // "stuck-bits": bits of a byte always read as stuckValue
    NeverReady,     // "never-ready": the device stays busy after an operation (reset included)
    WrongId,        // "wrong-id": ID byte idIndex reads idValue
    Missing,        // "missing": no device in the socket; the bus floats
    WriteProtect,   // "write-protect": status bit 7 clear; program and erase are not carried out
    GoesBad,        // "goes-bad": after `after` good program/erase operations on the block, every
                    //   further one fails and the block's mark pages read a bad-block mark
};
const char* FaultName(FaultKind k);
bool FaultFromName(const std::string& name, FaultKind* out);

// One injected fault. Fields a kind does not use are ignored.
struct Fault {
    FaultKind kind = FaultKind::ProgramFail;
    uint32_t block = kAll;   // block it applies to; kAll = every block
    uint32_t page = kAll;    // page within the block; kAll = every page (program, bit errors)
    uint32_t column = 0;     // byte offset in the page (bit errors)
    uint8_t bits = 0x01;     // bits affected (bit errors)
    uint8_t stuckValue = 0;  // value of the stuck bits (ReadStuckBits): 0 or 0xFF
    uint32_t times = 0;      // strikes before it disappears; 0 = never disappears
    uint32_t after = 0;      // GoesBad: successful operations on the block before it goes bad
    uint32_t idIndex = 0;    // WrongId: which ID byte (0 maker, 1 device, 2.. extra)
    uint8_t idValue = 0;     // WrongId: the value read instead
    // Kept by the device:
    uint32_t hits = 0;       // times the fault struck
};

struct NandConfig {
    NandGeometry geo;
    NandTiming timing;
    // ID bytes after 0x90 0x00: maker, device, then the extra bytes. Reads past the list
    // start again at the maker byte.
    std::vector<uint8_t> id = {0xAD, 0xA1, 0x80, 0x15};
    // Pages of a block that carry a factory bad-block mark (bit p = page p), and the mark.
    uint32_t factoryMarkPages = 0x1;
    uint8_t factoryMarkValue = 0x00;
    // Pages that a block gone bad during a job shows its mark on (GoesBad).
    uint32_t goneBadMarkPages = 0x3;
    // Factory bad blocks refuse program and erase (the status fails); false: they behave
    // like good blocks, so an erase wipes their mark.
    bool badBlocksFail = true;
    // OTP area: entry command sequence (empty = the device has none; its first byte must not
    // be a command of the set above) and its page count; in the OTP area row r is OTP page
    // r modulo otpPages. The OTP area cannot be erased.
    std::vector<uint8_t> otpEntry;
    uint32_t otpPages = 0;
};

// The bytes of one stored page. Devices that hold the same bytes at the same page (a gang
// program gives every socket the same page) share one copy; a device about to change its
// page takes a copy of its own first (NandDevice::PageMut). Single-threaded, like the board.
class SharedPage {
public:
    SharedPage() = default;
    ~SharedPage() { reset(); }
    SharedPage(const SharedPage& o) : m_p(o.m_p) {
        if (m_p) ++Holders();
    }
    SharedPage& operator=(const SharedPage& o) {
        SharedPage t(o);
        std::swap(m_p, t.m_p);
        return *this;
    }
    SharedPage(SharedPage&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    SharedPage& operator=(SharedPage&& o) noexcept {
        if (this != &o) {
            reset();
            std::swap(m_p, o.m_p);
        }
        return *this;
    }
    static SharedPage Make(size_t bytes);  // uninitialised, one holder
    explicit operator bool() const { return m_p != nullptr; }
    uint8_t* get() const { return m_p; }
    bool Shared() const { return m_p != nullptr && Holders() > 1; }
    void reset();

private:
    static constexpr size_t kHead = 16;  // the count, keeping the bytes 16-byte aligned
    uint32_t& Holders() const { return *reinterpret_cast<uint32_t*>(m_p - kHead); }
    uint8_t* m_p = nullptr;
};

class NandDevice {
public:
    explicit NandDevice(const NandConfig& cfg = NandConfig());
    ~NandDevice();
    NandDevice(const NandDevice&) = delete;
    NandDevice& operator=(const NandDevice&) = delete;

    const NandConfig& Config() const { return m_cfg; }
    const NandGeometry& Geo() const { return m_cfg.geo; }
    NandTiming& Timing() { return m_cfg.timing; }
    void SetId(const std::vector<uint8_t>& id) { m_cfg.id = id; }

    // ---- power and connection ----------------------------------------------------------
    // Present (not Missing), powered and connected: only then does the device see cycles
    // and drive the bus. Power-on leaves the device reset, ready, in read mode.
    void SetPowered(bool on);
    void SetConnected(bool on);
    bool Powered() const { return m_powered; }
    bool Connected() const { return m_connected; }
    bool Present() const { return !m_missing; }
    bool Drives() const { return m_drives; }
    bool WriteProtected() const { return m_wp; }

    // ---- bus cycles (the FPGA model's hot path) -----------------------------------------
    void Command(uint8_t cmd, uint64_t nowNs);
    void Address(uint8_t a, uint64_t nowNs);
    inline void DataIn(uint8_t d, uint64_t nowNs);
    inline uint8_t DataOut(uint64_t nowNs);
    // A run of data cycles (the state machine's page transfers).
    void DataInBlock(const uint8_t* src, size_t n, uint64_t nowNs);
    void DataOutBlock(uint8_t* dst, size_t n, uint64_t nowNs);
    // Ready/busy line: true while an operation runs.
    bool Busy(uint64_t nowNs) const { return nowNs < m_busyUntil; }
    // Moves on at every command and every change of power, connection or presence of any
    // device: whatever may change a ready/busy line or who drives the bus. A model that
    // polls the lines may rely on them while this stays the same.
    static uint64_t StateChanges() { return s_stateChanges; }
    uint64_t BusyUntilNs() const { return m_busyUntil; }
    uint8_t Status(uint64_t nowNs) const;

    // ---- contents (back door: no cycles, no time, no faults) ---------------------------
    // Erased pages read 0xFF. page = block * pagesPerBlock + page in block.
    void PageRead(uint32_t page, uint8_t* out) const;
    const uint8_t* PageData(uint32_t page) const;  // nullptr = erased
    void PageWrite(uint32_t page, const uint8_t* data);  // stores exactly these bytes
    void BlockErase(uint32_t block);
    void EraseAll();
    bool PageErased(uint32_t page) const;
    size_t PagesStored() const { return m_stored; }
    // OTP pages (back door).
    void OtpPageRead(uint32_t page, uint8_t* out) const;

    // Factory bad block: marks written on Config::factoryMarkPages, the block refuses
    // program and erase (Config::badBlocksFail).
    void FactoryBadBlockAdd(uint32_t block);
    bool FactoryBad(uint32_t block) const;
    bool WentBad(uint32_t block) const;
    // Pages programmed while they already held programmed bytes, on blocks that are not bad
    // on this device (a job that writes a page twice). Kept until cleared.
    uint64_t OverwrittenPages() const { return m_overwritten; }
    void OverwrittenPagesClear() { m_overwritten = 0; }

    // Raw image of the device: every page in order, 2048 data then 64 spare bytes each.
    // Load keeps all-0xFF pages sparse. Both return false with a reason on failure.
    bool Save(const std::string& path, std::string* err = nullptr) const;
    bool Load(const std::string& path, std::string* err = nullptr);

    // ---- faults -------------------------------------------------------------------------
    void FaultAdd(const Fault& f);
    void FaultsClear();
    const std::vector<Fault>& Faults() const { return m_faults; }

    // ---- observation ----------------------------------------------------------------------
    struct Stats {
        uint64_t commands = 0, addresses = 0, dataIn = 0, dataOut = 0;
        uint64_t reads = 0, programs = 0, erases = 0, resets = 0, idReads = 0;
        uint64_t programFails = 0, eraseFails = 0;
    };
    Stats GetStats() const {
        Stats s = m_stats;
        s.dataIn = m_dataIn;
        s.dataOut = m_dataOut;
        return s;
    }
    void StatsClear() {
        m_stats = Stats();
        m_dataIn = m_dataOut = 0;
    }

    typedef void (*ViolationSink)(void* ctx, const NandDevice& dev, const char* what);
    void SetViolationSink(ViolationSink sink, void* ctx) { m_sink = sink; m_sinkCtx = ctx; }
    void SetName(const std::string& name) { m_name = name; }
    const std::string& Name() const { return m_name; }
    uint64_t ViolationCount() const { return m_violationCount; }
    const std::vector<std::string>& Violations() const { return m_violations; }  // the first 256
    void ViolationsClear() { m_violations.clear(); m_violationCount = 0; }

    // Last row address latched (the page of the last read, program or erase).
    uint32_t LastRow() const { return m_row; }

private:
    enum class St : uint8_t {
        Idle,        // read mode, no set-up pending
        ReadSetup,   // 0x00 seen, taking address cycles
        ReadData,    // page register output
        IdSetup,     // 0x90 seen, taking its address cycle
        IdData,      // ID bytes output
        ProgSetup,   // 0x80 seen: address cycles then data into the register
        EraseSetup,  // 0x60 seen, taking row cycles
    };

    void DataInSlow(uint8_t d, uint64_t nowNs);
    uint8_t DataOutSlow(uint64_t nowNs);
    void Violation(const char* what);
    void Violationf(const char* fmt, ...);
    void UpdateDrives();
    void ResetState();
    void StartRead(uint64_t nowNs);
    void StartProgram(uint64_t nowNs);
    void StartErase(uint64_t nowNs);
    void ApplyReadFaults(uint32_t page);
    bool PageFaultHit(FaultKind k, uint32_t page);
    bool BlockFaultHit(FaultKind k, uint32_t block);
    bool NeverReadyHit(uint32_t block);
    bool GoesBadStep(uint32_t block);  // counts one operation; true = the block is (now) bad
    void MarkGoneBad(uint32_t block);
    uint8_t* PageMut(uint32_t page);  // allocates an erased page; unshares a shared one
    void ShareStored(uint32_t page);  // takes another device's equal bytes of this page
    uint8_t IdByte(uint32_t i);
    void RecountFlags();

    static inline uint64_t s_stateChanges = 0;

    // Cycle state (the data cycles' fields first: they share a cache line).
    St m_st = St::Idle;
    bool m_statusMode = false;
    uint32_t m_addrCount = 0;
    uint32_t m_col = 0;
    uint32_t m_pageBytes;
    uint64_t m_busyUntil = 0;
    std::unique_ptr<uint8_t[]> m_reg;  // page register
    uint64_t m_dataIn = 0, m_dataOut = 0;
    bool m_otpMode = false;
    uint32_t m_otpSeq = 0;        // entry commands matched so far
    uint8_t m_addr[8] = {};
    uint32_t m_row = 0;
    uint32_t m_idPos = 0;
    bool m_lastFailed = false;

    NandConfig m_cfg;
    std::string m_name;
    std::vector<SharedPage> m_pages;  // empty = erased
    std::vector<std::unique_ptr<uint8_t[]>> m_otp;
    size_t m_stored = 0;
    uint64_t m_overwritten = 0;
    std::vector<uint8_t> m_factoryBad;  // per block
    std::vector<uint8_t> m_goneBad;     // per block
    std::vector<uint32_t> m_goodOps;    // GoesBad: operations counted per block


    bool m_powered = true, m_connected = true, m_missing = false, m_wp = false;
    bool m_drives = true;
    bool m_hasReadFaults = false;
    std::vector<Fault> m_faults;

    Stats m_stats;
    ViolationSink m_sink = nullptr;
    void* m_sinkCtx = nullptr;
    uint64_t m_violationCount = 0;
    std::vector<std::string> m_violations;
};

// ---- hot path --------------------------------------------------------------------------
inline void NandDevice::DataIn(uint8_t d, uint64_t nowNs) {
    ++m_dataIn;
    if (m_st == St::ProgSetup && nowNs >= m_busyUntil && m_addrCount >= 4 && m_col < m_pageBytes) {
        m_reg[m_col++] = d;
        return;
    }
    DataInSlow(d, nowNs);
}

inline uint8_t NandDevice::DataOut(uint64_t nowNs) {
    ++m_dataOut;
    if (m_st == St::ReadData && !m_statusMode && nowNs >= m_busyUntil && m_col < m_pageBytes)
        return m_reg[m_col++];
    return DataOutSlow(nowNs);
}

}  // namespace nand
}  // namespace sim
