// Standard NAND algorithm: bad-block detection (factory marks on the mark pages, or the
// scheme's page-check and table styles), the special mark lists, and the check that the
// image carries no bad-block mark where a good block is written.
#include <cstdio>
#include <cstring>

#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"
#include "NANDHardwareAPI.h"
#include "StdNand.h"

namespace {
// Builds the bad-block table, one byte per block with bit d set when DUT d has the block bad, and
// checks that written data does not look like such a mark. The scan lets the scheme detect in its
// own way if one is configured; otherwise, or as a fallback, it reads the mark position on the
// block's mark pages and compares it on the bus. The host-buffer checks follow the same mark
// codes, offsets and byte lanes, so both sides must change together. Compare data and compare mask
// are shared bus state, set before the reads that depend on them.
const char kFile[] = "StdNandBBDetect.cpp";

// The two code families combine differently in SpecialBBmarkCompare: ALL results are ANDed, so one
// unmarked position clears the DUT, while ANY results are ORed, so one marked position is enough.
bool IsAllCode(u16 c) { return c == BBMC_ALL_WORD || c == BBMC_ALL_LOW || c == BBMC_ALL_HIGH; }
bool IsAnyCode(u16 c) { return c == BBMC_ANY_WORD || c == BBMC_ANY_LOW || c == BBMC_ANY_HIGH; }
// Compare mask of a code: set bits are left out.
u16 CodeMask(u16 c) {
    // The LOW codes exclude the upper byte: a bus word of 0x12FF under mask 0xFF00 still equals an
    // expected 0xFFFF. The WORD codes fall into the default and compare all 16 bits.
    switch (c) {
        case BBMC_ALL_LOW: case BBMC_ANY_LOW: return 0xFF00;
        case BBMC_ALL_HIGH: case BBMC_ANY_HIGH: return 0x00FF;
        default: return 0x0000;
    }
}

// Host memory that goes back when the scope ends, whichever way it ends.
struct HostBuf {
    FlashProgAPI* api;
    void* p;
    // The allocation is not tested here, so p can be NULL. Users must check it before the first
    // access; the destructor copes with either case.
    HostBuf(FlashProgAPI* a, ULONG bytes) : api(a), p(a->MemAlloc(bytes)) {}
    ~HostBuf() {
        if (p) api->MemFree(p);
    }
    // A copy would hold the same pointer and free it a second time.
    HostBuf(const HostBuf&) = delete;
    HostBuf& operator=(const HostBuf&) = delete;
};
}  // namespace

// ---- mark pages -------------------------------------------------------------------------------

void StdNand::MarkPagesCompute() {
    // Fills the list in ascending page order from the algorithm flags. With 64 pages per block,
    // the next-to-last and last flags give pages 62 and 63. All four flags together use four
    // entries, which is why GetRealBBMarkPage accepts indexes 0 to 3.
    const u32 af = ParmsAlgFlags();
    int n = 0;
    if (af & AF_MARK_PAGE0) m_MarkPageList[n++] = 0;
    if (af & AF_MARK_PAGE1) m_MarkPageList[n++] = 1;
    if (af & AF_MARK_NEXT_TO_LAST) m_MarkPageList[n++] = int(m_PagesPerBlock) - 2;
    if (af & AF_MARK_LAST_PAGE) m_MarkPageList[n++] = int(m_PagesPerBlock) - 1;
    // Without any page flag the marks are looked for on pages 0 and 1. This also keeps the count
    // above zero, which the getters rely on because they read zero as "not computed yet".
    if (n == 0) {
        m_MarkPageList[0] = 0;
        m_MarkPageList[1] = 1;
        n = 2;
    }
    m_MarkPageCount = n;
}

int StdNand::GetBBMarkPages(int block) {
    (void)block;
    if (m_MarkPageCount == 0) MarkPagesCompute();
    return m_MarkPageCount;
}

int StdNand::GetRealBBMarkPage(int block, int index) {
    (void)block;
    if (m_MarkPageCount == 0) MarkPagesCompute();
    // An index outside 0 to 3 is reported and handed back unchanged, so the caller gets a number
    // and no error.
    if (index < 0 || index > 3) {
        dbgprintf("GetRealBBMarkPage non right condition met!\n");
        return index;
    }
    // An index within 0 to 3 but past the computed count is itself taken as the page number: with
    // two mark pages, index 2 yields page 2.
    return index < m_MarkPageCount ? m_MarkPageList[index] : index;
}

// ---- page reads of the scan -----------------------------------------------------------------

