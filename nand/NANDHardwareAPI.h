// NAND command engine: the one object through which the device algorithm reaches the
// NAND bus of the four sockets, on three paths:
//   - CPU cycles: one bus cycle per register access (command, address, data, compare);
//   - the FPGA's NAND state machine: pipelined page program and compare from page RAM;
//   - Turbo-Lane: the board streams the image into the streaming page RAM and the state
//     machine programs or compares straight from there.
// Every member is public: the device algorithm's page loops drive the gang port, the
// control register and the per-DUT registers themselves besides calling the operations.
//
// DUT n (n = 0..3) is the device in socket 4-n; every per-DUT mask has DUT n in bit n.
// FB, the FPGA base, is the NAND control register's address with its low 16 bits clear.
//
// FPGA register map (offsets from FB):
//   0x80  SM control/status  bit 0 busy, 7-4 per-DUT timeout, 8 start program, 9 start
//                            compare, 10 start compare (second form), 16 reset, 17 data input
//   0x84  SM mode            2-0 address cycles, 4 two-byte read, 5 interleaved verify,
//                            9-8 = 3 x8 / bit 10 x16, 14-12 wait states
//   0x88  SM count/start     15-0 length, 29 buffer 1, above 16 the buffer-1 offset
//   0x8C  compare result     bit n DUT n differs, bit n+4 DUT n failed beyond counting
//   0x90/0x94/0x98           switch masks: data bus, control pins 1, control pins 2
//   0xA0  pin switch         0xA4 bit-error result (8 bits per DUT)
//   0xA8  external pins      0xAC busy-poll delay (48 MHz clocks)
//   0xB0  streaming page-RAM address            0x250 mass-storage block-RAM address
//   0x10000 page RAM, 0x12000 address RAM (sets at words 0 and 8), 0x14000 second page
//   buffer, 0x16000 error records, 0x18000 streaming page RAM (0x4800 bytes).
// Outside FB: mass-storage registers 0xFA800218..0xFA80024C, streaming page RAM read
// window 0xFA824000, free-running 16-bit tick counter 0xFA20099C.
#pragma once
#include "AlgorithmTypes.h"
#include "FlashProgAPI.h"
#include "Types.h"
#include "hw.h"

#include <cstddef>

// Size of the Turbo-Lane streaming page RAM; it holds two halves of 0x2400 bytes.
#define TL_PAGE_RAM_SIZE 0x4800u

// State-machine parameters, filled by the device algorithm from its tables.
struct NAND_API_PARMS {
    ULONG PageSize;         // bus words per page, main plus spare
    ULONG NumAddrBytes;     // address cycles of a page read or program (3..5)
    ULONG DataWidth;        // bus width in bits: 8 or 16
    ULONG WaitStates;       // state-machine wait states, 0..7
    ULONG TwoByteReadCmd;   // non-zero: reads are 0x00 ... 0x30
    ULONG uSdelayBusyPoll;  // delay before the state machine's busy poll, microseconds
};

class NANDHardwareAPI {
public:
    // ---- construction (pool object) ----
    static NANDHardwareAPI* CreateObj();
    void DeleteObj();
    static void* operator new(size_t size, void* where) { (void)size; return where; }
    static void operator delete(void*, void*) {}
    static void operator delete(void*) {}  // pool memory is released by DeleteObj

    NANDHardwareAPI();
    // Restores the hardware defaults. It never raises: a destructor runs on paths where an
    // error cannot be delivered, so failures of the restore are only printed.
    virtual ~NANDHardwareAPI();

    // ---- identification, capabilities, self tests, settings ----
    int Initialize(FlashProgAPI* api, bool legacyAdapter);  // 1: api NULL; else 0
    void RestoreHWDefaults();
    bool SpeedUpInstalled();
    bool IsDUTSpecificCESupported();
    bool IsTLSupported();
    bool HasErrorRecords() const { return !m_SM_ERR_RECORD_p.isNull(); }
    bool IsTurboLaneFPGA() const;   // 0xF112 or 0xF117, whatever its revision
    bool HasBusyPollDelay() const;  // the busy-poll delay register is there
    [[noreturn]] void ExceptionThrow(UINT code, USHORT line, const char* file, const char* msg);
    void FPGARegisterTest();
    void FPGATest_BRAM();

