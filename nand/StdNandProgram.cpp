// Program: the path choice, the CPU and state-machine block loops, program-status
// collection, free-page skipping and the blocks a scheme wants written before the job.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"
#include "NANDHardwareAPI.h"
#include "StdNand.h"

static constexpr AlgorithmTypes::DEV_OP_E PROGRAM = AlgorithmTypes::PROGRAM;
static constexpr AlgorithmTypes::DEV_OP_E VERIFY = AlgorithmTypes::VERIFY;

// ---- the operation ------------------------------------------------------------------------

int StdNand::Program(ImagePageInfo& info) {
    RequireInitialized(__LINE__);
    BadBlockMgr::OperationScope op(m_bb_mgr_p, PROGRAM);
    SwitchToDie(0, NULL);
    const bool firstJob = (m_FirstJobAfterPowerUp & 1) != 0;
    if (firstJob) {
        m_bIVRan = false;
        m_bIVGap = false;
        if (m_MarkBadResult == 0) WriteNewBadBlocks();
    }
    if (ResetDevice()) return OP_PROG_FAIL;
    PinCE(0);
    if (firstJob) {
        ULONG value = 0;
        m_pFlashApi->SpecialFeatureGet("Fill bad block with zero", &value);
        if (m_bb_mgr_p->FillBadBlocksWithZeros() == 1) value = 1;
        if (value == 1) FillBadBlock();
        m_pFlashApi->SpecialFeatureGet(BadBlockMgr::m_spec_func_BB_type, &value);
        if (value == 88) MarkBadBlock();
    }
    if (firstJob || m_bPreProgAgain) {
        m_bPreProgAgain = false;
        const int r = PreProgVeriBlocks();
        if (r != OP_OK) return r;
    }
    int result;
    if (!UseStateMachine())
        result = Program_Std(info);
    else if (IsSupported(AlgorithmTypes::ALG_SUPPORT_TL, NULL) &&
             info.src_kind == ImagePageInfo::SRC_KIND_STREAM && TL_WindowUsable(info, PROGRAM))
        result = PV_TL(info, PROGRAM);
    else
        result = Program_SM(info);
    if (result == OP_OK && m_otp_info_p) result = ProgramOTP(info);
    if (result == OP_OK && ResetDevice()) result = OP_PROG_FAIL;
    m_FirstJobAfterPowerUp = UCHAR(m_FirstJobAfterPowerUp & ~1u);
    return result;
}

int StdNand::Program_Std(ImagePageInfo& info) {
    const ULONG first = info.first_sector;
    const ULONG total = first + info.num_sectors;
    const ULONG end = JobEndBlock(info, false);
    dbgprintf("StdNand::Program() blk %d to %d (same as paging end block)\n", int(first),
              int(total - 1));
    m_bIVGap = true;  // nothing compared while programming
    m_bProgPending = false;
    int result = OP_OK;
    if (ResetDevice()) result = OP_PROG_FAIL;
    PinCE(0);
    m_bProgDone = false;
    for (ULONG b = first; b < end && result == OP_OK; ++b) {
        if (m_pFlashApi->SysEvtChk()) {
            result = OP_ABORTED;
            break;
        }
        if (!m_pFlashApi->BlockSelectGet(1, ULONG(b + m_BlockOffset))) continue;
        ULONG phys[4], dieBlocks[4], dies[4];
        BlockNumTranslate(b, phys, dieBlocks, dies);
        for (int j = 0; j < Dies() && result == OP_OK; ++j) {
            if (!CheckDieExist(ULONG(j), dies)) continue;
            // The status of the page before is read while its sockets are still in (the
            // die switch may change them); its first page would wait for it anyway.
            result = ProgCollect();
            if (result) break;
            if (!SwitchToDie(ULONG(j), dies)) continue;
            const int r = ProgramBlock_Std(info, b, dieBlocks);
            if (r) result = (r == OP_ABORTED) ? OP_ABORTED : OP_PROG_FAIL;
        }
    }
    if (result == OP_OK) result = ProgStatusCheck();
    SwitchToDie(0, NULL);
    if (ResetDevice() && result == OP_OK) result = OP_PROG_FAIL;
    if (result == OP_OK) m_bProgDone = true;
    return result;
}