int StdNand::MarkPageReadSetup(const ULONG* dieBlocks, ULONG block, ULONG page, ULONG column) {
    // Opens a page at the mark column and leaves the device ready to deliver data with the next
    // read cycles. Returns 1 if the device does not become ready in time, in which case nothing
    // may be read. The column counts bus words from the start of the page, spare area included.
    const ULONG address = DeviceAddrCompute(block, page);
    if (ParmsReadFlags() & RF_TWO_CYCLE_READ) {
        CmdCycle(0x00);
        AddrCyclesSend(dieBlocks, page, column, false);
        CmdCycle(0x30);
        if (BusyWait(int(m_read_timeout), AlgorithmTypes::READ, address, true)) return 1;
        // In the NAND command set, 0x00 after a status poll switches the output back to page data;
        // without it the reads that follow could return status instead of the mark.
        CmdCycle(0x00);
        if (ParmsReadFlags() & RF_REPEAT_30) CmdCycle(0x30);
        IdleLoop(10);
        return 0;
    }
    // Small-page devices: the spare area has its own read command.
    CmdCycle(0x50);
    // Command 0x50 counts columns from the start of the spare area, so the main words are taken
    // off: with 512 main words, column 517 is sent as 5. A column already below the main size is
    // sent as it is.
    AddrCyclesSend(dieBlocks, page, column >= m_MainWords ? column - m_MainWords : column, false);
    if (BusyWait(int(m_read_timeout), AlgorithmTypes::READ, address, true)) return 1;
    CmdCycle(0x50);
    return 0;
}

// Opens a page for the scheme's own analysis. It takes no column, unlike MarkPageReadSetup,
// because the callers read m_PageWords words and pass the page on whole. The table flag changes
// nothing but the wording of the log messages.
int StdNand::SchemePageReadSetup(ULONG block, ULONG* dieBlocks, ULONG page, bool table) {
    if (ParmsReadFlags() & RF_TWO_CYCLE_READ) {
        if (BlkAddSet(0x00, false, block, dieBlocks, page, int(m_read_timeout), false)) {
            dbgprintf(table ? "BBMARK_TABLE BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, "
                              "dieblocks, checkpageindex, m_read_timeout) != 0\n"
                            : "BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, "
                              "checkpageindex, m_read_timeout) != 0\n");
            return 1;
        }
        CmdCycle(0x30);
        if (BusyWait(int(m_read_timeout), AlgorithmTypes::READ, DeviceAddrCompute(block, page),
                     true)) {
            dbgprintf("BusyWait(m_read_timeout, READ, addr) != 0\n");
            return 1;
        }
        CmdCycle(0x00);
        IdleLoop(10);
        return 0;
    }
    // On this path the second argument is true and neither a confirm command nor a wait follows
    // here, so BlkAddSet has to complete the page opening by itself.
    if (BlkAddSet(0x00, true, block, dieBlocks, page, int(m_read_timeout), false)) {
        dbgprintf(table ? "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, "
                          "checkpageindex, m_read_timeout) != 0\n"
                        : "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpage, "
                          "m_read_timeout) != 0\n");
        return 1;
    }
    return 0;
}

// ---- the scan ---------------------------------------------------------------------------------

