// Bad-block scheme base class: the one interface between the device algorithm and every
// bad-block handling scheme, the registry the schemes enter from static initialisers, and
// the services the schemes share (bad-block lists, acceptance check, page data, skip
// translation, setting lookup, byte-order copies).
//
// Sockets: inside a scheme a socket is a DUT index i = 0..3 (bit i of a DUT mask, entry i
// of every per-socket array); messages and the host's socket queries use socket number
// 4 - i = SocketNumChange(i + 1).
//
// Slot numbers in the comments are the positions in the virtual table that the device
// algorithm relies on; keep the declaration order. A scheme adds its own virtual
// operations after the destructor (slot 44 on).
#pragma once
#include <cstddef>
#include <type_traits>

#include "FlashProgAPI.h"
#include "ImagePageInfo.h"
#include "Types.h"

// Special bad-block-mark codes: one per spare byte (8-bit bus) or spare word (16-bit bus),
// counted from the first spare position, the list ending with BBMC_END. ALL positions are
// combined by AND (the block is bad only if every one differs from the erased value), ANY
// positions by OR (one differing position makes it bad).
enum BBMARK_CODE_E : USHORT {
    BBMC_NONE = 0,      // read and ignored
    BBMC_ALL_WORD = 1,  // whole 16-bit word, ALL
    BBMC_ANY_WORD = 2,  // whole 16-bit word, ANY
    BBMC_ALL_LOW = 3,   // low byte (the byte of an 8-bit bus), ALL
    BBMC_ANY_LOW = 4,   // low byte, ANY
    BBMC_ALL_HIGH = 5,  // high byte, ALL
    BBMC_ANY_HIGH = 6,  // high byte, ANY
    BBMC_END = 15,      // end of the list
};

class BadBlockMgr {
public:
    // How PageDataGet hands over a page.
    enum DATA_MODE_E {
        DATA_MODE_SAME = 0,     // data[0] serves every socket; NULL = page not programmed
        DATA_MODE_PER_DUT = 1,  // data[i] for DUT i; a NULL entry = that DUT skips the page
    };

    // Tag of the pool placement new; the only value is ALIGNED_BUF_POOL.
    enum ALIGNED_BUF_E { ALIGNED_BUF_POOL = 1 };

    // Bad-block detection style (BB_QueryStyle).
    enum BBMARK_STYLE_E {
        BBMARK_DEFAULT = 0,    // the device algorithm reads the mark bytes itself
        BBMARK_PAGECHECK = 1,  // the scheme names pages and judges them (BB_Mark* slots)
        BBMARK_TABLE = 2,      // the scheme names table pages and parses them (BB_Table* slots)
    };

    // Question a scheme's query callback answers; *out receives:
    enum BB_SUPPORT_QUERY_E {
        BB_QUERY_NAME = 0,  // const char* display name
        BB_QUERY_ID = 1,    // unique 32-bit ID, stored in the pointer-sized slot
        BB_QUERY_FILE = 2,  // const char* source file name ("..\\BBMgr_Skip")
        BB_QUERY_CTOR = 3,  // BB_SCHEME_CTOR, the scheme's static Construct
    };

    // What the device algorithm fills before asking the registry for a scheme. Every
    // scheme's Construct passes these thirteen fields in this order, plus its mark offset.
    struct BB_SCHEME_PARAMS {
        ULONG dev_blocks;       // blocks of the device (die)
        ULONG img_blocks;       // blocks of the programming range
        ULONG pages_per_blk;    // pages per block
        ULONG blk_bad_max;      // bad blocks a socket's list can hold (job maximum)
        ULONG main_words;       // main-area bus words per page
        ULONG spare_words;      // spare-area bus words per page
        FlashProgAPI* flashapi_p;
        UCHAR bus_width;        // data bus width in bits, 8 or 16
        ULONG die_area_start;   // byte bounds of the die's area / image part (0 here)
        ULONG die_img_start;
        ULONG die_area_end;
        ULONG die_img_end;
        ULONG dev_area_size;    // user bytes on the whole device; 0 = scheme maximum only
    };

