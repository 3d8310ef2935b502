// Turbo-Lane program and verify: the board streams the image from its mass storage into
// the streaming page RAM and the state machine programs or compares each page from there.
// The processor keeps the ring of 512-byte sectors filled ahead of the pages.
#include <cstring>

#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"
#include "NANDHardwareAPI.h"
#include "StdNand.h"

static constexpr AlgorithmTypes::DEV_OP_E BLANK_CHECK = AlgorithmTypes::BLANK_CHECK;
static constexpr AlgorithmTypes::DEV_OP_E PROGRAM = AlgorithmTypes::PROGRAM;
static constexpr AlgorithmTypes::DEV_OP_E VERIFY = AlgorithmTypes::VERIFY;

static const UCHAR kPseudoFill = 0xDE;
static const UCHAR kPseudoFillAlt = 0x21;

// ---- pseudo image window ------------------------------------------------------------------

int StdNand::CreatePseudoImagePageInfo(ImagePageInfo& w, int block, int page) {
    return CreatePseudoImagePageInfo(w, block, page, kPseudoFill);
}

int StdNand::CreatePseudoImagePageInfo(ImagePageInfo& w, int block, int page, UCHAR fill) {
    std::memset(&w, 0, sizeof(w));
    UCHAR* buf = static_cast<UCHAR*>(m_pFlashApi->MemAlloc(m_PageBytes));
    if (buf == NULL) Fail(ERR_INTERNAL, __LINE__, "assert failed: impi.beg_data_p != NULL");
    std::memset(buf, fill, m_PageBytes);
    const u64 off = u64(m_PageBytes) * (u64(page) + u64(block) * m_PagesPerBlock);
    dbgprintf("blk_idx = #%d page_idx = #%d i = 0x%X\n", block, page, unsigned(off));
    w.beg_data_p = buf;
    w.end_data_p = buf + m_PageBytes - 1;
    w.first_sector = u32(block);
    w.img_offset_lo = u32(off);
    w.img_offset_hi = u32(off >> 32);
    w.num_sectors = 1;
    w.page_flags0 = 0;
    w.page_flags1 = 1;
    w.page_flags2 = 1;
    w.page_flags3 = 1;
    w.page_flags4 = 0;
    w.src_kind = 1;
    w.stream_offset = off;
    return 1;
}

void StdNand::DestroyPseudoImagePageInfo(ImagePageInfo& w) {
    // Whether a page depends on the image is judged on the scheme's own pages
    // (TL_PageIndependent); the window's buffer is only read by the scheme.
    if (w.beg_data_p) m_pFlashApi->MemFree(w.beg_data_p);
    w.beg_data_p = NULL;
    w.end_data_p = NULL;
}

bool StdNand::TL_PageIndependent(ULONG b, ULONG p) {
    // A per-socket page can be programmed on this path only when it does not take bytes
    // from the image: built twice over windows of different fill, it must come out the same.
    UCHAR* copy = static_cast<UCHAR*>(m_pFlashApi->MemAlloc(4 * m_PageBytes));
    if (copy == NULL) Fail(ERR_ALG_FAILED, __LINE__, "No Enough Memory!");
    bool present[4] = {false, false, false, false};
    bool same = true;
    ImagePageInfo w;
    for (int pass = 0; pass < 2 && same; ++pass) {
        CreatePseudoImagePageInfo(w, int(b), int(p), pass ? kPseudoFillAlt : kPseudoFill);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SAME;
        UCHAR* data[4] = {NULL, NULL, NULL, NULL};
        m_bb_mgr_p->PageDataGet(b, p, mode, data, w);
        if (mode != BadBlockMgr::DATA_MODE_PER_DUT) same = false;
        for (int d = 0; d < 4 && same; ++d) {
            UCHAR* page = copy + d * m_PageBytes;
            if (pass == 0) {
                present[d] = data[d] != NULL;
                if (data[d]) std::memcpy(page, data[d], m_PageBytes);
            } else if (present[d] != (data[d] != NULL) ||
                       (data[d] && std::memcmp(page, data[d], m_PageBytes) != 0)) {
                same = false;
            }
        }
        DestroyPseudoImagePageInfo(w);
    }
    m_pFlashApi->MemFree(copy);
    return same;
}