int StdNand::BadBlockMemUpdate(UCHAR* table) {
    FlashProgAPI* api = m_pFlashApi;
    NANDHardwareAPI& e = *m_nand_api_p;
    const int laneOption = api->JobOptionGet(8);
    api->HWSwitchSet(0);
    IdleLoop(5000);
    int failed = 0;
    // Every way out restores the compare mask and the hardware switch.
    struct Restore {
        StdNand* s;
        FlashProgAPI* api;
        ~Restore() {
            s->GangCompareMaskSet(s->m_DefaultBBMarkCompMask);
            api->HWSwitchSet(1);
        }
    } restore{this, api};

    if (ResetDevice()) return 1;
    SetChipECC(0);
    m_bb_mgr_p->BB_InitialHandleBBMark();

    bool defaultScan = true;
    // A scheme gets its own detection only when detection is switched on and its style is not the
    // default one. defaultScan stays true until the scheme has delivered a table.
    if (m_BBDetection != 0 && m_BBMarkStyle != BadBlockMgr::BBMARK_DEFAULT) {
        PinCE(0);
        if (m_BBMarkStyle == BadBlockMgr::BBMARK_TABLE) {
            // One page buffer for each DUT. Two bytes per word are needed on an 8-bit bus as well,
            // because each read cycle is stored as a full 16-bit value.
            HostBuf bufs[4] = {{api, m_PageWords * 2}, {api, m_PageWords * 2},
                               {api, m_PageWords * 2}, {api, m_PageWords * 2}};
            for (HostBuf& b : bufs)
                if (b.p == NULL) Fail(ERR_ALG_FAILED, __LINE__, "No enough memory allocated\n");
            USHORT* pages[4];
            for (int d = 0; d < 4; ++d) pages[d] = static_cast<USHORT*>(bufs[d].p);
            // Total pages of the device, used as a ceiling for the page count the scheme reports.
            // 64 pages times 4096 blocks gives 262144. The product is formed in 64 bits so that
            // large devices do not wrap.
            const u64 limit = u64(m_PagesPerBlock) * m_DevBlocks;
            for (int k = 0; u64(k) < limit && k < m_bb_mgr_p->BB_TableGetNumPages(); ++k) {
                int block = 0, page = 0;
                m_bb_mgr_p->BB_TableQueryPage(k, block, page);
                // The scheme names a physical block of its own table: no translation.
                ULONG dieBlocks[4], dies[4];
                BlockNumTranslate(ULONG(block), NULL, dieBlocks, dies);
                // A block without a die or a page outside the block ends the walk without setting
                // failed; BB_GetBadBlockInfo then decides whether the pages analysed so far are
                // enough.
                if (dies[0] == NO_DIE || ULONG(page) >= m_PagesPerBlock) break;
                SwitchToDie(dies[0], NULL);
                if (!m_bNoSafetyIDCheck) {
                    char text[128];
                    std::snprintf(text, sizeof text,
                                  "StdNand::BadBlockMemUpdate() BBMARK_TABLE : ID read failed at "
                                  "pageindex=%d on socket(s): ",
                                  k);
                    if (!IDCheckNoDieSwitch(text)) break;
                }
                // A read that cannot be opened is different from an early end: it sets failed, and
                // the whole update returns 1 before the scheme is asked for its table.
                if (SchemePageReadSetup(ULONG(block), dieBlocks, ULONG(page), true)) {
                    failed = 1;
                    break;
                }
                // Each DUT's own word of every read cycle, kept in bus byte order.
                for (ULONG w = 0; w < m_PageWords; ++w) {
                    e.SetDataPins(0xFFFF, true);
                    (void)GangRead();
                    for (int d = 0; d < 4; ++d)
                        hw::StoreBE16(reinterpret_cast<uint8_t*>(pages[d] + w), *m_DutDataReg[d]);
                }
                // The scheme ends the walk by returning false, so the reported page count is an
                // upper bound and need not be used up.
                if (!m_bb_mgr_p->BB_TableAnalyzeResult(k, pages)) break;
            }
        } else if (m_BBMarkStyle == BadBlockMgr::BBMARK_PAGECHECK) {
            HostBuf dataB(api, m_PageWords * 2), maskB(api, m_PageWords * 2),
                resB(api, m_PageWords * 2);
            if (dataB.p == NULL) Fail(ERR_ALG_FAILED, __LINE__, "NO enough memory for pcompdata\n");
            if (maskB.p == NULL) Fail(ERR_ALG_FAILED, __LINE__, "NO enough memory for pcompmask\n");
            if (resB.p == NULL)
                Fail(ERR_ALG_FAILED, __LINE__, "NO enough memory for pcompresult\n");
            USHORT* data = static_cast<USHORT*>(dataB.p);
            USHORT* mask = static_cast<USHORT*>(maskB.p);
            USHORT* result = static_cast<USHORT*>(resB.p);
            // One flag ends all three nested loops, since a break alone would leave just the
            // innermost one.
            bool scan = true;
            for (int die = 0; die < Dies() && scan; ++die) {
                SwitchToDie(ULONG(die), NULL);
                const NandDieInfo& di = m_DieInfo_p[die];
                for (ULONG b = di.FirstBlock; b <= di.LastBlock && scan; ++b) {
                    if (!m_bNoSafetyIDCheck) {
                        if (ParmsReadFlags() & RF_CE_PULSE_IDCHK) CEPulse();
                        char text[128];
                        std::snprintf(text, sizeof text,
                                      "StdNand::BadBlockMemUpdate() BBMARK_PAGECHECK: ID read "
                                      "failed at blk=%d on socket(s): ",
                                      int(b));
                        if (!IDCheckNoDieSwitch(text)) {
                            scan = false;
                            break;
                        }
                    }
                    ULONG dieBlocks[4];
                    BlockNumTranslate(b, NULL, dieBlocks, NULL);
                    const int pages = m_bb_mgr_p->BB_MarkGetNumPages(int(b));
                    // The scheme's page count is capped at the block size, and the page number it
                    // then returns is checked separately, because either can be out of range by
                    // itself.
                    for (int j = 0; j < int(m_PagesPerBlock) && j < pages && scan; ++j) {
                        int page = 0;
                        m_bb_mgr_p->BB_MarkQueryPage(j, int(b), page, data, mask);
                        if (ULONG(page) >= m_PagesPerBlock) {
                            scan = false;
                            break;
                        }
                        if (SchemePageReadSetup(b, dieBlocks, ULONG(page), false)) {
                            failed = 1;
                            scan = false;
                            break;
                        }
                        for (ULONG k = 0; k < m_PageWords; ++k) {
                            // The scheme supplies an expected value and an ignore mask for every
                            // word, so both are set before each read. result[k] then holds the DUT
                            // bits that differed at word k, not the data that was read.
                            GangCompareMaskSet(mask[k]);
                            GangCompareSet(data[k]);
                            result[k] = GangRead();
                        }
                        const u16 r = m_bb_mgr_p->BB_MarkAnalyzePageResult(j, int(b), result);
                        if (r & 0xFF) {
                            // a finding; the scheme records it for BB_GetBadBlockInfo
                        }
                        // The high byte of the answer names DUTs that end the scan, the low byte
                        // findings that do not. With DUT bit 1 active, 0x0200 stops all loops,
                        // while 0x0003 lets them go on.
                        if ((r >> 8) & ActiveDuts()) scan = false;
                    }
                }
            }
        }
        if (ActiveDuts() == 0) {
            dbgprintf("No active sockets left!\n");
            return 1;
        }
        if (failed) return 1;
        // The scheme fills the caller's table itself. On true the default scan is skipped; running
        // it would overwrite the scheme's entries.
        if (m_bb_mgr_p->BB_GetBadBlockInfo(table)) {
            dbgprintf("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n");
            // What follows when the scheme has no answer depends on the detection setting: with 1
            // it is an error and the update fails, with another nonzero value the device is reset
            // and the default scan takes over.
            defaultScan = false;
        } else if (m_BBDetection == 1) {
            Post2EvtLog("BB mark style As error met\n");
            (void)MisCompare(AlgorithmTypes::BB_INFO_READ, UCHAR(ActiveDuts()), 0, 0);
            return 1;
        } else {
            Post2EvtLog("Use BBMARK_DEFAULT BB mark style As error met\n");
            if (ResetDevice()) return 1;
        }
    }

    if (defaultScan) {
        PinCE(0);
        u16* codes = SpecialBBmarkListGet();
        const bool special = codes != NULL;
        const bool smallPage16 = m_DataWidth > 8 && m_MainWords < 1024;
        if (!special && smallPage16) codes = default_BBmark_16bitsmallpage;
        // A scheme's code list describes the spare area from its first position, so the mark
        // offset is added only when the scheme gives no list. With 2048 main words and offset 0
        // the read starts at column 2048 either way.
        const ULONG column = m_MainWords + (special ? 0 : m_BadBlkmarkOffset);
        // Normally any bit that is not 1 counts as a mark. With AF_MARK_00_IS_BAD the compare runs
        // against zero instead, so a mismatch means good and the result has to be inverted further
        // down.
        const u16 expected = (ParmsAlgFlags() & AF_MARK_00_IS_BAD) ? 0x0000 : 0xFFFF;
        // Mask bits that are set are ignored. With 8-bit marking on a wide bus, a nonzero low byte
        // of job option 8 selects 0xFF00 and so tests the low byte; otherwise the high byte is
        // tested. SpareMarkErased picks the same lane for image data.
        u16 markMask = m_BBMarkCompMask;
        if (m_DataWidth > 8 && m_bUse8BitBadBlockMarking)
            markMask = (laneOption & 0xFF) ? 0xFF00 : 0x00FF;
        int findings = 0;
        // Asking once with block 0 is enough, since GetBBMarkPages does not use its block
        // argument.
        const int markPages = GetBBMarkPages(0);
        for (int die = 0; die < Dies() && !failed; ++die) {
            SwitchToDie(ULONG(die), NULL);
            const NandDieInfo& di = m_DieInfo_p[die];
            for (ULONG b = di.FirstBlock; b <= di.LastBlock && !failed; ++b) {
                // With this flag, a block that follows one with findings is scanned without the ID
                // check. Clearing the counter limits this to one block, unless that block has
                // findings of its own.
                if ((ParmsAlgFlags() & AF_REPEAT_STATUS) && findings != 0) {
                    findings = 0;
                } else if (!m_bNoSafetyIDCheck) {
                    char text[128];
                    std::snprintf(text, sizeof text,
                                  "StdNand::BadBlockMemUpdate(): ID read failed at blk=%d on "
                                  "socket(s): ",
                                  int(b));
                    if (!IDCheckNoDieSwitch(text)) return 1;
                }
                const u16 active = ActiveDuts();
                ULONG dieBlocks[4];
                BlockNumTranslate(b, NULL, dieBlocks, NULL);
                // Collects the DUT bits over all mark pages, so a mark on any one of them makes
                // the block bad. Page 0 giving 0x1 and page 1 giving 0x4 results in 0x5.
                UCHAR blockMask = 0;
                for (int j = 0; j < markPages; ++j) {
                    const ULONG page = ULONG(GetRealBBMarkPage(int(b), j));
                    if (ParmsCmdFlags() & CF_RESET_BEFORE_MARK_READ) {
                        CEPulse();
                        CmdCycle(0xFF);
                        if (BusyWait(int(m_reset_timeout), AlgorithmTypes::READ, 0, true)) return 1;
                    }
                    if (MarkPageReadSetup(dieBlocks, b, page, column)) {
                        failed = 1;
                        break;
                    }
                    // Mask and expected value are set again for every page, because both are
                    // changed after each compare: the mask a few lines below, the expected value
                    // inside SpecialBBmarkCompare.
                    GangCompareMaskSet(markMask);
                    GangCompareSet(expected);
                    e.SetDataPins(0xFFFF, true);
                    u16 bad;
                    if (codes != NULL)
                        bad = SpecialBBmarkCompare(codes);
                    else
                        bad = GangRead();
                    bad &= 0xF;
                    // Turns "differs from zero" into "is zero" and keeps the active DUTs only, as
                    // empty positions would otherwise turn up as bad. With active 0xF, a compare
                    // result of 0xD becomes 0x2.
                    if (ParmsAlgFlags() & AF_MARK_00_IS_BAD) bad = u16(~bad & active);
                    GangCompareMaskSet(m_DefaultBBMarkCompMask);
                    if (bad) {
                        ++findings;
                        for (int d = 0; d < 4; ++d) {
                            if (!(bad & (1u << d))) continue;
                            u16 val = *m_DutDataReg[d];
                            if (m_DataWidth == 8) val &= 0xFF;
                            // Only nonzero mark values are logged; a mark that reads as zero still
                            // counts as a finding but leaves no line.
                            if (val != 0)
                                dbgprintf("StdNand::BadBlockMemUpdate(): read 0x%X on blk %d, "
                                          "page %d on DUT%d\n",
                                          unsigned(val), int(b), int(page), d + 1);
                        }
                    }
                    blockMask |= UCHAR(bad);
                }
                if (failed) break;
                // This makes the scan write to the device: on each DUT with the block bad, the
                // mark pages are programmed with zeros. It waits until all mark pages have been
                // read, so the programming cannot influence the verdict on this block.
                if (m_bFill00InitialBB) {
                    for (int d = 0; d < 4; ++d) {
                        if (!(blockMask & (1u << d))) continue;
                        HostBuf zeros(api, m_PageBytes);
                        if (zeros.p == NULL) Fail(ERR_ALG_FAILED, __LINE__, "No Enough Memory!");
                        std::memset(zeros.p, 0, m_PageBytes);
                        // The block number is physical and the same for all four positions, so no
                        // scheme translation may be applied here.
                        ULONG own[4] = {b, b, b, b};
                        for (int j = 0; j < markPages; ++j)
                            PageProgramDut(d, b, own, ULONG(GetRealBBMarkPage(int(b), j)),
                                           static_cast<UCHAR*>(zeros.p), m_PageWords);
                    }
                }
                // Stored after the last mark page, so a block whose read failed keeps whatever the
                // caller had in its entry.
                table[b] = blockMask;
            }
            SetDutsState(0xFF);
        }
    }

    // A failed closing reset makes the whole update fail, even if the table is complete.
    if (ResetDevice()) failed = 1;
    return failed ? 1 : 0;
}