    // One entry of a socket's bad-block list, in report order (ascending).
    struct BadBlkTable {
        ULONG block;        // bad block number
        ULONG replacement;  // replacement block; written only by remapping schemes, else 0
    };

    typedef BadBlockMgr* (*BB_SCHEME_CTOR)(BB_SCHEME_PARAMS* params);
    // Each scheme unit's QueryBBScheme: true and *out written for the four questions,
    // false (and *out untouched) for anything else.
    typedef bool (*BB_QUERY_FUNC)(BB_SUPPORT_QUERY_E what, void** out);

    enum { BBQ_MAX_ENTRIES = 256 };

    BadBlockMgr(ULONG devBlocks, ULONG imgBlocks, ULONG pagesPerBlk, ULONG maxBad,
                ULONG mainWords, ULONG spareWords, FlashProgAPI* api, UCHAR busWidth,
                ULONG dieAreaStart, ULONG dieImgStart, ULONG dieAreaEnd, ULONG dieImgEnd,
                ULONG devAreaSize, ULONG markOffset);
    // The same from the parameter record: what every scheme's constructor forwards, so a
    // scheme says `using Base::Base;` and nothing more.
    explicit BadBlockMgr(const BB_SCHEME_PARAMS& p, ULONG markOffset = 0);

    // Bytes a scheme object may take in the pool on the 32-bit target (twice that on a
    // 64-bit build, like the pool). The pool holds the algorithm, the command engine, a
    // composite scheme and its two inner schemes at once; the board-layer test holds this
    // figure against the pool size.
    static constexpr size_t SCHEME_POOL_BUDGET_TARGET = 4096;
    static constexpr size_t SCHEME_POOL_BUDGET =
        sizeof(void*) == 4 ? SCHEME_POOL_BUDGET_TARGET : 2 * SCHEME_POOL_BUDGET_TARGET;

    // A scheme's static Construct: the object in the pool, built from the record.
    //
    // The pool releases last in, first out, so a composite scheme (one that builds inner
    // schemes through the registry: GetBBSchemeCallBack, BBSchemeGetName, BBSchemeContruct)
    // keeps this order: the composite is placed first; it builds its inner schemes after it
    // (in Initialize, once), storing each pointer as soon as it is built so that a later
    // failure leaves nothing unowned; nothing else takes a pool block between them that
    // outlives them. Its destructor releases the inner schemes with DeleteObj in reverse
    // order of construction (the last built first) before anything else; then DeleteObj of
    // the composite returns its own block, and nothing of it is left in the pool. The pool
    // then holds the algorithm, the engine, the composite and both inner schemes at once,
    // which the pool size allows for (SCHEME_POOL_BUDGET each).
    template <class T>
    static BadBlockMgr* PoolNew(BB_SCHEME_PARAMS* p, ULONG markOffset = 0) {
        static_assert(std::is_base_of<BadBlockMgr, T>::value, "a scheme derives from BadBlockMgr");
        static_assert(sizeof(T) <= SCHEME_POOL_BUDGET,
                      "scheme object too large for the pool: move its tables to MemAlloc");
        return new (ALIGNED_BUF_POOL) T(*p, markOffset);
    }