UCHAR* StdNand::TL_WindowPage(ImagePageInfo& info, ULONG b, ULONG p) {
    const u64 off = u64(m_PageBytes) * (u64(p) + u64(b) * m_PagesPerBlock);
    const u64 base = (u64(info.img_offset_hi) << 32) | info.img_offset_lo;
    if (off < base) return NULL;
    return info.beg_data_p + (off - base);
}

bool StdNand::TL_WindowUsable(ImagePageInfo& info, AlgorithmTypes::DEV_OP_E op) {
    // The stream carries the raw image. A window whose pages the scheme builds or moves
    // (its own buffer, a part of a page) goes through the other state-machine path.
    const ULONG first = info.first_sector;
    const ULONG end = JobEndBlock(info, op == VERIFY && (m_pFlashApi->JobOpInfoGet() &&
                                                         m_pFlashApi->JobOpInfoGet()->opCode == 13));
    for (ULONG b = first; b < end; ++b) {
        if (!m_pFlashApi->BlockSelectGet(1, b)) continue;
        for (ULONG p = 0; p < m_PagesPerBlock; ++p) {
            if (m_bb_mgr_p->NumWordsProgPerPageGet(b, p) != m_PageWords) {
                dbgprintf("This special BBM might can't run with TL\n");
                return false;
            }
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SAME;
            UCHAR* data[4] = {NULL, NULL, NULL, NULL};
            m_bb_mgr_p->PageDataGet(b, p, mode, data, info);
            const bool ok = (mode == BadBlockMgr::DATA_MODE_SAME)
                                ? data[0] == TL_WindowPage(info, b, p)
                                : (mode == BadBlockMgr::DATA_MODE_PER_DUT && TL_PageIndependent(b, p));
            if (!ok) {
                dbgprintf("This special BBM might can't run with TL\n");
                return false;
            }
        }
    }
    return true;
}

// ---- ring ---------------------------------------------------------------------------------

int StdNand::TL_Seek(u64 position, int& fillLevel, int& requiredLevel, int& other,
                     ULONG& ramAddress) {
    (void)other;
    NANDHardwareAPI* e = m_nand_api_p;
    e->SD_MassStorageWaitDone();
    u64 a = 0, cur = 0, c = 0;
    m_pFlashApi->MassStorageCtrl(1, &a, &cur, &c);
    if (a != 1) Fail(ERR_BAD_DATA, __LINE__, NULL);
    // After a power-up nothing says what the ring holds (the block-RAM test and the
    // state-machine reset clear it), so the first window seeks even to the current position.
    if (cur != position || m_StreamPos == ~u64(0)) {
        dbgprintf("StdNand::PV_TL: runnning Seek\n");
        u64 one = 1, pos = position, zero = 0;
        if (m_pFlashApi->MassStorageCtrl(3, &one, &pos, &zero) == 0)
            Fail(ERR_STREAM_SEEK, __LINE__, NULL);
    }
    fillLevel = 0x2000;
    requiredLevel = 0;
    ramAddress = 0;
    if (e->TL_MassStorageGetCurrentBRAMBuffer() == 1) {
        fillLevel += 0x2000;
        requiredLevel += 0x2000;
        ramAddress += 0x2000;
    }
    e->SD_MassStorageWaitDone();
    e->TL_MassStorageSetAddrWrapMode(true);
    e->TL_MassStorageSetBRAMAddr(ULONG(fillLevel));
    return 1;
}

bool StdNand::TL_Load(TL_Ring& ring, const char* assertText) {
    if (ring.required <= ring.fill) return false;
    const int n = (ring.required - ring.fill + 511) / 512;
    if (n < 1) Fail(ERR_INTERNAL, __LINE__, assertText);
    m_nand_api_p->SD_MassStorageLoadWhenDone(n);
    ring.fill += 512 * n;
    ring.loaded += n;
    return true;
}

void StdNand::TL_LoadBlockStart(TL_Ring& ring, const char* assertText) {
    if (ring.ahead) {
        ring.ahead = false;
        return;
    }
    ring.required += int(m_PageBytes);
    TL_Load(ring, assertText);
}