int StdNand::Program_SM(ImagePageInfo& info) {
    const ULONG first = info.first_sector;
    const ULONG total = first + info.num_sectors;
    const ULONG end = JobEndBlock(info, false);
    dbgprintf("StdNand::Program_SM() blk %d to %d (paging end block is %d)\n", int(first),
              int(end - 1), int(total - 1));
    if (first >= end) return OP_OK;
    NANDHardwareAPI* e = m_nand_api_p;
    if (m_bVerifyAfterProg)
        m_bIVRan = true;
    else
        m_bIVGap = true;
    m_bProgPending = false;
    const int r = ResetDevice();
    PinCE(0);
    const int a = m_pFlashApi->SysEvtChk();
    (void)GangRead();
    e->SM_Clear();
    e->SM_SetInterleavedVerify(m_bVerifyAfterProg);
    m_bIVOn = m_bVerifyAfterProg;
    GangCompareMaskSet(m_DefaultBBMarkCompMask);
    int result = a ? OP_ABORTED : (r ? OP_PROG_FAIL : OP_OK);
    for (ULONG b = first; b < end && result == OP_OK; ++b) {
        if (m_pFlashApi->SysEvtChk()) {
            result = OP_ABORTED;
            break;
        }
        if (!m_pFlashApi->BlockSelectGet(1, b)) continue;  // without the block offset here
        ULONG phys[4], dieBlocks[4], dies[4];
        BlockNumTranslate(b, phys, dieBlocks, dies);
        e->SM_ResetSwitchMask();
        result = DiesRun(dies, [&](ULONG) -> int {
            const int err = ProgramBlock_SM(info, b, dieBlocks);
            if (!err) return OP_OK;
            return (err == OP_VERIFY_FAIL || err == OP_ABORTED) ? err : OP_PROG_FAIL;
        });
    }
    e->SM_ResetSwitchMask();
    if (result == OP_OK) result = ProgStatusCheck();
    SwitchToDie(0, NULL);
    if (ResetDevice() && result == OP_OK) result = OP_PROG_FAIL;
    if (result != OP_OK) m_bIVGap = true;
    return result;
}

// ---- block loops --------------------------------------------------------------------------

ULONG StdNand::PageWordsGet(ULONG block, ULONG page, bool read) {
    const ULONG words = read ? m_bb_mgr_p->NumWordsReadPerPageGet(block, page)
                             : m_bb_mgr_p->NumWordsProgPerPageGet(block, page);
    if (words > m_PageWords) Fail(ERR_INTERNAL, __LINE__, "assert failed: words <= m_PageWords");
    return words;
}

bool StdNand::InWindow(const UCHAR* data, ULONG words, const ImagePageInfo& info) const {
    // Only pages that lie wholly inside the host's window are the image's bytes.
    const uintptr_t beg = reinterpret_cast<uintptr_t>(info.beg_data_p);
    const uintptr_t end = reinterpret_cast<uintptr_t>(info.end_data_p);
    const uintptr_t bytes = uintptr_t(words) * (m_DataWidth / 8);
    const uintptr_t p = reinterpret_cast<uintptr_t>(data);
    return data != NULL && beg != 0 && p >= beg && p <= end && end - p + 1 >= bytes;
}

void StdNand::ImageMarkCheck(ULONG words, UCHAR* data[4], BadBlockMgr::DATA_MODE_E mode,
                             ULONG block, ULONG page, const ImagePageInfo& info) {
    if (!m_bCheckBBMarkInDataFile || m_bProgDone) return;
    const int n = GetBBMarkPages(int(block));
    for (int j = 0; j < n; ++j) {
        if (ULONG(GetRealBBMarkPage(int(block), j)) != page) continue;
        UCHAR* image[4] = {NULL, NULL, NULL, NULL};
        bool any = false;
        const int buffers = mode == BadBlockMgr::DATA_MODE_PER_DUT ? 4 : 1;
        for (int d = 0; d < buffers; ++d) {
            if (!InWindow(data[d], words, info)) continue;
            image[d] = data[d];
            any = true;
        }
        if (!any) return;
        u16* codes = SpecialBBmarkListGet();
        if (codes == NULL && m_DataWidth == 16 && m_MainWords < 1024)
            codes = default_BBmark_16bitsmallpage;
        CheckImageBadBlkmark(words, image, mode, block, page, codes);
        return;
    }
}