    // ---- virtual operations, in slot order ------------------------------------------
    // 1: reads the common scheme settings, allocates the lists.
    virtual void Initialize();
    // 2: phys[0..3] = physical block of the logical block on each socket; the result is
    // not used. A socket with no physical block for it gets 0xFFFFFFFF.
    virtual int BlockNumTranslate(ULONG logical, ULONG* phys) = 0;
    // 3: logical blocks to blank-check, erase, program and verify.
    virtual ULONG NumBlocksProgGet() = 0;
    // 4: logical blocks to read back (and verify in read-range jobs).
    virtual ULONG NumBlocksReadGet() = 0;
    // 5: main words, plus the spare words once Initialize has set m_spare_prog.
    virtual ULONG NumWordsProgPerPageGet(ULONG blk, ULONG page);
    // 6: slot 5 with the same arguments.
    virtual ULONG NumWordsReadPerPageGet(ULONG blk, ULONG page);
    // 7: the image page of the logical block, one pointer for all sockets.
    virtual void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                             ImagePageInfo& info);
    // 8: the base PageDataGet of this class (never an override) and its data[0]; Read.
    virtual void PageDataGetRead(ULONG blk, ULONG page, UCHAR*& data, ImagePageInfo& info);
    // 9: appends blk to the lists of the masked sockets; 0.
    virtual int ReportBadBlock(USHORT dutMask, ULONG blk);
    // 10: 0.
    virtual int ReportBackBadBlock(UCHAR* perBlockDutMask);
    // 11: empties the four lists; starts each report pass.
    virtual void NewDevicesNotify();
    // 12: acceptance check of the lists; non-zero = reject (the caller raises 553).
    virtual int BadBlocksReadNotify();
    // 13: nothing.
    virtual void NewImageDataNotify();
    // 14: non-zero replaces the device algorithm's own mark byte offset.
    virtual ULONG GetBadBlockMarkOffset() { return m_bbmark_offset; }
    // 15: per-socket bad-block lines to the event log.
    virtual void PostBadBlockInfo();
    // 16: 2 = no blocks to mark bad; other results make the caller take the lists.
    virtual int GetBlocksToMarkBad(int* counts, ULONG** lists, UCHAR* pageImage,
                                   int* pagesToMark);
    // 17: nothing; called at power-down.
    virtual void CleanUpGetBlocksToMarkBad(int* counts, ULONG** lists);
    // 18: 1 = fill the main area of initially bad blocks with 0x00 before programming.
    virtual int FillBadBlocksWithZeros();
    // 19: 1 = erase such blocks before the fill.
    virtual int EraseBadBlockBeforeFillWithZeros();
    // 20: non-zero = slot 21 gives a special bad-block-mark code list.
    virtual int HasSpecialBBmark() { return 0; }
    // 21: the code list (BBMARK_CODE_E values ending with BBMC_END), or NULL.
    virtual USHORT* GetSpecialBBmark() { return NULL; }
    // 22: logical blocks to program from the image before the job proper.
    virtual ULONG GetNumBlocksPreProg() { return 0; }
    // 23: the index-th of them; -1 = none.
    virtual int GetPreProgBlock(ULONG index, ULONG* logicalBlock) {
        (void)index; (void)logicalBlock;
        return -1;
    }
    // 24: skip translation from a start block (service for schemes).
    virtual void BlockNumTranslate_Skip(ULONG logical, ULONG* phys, ULONG start);
    // 25: byte-order copy (service for schemes).
    virtual void BBMgr_SwapEndian(UCHAR* src, ULONG len, UCHAR* dst, UCHAR width);
    // 26: non-zero = the blank check asks PageDataGet (page 0) which sockets take part.
    virtual int BBMDisturbBlankCheck() { return 0; }
    // 27: 16-bit page words to bytes (service for schemes).
    virtual void BBTable_Flexmemcpy(UCHAR* dst, UCHAR* src, ULONG n, UCHAR width);
    // 28: BBMARK_STYLE_E; asked only when scheme-driven detection is on.
    virtual int BB_QueryStyle() { return BBMARK_DEFAULT; }
    // 29: called at the start of every bad-block scan.
    virtual int BB_InitialHandleBBMark() { return 1; }
    // 30-32: page-check style.
    virtual int BB_MarkQueryPage(int idx, int blk, int& page, USHORT* data, USHORT* mask) {
        (void)idx; (void)blk; (void)page; (void)data; (void)mask;
        return 0;
    }
    virtual USHORT BB_MarkAnalyzePageResult(int idx, int blk, USHORT* readWords) {
        (void)idx; (void)blk; (void)readWords;
        return 0xFF00;
    }
    virtual int BB_MarkGetNumPages(int blk) {
        (void)blk;
        return 0;
    }
    // 33-35: table style.
    virtual int BB_TableQueryPage(int idx, int& block, int& page) {
        (void)idx; (void)block; (void)page;
        return 0;
    }
    virtual int BB_TableAnalyzeResult(int idx, USHORT** perDutPage) {
        (void)idx; (void)perDutPage;
        return 0;
    }
    virtual int BB_TableGetNumPages() { return 0; }
    // 36: non-zero = the scheme filled the per-block socket mask (bit i = bad on DUT i).
    virtual int BB_GetBadBlockInfo(UCHAR* perBlockDutMask) {
        (void)perBlockDutMask;
        return 0;
    }
    // 37: 0; nothing calls it.
    virtual int GetPIValue(ULONG* value, ULONG index);
    // 38: 15 = the block's pages rely on the device's on-chip ECC.
    virtual int QueryExpOnChipECCState(int blk) {
        (void)blk;
        return 0;
    }
    // 39: non-zero = erase through the scheme-aware erase.
    virtual int NeedBBMStyleErase() { return 0; }
    // 40: bit errors a page may have; 0xFFFFFFFF = no limit.
    virtual ULONG ErrorBitsAllowedPerPage(int blk) {
        (void)blk;
        return 0xFFFFFFFFu;
    }
    // 41: follows slot 40.
    virtual ULONG ErrorBitsAllowedPerSector(int blk) { return ErrorBitsAllowedPerPage(blk); }
    // 42: bit errors a block may have in total; 0xFFFFFFFF = no limit.
    virtual ULONG TotallyErrorBitsAllowedInBlock(int blk) {
        (void)blk;
        return 0xFFFFFFFFu;
    }
    // 43: releases the lists; pool objects go through DeleteObj.
    virtual ~BadBlockMgr();

    // ---- registry and construction -------------------------------------------------
    // Appends a query callback; the new entry count, or -1 when the table is full.
    static int AddBBScheme(BB_QUERY_FUNC query);
    // Notes the source file of the unit that registered query (its entry's position in
    // BBQ_Units); 0, or -1 when query has no entry (refused by AddBBScheme).
    static int BBSchemeUnitSet(BB_QUERY_FUNC query, const char* unit);
    // The unit noted for query; NULL when none.
    static const char* BBSchemeUnitGet(BB_QUERY_FUNC query);
    // Builds the scheme the job setting key (NULL = "Bad block handling type") names.
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, const char* key);
    // Prints the registry listing on the debug console; the entry count.
    static int GetAllBBSchemes();
    static bool GetBBSchemeCallBack(int id, BB_QUERY_FUNC* query);
    static bool BBSchemeGetName(BB_QUERY_FUNC query, const char** name);
    // Builds (not initialises) the scheme of query from params.
    static bool BBSchemeContruct(BB_QUERY_FUNC query, BB_SCHEME_PARAMS* params,
                                 BadBlockMgr** out);

    // Scheme objects live in the board layer's pool (last in, first out).
    static void* operator new(size_t size, ALIGNED_BUF_E tag);
    // Releases the pool block when a constructor raises.
    static void operator delete(void* p, ALIGNED_BUF_E tag);
    static void operator delete(void* p);
    // Runs the destructor, then returns the memory to the pool. A composite's destructor
    // releases its inner schemes here first (see PoolNew for the order).
    void DeleteObj();

    // ---- services for schemes --------------------------------------------------------
    // DUT index + 1 to socket number: 5 - n.
    static ULONG SocketNumChange(ULONG n) { return 5 - n; }
    // Raises 41 when the job's user-data image does not fit.
    void UserDataSizeCheck(ULONG maxBytes);
    // Posts text to the event log in lines of at most 85 characters, cut after a ','.
    void MgrLogMsg(const char* text, int len);
    // The listed block numbers of one DUT as a plain array (*out); the count.
    int GetBadBlockTable(ULONG nDUT, ULONG** out);
    // A required job setting: non-zero when found; absent raises 553 with line and file. A
    // scheme that reads a list up to its first missing key may catch what this raises
    // (catch (...)) and go on: an error caught inside the module is no job error.
    int SFValueGetPrivate(const char* key, ULONG* value, USHORT line, const char* file);
    // A byte or text setting: copies at most dstBytes of it to dst and releases the host's
    // buffer; the bytes copied, never more than the host gave (0 = absent, dst untouched).
    ULONG SFDataCopy(const char* key, UCHAR* dst, ULONG dstBytes);

    // The device operation the algorithm is running while it calls the scheme:
    // BLANK_CHECK, ERASE, PROGRAM, VERIFY or READ, NO_OP outside them (initialisation, the
    // bad-block scan). A blank check asks PageDataGet with a window of its own, two erased
    // pages (slot 26), not with the image: a scheme that checks page contents skips them then.
    // The host's operation code (JobOpInfoGet, word 0) names the job, not the operation.
    AlgorithmTypes::DEV_OP_E OperationGet() const { return m_cur_op; }
    // Set by the algorithm for the span of one operation; the previous value comes back when
    // the scope ends, whichever way it ends.
    class OperationScope {
    public:
        OperationScope(BadBlockMgr* m, AlgorithmTypes::DEV_OP_E op)
            : m_mgr(m), m_prev(m ? m->m_cur_op : AlgorithmTypes::NO_OP) {
            if (m_mgr) m_mgr->m_cur_op = op;
        }
        ~OperationScope() {
            if (m_mgr) m_mgr->m_cur_op = m_prev;
        }
        OperationScope(const OperationScope&) = delete;
        OperationScope& operator=(const OperationScope&) = delete;

    private:
        BadBlockMgr* m_mgr;
        AlgorithmTypes::DEV_OP_E m_prev;
    };

    // Raising from a scheme: through the host API (ExcErrorMsg before there is one) with the
    // caller's line and source file; msg NULL = no message. Use the BB_RAISE, BB_RAISEF and
    // BB_ASSERT macros below, which fill in the line and the scheme's file name (UnitFile).
    [[noreturn]] void RaiseAt(UINT code, u16 line, const char* file, const char* msg) const;
    [[noreturn]] void RaiseFmtAt(UINT code, u16 line, const char* file, const char* fmt, ...) const
        __attribute__((format(printf, 5, 6)));
    // The source file of the scheme this object was built as (the unit of its registry
    // entry), or fallback for an object built outside the registry. Shared code raises with
    // it, so that an error names the scheme the job runs, as it would if the rule were the
    // scheme's own.
    const char* UnitFile(const char* fallback) const {
        return m_unit_file != NULL ? m_unit_file : fallback;
    }

    // Setting names shared by the schemes.
    static const char* const m_spec_func_BB_type;
    static const char* const m_spec_func_needed_good_blk_start;
    static const char* const m_spec_func_needed_good_blk_size;
    static const char* const m_spec_func_spare_area_type;
    static const char* const m_spec_func_RBA_start;
    static const char* const m_spec_func_RBA_size;
    static const char* const m_spec_func_UBA_start;
    static const char* const ErrMsgQueryBBScheme;
    static const char* const ErrMsgConBBScheme;

    // The registry: zero-initialised before any static initialiser runs, so entries
    // never depend on the order of the units; filled in link order.
    static BB_QUERY_FUNC BBQ_Ptrs[BBQ_MAX_ENTRIES];
    static int iNumBBQEntries;
    static const char* BBQ_Units[BBQ_MAX_ENTRIES];  // beside BBQ_Ptrs, the same way
    // The unit of the entry the registry is building from, taken by the constructor, so
    // that a constructor's own errors name it too.
    static const char* m_unit_building;

    // ---- data, in declaration order ----------------------------------------------------
    ULONG m_dev_blocks;        // translations stay below it
    ULONG m_img_blocks;        // end bound of the base page data
    ULONG m_die_area_start;
    ULONG m_die_img_start;
    ULONG m_dev_area_size;
    ULONG m_die_area_end;
    ULONG m_die_img_end;
    ULONG m_pages_per_blk;
    ULONG m_main_words;        // main-area bus words per page
    ULONG m_main_words2;       // the same value
    ULONG m_spare_words;       // spare-area bus words per page
    ULONG m_page_words;        // main + spare words
    ULONG m_main_bytes;
    ULONG m_spare_bytes;
    ULONG m_page_bytes;
    ULONG m_page_bytes2;       // the same value; the base page data uses this copy
    ULONG m_dev_word_size;     // bytes per bus word, 1 or 2
    ULONG m_bus_width;         // 8 or 16
    ULONG m_spare_prog;        // non-zero: a programmed page includes the spare words
    ULONG m_blk_bad_max;       // each list holds m_blk_bad_max + 1 entries
    ULONG m_good_area_start;   // required good block area (m_good_area_blocks 0 = none)
    ULONG m_good_area_blocks;
    UCHAR m_initialized;
    FlashProgAPI* m_flashapi_p;
    BadBlkTable* m_bad_list[MAX_SOCKET_NUM];  // per-DUT lists, runtime heap
    ULONG* m_bad_table;                       // scratch for GetBadBlockTable
    ULONG m_bad_listed[MAX_SOCKET_NUM];       // entries in use, <= m_blk_bad_max + 1
    ULONG m_bad_found[MAX_SOCKET_NUM];        // bad blocks reported, listed or not
    ULONG m_bbmark_offset;     // mark byte offset in the spare area; 0 = keep the algorithm's
    ULONG m_post_count;        // PostBadBlockInfo calls since Initialize
    ULONG m_list_capacity;     // entries allocated per list (guards a later change of
                               // m_blk_bad_max)
    AlgorithmTypes::DEV_OP_E m_cur_op;  // see OperationGet
    // Set on a scheme run inside another over part of the chip: the owner applies the
    // acceptance check once, in chip numbering, so this one's would report again and in its
    // own block numbers (see AcceptanceByOwner).
    bool m_owner_accepts = false;

    // Set by the registry on what it builds (m_unit_building); see UnitFile.
    const char* m_unit_file;

    // The acceptance check is the owner's: this scheme's only keeps its lists bounded.
    void AcceptanceByOwner() { m_owner_accepts = true; }