// Returns the scheme's code list, or NULL when the scheme has none and the caller should use the
// plain mark offset or the built-in list. The list is tested for its end code before it is
// returned, because the walkers stop at that code alone.
u16* StdNand::SpecialBBmarkListGet() {
    if (!m_bb_mgr_p->HasSpecialBBmark()) return NULL;
    u16* codes = m_bb_mgr_p->GetSpecialBBmark();
    if (codes == NULL) Fail(ERR_BAD_DATA, __LINE__, "special mark list missing");
    // One code per spare position, then the end code: a longer list would make the scan
    // read past the page (and the walk past the list).
    for (ULONG i = 0; i <= m_SpareWords; ++i)
        if (codes[i] == BBMC_END) return codes;
    ULONG id = 0;
    m_pFlashApi->SpecialFeatureGet(m_BBSchemeKey ? m_BBSchemeKey : BadBlockMgr::m_spec_func_BB_type,
                                   &id);
    char msg[160];
    std::snprintf(msg, sizeof msg,
                  "Special bad block mark list of scheme 0x%X does not end within the %u spare "
                  "positions of a page",
                  unsigned(id), unsigned(m_SpareWords));
    Fail(ERR_ALG_FAILED, __LINE__, msg);
}

// Tests the spare area against a code list, one bus read per list position, and returns the bad
// DUT bits. The page must already be open at the list's first position. Unless a scheme flag
// replaces it, the expected value is the one the caller has set.
u16 StdNand::SpecialBBmarkCompare(u16* codes) {
    FlashProgAPI* api = m_pFlashApi;
    ULONG flagType = 0;
    bool flagMode = false;
    // In flag mode the scheme names the value that marks a block bad, so a match is the finding
    // and each compare result is inverted later.
    if (api->SpecialFeatureGet("Bad Block Flag Type", &flagType) && flagType != 0) {
        ULONG flag = 0;
        if (!api->SpecialFeatureGet("Special BB flag", &flag))
            Fail(ERR_BAD_DATA, __LINE__, "Cannot find Special BB mark");
        GangCompareSet(u16(flag));
        flagMode = true;
    }
    const u16 savedMask = GangCompareMaskGet();
    u16 activeSockets = 0;
    // Inverting would report sockets without an active device as bad, so the result is limited to
    // active ones. Sockets count the other way round: bit 0 belongs to socket 4, bit 3 to socket
    // 1.
    if (flagMode)
        for (int d = 0; d < 4; ++d)
            if (api->SocketActiveGet(4 - d) == 1) activeSockets |= u16(1u << d);

    u16 result = 0;
    bool first = true;
    for (int i = 0; codes[i] != BBMC_END; ++i) {
        const u16 c = codes[i];
        if (c == BBMC_NONE || (!IsAllCode(c) && !IsAnyCode(c))) {
            (void)GangRead();  // moves the device's column on by one position
            continue;
        }
        GangCompareMaskSet(CodeMask(c));
        u16 r = GangRead();
        if (flagMode) r = u16(~r & 0xF);
        // The first tested code seeds the result; starting from 0 would make an ALL code end up as
        // 0 whatever it read. After that, ALL 0x3 and ALL 0x1 give 0x1, and a following ANY 0x4
        // gives 0x5.
        if (first) {
            result = r;
            first = false;
        } else if (IsAllCode(c)) {
            result &= r;
        } else {
            result |= r;
        }
        if (flagMode) result &= activeSockets;
        // Once an ALL code leaves no DUT, the walk ends with "good" and later codes, ANY codes
        // included, are not read.
        if (IsAllCode(c) && result == 0) {
            GangCompareMaskSet(savedMask);
            GangCompareSet(0xFFFF);
            return 0;
        }
    }
    if (codes[0] != BBMC_END) (void)GangRead();  // the position after the last tested one
    GangCompareMaskSet(savedMask);
    // The expected value is left at 0xFFFF, not at what the caller had set, so callers must set
    // theirs again before the next compare.
    GangCompareSet(0xFFFF);
    // A list made up of skipped positions tests nothing and reports no bad DUT.
    return first ? 0 : result;
}