int StdNand::ProgramBlock_Std(ImagePageInfo& info, ULONG b, ULONG* dieBlocks) {
    CheckBlockFreePages(info, b);
    int result = OP_OK;
    for (ULONG p = 0; p < m_PagesPerBlock && result == OP_OK; ++p) {
        if (SkipPageAsFree(b, p)) continue;
        const ULONG words = PageWordsGet(b, p, false);
        BadBlockMgr::DATA_MODE_E mode;
        UCHAR* data[4];
        const UCHAR life = PageDataLife(info, b, p, mode, data);
        if (life == 0) continue;
        const bool partial = life != 0xF;
        if (partial) {
            // Collect the page before while every socket that programmed it is still in.
            result = ProgCollect();
            if (result) break;
            if (!ParticipationBegin(life)) continue;
        }
        ImageMarkCheck(words, data, mode, b, p, info);
        result = GetProgResult(b, dieBlocks, p);
        if (result == OP_OK) result = ProgramPageCpu(b, dieBlocks, p, mode, data, words);
        if (result == OP_OK) OwnMarksNote(b, dieBlocks, p, words, mode, data, life, info);
        if (result == OP_OK && (ParmsReadFlags() & RF_STATUS_AFTER_PAGE))
            result = GetProgResult(b, dieBlocks, p);
        if (partial) {
            if (result == OP_OK) result = ProgCollect();
            ParticipationEnd(life);
        }
    }
    return result;
}

int StdNand::ProgramBlock_SM(ImagePageInfo& info, ULONG b, ULONG* dieBlocks) {
    NANDHardwareAPI* e = m_nand_api_p;
    CheckBlockFreePages(info, b);
    if (m_bVerifyAfterProg) {
        // The interleaved compare takes the whole page, spare included. A block that uses
        // the device's own ECC is compared without its spare words, which only the
        // separate verify can do: it is programmed without the compare.
        const bool compare = QueryExpOnChipECCState(int(b)) == 0;
        if (compare != m_bIVOn) {
            e->SM_SetInterleavedVerify(compare);
            m_bIVOn = compare;
        }
        if (!compare) m_bIVGap = true;
    }
    if (m_bIVOn) {
        ULONG allowed = m_bb_mgr_p->ErrorBitsAllowedPerPage(int(b));
        m_PageErrorBitsAllowed = allowed < m_PageErrorBitsSetting ? allowed : m_PageErrorBitsSetting;
        const ULONG budget = m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(int(b));
        for (int d = 0; d < 4; ++d) m_pdwErrorBitsAllowLeftInBlock[d] = budget;
    }
    e->SM_SetSwitchMask(2, 1);
    bool s = false;
    int err = OP_OK;
    for (ULONG p = 0; p < m_PagesPerBlock && err == OP_OK; ++p) {
        if (SkipPageAsFree(b, p)) {
            m_bIVGap = true;
            continue;
        }
        const ULONG words = PageWordsGet(b, p, false);
        BadBlockMgr::DATA_MODE_E mode;
        UCHAR* data[4];
        const UCHAR life = PageDataLife(info, b, p, mode, data);
        if (life == 0) continue;
        const bool partial = life != 0xF;
        if (partial) {
            err = ProgCollect();
            if (err) break;
            if (!ParticipationBegin(life)) continue;
        }
        ImageMarkCheck(words, data, mode, b, p, info);
        ULONG addr[5];
        GenerateDevAddr(dieBlocks, p, addr);
        e->SM_SetNandAddr(addr, s);
        if (mode == BadBlockMgr::DATA_MODE_SAME) e->CopyData2BRAM(data[0], s, words * m_DataWidth / 8);
        err = GetProgResult(b, dieBlocks, p);  // waits for the page before
        if (err == OP_OK) {
            OwnMarksNote(b, dieBlocks, p, words, mode, data, life, info);
            if (mode == BadBlockMgr::DATA_MODE_SAME) {
                e->SM_DataWriteBuff8(words, s);
                ProgPendingSet(b, p, true);
            } else {
                // Per-socket pages go through the processor and are not compared here.
                m_bIVGap = true;
                e->SM_ResetSwitchMask();
                err = ProgramPageCpu(b, dieBlocks, p, mode, data, words);
                if (err == OP_OK &&
                    BusyWait(int(m_pDevParms->ProgTimeout), PROGRAM, DeviceAddrCompute(b, p), true))
                    err = OP_PROG_FAIL;
                if (err == OP_OK) err = ProgCollect();
                e->SM_SetSwitchMask(2, 1);
            }
            s = !s;
        }
        if (partial) {
            if (err == OP_OK) err = ProgCollect();
            ParticipationEnd(life);
        }
    }
    if (err != OP_OK) {
        e->SM_ResetSwitchMask();
        return err;
    }
    const int r = GetProgResult(b, dieBlocks, m_PagesPerBlock);
    e->SM_ResetSwitchMask();
    return r;
}