protected:
    // Skip translation of one DUT's logical block from start: logical plus the listed
    // bad blocks crossed on the way; 0xFFFFFFFF when the count would wrap.
    ULONG SkipMap(ULONG dut, ULONG logical, ULONG start) const;

private:
    void FreeLists();
    // Raises through the host API (does not return).
    [[noreturn]] void Raise(UINT code, u16 line, const char* msg);
    // The base page data, reached by PageDataGetRead without virtual dispatch.
    void BasePageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                         ImagePageInfo& info);

    BadBlockMgr(const BadBlockMgr&) = delete;
    BadBlockMgr& operator=(const BadBlockMgr&) = delete;

protected:
    // The acceptance check of BadBlocksReadNotify (slot 12), for schemes that keep it all
    // but its block-0 rule: blockZeroRule false accepts a bad block 0.
    int BadListsCheck(bool blockZeroRule);
};

// Raising from scheme code: the line, and the file of the scheme the object was built as
// (UnitFile), so that code a family or several families share (a core class, a base's
// default) names the scheme the job runs; in a scheme's own unit that is the unit itself.
// BB_ASSERT raises 32 "assert failed: " and the condition as written; BB_ASSERT_MSG takes the
// text, for conditions whose message must read as another expression.
#define BB_RAISE(CODE, MSG) RaiseAt((CODE), __LINE__, UnitFile(__FILE_NAME__), (MSG))
#define BB_RAISEF(CODE, ...) RaiseFmtAt((CODE), __LINE__, UnitFile(__FILE_NAME__), __VA_ARGS__)
#define BB_ASSERT(COND) BB_ASSERT_MSG(COND, #COND)
#define BB_ASSERT_MSG(COND, TEXT)                                                          \
    do {                                                                                   \
        if (!(COND)) RaiseAt(32, __LINE__, UnitFile(__FILE_NAME__), "assert failed: " TEXT); \
    } while (0)