    // ---- pins and CPU bus cycles ----
    void InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle);
    void PinSet(PIN_NAME_E pin, int level);
    void ExtPinSet(PIN_NAME_E pin, int level, UCHAR dutMask);
    void ExtPinEnable(bool on);
    void SetDataPins(USHORT value, bool write);
    void SetCLE(bool on);
    void SetALE(bool on);
    // One address cycle in which DUT n receives addr[n].
    void AddrWriteSet(const USHORT addr[4]);
    // Byte buffers go on the bus in buffer order on every build. The 16-bit forms take the
    // buffer as bus words in big-endian byte order (word k = bytes 2k, 2k+1), as a page
    // image holds them: pass the page's bytes, not an array of native u16 values.
    void DataWriteBuff8(const UCHAR* data, ULONG n);
    void DataWriteBuff16(const USHORT* data, ULONG n);
    // OR of the per-DUT mismatch masks over n compared read cycles.
    USHORT DataCompareBuff8(const UCHAR* data, ULONG n);
    USHORT DataCompareBuff16(const USHORT* data, ULONG n);
    // Counting forms: mask of the DUTs whose differing bits went over limit; out[n], when
    // given, = index | (count << 24) at the cycle where DUT n went over.
    USHORT DataCompareBuff8(const UCHAR* data, ULONG n, int limit, ULONG out[4]);
    USHORT DataCompareBuff16(const USHORT* data, ULONG n, int limit, ULONG out[4]);

    // ---- NAND state machine ----
    void SM_InitNandParameters(NAND_API_PARMS* parms);
    void SetFPGADefaults();
    void SM_Clear();
    void SM_SetSwitchMask(int mux, int input);
    void SM_ResetSwitchMask();
    void SM_SetNandAddr(const ULONG addr[5], bool set1);
    void CopyData2BRAM(const UCHAR* data, bool buffer1, ULONG bytes);
    void SM_DataWriteBuff8(ULONG bytes, bool buffer1);
    int SM_DataCompareBuff8(ULONG bytes, bool buffer1, bool firstForm);
    void SM_SetInterleavedVerify(bool on);
    // 0 = the program run ended and every DUT passed; else the mask of failing DUTs (a
    // failed program status, or a timeout: the timed-out DUTs in both nibbles, 0xFF for
    // the whole machine).
    UCHAR SM_ProgData_GetResult();
    UCHAR SM_VerData_GetResult();
    // counts: one row of four per-DUT bytes per 512-byte main sector (mainLen / 512 rows),
    // zeroed by the caller; mainLen in bytes.
    ULONG GetBitErrStatus(UCHAR counts[][4], USHORT mainLen);

    // ---- Turbo-Lane streaming engine ----
    void TL_StartOp(AlgorithmTypes::DEV_OP_E op, ULONG bytes, ULONG address, bool firstForm,
                    bool setCounts, bool buffer1);
    // What TL_StartOp writes to the byte-count registers with setCounts.
    void TL_SetByteCounts(ULONG bytes);
    void TL_CopyBRAMBuffer(UCHAR* dst, ULONG bytes, ULONG address, bool setCounts);
    void SD_MassStorageLoad(int pages);
    void SD_MassStorageLoad(bool buffer1);
    void SD_MassStorageSetNumPages(int pages);
    // Returns the control/status word the wait ended with.
    u32 SD_MassStorageWaitDone();
    // SD_MassStorageWaitDone, then SD_MassStorageLoad(pages) on the status the wait ended
    // with: the transfer starts one bus access after the previous one ends.
    void SD_MassStorageLoadWhenDone(int pages);
    void TL_MassStorageSetBRAMAddr(ULONG address);
    void TL_MassStorageSetAddrWrapMode(bool on);
    int TL_MassStorageGetCurrentBRAMBuffer();
    void TL_SetBRAM_Mux(int mux);
    void TL_DataInputSel(int input);
    void TL_Reset();

    // ---- members, in the hardware's order ----
    hw::Ptr<u16> m_SingleSktPort;       // single-socket data port
    hw::Ptr<u16> m_GangSktPort;         // gang data port
    hw::Ptr<u16> m_GangCompareReg;      // expected value of the next gang read
    hw::Ptr<u32> m_NandCtrlReg;         // id 4
    hw::Ptr<u16> m_DutValueReg[4];      // ids 0-3
    hw::Ptr<u16> m_DutReadReg[4];       // ids 13-16
    hw::Ptr<u16> m_DutSelectReg;        // id 7
    hw::Ptr<u16> m_BusModeReg;          // id 0x1a
    hw::Ptr<u16> m_PinRoutingReg;       // id 0x15
    hw::Ptr<u32> m_LegacyPinReg;        // id 8
    hw::Ptr<u16> m_AuxReg;              // id 9
    hw::Ptr<u16> m_PinStateReg;         // id 5
    hw::Ptr<u32> m_ExtPinReg;           // FB+0xA8
    hw::Ptr<u32> m_FPGA_BRAM_p;         // page RAM (buffer 0)
    hw::Ptr<u32> m_FPGA_BRAM2_p;        // address RAM
    hw::Ptr<u32> m_FPGA_BRAM3_p;        // second page buffer
    hw::Ptr<u32> m_SM_CTRL_REG;         // FB+0x80
    hw::Ptr<u32> m_SM_MODE_REG;         // FB+0x84
    hw::Ptr<u32> m_SM_START_ADDR_REG;   // FB+0x88
    hw::Ptr<u32> m_SM_DATA_SWITCH_MASK_REG;   // FB+0x90
    hw::Ptr<u32> m_SM_CTRL_SWITCH_MASK1_REG;  // FB+0x94
    hw::Ptr<u32> m_SM_CTRL_SWITCH_MASK2_REG;  // FB+0x98
    hw::Ptr<u32> m_SM_PIN_SWITCH_REG;   // FB+0xA0
    hw::Ptr<u32> SM_COMP_Q_REG;         // FB+0x8C
    hw::Ptr<u32> m_SM_BITERR_REG;       // FB+0xA4
    hw::Ptr<u32> m_SM_ERR_RECORD_p;     // FB+0x16000 on 0xF116/0xF117, else null
    hw::Ptr<u32> m_SM_BUSYWAIT_REG;     // FB+0xAC
    hw::Ptr<u32> m_MS_CTRL_REG;         // 0xFA800218
    hw::Ptr<u32> m_MS_224_REG;          // 0xFA800224
    hw::Ptr<u32> m_MS_BYTECNT_A_REG;    // 0xFA800228
    hw::Ptr<u32> m_MS_230_REG;          // 0xFA800230
    hw::Ptr<u32> m_MS_234_REG;          // 0xFA800234
    hw::Ptr<u32> m_MS_23C_REG;          // 0xFA80023C
    hw::Ptr<u32> m_MS_BYTECNT_B_REG;    // 0xFA800240
    hw::Ptr<u32> m_MS_248_REG;          // 0xFA800248
    hw::Ptr<u32> m_MS_24C_REG;          // 0xFA80024C
    hw::Ptr<u32> m_MS_BRAM_ADDR_REG;    // FB+0x250
    hw::Ptr<u32> m_TL_PAGE_RAM_ADDR_REG;  // FB+0xB0
    u32 m_TL_Buffer1Addr;     // streaming buffer-1 address: 0x2400 (x8) / 0x1200 (x16)
    u32 m_DataSwitchMask;     // 0xFF (x8) / 0xFFFF (x16)
    u32 m_CtrlSwitchMask1;
    u32 m_CtrlSwitchMask2;
    u32 m_ALE_Bits;           // control-register bits of the address latch
    u32 m_CLE_Bits;           // control-register bits of the command latch
    u32 m_Buffer1Offset;      // page-RAM offset of buffer 1 as the state machine counts it
    FlashProgAPI* m_flashapi_p;
    PIN_NAME_E m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE;
    u16 m_FPGAVersion;
    UCHAR m_FPGARevision;
    UCHAR m_TLRevision;
    UCHAR m_DataWidth;
    bool m_bLegacyAdapter;
    bool m_bSpeedUpInstalled;
    UCHAR m_ErrBitsAllowedPerSector;  // 0 = per-sector check off
    UCHAR m_SectorStructure;          // 0: 528-byte runs; 1: 512 main + 16 spare

private:
    void SM_Clear(bool raise);
    void RestoreHWDefaults(bool raise);
    void Fail(UINT code, USHORT line, const char* msg, bool raise);
};