// ---- page write and status ----------------------------------------------------------------

void StdNand::ProgPendingSet(ULONG block, ULONG page, bool stateMachine) {
    m_bProgPending = true;
    m_bProgPendingSM = stateMachine;
    m_bProgPendingIV = stateMachine && m_bIVOn;
    m_ProgPendingAddr = DeviceAddrCompute(block, page);
}

int StdNand::ProgramPageCpu(ULONG b, ULONG* dieBlocks, ULONG p, BadBlockMgr::DATA_MODE_E mode,
                            UCHAR* data[4], ULONG words) {
    if (BlkAddSet(0x80, false, b, dieBlocks, p, int(m_pDevParms->ProgTimeout), false)) return 2;
    if (mode == BadBlockMgr::DATA_MODE_SAME)
        PageProgramGang(data[0], words);
    else
        PageProgramSet(data, words);
    CmdCycle(0x10);
    IdleLoop(10);
    ProgPendingSet(b, p, false);
    return OP_OK;
}

void StdNand::PageProgramGang(UCHAR* data, ULONG words) {
    NANDHardwareAPI* e = m_nand_api_p;
    if (m_DataWidth == 16) {
        e->DataWriteBuff16(reinterpret_cast<const USHORT*>(data), words);
    } else if (ParmsReadFlags() & RF_REPEAT_30) {
        const u32 irq = hw::InterruptsDisable();
        e->DataWriteBuff8(data, words);
        hw::InterruptsRestore(irq);
    } else {
        e->DataWriteBuff8(data, words);
    }
}

void StdNand::PageProgramSet(UCHAR* data[4], ULONG words) {
    NANDHardwareAPI* e = m_nand_api_p;
    const u16 sel = *e->m_DutSelectReg;
    for (ULONG w = 0; w < words; ++w) {
        for (int n = 0; n < 4; ++n) {
            u16 v = 0xFFFF;
            if (data[n]) v = (m_DataWidth == 16) ? hw::LoadBE16(data[n] + 2 * w) : data[n][w];
            *e->m_DutValueReg[n] = v;
        }
        *e->m_DutSelectReg = 0xFFFF;
        GangWrite(0);
        *e->m_DutSelectReg = sel;
        for (int n = 0; n < 4; ++n) *e->m_DutValueReg[n] = 0;
    }
}

int StdNand::ProgCollect() {
    if (!m_bProgPending) return OP_OK;
    m_bProgPending = false;
    const ULONG addr = m_ProgPendingAddr;
    const u16 expected = u16(m_ReadyBitMask | 0x80);
    UCHAR fail = 0;
    if (m_bProgPendingSM) {
        // The result holds failed program status and, with "Verify After Programming",
        // the interleaved compare; the compare is judged with the error-bit allowances.
        u16 r = m_nand_api_p->SM_ProgData_GetResult();
        if (r && m_bProgPendingIV)
            r = ProcessVerifyBitFail(addr >> 12, addr & 0xFFF, r, NULL, m_IVErrorBitsLeftPerChip);
        fail = SmDutMask(UCHAR(r));
    } else {
        GangCompareSet(expected);
        GangCompareMaskSet(u16(~(m_ReadyBitMask | 0x81)));
        if (m_uSdelayBusyPoll) IdleLoop(m_uSdelayBusyPoll * 10);
        CmdCycle(0x70);
        const int polls = int(m_pDevParms->ProgTimeout);
        u16 m = 0;
        for (int i = 0; i < polls; ++i) {
            m = GangRead();
            if (m == 0) break;
            if (ParmsAlgFlags() & AF_REPEAT_STATUS) CmdCycle(0x70);
            IdleLoop(10);
        }
        GangCompareMaskSet(m_DefaultBBMarkCompMask);
        fail = UCHAR(m & 0xF);
    }
    if (fail) {
        dbgprintf("Program fail, log_blk %d, page %d\n", int(addr >> 12), int(addr & 0xFFF));
        if (!MisCompare(PROGRAM, fail, addr, expected)) return OP_PROG_FAIL;
    }
    return OP_OK;
}

int StdNand::GetProgResult(ULONG block, ULONG* dieBlocks, ULONG page) {
    // The report names the page that was programmed, not the one about to be.
    (void)block;
    (void)dieBlocks;
    (void)page;
    return ProgCollect();
}