// A required setting, raising like BB_RAISE.
#define BB_SETTING(KEY, VALUE) SFValueGetPrivate((KEY), (VALUE), __LINE__, UnitFile(__FILE_NAME__))

// The same from a function outside the scheme's class, on scheme M (a helper unit's free
// functions): the helper's line and the file of M's scheme.
#define BB_UNIT_FILE(M) (M).UnitFile(__FILE_NAME__)
#define BB_UNIT_RAISE(M, CODE, MSG) (M).RaiseAt((CODE), __LINE__, BB_UNIT_FILE(M), (MSG))
#define BB_UNIT_RAISEF(M, CODE, ...) (M).RaiseFmtAt((CODE), __LINE__, BB_UNIT_FILE(M), __VA_ARGS__)
#define BB_UNIT_SETTING(M, KEY, VALUE) \
    (M).SFValueGetPrivate((KEY), (VALUE), __LINE__, BB_UNIT_FILE(M))

// Inside a scheme class (in a public section): its own static Construct, placing the class
// in the pool with the given bad-block-mark offset. Every registered class has one, so a
// subclass cannot register its base's constructor by accident.
#define BB_SCHEME_CONSTRUCT(CLASS) BB_SCHEME_CONSTRUCT_MARK(CLASS, 0)
#define BB_SCHEME_CONSTRUCT_MARK(CLASS, MARK)                                              \
    typedef CLASS BBSchemeSelf;                                                            \
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) {                                   \
        return BadBlockMgr::PoolNew<CLASS>(p, (MARK));                                     \
    }