void StdNand::TL_StreamBlock(TL_Ring& ring, UCHAR* copyTo) {
    // The block's bytes pass through the ring without reaching a device.
    const int bpp = int(m_PageBytes);
    TL_LoadBlockStart(ring, "assert failed: nNumPages_MS>0");
    for (ULONG p = 0; p < m_PagesPerBlock; ++p) {
        if (p + 1 < m_PagesPerBlock) {
            ring.required += bpp;
            TL_Load(ring, "assert failed: nNumPages_MS>0");
        }
        if (copyTo) {
            m_nand_api_p->SD_MassStorageWaitDone();
            m_nand_api_p->TL_CopyBRAMBuffer(copyTo, m_PageBytes, ring.ram, true);
        }
        ring.ram += m_PageBytes;
    }
    if (ring.fill != ring.required)
        Fail(ERR_INTERNAL, __LINE__, "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
}

// ---- the page loop ------------------------------------------------------------------------

int StdNand::TL_Collect(AlgorithmTypes::DEV_OP_E op, ULONG b, ULONG page, bool final) {
    // A program run's result carries its failed program status.
    const UCHAR r = op == PROGRAM ? m_nand_api_p->SM_ProgData_GetResult()
                                  : m_nand_api_p->SM_VerData_GetResult();
    if (!r) return OP_OK;
    u16 t = r;
    if (op == VERIFY) t = ProcessVerifyBitFail(b, page, r, NULL);
    const UCHAR duts = SmDutMask(UCHAR(t));
    if (!duts) return OP_OK;
    dbgprintf(final ? "Final Prog/Verify fail @ blk %d, page %d\n" : "Prog/Verify fail @ blk %d, page %d\n",
              int(b), int(page));
    const ULONG address = DeviceAddrCompute(b, page);
    LM_Phapi::SocketFailStatusSet(op, duts, address);
    // A stop is honoured on every pass.
    if (m_pFlashApi->SocketFailReport(op, duts, address, 0) == 0)
        return op == PROGRAM ? OP_PROG_FAIL : (op == BLANK_CHECK ? OP_BLANK_FAIL : OP_VERIFY_FAIL);
    return OP_OK;
}

int StdNand::PV_TL(ImagePageInfo& info, AlgorithmTypes::DEV_OP_E op) {
    if (op != BLANK_CHECK && op != PROGRAM && op != VERIFY)
        Fail(ERR_INTERNAL, __LINE__, "assert failed: op is BLANK_CHECK, PROGRAM or VERIFY");
    NANDHardwareAPI* e = m_nand_api_p;
    const int failCode = op == PROGRAM ? OP_PROG_FAIL : (op == BLANK_CHECK ? OP_BLANK_FAIL : OP_VERIFY_FAIL);
    const char* name = op == PROGRAM ? "Program" : (op == VERIFY ? "Verify " : "Blank  ");
    const ULONG first = info.first_sector;
    const ULONG total = first + info.num_sectors;
    JobOpInfo* job = m_pFlashApi->JobOpInfoGet();
    const ULONG end = JobEndBlock(info, job && job->opCode == 13);
    dbgprintf("StdNand::PV_TL runs blk %d to %d (paging end block is %d)\n", int(first),
              int(end - 1), int(total - 1));
    if (op == PROGRAM) m_bIVGap = true;

    const u64 P = info.stream_offset != ImagePageInfo::STREAM_OFFSET_NONE
                      ? info.stream_offset
                      : ((u64(info.img_offset_hi) << 32) | info.img_offset_lo);
    const bool firstPass = P != m_StreamPos;
    TL_Ring ring;
    int other = 0;
    TL_Seek(P, ring.fill, ring.required, other, ring.ram);

    int result = OP_OK;
    if (ResetDevice()) result = failCode;
    PinCE(0);
    if (result == OP_OK && m_pFlashApi->SysEvtChk()) result = OP_ABORTED;
    if (result == OP_OK && first < end)
        dbgprintf("StdNand::%s_TL() blk %d to %d\n", name, int(first), int(end - 1));
    e->SM_Clear();

    const int bpp = int(m_PageBytes);
    ULONG b = first;
    for (; result == OP_OK && b < end; ++b) {
        if (m_pFlashApi->SysEvtChk()) {
            result = OP_ABORTED;
            break;
        }
        if (!m_pFlashApi->BlockSelectGet(1, b)) {
            // The stream still holds the block: move past it so later blocks get their data.
            TL_StreamBlock(ring, NULL);
            continue;
        }
        ULONG skip = 0;
        if (op == VERIFY) {
            PageAllowanceSet(b);
            const ULONG budget = m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(int(b));
            for (int d = 0; d < 4; ++d) m_pdwErrorBitsAllowLeftInBlock[d] = budget;
            if (QueryExpOnChipECCState(int(b))) skip = m_SpareWords;
        }
        ULONG phys[4], dieBlocks[4], dies[4];
        BlockNumTranslate(b, phys, dieBlocks, dies);
        bool ran = false;
        for (int j = 0; j < Dies() && !ran; ++j) {
            if (!CheckDieExist(ULONG(j), dies) || !SwitchToDie(ULONG(j), dies)) continue;
            ran = true;  // one die: the stream holds the block once
            e->SM_SetSwitchMask(2, 0);
            GangCompareMaskSet(m_DefaultBBMarkCompMask);
            TL_LoadBlockStart(ring, "assert failed: nNumPages_MS > 0");
            bool s = false;
            bool pending = false;
            ULONG pendingPage = 0;
            // Asks for the sectors of the page after p. After the last page that is the next
            // block's first page when the ring goes on to it, so the transfer does not stand
            // still while the block's last page ends. True when a load was started.
            auto loadNext = [&](ULONG p) -> bool {
                if (p + 1 < m_PagesPerBlock) {
                    ring.required += bpp;
                    return TL_Load(ring, "assert failed: nNumPages_MS > 0");
                }
                if (result != OP_OK || !(b + 1 < end || (firstPass && b + 1 < total))) return false;
                if (ring.fill != ring.required)
                    Fail(ERR_INTERNAL, __LINE__,
                         "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
                ring.ahead = true;
                ring.required += bpp;
                return TL_Load(ring, "assert failed: nNumPages_MS > 0");
            };
            for (ULONG p = 0; p < m_PagesPerBlock; ++p) {
                if (result != OP_OK) {
                    // Stopped: the rest of the block passes through the ring untouched,
                    // so the ring stays in step with the stream.
                    if (p + 1 < m_PagesPerBlock) {
                        ring.required += bpp;
                        TL_Load(ring, "assert failed: nNumPages_MS > 0");
                    }
                    ring.ram += m_PageBytes;
                    continue;
                }
                const ULONG words = m_bb_mgr_p->NumWordsProgPerPageGet(b, p);
                if (words != m_PageWords) Fail(ERR_ALG_FAILED, __LINE__, "TL des not support  partial page yet\n");
                BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SAME;
                UCHAR* data[4] = {NULL, NULL, NULL, NULL};
                ImagePageInfo pseudo;
                bool havePseudo = false;
                m_bb_mgr_p->PageDataGet(b, p, mode, data, info);
                if (mode == BadBlockMgr::DATA_MODE_SAME) {
                    if (data[0] != TL_WindowPage(info, b, p)) {
                        dbgprintf("This special BBM might can't run with TL\n");
                        Fail(ERR_ALG_FAILED, __LINE__, "buf_p != data_pp[0]");
                    }
                    // The stream carries the image's bytes as the window holds them: they
                    // are judged as on the other paths.
                    if (op == PROGRAM) ImageMarkCheck(words, data, mode, b, p, info);
                } else if (mode == BadBlockMgr::DATA_MODE_PER_DUT) {
                    CreatePseudoImagePageInfo(pseudo, int(b), int(p));
                    havePseudo = true;
                    m_bb_mgr_p->PageDataGet(b, p, mode, data, pseudo);
                } else {
                    Fail(ERR_ALG_FAILED, __LINE__, "buf_p != data_pp[0]");
                }
                ULONG addr[5];
                GenerateDevAddr(dieBlocks, p, addr);
                e->SM_SetNandAddr(addr, s);
                if (pending) {
                    pending = false;
                    const int r = TL_Collect(op, b, pendingPage, false);
                    if (result == OP_OK) result = r;
                }
                // The loop waits on the transfer, not on the device: the next page's sectors
                // are asked for before this page starts. A first pass's byte counts still go
                // before those sectors, with the transfer idle. A per-socket page takes the
                // block-RAM multiplexer away, which no transfer may see: its next sectors
                // follow it.
                const bool start = result == OP_OK && mode == BadBlockMgr::DATA_MODE_SAME;
                bool waited = false;
                if (start && firstPass) {
                    e->SD_MassStorageWaitDone();
                    e->TL_SetByteCounts(words - skip);
                    waited = true;
                }
                if (start && loadNext(p)) waited = true;
                if (!waited) e->SD_MassStorageWaitDone();
                if (result != OP_OK) {
                    // The host said stop at the page before: this one is not started.
                } else if (mode == BadBlockMgr::DATA_MODE_SAME) {
                    e->TL_StartOp(op, words - skip, ring.ram, true, false, s);
                    pending = true;
                    pendingPage = p;
                } else {
                    e->SM_ResetSwitchMask();
                    int r = OP_OK;
                    const UCHAR life = UCHAR(CheckDutlife(mode, data) & 0xF);
                    if (!ParticipationBegin(life)) {
                        // no socket takes this page
                    } else if (op == PROGRAM) {
                        r = ProgramPageCpu(b, dieBlocks, p, mode, data, words);
                        if (r == OP_OK) OwnMarksNote(b, dieBlocks, p, words, mode, data, life, pseudo);
                        if (r == OP_OK && BusyWait(int(m_pDevParms->ProgTimeout), PROGRAM,
                                                   DeviceAddrCompute(b, p), true))
                            r = OP_PROG_FAIL;
                        if (r == OP_OK) r = ProgCollect();
                        if (r) r = OP_PROG_FAIL;
                    } else if (op == VERIFY) {
                        if (PageReadSetup(b, dieBlocks, p, true))
                            r = OP_VERIFY_FAIL;
                        else
                            r = PageVerifySet(b, p, data, words - skip);
                    }
                    ParticipationEnd(life);
                    if (result == OP_OK) result = r;
                    e->SM_SetSwitchMask(2, 0);
                }
                if (havePseudo) DestroyPseudoImagePageInfo(pseudo);
                if (!start) loadNext(p);
                ring.ram += m_PageBytes;
                s = !s;
            }
            if (pending) {
                const int r = TL_Collect(op, b, pendingPage, true);
                if (result == OP_OK) result = r;
            }
            if (!ring.ahead && ring.fill != ring.required)
                Fail(ERR_INTERNAL, __LINE__,
                     "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
            if (ring.ahead) e->SD_MassStorageWaitDone();  // the multiplexer changes next
            e->SM_ResetSwitchMask();
        }
        if (!ran) TL_StreamBlock(ring, NULL);
    }
    if (firstPass && b < total) {
        dbgprintf("StdNand::%s_TL() blk %d to %d - Calc CRC\n", name, int(b), int(total - 1));
        // The rest of the window passes through the ring; its pages land in a scratch page,
        // never in the host's window.
        UCHAR* scratch = static_cast<UCHAR*>(m_pFlashApi->MemAlloc(m_PageBytes));
        if (scratch == NULL) Fail(ERR_ALG_FAILED, __LINE__, "No Enough Memory!");
        for (; b < total; ++b) TL_StreamBlock(ring, scratch);
        m_pFlashApi->MemFree(scratch);
    }
    e->SD_MassStorageWaitDone();
    e->TL_MassStorageSetAddrWrapMode(false);
    e->SD_MassStorageSetNumPages(16);
    e->SM_ResetSwitchMask();
    m_StreamPos = P;
    if (ring.loaded > 0) {
        u64 one = 1, pos = P + u64(512) * u64(ring.loaded), zero = 0;
        m_pFlashApi->MassStorageCtrl(2, &one, &pos, &zero);
    }
    if (result == OP_OK) result = ProgStatusCheck();
    SwitchToDie(0, NULL);
    if (ResetDevice() && result == OP_OK) result = failCode;
    return result;
}