int StdNand::ProgStatusCheck() { return ProgCollect(); }

// ---- free pages ---------------------------------------------------------------------------

static bool PageErased(const UCHAR* p, ULONG bytes) {
    for (ULONG i = 0; i < bytes; ++i)
        if (p[i] != 0xFF) return false;
    return true;
}

int StdNand::CheckPageFree(UCHAR* data, ULONG block, ULONG page, u16 words) {
    if (m_pPageFreeStatus == NULL || block >= m_ImgBlocks || page >= m_PagesPerBlock) return 1;
    const ULONG bit = block * m_PagesPerBlock + page;
    const bool freePage = data != NULL && PageErased(data, ULONG(words) * m_DataWidth / 8);
    if (freePage)
        m_pPageFreeStatus[bit >> 3] = UCHAR(m_pPageFreeStatus[bit >> 3] | (1u << (bit & 7)));
    else
        m_pPageFreeStatus[bit >> 3] = UCHAR(m_pPageFreeStatus[bit >> 3] & ~(1u << (bit & 7)));
    return 1;
}

int StdNand::CheckBlockFreePages(ImagePageInfo& info, ULONG b) {
    // Scanned on every call: the image may differ from the last job's.
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace) return 1;
    if (m_pPageFreeStatus == NULL || b >= m_ImgBlocks) return 1;
    for (ULONG p = 0; p < m_PagesPerBlock; ++p) {
        const ULONG words = PageWordsGet(b, p, false);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SAME;
        UCHAR* data[4] = {NULL, NULL, NULL, NULL};
        m_bb_mgr_p->PageDataGet(b, p, mode, data, info);
        CheckPageFree(mode == BadBlockMgr::DATA_MODE_SAME ? data[0] : NULL, b, p, u16(words));
    }
    if (m_bSkipLastFreeSpace && m_pBlockLastFreeSpaceBgnPage) {
        u16 firstFree = 0xFFFF;
        for (ULONG p = m_PagesPerBlock; p-- > 0;) {
            const ULONG bit = b * m_PagesPerBlock + p;
            if (!(m_pPageFreeStatus[bit >> 3] & (1u << (bit & 7)))) break;
            firstFree = u16(p);
        }
        m_pBlockLastFreeSpaceBgnPage[b] = firstFree;
    }
    return 1;
}

bool StdNand::SkipPageAsFree(ULONG block, ULONG page) {
    if (m_pPageFreeStatus == NULL || block >= m_ImgBlocks) return false;
    if (m_bSkipFreePages) {
        const ULONG bit = block * m_PagesPerBlock + page;
        return (m_pPageFreeStatus[bit >> 3] & (1u << (bit & 7))) != 0;
    }
    if (m_bSkipLastFreeSpace && m_pBlockLastFreeSpaceBgnPage)
        return page >= m_pBlockLastFreeSpaceBgnPage[block];
    return false;
}

int StdNand::QueryExpOnChipECCState(int block) {
    int s = m_bb_mgr_p->QueryExpOnChipECCState(block);
    if (m_bHardwareECC) s |= 0xF;
    return s;
}

// ---- blocks written before the job ----------------------------------------------------------