// For a class that writes its Construct by hand (a composite, say): marks it as its own.
#define BB_SCHEME_SELF(CLASS) typedef CLASS BBSchemeSelf;

// Registry entry of one scheme unit: the four file-level constants, the unit's query
// callback and its registration from a static initialiser. Use once per unit, at file
// scope:
//   BB_SCHEME_REGISTER(BBMgr_Skip, 0x1, "Skip Bad Blocks", "..\\BBMgr_Skip")
// CLASS must declare its own Construct (BB_SCHEME_CONSTRUCT). A registration-only unit, whose
// scheme is another unit's class under an ID of its own, says so with
// BB_SCHEME_REGISTER_AS(CLASS, ID, NAME, FILE). The registry notes the unit's own file for
// each entry (BBSchemeUnitSet): the objects it builds raise with it (UnitFile).
#define BB_SCHEME_REGISTER(CLASS, ID, NAME, FILE)                                          \
    BB_SCHEME_CHECK_OWN_CTOR(CLASS)                                                        \
    BB_SCHEME_REGISTER_CTOR(&CLASS::Construct, ID, NAME, FILE)
#define BB_SCHEME_REGISTER_AS(CLASS, ID, NAME, FILE)                                       \
    BB_SCHEME_CHECK_OWN_CTOR(CLASS)                                                        \
    BB_SCHEME_REGISTER_CTOR(&CLASS::Construct, ID, NAME, FILE)