// Host-side counterpart of the mark compare: true means the spare bytes would be read as a good
// block. pos and adjusted are outputs for the error messages; adjusted is a byte offset into the
// spare area.
bool StdNand::SpareMarkErased(const UCHAR* spare, ULONG spareBytes, const u16* codes, int* pos,
                              ULONG* adjusted) {
    const ULONG wordBytes = m_DataWidth / 8;
    *pos = 0;
    *adjusted = m_BadBlkmarkOffset;
    if (codes != NULL) {
        bool erased = false, notErased = false, onlyAny = true;
        int i = 0;
        for (; codes[i] != BBMC_END; ++i) {
            const u16 c = codes[i];
            if (!IsAllCode(c) && !IsAnyCode(c)) continue;
            if (IsAllCode(c)) onlyAny = false;
            const ULONG off = ULONG(i) * wordBytes;
            if (off + wordBytes > spareBytes) break;  // beyond the page data handed over
            bool isErased;
            if (c == BBMC_ALL_WORD || c == BBMC_ANY_WORD)
                isErased = wordBytes == 2 ? hw::LoadBE16(spare + off) == 0xFFFF : spare[off] == 0xFF;
            else if (c == BBMC_ALL_HIGH || c == BBMC_ANY_HIGH)
                isErased = spare[off] == 0xFF;  // first byte of the bus word
            else
                isErased = spare[off + wordBytes - 1] == 0xFF;  // low byte (x16), the byte (x8)
            // One erased ALL position settles it as good, one ANY position that is not erased ends
            // the search the other way. For two ALL codes on an 8-bit bus, bytes 00 FF therefore
            // count as good.
            if (IsAllCode(c) && isErased) erased = true;
            if (IsAnyCode(c) && !isErased) notErased = true;
            if (erased || notErased) break;  // i names the deciding position
        }
        *pos = i;
        // With ALL codes in the list, one of them must be erased. A list of ANY codes alone passes
        // when none was found marked, and so does a list without any tested code.
        return erased || (onlyAny && !notErased);
    }
    // A mark position beyond the bytes handed over counts as erased, since those bytes are not
    // part of the data.
    if (m_DataWidth == 8) return *adjusted >= spareBytes || spare[*adjusted] == 0xFF;
    // Bus words are stored high byte first, so offset 0 gives byte 0 for the high lane and byte 1
    // for the low lane.
    if (m_bUse8BitBadBlockMarking) {
        *adjusted = 2 * m_BadBlkmarkOffset + (m_pFlashApi->JobOptionGet(8) ? 1 : 0);
        return *adjusted >= spareBytes || spare[*adjusted] == 0xFF;
    }
    // The mark word of the 16-bit bus, in bus words from the start of the spare area.
    *adjusted = 2 * m_BadBlkmarkOffset;
    // ORing in the mask turns ignored bits into ones: 0x12FF with mask 0xFF00 becomes 0xFFFF and
    // counts as erased. The length test covers both bytes of the word.
    return *adjusted + 1 >= spareBytes || (hw::LoadBE16(spare + *adjusted) | m_BBMarkCompMask) == 0xFFFF;
}