int StdNand::PreProgVeriBlocks() {
    if (m_bb_mgr_p->GetNumBlocksPreProg() < 1) return OP_OK;
    dbgprintf("STDNAND::PreProgVeriBlocks()\n");
    SwitchToDie(0, NULL);
    const ULONG blockBytes = m_PageBytes * m_PagesPerBlock;
    const char* sizeText = m_pFlashApi->JobInfoStrGet(0x12);
    const ULONG imageSize = sizeText ? ULONG(std::strtoul(sizeText, NULL, 10)) : 0;
    UCHAR* buf = static_cast<UCHAR*>(m_pFlashApi->MemAlloc(blockBytes));
    if (buf == NULL) Fail(ERR_ALG_FAILED, __LINE__, "No Enough Memory!");
    ImagePageInfo win;
    std::memset(&win, 0, sizeof(win));
    win.beg_data_p = buf;
    win.end_data_p = buf + blockBytes - 1;
    win.num_sectors = 1;
    win.stream_offset = ImagePageInfo::STREAM_OFFSET_NONE;
    m_bProgPending = false;
    PreProgFlagsEnsure(m_bb_mgr_p->GetNumBlocksPreProg());
    bool selectionChanged = false;
    int result = OP_OK;
    for (ULONG i = 0; i < m_bb_mgr_p->GetNumBlocksPreProg() && result == OP_OK; ++i) {
        ULONG phys[4] = {NO_BLOCK, NO_BLOCK, NO_BLOCK, NO_BLOCK};
        const int logical = m_bb_mgr_p->GetPreProgBlock(i, phys);
        char line[96];
        std::snprintf(line, sizeof(line), "PreProgVeriBlocks() LogicBlock %d, ImageSize 0x%X",
                      logical, unsigned(imageSize));
        m_pFlashApi->EvtLogPost(line);
        if (logical < 0 || ULONG(logical) >= m_DevBlocks) continue;
        const ULONG L = ULONG(logical);
        // Every block of the image is one erase sector of the geometry's size.
        const u64 start = u64(L) * blockBytes;
        if (start + blockBytes > imageSize) {
            std::memset(buf, 0xFF, blockBytes);
        } else {
            // A block this power-up already took out of the selection is written again.
            const bool taken = m_pPreProgFlags && i < m_PreProgFlagsCount && m_pPreProgFlags[i];
            if (!taken && !m_pFlashApi->BlockSelectGet(1, L)) continue;
            ImageBufDest dest = {buf};
            if (m_pFlashApi->ImageBufGet(ULONG(start), &dest, blockBytes) < blockBytes) {
                m_pFlashApi->MemFree(buf);
                Fail(ERR_BAD_DATA, __LINE__, "ImageBufGet Failed");
            }
            m_pFlashApi->BlockSelectSet(1, L, 0);
            selectionChanged = true;
            if (m_pPreProgFlags && i < m_PreProgFlagsCount) m_pPreProgFlags[i] = 1;
        }
        if (m_pFlashApi->SysEvtChk()) {
            result = OP_ABORTED;
            break;
        }
        win.img_offset_lo = u32(start);
        win.img_offset_hi = u32(start >> 32);
        win.first_sector = L;
        ULONG dieBlocks[4], dies[4];
        BlockNumTranslate(NO_BLOCK, phys, dieBlocks, dies);
        result = DiesRun(dies, [&](ULONG) -> int {
            if (ProgramBlock_Std(win, L, dieBlocks) || ProgCollect()) return OP_PROG_FAIL;
            return VerifyBlock_Std(win, L, dieBlocks) ? OP_VERIFY_FAIL : OP_OK;
        });
    }
    if (selectionChanged) m_pFlashApi->BlockSelectCommit();
    m_pFlashApi->MemFree(buf);
    if (result == OP_OK) result = ProgStatusCheck();
    if (result == OP_OK) {
        SwitchToDie(0, NULL);
        if (ResetDevice())
            result = OP_PROG_FAIL;
        else
            PinCE(0);
    }
    return result;
}

void StdNand::PreProgFlagsEnsure(ULONG count) {
    if (count <= m_PreProgFlagsCount || count >= 0x10000000u) return;
    UCHAR* flags = static_cast<UCHAR*>(m_pFlashApi->MemAlloc(count + 5));
    if (flags == NULL) Fail(ERR_ALG_FAILED, __LINE__, "No enough memory m_pPreProgFlags");
    std::memset(flags, 0, count + 5);
    if (m_pPreProgFlags != NULL) {
        std::memcpy(flags, m_pPreProgFlags, m_PreProgFlagsCount);
        m_pFlashApi->MemFree(m_pPreProgFlags);
    }
    m_pPreProgFlags = flags;
    m_PreProgFlagsCount = count + 5;
}

int StdNand::PreProgVeriBlocksFlagRestore() {
    if (m_bb_mgr_p == NULL || m_pPreProgFlags == NULL) return 0;
    const ULONG n = m_bb_mgr_p->GetNumBlocksPreProg();
    bool changed = false;
    for (ULONG i = 0; i < n; ++i) {
        ULONG phys[4];
        const int L = m_bb_mgr_p->GetPreProgBlock(i, phys);
        if (i >= m_PreProgFlagsCount || L < 0 || ULONG(L) >= m_ImgBlocks || !m_pPreProgFlags[i]) continue;
        m_pFlashApi->BlockSelectSet(1, ULONG(L), 1);
        m_pPreProgFlags[i] = 0;
        changed = true;
    }
    if (changed) m_pFlashApi->BlockSelectCommit();
    return 0;
}