#define BB_SCHEME_CHECK_OWN_CTOR(CLASS)                                                    \
    static_assert(std::is_base_of<BadBlockMgr, CLASS>::value, #CLASS " is no scheme");     \
    static_assert(std::is_same<CLASS::BBSchemeSelf, CLASS>::value,                         \
                  #CLASS " has no Construct of its own: add BB_SCHEME_CONSTRUCT(" #CLASS ")");
#define BB_SCHEME_REGISTER_CTOR(CTOR, ID, NAME, FILE)                                      \
    namespace {                                                                            \
    const char* const _BBSchemeName = NAME;                                                \
    const char* const _BBFileName = FILE;                                                  \
    const ULONG _BBUniqueID = (ID);                                                        \
    const BadBlockMgr::BB_SCHEME_CTOR _fpBBSchemeCtr = (CTOR);                             \
    bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E what, void** out) {                 \
        return BadBlockMgr_QueryAnswer(what, out, _BBSchemeName, _BBUniqueID, _BBFileName, \
                                       _fpBBSchemeCtr);                                    \
    }                                                                                      \
    [[maybe_unused]] int _BBDummy = BadBlockMgr::AddBBScheme(&QueryBBScheme);              \
    [[maybe_unused]] int _BBUnitDummy = BadBlockMgr::BBSchemeUnitSet(&QueryBBScheme,       \
                                                                     __FILE_NAME__);       \
    }

// The answer of a query callback, shared by every scheme unit.
bool BadBlockMgr_QueryAnswer(BadBlockMgr::BB_SUPPORT_QUERY_E what, void** out,
                             const char* name, ULONG id, const char* file,
                             BadBlockMgr::BB_SCHEME_CTOR ctor);
// Reading a registry answer back: the ID from its pointer-sized slot, the constructor.
ULONG BadBlockMgr_QueryId(void* slot);
BadBlockMgr::BB_SCHEME_CTOR BadBlockMgr_QueryCtor(void* slot);
