// The standard NAND algorithm: one FlashAlg64 object that runs every job operation of the
// device on up to four sockets at once, through the NAND command engine and one bad-block
// scheme. The device file (DeviceFile.cpp) builds it from the device's parameter tables.
//
// Sockets are addressed as DUTs inside this class: bit i of a DUT mask is DUT i, socket
// number 4 - i. Every per-DUT array has DUT i at index i.
//
// A scheme may have no physical block for a logical block on some socket (it translates
// the block to NO_BLOCK there). BlockNumTranslate then puts that DUT into no die
// (dies[i] = NO_DIE), and SwitchToDie(die, dies) takes it out of the job for that block,
// so no command, address or data cycle reaches it; SetDutsState never brings back a DUT
// that the current block has no physical block for. Per-socket page data (a NULL page for
// that socket) works on top of this unchanged.
#pragma once
#include "AlgorithmTypes.h"
#include "BadBlockMgr.h"
#include "DevRecords.h"
#include "ImagePageInfo.h"
#include "Types.h"
#include "ZrAlgorithm.h"
#include "hw.h"

class NANDHardwareAPI;
struct NAND_API_PARMS;

// Special bad-block-mark codes for 16-bit small-page devices when the scheme has none
// (33 codes: positions 0-31 and the end code).
extern u16 default_BBmark_16bitsmallpage[33];
// Once set, the Turbo-Lane path stays off for the life of the module.
extern bool bDisable_TL;

class StdNand : public FlashAlg64 {
public:
    // A scheme's physical block for a socket on which it has none.
    static constexpr ULONG NO_BLOCK = 0xFFFFFFFFu;
    // Die index of a DUT that has no physical block for the current block.
    static constexpr ULONG NO_DIE = 0xFFFFFFFFu;
    static constexpr int MAX_EXTRA_IDS = 10;
    static constexpr int DEFAULT_BBMARK_CODES = 33;

    // DEVPARMS flag bits the algorithm reads.
    enum : u32 {
        RF_TWO_CYCLE_READ = 0x11,        // page read is 0x00 ... 0x30
        RF_REPEAT_30 = 1u << 4,          // repeat 0x30 after a mark read; masked 8-bit writes
        RF_ADDR_NOINT = 1u << 8,         // address cycles with interrupts masked
        RF_STATUS_AFTER_PAGE = 1u << 12, // program status read right after each page
        RF_CE_PULSE_CMD = 1u << 16,      // pulse chip enable after each BlkAddSet command
        RF_CE_PULSE_IDCHK = 1u << 17,    // pulse chip enable before page-check safety IDs
        RF_READY_BIT_GIVEN = 1u << 23,   // bits 22-20 name the ready bit
        RF_ID_MASK_FF00 = 1u << 24,      // ID words compared under mask 0xFF00

        CF_RESET_BEFORE_PROG = 1u << 0,
        CF_RESET_BETWEEN_IDS = 1u << 1,
        CF_RESET_BEFORE_READ = 1u << 2,
        CF_ONE_RESET_AFTER_ERASE = 1u << 3,
        CF_RESET_DIE_AFTER_VERIFY = 1u << 4,
        CF_FF_BEFORE_DUT_CHANGE = 1u << 5,
        CF_RESET_BEFORE_MARK_READ = 1u << 6,

        AF_ERASE_THROUGH_SCHEME = 1u << 0,
        AF_REPEAT_STATUS = 1u << 1,       // also: read-ID twice, skip ID check after a finding
        AF_FORCE_CPU_PATH = 1u << 2,
        AF_MARK_LAST_PAGE = 1u << 4,
        AF_MARK_NEXT_TO_LAST = 1u << 5,
        AF_MARK_PAGE0 = 1u << 6,
        AF_MARK_00_IS_BAD = 1u << 7,
        AF_SUBTRACT_STARTBLK = 1u << 12,
        AF_MARK_PAGE1 = 1u << 13,
        AF_SUPPLY3_FIRST = 1u << 31,
    };