// Returns quietly when the page data reads as good and calls Fail on the first buffer that does
// not, so it has to run before the page is programmed.
void StdNand::CheckImageBadBlkmark(ULONG words, UCHAR** data, BadBlockMgr::DATA_MODE_E mode,
                                   ULONG block, ULONG page, u16* codes) {
    // Pages without spare words carry no mark. The test also keeps the unsigned subtraction for
    // spareBytes from wrapping.
    if (m_bProgDone || words <= m_MainWords || data == NULL) return;
    const ULONG wordBytes = m_DataWidth / 8;
    const ULONG spareStart = m_MainWords * wordBytes;
    const ULONG spareBytes = (words - m_MainWords) * wordBytes;
    // In the shared mode the page is data[0], as the page-data query hands it over.
    const int buffers = mode == BadBlockMgr::DATA_MODE_PER_DUT ? 4 : 1;
    for (int d = 0; d < buffers; ++d) {
        const UCHAR* buf = data[d];
        if (buf == NULL) continue;
        int i;
        ULONG adjusted;
        if (SpareMarkErased(buf + spareStart, spareBytes, codes, &i, &adjusted)) continue;
        char line[160];
        if (codes != NULL) {
            if (mode == BadBlockMgr::DATA_MODE_PER_DUT)
                std::snprintf(line, sizeof line,
                              "Datafile has invalid bad block mark: blk=%d, page=%d skt=%d "
                              "BBmark != NULL i =  %d\n",
                              int(block), int(page), d, i);
            else
                std::snprintf(line, sizeof line,
                              "Datafile has invalid bad block mark: blk=%d, page=%d BBmark != "
                              "NULL i =  %d\n",
                              int(block), int(page), i);
            Post2EvtLog(line);
            Fail(ERR_ALG_FAILED, __LINE__, line);
        }
        std::snprintf(line, sizeof line, "Datafile has invalid bad block mark: blk=%d, page=%d\n",
                      int(block), int(page));
        Post2EvtLog(line);
        std::snprintf(line, sizeof line,
                      "m_DataWidth = %d, m_bUse8BitBadBlockMarking = %d, adjustedBBMarkOffset = "
                      "%d, m_BadBlkmarkOffset = %d\n",
                      int(m_DataWidth), int(m_bUse8BitBadBlockMarking), int(adjusted),
                      int(m_BadBlkmarkOffset));
        Post2EvtLog(line);
        Fail(ERR_ALG_FAILED, __LINE__, line);
    }
}