    // ---- construction ---------------------------------------------------------------
    // 1: the older parameter record without pins (legacy adapters only).
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* alg,
            bool use8BitMarks);
    // 2: the one the device factory uses; range values 1-5 are m_DieAreaStart,
    // m_DieImgStart, m_DieAreaEnd, m_DieImgEnd, m_DevAreaSize in argument order.
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* alg,
            ULONG dieAreaStart, ULONG dieImgStart, ULONG dieAreaEnd, ULONG dieImgEnd,
            ULONG devAreaSize, bool use8BitMarks);
    // 3: with OTP regions.
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* alg,
            NAND_OTP_Info* otp, ULONG dieAreaStart, ULONG dieImgStart, ULONG dieAreaEnd,
            ULONG dieImgEnd, ULONG devAreaSize, bool use8BitMarks);
    // 4: with OTP regions and a die table.
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* alg,
            NAND_OTP_Info* otp, NandDieInfo* dies, ULONG dieAreaStart, ULONG dieImgStart,
            ULONG dieAreaEnd, ULONG dieImgEnd, ULONG devAreaSize, bool use8BitMarks);
    // 5: the 64-bit interface.
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* alg,
            NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64,
            AlgorithmTypes::ALGO_TYPE_E type, u64 dieAreaStart, u64 dieImgStart,
            u64 dieAreaEnd, u64 dieImgEnd, u64 devAreaSize, bool use8BitMarks);

    // Pool factories, one per constructor: NULL when the object cannot be built.
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                              StdNandParams* alg, bool use8BitMarks);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                              StdNandParamsPins* alg, ULONG dieAreaStart, ULONG dieImgStart,
                              ULONG dieAreaEnd, ULONG dieImgEnd, ULONG devAreaSize,
                              bool use8BitMarks);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                              StdNandParamsPins* alg, NAND_OTP_Info* otp, ULONG dieAreaStart,
                              ULONG dieImgStart, ULONG dieAreaEnd, ULONG dieImgEnd,
                              ULONG devAreaSize, bool use8BitMarks);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                              StdNandParamsPins* alg, NAND_OTP_Info* otp, NandDieInfo* dies,
                              ULONG dieAreaStart, ULONG dieImgStart, ULONG dieAreaEnd,
                              ULONG dieImgEnd, ULONG devAreaSize, bool use8BitMarks);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups,
                              StdNandParamsPins* alg, NAND_OTP_Info* otp, NandDieInfo* dies,
                              DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E type,
                              u64 dieAreaStart, u64 dieImgStart, u64 dieAreaEnd,
                              u64 dieImgEnd, u64 devAreaSize, bool use8BitMarks);

    ~StdNand() override;

    // ---- ZrAlgorithm / FlashAlg side --------------------------------------------------
    void Initialize() override;                       // 2
    AlgorithmTypes::ALGO_TYPE_E AlgoTypeGet() override;  // 5
    void PowerUp() override;                          // 7
    void PowerDown() override;                        // 8
    int IDCheck() override;                           // 9
    int BlankCheck() override;                        // 10
    int Erase() override;                             // 11
    int Protect() override;                           // 13

    // ---- image-paging side ------------------------------------------------------------
    using FlashAlg64::Program;
    using FlashAlg64::Verify;
    using FlashAlg64::Read;
    using FlashAlg64::EraseBlock;
    int Program(ImagePageInfo& info) override;        // 2
    int Verify(ImagePageInfo& info) override;         // 3
    int VerifySecProt() override;                     // 4
    int Read(ImagePageInfo& info) override;           // 5
    bool IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E q, void** out) override;  // 6
    int ReadSecProt() override;                       // 7

    // ---- the algorithm's own operations, in table order --------------------------------
    virtual bool IDCheckNoDieSwitch(const char* text);                          // 8
    virtual void SetUpPrePowerUp();                                             // 9
    virtual int SetUpPostPowerUp();                                             // 10
    virtual int ProgStatusCheck();                                              // 11
    virtual int GetProgResult(ULONG block, ULONG* dieBlocks, ULONG page);       // 12
    virtual int EraseBlock(ULONG block, ULONG* dieBlocks, ULONG* physBlocks);   // 13
    virtual int ProgramBlock_Std(ImagePageInfo& info, ULONG block, ULONG* dieBlocks);  // 14
    virtual int ProgramBlock_SM(ImagePageInfo& info, ULONG block, ULONG* dieBlocks);   // 15
    virtual int VerifyBlock_Std(ImagePageInfo& info, ULONG block, ULONG* dieBlocks);   // 16
    virtual int VerifyBlock_SM(ImagePageInfo& info, ULONG block, ULONG* dieBlocks);    // 17
    virtual int PreProgVeriBlocks();                                            // 18
    virtual int PreProgVeriBlocksFlagRestore();                                 // 19
    virtual int BlankCheckOTP();                                                // 20
    virtual int ProgramOTP(ImagePageInfo& info);                                // 21
    virtual int VerifyOTP(ImagePageInfo& info);                                 // 22
    virtual int ReadOTP(ImagePageInfo& info);                                   // 23
    // Per DUT: phys[i] the physical block (scheme translation when phys is given and the
    // block is in the scheme's range; else the caller's phys[i], or the block itself when
    // phys is NULL), dieBlocks[i] the block within its die, dies[i] its die or NO_DIE.
    // Returns 1.
    virtual int BlockNumTranslate(ULONG logical, ULONG* phys, ULONG* dieBlocks,
                                  ULONG* dies);                                 // 24
    // Records and reports a socket failure; true = go on. The host's answer is always
    // honoured, also while this algorithm has DUTs taken out.
    virtual bool MisCompare(AlgorithmTypes::DEV_OP_E op, UCHAR dutMask, ULONG address,
                            u16 data);                                          // 25
    virtual bool CheckDieExist(ULONG die, ULONG* dies);                         // 26
    virtual bool SwitchToDie(ULONG die, ULONG* dies);                           // 27
    virtual int GetBBMarkPages(int block);                                      // 28
    virtual int GetRealBBMarkPage(int block, int index);                        // 29

    // ---- construction and initialisation helpers ---------------------------------------
    void CtorInit();
    void InitAPIParams(NAND_API_PARMS* p);
    void BusSetUp();

    // ---- access primitives -------------------------------------------------------------
    bool SetDutsState(ULONG wantedDutMask);
    void DisableAllDutsExcept(int keepDut, bool taken[4]);
    void EnableDutsExcept(int skipDut, bool taken[4]);
    static u16 GetSocketEnumFromWord(u16 socket);
    // Command cmd, then the address cycles of page `page` of each DUT's die block (column 0;
    // the row bytes only with rowOnly). With confirm: busy wait and cmd again. 0 ok, 1 stop.
    int BlkAddSet(UCHAR cmd, bool confirm, ULONG block, ULONG* dieBlocks, ULONG page,
                  int polls, bool rowOnly);
    int BlkAddSet(UCHAR cmd, bool confirm, ULONG block, ULONG page, int polls, bool rowOnly);
    int ResetDevice();
    int ResetDie();
    int BusyWait(int polls, AlgorithmTypes::DEV_OP_E op, ULONG address, bool report);

    // Bus-cycle helpers shared by every operation of the class.
    void CmdCycle(UCHAR cmd);                       // CLE, one gang write, CLE off
    void AddrCycleAll(UCHAR byte);                  // ALE, one gang write, ALE off
    // Address cycles of page `page` at column `column` of each DUT's die block, cycles by
    // address style; first byte 0, or the first row byte with rowOnly.
    void AddrCyclesSend(const ULONG* dieBlocks, ULONG page, ULONG column, bool rowOnly);
    void GangWrite(u16 value) { *hw::Ptr<u16>(m_dwGangPort1) = value; }
    u16 GangRead() { return *hw::Ptr<u16>(m_dwGangPort1); }
    void GangCompareSet(u16 value) { *hw::Ptr<u16>(m_dwGangCompareReg) = value; }
    u16 GangCompareGet() { return *hw::Ptr<u16>(m_dwGangCompareReg); }
    void GangCompareMaskSet(u16 mask) { *hw::Ptr<u16>(m_dwGangCompareMaskReg) = mask; }
    u16 GangCompareMaskGet() { return *hw::Ptr<u16>(m_dwGangCompareMaskReg); }
    void PinCE(int level);                           // PinSet(m_pinCE, level)
    void CEPulse() { PinCE(1); PinCE(0); }           // chip enable high, then low
    static void IdleLoop(ULONG turns);               // the short empty pauses
    u16 ActiveDuts();                                // active DUT mask, low four bits
    int Dies() const { return int((ParmsAlgFlags() >> 8) & 0xF) + 1; }
    // Each die that holds the block for some DUT (dies as BlockNumTranslate gives them),
    // selected in turn, while body(die) answers 0; gives the first non-zero answer.
    template <class Body>
    int DiesRun(ULONG* dies, Body&& body) {
        for (int j = 0; j < Dies(); ++j) {
            if (!CheckDieExist(ULONG(j), dies) || !SwitchToDie(ULONG(j), dies)) continue;
            const int r = body(ULONG(j));
            if (r) return r;
        }
        return 0;
    }
    // The same for a logical block translated through the scheme: body(phys, dieBlocks).
    template <class Body>
    int BlockDiesRun(ULONG block, Body&& body) {
        ULONG phys[4], dieBlocks[4], dies[4];
        BlockNumTranslate(block, phys, dieBlocks, dies);
        return DiesRun(dies, [&](ULONG) { return body(phys, dieBlocks); });
    }
    u32 ParmsReadFlags() const { return m_pDevParms->ReadFlags; }
    u32 ParmsCmdFlags() const { return m_pDevParms->CmdFlags; }
    u32 ParmsAlgFlags() const { return m_pDevParms->AlgFlags; }
    bool UseStateMachine();                          // state machine present and not forced off
    // Raises through the host (never returns).
    [[noreturn]] void Fail(UINT code, u16 line, const char* msg);
    // A host may call an operation after Initialize raised: refuse it before anything
    // reads the die table or the scheme that were never set up.
    void RequireInitialized(u16 line);

    // ---- power-up, ID check, power-down ------------------------------------------------
    bool IDCheckLoop(int count);

    // ---- bad-block detection -----------------------------------------------------------
    int BadBlockMemUpdate(UCHAR* table);
    u16 SpecialBBmarkCompare(u16* codes);
    // The scheme's special mark list, refused (553) unless its end code comes within the
    // spare positions of a page; NULL when the scheme has none.
    u16* SpecialBBmarkListGet();
    void CheckImageBadBlkmark(ULONG words, UCHAR** data, BadBlockMgr::DATA_MODE_E mode,
                              ULONG block, ULONG page, u16* codes);
    // The mark positions of one page's spare bytes read erased (the judgement of the image
    // check and of the mark scan); else *pos is the deciding list position and *adjusted the
    // byte offset looked at.
    bool SpareMarkErased(const UCHAR* spare, ULONG spareBytes, const u16* codes, int* pos,
                         ULONG* adjusted);
    // Remembers the DUTs that were programmed a page with bytes at its mark positions, so
    // that power-down does not take the job's own bytes for a block gone bad.
    void OwnMarksNote(ULONG block, const ULONG* dieBlocks, ULONG page, ULONG words,
                      BadBlockMgr::DATA_MODE_E mode, UCHAR* data[4], UCHAR duts,
                      const ImagePageInfo& info);
    // The page lies wholly inside the host's window: the image's own bytes.
    bool InWindow(const UCHAR* data, ULONG words, const ImagePageInfo& info) const;
    void AddNewBadBlocksToTable(UCHAR* table);
    bool IsBlockBad(ULONG dut, ULONG block);
    void GetDutsValue(u16 out[4]);
    // Reads page `page` of each DUT's die block at `column` (bus words) for a mark check.
    // 0 ok, 1 stopped by a busy timeout.
    int MarkPageReadSetup(const ULONG* dieBlocks, ULONG block, ULONG page, ULONG column);
    // Whole-page read set-up of the scheme styles (BlkAddSet, 0x30, busy wait, 0x00).
    int SchemePageReadSetup(ULONG block, ULONG* dieBlocks, ULONG page, bool table);
    // The mark page list by AlgFlags (worked out once).
    void MarkPagesCompute();

    // ---- initial bad blocks, erase, blank check, program, verify, read, OTP, Turbo-Lane -
    int PageProgramDut(int dut, ULONG block, ULONG* dieBlocks, ULONG page, UCHAR* data,
                       ULONG words);
    void WriteNewBadBlocks();
    void FillBadBlock();
    void MarkBadBlock();
    template <class Body>
    void FoundBadBlocksRun(Body&& body);
    int SetBadBlockMarks();
    int EraseFullDevice();
    int EraseUsingBBM();
    int BlankCheck_Std();
    int BlankCheck_SM();
    UCHAR CheckDutlife(BadBlockMgr::DATA_MODE_E mode, UCHAR* data[4]);
    // A page's image data as the scheme gives it, and the sockets it is for (CheckDutlife's
    // mask, low four bits): the program and verify loops take every page this way.
    UCHAR PageDataLife(ImagePageInfo& info, ULONG block, ULONG page,
                       BadBlockMgr::DATA_MODE_E& mode, UCHAR* data[4]) {
        mode = BadBlockMgr::DATA_MODE_SAME;
        for (int i = 0; i < 4; ++i) data[i] = NULL;
        m_bb_mgr_p->PageDataGet(block, page, mode, data, info);
        return UCHAR(CheckDutlife(mode, data) & 0xF);
    }
    int Program_Std(ImagePageInfo& info);
    int Program_SM(ImagePageInfo& info);
    int CheckBlockFreePages(ImagePageInfo& info, ULONG block);
    bool SkipPageAsFree(ULONG block, ULONG page);
    int CheckPageFree(UCHAR* data, ULONG block, ULONG page, u16 words);
    static ULONG DeviceAddrCompute(ULONG block, ULONG page) { return (block << 12) | page; }
    void GenerateDevAddr(ULONG dieBlocks[4], ULONG page, ULONG out[5]);
    void PageProgramGang(UCHAR* data, ULONG words);
    void PageProgramSet(UCHAR* data[4], ULONG words);
    int QueryExpOnChipECCState(int block);
    static ULONG GetNum512bPages(ULONG bytes) { return (bytes + 511) / 512; }
    void SetChipECC(UCHAR state) { m_ChipECCState = state; }
    int Verify_Std(ImagePageInfo& info);
    int Verify_SM(ImagePageInfo& info);
    int PageVerifyGang(ULONG block, ULONG page, UCHAR* data, ULONG words);
    int PageVerifySet(ULONG block, ULONG page, UCHAR* data[4], ULONG words);
    u16 ProcessVerifyBitFail(ULONG block, ULONG page, u16 result, int counts[4]);
    // The same against the given chip budget.
    u16 ProcessVerifyBitFail(ULONG block, ULONG page, u16 result, int counts[4], s32 chipLeft[4]);
    int PV_TL(ImagePageInfo& info, AlgorithmTypes::DEV_OP_E op);
    int TL_Seek(u64 position, int& fillLevel, int& requiredLevel, int& other,
                ULONG& ramAddress);
    int CreatePseudoImagePageInfo(ImagePageInfo& w, int block, int page);
    void DestroyPseudoImagePageInfo(ImagePageInfo& w);
    // Per-socket participation in a page or block (CheckDutlife's mask): false = skip it.
    bool ParticipationBegin(UCHAR lifeMask);
    void ParticipationEnd(UCHAR lifeMask);
    // The scheme's say in the blank check of each block (BBMDisturbBlankCheck).
    struct BlankDisturb;
    void BlankDisturbBegin(BlankDisturb& d);
    UCHAR BlankDisturbMask(BlankDisturb& d, ULONG block);
    void BlankDisturbEnd(BlankDisturb& d);
    // Every block of the blank check the host selects and the scheme leaves sockets in:
    // pages(block, dieBlocks) on each die, with those sockets only.
    template <class Pages>
    int BlankBlocksRun(BlankDisturb& d, ULONG count, Pages&& pages);
    // DUTs of a state-machine result byte (bit n differs, bit n+4 beyond counting).
    static UCHAR SmDutMask(UCHAR r) { return UCHAR((r | (r >> 4)) & 0xF); }
    // CPU page read set-up (two-cycle read or BlkAddSet with confirm); 0 ok, 1 failed.
    int PageReadSetup(ULONG block, ULONG* dieBlocks, ULONG page, bool repeat30);
    // The scheme's words of a page, never more than a page.
    ULONG PageWordsGet(ULONG block, ULONG page, bool read);
    // Judges the bad-block marks of the pages that are the image's own bytes (inside the
    // window); a page the scheme built is its own business.
    void ImageMarkCheck(ULONG words, UCHAR* data[4], BadBlockMgr::DATA_MODE_E mode, ULONG block,
                        ULONG page, const ImagePageInfo& info);
    // Program status: the page programmed last and not yet collected. Failures are
    // reported at that page, whichever page is about to be programmed.
    void ProgPendingSet(ULONG block, ULONG page, bool stateMachine);
    int ProgramPageCpu(ULONG block, ULONG* dieBlocks, ULONG page, BadBlockMgr::DATA_MODE_E mode,
                       UCHAR* data[4], ULONG words);
    int ProgCollect();  // 0 or OP_PROG_FAIL
    // Event-log text of any length, in lines of at most EVT_LOG_LINE_MAX characters.
    void PostLine(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // The block after the last one a job's window runs on: the window's own end, within the
    // scheme's program range or (readRange) its read range.
    ULONG JobEndBlock(ImagePageInfo& info, bool readRange);
    ULONG VerifyEndGet(ImagePageInfo& info);
    void PageAllowanceSet(ULONG block);
    u16 PageCompareCount(const UCHAR* data, ULONG words, ULONG limit, int counts[4],
                         ULONG overAt[4]);
    int SmCompareCollect(ULONG block, ULONG page);
    // Image byte range of a sector (erase block); false when no table holds it.
    bool SectorRangeGet(ULONG sector, u64& start, u64& bytes);
    enum OtpKind { OTP_READ, OTP_VERIFY, OTP_BLANK, OTP_PROGRAM };
    int OtpPass(OtpKind kind, ImagePageInfo* info);
    int CreatePseudoImagePageInfo(ImagePageInfo& w, int block, int page, UCHAR fill);
    bool TL_PageIndependent(ULONG block, ULONG page);
    UCHAR* TL_WindowPage(ImagePageInfo& info, ULONG block, ULONG page);
    bool TL_WindowUsable(ImagePageInfo& info, AlgorithmTypes::DEV_OP_E op);
    struct TL_Ring {
        int fill = 0;      // stream bytes the mass storage has loaded (from the ring start)
        int required = 0;  // stream bytes the pages started so far need
        ULONG ram = 0;     // streaming page-RAM address of the next page
        int loaded = 0;    // 512-byte sectors loaded by this call
        bool ahead = false;  // the next block's first page is already in required
    };
    bool TL_Load(TL_Ring& ring, const char* assertText);
    void TL_LoadBlockStart(TL_Ring& ring, const char* assertText);
    void TL_StreamBlock(TL_Ring& ring, UCHAR* copyTo);
    int TL_Collect(AlgorithmTypes::DEV_OP_E op, ULONG block, ULONG page, bool final);

    bool m_bProgPending = false;
    bool m_bProgPendingSM = false;  // started by the state machine
    bool m_bProgPendingIV = false;  // with the interleaved compare
    ULONG m_ProgPendingAddr = 0;
    // "Verify After Programming": programming compared pages (ran) and some page of this
    // power-up was programmed without its compare (gap).
    bool m_bIVRan = false;
    bool m_bIVGap = true;
    bool m_bIVOn = false;  // the state machine's interleaved compare is switched on
    // The chip budget the compare made while programming is judged against. A separate
    // verify judges the same pages again against the chip budget itself, so each page
    // is charged once to each.
    s32 m_IVErrorBitsLeftPerChip[4];

    // ---- members, in declaration order ----------------------------------------------------
    BadBlockMgr* m_bb_mgr_p;
    NANDHardwareAPI* m_nand_api_p;
    u32 m_AleStyle;
    u32 m_DevBlocks, m_ImgBlocks, m_BlkBadMax;
    u64 m_DieAreaStart, m_DieImgStart, m_DevAreaSize, m_DieAreaEnd, m_DieImgEnd;
    u64 m_BlockOffset;
    u64 m_StreamPos;
    NAND_OTP_Info* m_otp_info_p;
    u32 m_PagesPerBlock, m_MainWords, m_SpareWords;
    u32 m_PageWords, m_PageBytes;
    u32 m_read_timeout, m_reset_timeout;
    u32 m_WaitStates;
    u32 m_PageErrorBitsAllowed, m_PageErrorBitsSetting;
    u32 m_pdwErrorBitsAllowLeftInBlock[4];
    u32 m_ChipErrorBitsAllowed;
    s32 m_pErrorBitsAllowLeftPerChip[4];
    PIN_NAME_E m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE, m_pinSE;
    const char* m_BBSchemeKey;
    u16 m_DefaultBBMarkCompMask;
    u16 m_ReadyBitMask;
    UCHAR m_DataWidth;
    u32 m_BadBlkmarkOffset;
    u16 m_BBMarkCompMask;
    UCHAR m_VerifyLevel;
    bool m_bUse8BitBadBlockMarking;
    bool m_bLegacyAdapter;
    bool m_bCheckBBMarkInDataFile;
    bool m_bInitialized;
    bool m_bVerifyAfterProg;
    bool m_bResetBeforeProg, m_bResetBeforeRead;
    bool m_bForceOTPBlankCheck;
    bool m_bReadDone, m_bProgDone;
    UCHAR* m_PrimaryBadBlockInfo_p;
    UCHAR* m_SecondaryBadBlockInfo_p;
    // Per block, the DUTs on which this job programmed bytes at the mark positions.
    UCHAR* m_pOwnMarkDuts;
    hw::Ptr<u16> m_DutDataReg[4];
    int m_MarkBadResult;
    // Kept inside the object: four entries each, nothing to allocate or lose.
    int m_NewBadBlockCounts[4];
    ULONG* m_NewBadBlockLists[4];
    UCHAR* m_pMarkPageImage;
    int m_NewBadBlockPages;
    UCHAR* m_pBBInfoBeforeMark;
    u32 m_DutsOffMask;
    NandDieInfo* m_DieInfo_p;
    UCHAR m_FirstJobAfterPowerUp;
    u32 m_BBHandlingType;
    bool m_bFill00InitialBB;
    UCHAR* m_pPageFreeStatus;
    u16* m_pBlockLastFreeSpaceBgnPage;
    bool m_bSkipFreePages, m_bSkipLastFreeSpace;
    u32 m_uSdelayBusyPoll;
    u32 m_BBMarkStyle, m_BBDetection;
    UCHAR* m_pPreProgFlags;
    ULONG m_PreProgFlagsCount;  // entries of m_pPreProgFlags
    bool m_bPreProgAgain;       // an erase since the last program: write them again
    // Makes room for a flag per pre-programmed block: a scheme may know its count only
    // once it has seen the devices.
    void PreProgFlagsEnsure(ULONG count);
    UCHAR m_ChipECCState;
    bool m_bHardwareECC, m_bNoSafetyIDCheck;
    int m_ExtraIDCount;
    u16 m_ExtraIDs[MAX_EXTRA_IDS];

    // ---- further state of this implementation --------------------------------------------
    // DUTs that take part in the current block or die (SwitchToDie); SetDutsState never
    // brings back a DUT outside it.
    u32 m_DieDutsMask;
    // The one-die table built when the device file gives none.
    NandDieInfo m_OwnDieInfo;
    // Mark pages by AlgFlags (count 0 = not worked out yet).
    int m_MarkPageCount;
    int m_MarkPageList[4];
    // Defaults of the settings that Initialize may override (device tables, CtorInit).
    u32 m_TableBlkBadMax;
    u32 m_CtorMarkOffset;
};