// Remembers, per physical block, the DUTs on which data from outside the image window puts
// something on a mark page that a later scan would read as bad. m_pOwnMarkDuts being NULL turns
// this off.
void StdNand::OwnMarksNote(ULONG block, const ULONG* dieBlocks, ULONG page, ULONG words,
                           BadBlockMgr::DATA_MODE_E mode, UCHAR* data[4], UCHAR duts,
                           const ImagePageInfo& info) {
    if (m_pOwnMarkDuts == NULL || words <= m_MainWords) return;
    const int n = GetBBMarkPages(int(block));
    bool markPage = false;
    for (int j = 0; j < n && !markPage; ++j) markPage = ULONG(GetRealBBMarkPage(int(block), j)) == page;
    if (!markPage) return;
    const ULONG wordBytes = m_DataWidth / 8;
    const ULONG spareStart = m_MainWords * wordBytes;
    const ULONG spareBytes = (words - m_MainWords) * wordBytes;
    u16* codes = SpecialBBmarkListGet();
    if (codes == NULL && m_DataWidth == 16 && m_MainWords < 1024) codes = default_BBmark_16bitsmallpage;
    // The table is indexed by the block the scan reads: the die's block number, moved back
    // by the die's first block where the die addresses start at zero.
    ULONG dieFirst = 0;
    // The die is found by its chip enable pin, so the die being written must still be selected. A
    // die starting at block 4096 with die block 10 gives table index 4106.
    if ((ParmsAlgFlags() & AF_SUBTRACT_STARTBLK) && m_DieInfo_p != NULL)
        for (int j = 0; j < Dies(); ++j)
            if (m_DieInfo_p[j].ChipEnablePin == m_pinCE) dieFirst = m_DieInfo_p[j].FirstBlock;
    for (int d = 0; d < 4; ++d) {
        if (!(duts & (1u << d)) || dieBlocks[d] == NO_BLOCK) continue;
        const UCHAR* buf = mode == BadBlockMgr::DATA_MODE_PER_DUT ? data[d] : data[0];
        if (buf == NULL || InWindow(buf, words, info)) continue;  // the image's marks are judged
        const ULONG phys = dieBlocks[d] + dieFirst;
        if (phys >= m_DevBlocks) continue;
        int pos;
        ULONG adjusted;
        // Bits are added and not cleared here, so one such page is enough to keep the DUT noted
        // for that block.
        if (!SpareMarkErased(buf + spareStart, spareBytes, codes, &pos, &adjusted))
            m_pOwnMarkDuts[phys] = UCHAR(m_pOwnMarkDuts[phys] | (1u << d));
    }
}

// Adds the blocks that went bad during the job for active DUTs; list n sets bit n, so an entry of
// list 2 sets 0x04. Existing marks stay, duplicates have no effect and block numbers beyond the
// device are passed over.
void StdNand::AddNewBadBlocksToTable(UCHAR* table) {
    const u16 active = ActiveDuts();
    for (int n = 0; n < 4; ++n) {
        if (!(active & (1u << n)) || m_NewBadBlockLists[n] == NULL) continue;
        for (int k = 0; k < m_NewBadBlockCounts[n]; ++k) {
            const ULONG b = m_NewBadBlockLists[n][k];
            if (b < m_DevBlocks) table[b] |= UCHAR(1u << n);
        }
    }
}

// Reads one DUT's bit from the table: an entry of 0x05 means bad on DUTs 0 and 2. A block outside
// the device is treated as an internal error, not as a good block.
bool StdNand::IsBlockBad(ULONG dut, ULONG block) {
    if (block >= m_DevBlocks) Fail(ERR_INTERNAL, __LINE__, "assert failed: nBlockNum<m_DevBlocks");
    return (m_PrimaryBadBlockInfo_p[block] >> dut) & 1;
}

// Copies the DUT data registers as they stand, so it must be called before another bus read
// replaces them.
void StdNand::GetDutsValue(u16 out[4]) {
    for (int d = 0; d < 4; ++d) out[d] = *m_DutDataReg[d];
}
