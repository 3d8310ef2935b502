// Verify (CPU and state-machine paths) with the error-bit allowances per page, sector,
// block and chip; the state machine's page addresses; read back through the single port.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"
#include "NANDHardwareAPI.h"
#include "StdNand.h"

static constexpr AlgorithmTypes::DEV_OP_E READ = AlgorithmTypes::READ;
static constexpr AlgorithmTypes::DEV_OP_E VERIFY = AlgorithmTypes::VERIFY;

static int BitCount16(u16 v) {
    int n = 0;
    while (v) {
        v = u16(v & (v - 1));
        ++n;
    }
    return n;
}

// Operation code of the host's job (13 = verify over the read range).
static u32 JobOpCode(FlashProgAPI* api) {
    JobOpInfo* info = api->JobOpInfoGet();
    return info ? info->opCode : 0;
}

void StdNand::PostLine(const char* fmt, ...) {
    char line[160];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof(line), fmt, ap);
    va_end(ap);
    const size_t len = std::strlen(line);
    for (size_t pos = 0; pos < len; pos += EVT_LOG_LINE_MAX) {
        char piece[EVT_LOG_LINE_MAX + 1];
        const size_t n = (len - pos) < EVT_LOG_LINE_MAX ? (len - pos) : EVT_LOG_LINE_MAX;
        std::memcpy(piece, line + pos, n);
        piece[n] = 0;
        m_pFlashApi->EvtLogPost(piece);
    }
}

// ---- verify -------------------------------------------------------------------------------

int StdNand::Verify(ImagePageInfo& info) {
    RequireInitialized(__LINE__);
    BadBlockMgr::OperationScope op(m_bb_mgr_p, VERIFY);
    SwitchToDie(0, NULL);
    int result;
    if (!UseStateMachine())
        result = Verify_Std(info);
    else if (IsSupported(AlgorithmTypes::ALG_SUPPORT_TL, NULL) &&
             info.src_kind == ImagePageInfo::SRC_KIND_STREAM && TL_WindowUsable(info, VERIFY))
        result = PV_TL(info, VERIFY);
    else
        result = Verify_SM(info);
    if (result == OP_OK && m_otp_info_p) result = VerifyOTP(info);
    if (result == OP_OK && ResetDevice()) result = OP_VERIFY_FAIL;
    m_FirstJobAfterPowerUp = UCHAR(m_FirstJobAfterPowerUp & ~2u);
    return result;
}

ULONG StdNand::JobEndBlock(ImagePageInfo& info, bool readRange) {
    const ULONG total = info.first_sector + info.num_sectors;
    const ULONG end = readRange ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet();
    return total < end ? total : end;
}

ULONG StdNand::VerifyEndGet(ImagePageInfo& info) {
    return JobEndBlock(info, JobOpCode(m_pFlashApi) == 13);
}

int StdNand::Verify_Std(ImagePageInfo& info) {
    const ULONG first = info.first_sector;
    const ULONG end = VerifyEndGet(info);
    dbgprintf("StdNand::Verify() blk %d to %d (same as paging end block)\n", int(first),
              int(first + info.num_sectors - 1));
    PinCE(0);
    if (m_ChipErrorBitsAllowed > 0 && m_ChipErrorBitsAllowed < 0x0FFFFFFF) {
        dbgprintf("Error bits allowed per chip needs to run with FPGA.\n");
        Fail(ERR_BAD_DATA, __LINE__, "Error bits allowed per chip not supported on VGI");
    }
    int result = OP_OK;
    for (ULONG b = first; b < end && result == OP_OK; ++b) {
        if (!m_pFlashApi->BlockSelectGet(1, ULONG(b + m_BlockOffset))) continue;
        if (m_pFlashApi->SysEvtChk()) {
            result = OP_ABORTED;
            break;
        }
        result = BlockDiesRun(b, [&](ULONG*, ULONG* dieBlocks) -> int {
            return VerifyBlock_Std(info, b, dieBlocks) ? OP_VERIFY_FAIL : OP_OK;
        });
    }
    SwitchToDie(0, NULL);
    if (ResetDevice() && result == OP_OK) result = OP_VERIFY_FAIL;
    return result;
}

int StdNand::PageReadSetup(ULONG b, ULONG* dieBlocks, ULONG p, bool repeat30) {
    if (ParmsReadFlags() & RF_TWO_CYCLE_READ) {
        if (BlkAddSet(0x00, false, b, dieBlocks, p, int(m_read_timeout), false)) return 1;
        CmdCycle(0x30);
        if (BusyWait(int(m_read_timeout), READ, DeviceAddrCompute(b, p), true)) return 1;
        CmdCycle(0x00);
        if (repeat30 && (ParmsReadFlags() & RF_REPEAT_30)) CmdCycle(0x30);
        IdleLoop(10);
        return 0;
    }
    return BlkAddSet(0x00, true, b, dieBlocks, p, int(m_read_timeout), false) ? 1 : 0;
}

void StdNand::PageAllowanceSet(ULONG b) {
    const ULONG scheme = m_bb_mgr_p->ErrorBitsAllowedPerPage(int(b));
    m_PageErrorBitsAllowed = scheme < m_PageErrorBitsSetting ? scheme : m_PageErrorBitsSetting;
}

int StdNand::VerifyBlock_Std(ImagePageInfo& info, ULONG b, ULONG* dieBlocks) {
    PageAllowanceSet(b);
    if (m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(int(b)) < 0x0FFFFFFF) {
        dbgprintf("TotallyErrorBitsAllowedInBlock needs to run with FPGA.\n");
        Fail(ERR_BAD_DATA, __LINE__, "TotallyErrorBitsAllowedInBlock not supported on VGI");
    }
    const ULONG skip = QueryExpOnChipECCState(int(b)) ? m_SpareWords : 0;
    int result = OP_OK;
    for (ULONG p = 0; p < m_PagesPerBlock && result == OP_OK; ++p) {
        const ULONG words = PageWordsGet(b, p, false);
        BadBlockMgr::DATA_MODE_E mode;
        UCHAR* data[4];
        const UCHAR life = PageDataLife(info, b, p, mode, data);
        if (!ParticipationBegin(life)) continue;
        if (PageReadSetup(b, dieBlocks, p, true)) {
            result = 2;
        } else {
            const ULONG n = words > skip ? words - skip : 0;
            if (mode == BadBlockMgr::DATA_MODE_SAME)
                result = PageVerifyGang(b, p, data[0], n);
            else
                result = PageVerifySet(b, p, data, n);
        }
        ParticipationEnd(life);
    }
    if ((ParmsCmdFlags() & CF_RESET_DIE_AFTER_VERIFY) && ResetDie() && result == OP_OK)
        result = OP_VERIFY_FAIL;
    return result;
}

// Gang compare of one page that counts every differing bit per DUT, so that sockets
// within the allowance are charged what they really differ by.
u16 StdNand::PageCompareCount(const UCHAR* data, ULONG n, ULONG limit, int counts[4],
                              ULONG overAt[4]) {
    NANDHardwareAPI* e = m_nand_api_p;
    const bool wide = m_DataWidth == 16;
    const u16 keep = wide ? 0xFFFF : 0x00FF;
    for (int d = 0; d < 4; ++d) {
        counts[d] = 0;
        overAt[d] = 0;
    }
    u16 over = 0;
    for (ULONG i = 0; i < n; ++i) {
        const u16 expect = wide ? hw::LoadBE16(data + 2 * i) : data[i];
        GangCompareSet(expect);
        const u16 m = u16(GangRead() & 0xF);
        if (!m) continue;
        for (int d = 0; d < 4; ++d) {
            if (!(m & (1u << d))) continue;
            counts[d] += BitCount16(u16((u16(*e->m_DutReadReg[d]) ^ expect) & keep));
            if (ULONG(counts[d]) > limit && !(over & (1u << d))) {
                over = u16(over | (1u << d));
                overAt[d] = i;
            }
        }
    }
    return over;
}

int StdNand::PageVerifyGang(ULONG b, ULONG p, UCHAR* data, ULONG n) {
    NANDHardwareAPI* e = m_nand_api_p;
    GangCompareMaskSet(m_DefaultBBMarkCompMask);
    const ULONG allowance = m_PageErrorBitsAllowed;
    int counts[4] = {0, 0, 0, 0};
    ULONG overAt[4] = {0, 0, 0, 0};
    u16 mask;
    if (allowance > 0) {
        PageCompareCount(data, n, allowance, counts, overAt);
        mask = u16(ProcessVerifyBitFail(b, p, 0, counts) & 0xF);
    } else if (m_DataWidth == 16) {
        mask = u16(e->DataCompareBuff16(reinterpret_cast<const USHORT*>(data), n) & 0xF);
    } else {
        mask = u16(e->DataCompareBuff8(data, n) & 0xF);
    }
    if (!mask) return OP_OK;
    const bool goOn = MisCompare(VERIFY, UCHAR(mask), DeviceAddrCompute(b, p), GangCompareGet());
    if (allowance > 0) {
        for (int d = 0; d < 4; ++d)
            if (mask & (1u << d))
                PostLine("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, "
                         "page=#%d\n",
                         d, counts[d], int(overAt[d]), int(b), int(p));
    }
    return goOn ? OP_OK : OP_VERIFY_FAIL;
}

int StdNand::PageVerifySet(ULONG b, ULONG p, UCHAR* data[4], ULONG n) {
    NANDHardwareAPI* e = m_nand_api_p;
    GangCompareMaskSet(m_DefaultBBMarkCompMask);
    const bool wide = m_DataWidth == 16;
    const u16 keep = wide ? 0xFFFF : 0x00FF;
    int counts[4] = {0, 0, 0, 0};
    ULONG firstAt[4] = {0, 0, 0, 0};
    u16 seen = 0;
    for (ULONG w = 0; w < n; ++w) {
        u16 expect[4];
        for (int d = 0; d < 4; ++d) {
            expect[d] = 0xFFFF;
            if (data[d]) expect[d] = wide ? hw::LoadBE16(data[d] + 2 * w) : data[d][w];
            *e->m_DutValueReg[d] = expect[d];
        }
        const u16 mode = *e->m_BusModeReg;
        *e->m_BusModeReg = u16(mode | 0x8);
        const u16 m = u16(GangRead() & 0xF);
        *e->m_BusModeReg = mode;
        for (int d = 0; d < 4; ++d) *e->m_DutValueReg[d] = 0;
        if (!m) continue;
        for (int d = 0; d < 4; ++d) {
            if (!(m & (1u << d)) || data[d] == NULL) continue;
            if (!(seen & (1u << d))) firstAt[d] = w;
            seen = u16(seen | (1u << d));
            counts[d] += BitCount16(u16((u16(*e->m_DutReadReg[d]) ^ expect[d]) & keep));
        }
    }
    // The page's counts are charged to the budgets once, after the whole page.
    const u16 r = u16(ProcessVerifyBitFail(b, p, 0, counts) & 0xF);
    if (!r) return OP_OK;
    if (m_PageErrorBitsAllowed > 0) {
        for (int d = 0; d < 4; ++d)
            if (r & (1u << d))
                PostLine("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, "
                         "page =#%d\n",
                         d, counts[d], int(firstAt[d]), int(b), int(p));
    }
    return MisCompare(VERIFY, UCHAR(r), DeviceAddrCompute(b, p), 0) ? OP_OK : OP_VERIFY_FAIL;
}

u16 StdNand::ProcessVerifyBitFail(ULONG b, ULONG p, u16 result, int counts[4]) {
    return ProcessVerifyBitFail(b, p, result, counts, m_pErrorBitsAllowLeftPerChip);
}

u16 StdNand::ProcessVerifyBitFail(ULONG b, ULONG p, u16 result, int counts[4], s32 chipLeft[4]) {
    NANDHardwareAPI* e = m_nand_api_p;
    u16 r;
    u32 e_[4] = {0, 0, 0, 0};
    u16 examined = 0;
    UCHAR sectors[16][4];
    std::memset(sectors, 0, sizeof(sectors));
    ULONG mainBytes = m_MainWords * m_DataWidth / 8;
    if (mainBytes > 16 * 512) mainBytes = 16 * 512;
    const bool records = e->HasErrorRecords();
    if (counts) {
        r = 0;
        for (int d = 0; d < 4; ++d)
            if (counts[d] > 0) {
                examined = u16(examined | (1u << d));
                e_[d] = u32(counts[d]);
            }
    } else {
        const ULONG bitErr = e->GetBitErrStatus(sectors, u16(mainBytes));
        if (bitErr == 0) return result;
        r = result;
        for (int d = 0; d < 4; ++d) {
            if (!(result & (1u << d)) || (result & (1u << (d + 4)))) continue;
            examined = u16(examined | (1u << d));
            e_[d] = records ? ((bitErr >> (8 * d)) & 0xFF) : ((bitErr >> (4 * d)) & 0xF);
        }
    }
    for (int d = 0; d < 4; ++d) {
        if (!(examined & (1u << d))) continue;
        const u32 errs = e_[d];
        const int skt = 4 - d;
        const bool pagePass = errs <= m_PageErrorBitsAllowed;
        const bool blockPass = errs <= m_pdwErrorBitsAllowLeftInBlock[d];
        const bool chipPass = s32(errs) <= chipLeft[d];
        if (pagePass && blockPass && chipPass) {
            dbgprintf("Verify blk %d page %d - pass Skt%d (%d bit-errors)\n", int(b), int(p), skt,
                      int(errs));
            r = u16(r & ~(1u << d));
        } else {
            r = u16(r | (1u << d));
            if (!pagePass)
                PostLine("Verify blk %d page %d - fail Skt%d (%d bit-errors) - PageErrorBitsAllowed "
                         "%d\n",
                         int(b), int(p), skt, int(errs), int(m_PageErrorBitsSetting));
            if (!blockPass)
                PostLine("Verify blk %d page %d - fail Skt%d (%d bit-errors) - "
                         "m_pdwErrorBitsAllowLeftInBlock left #%d\n",
                         int(b), int(p), skt, int(errs), int(m_pdwErrorBitsAllowLeftInBlock[d]));
            if (!chipPass)
                PostLine("Verify blk %d page %d - fail Skt%d (%d bit-errors) - "
                         "m_pErrorBitsAllowLeftPerChip left #%d\n",
                         int(b), int(p), skt, int(errs), int(chipLeft[d]));
        }
        if (m_pdwErrorBitsAllowLeftInBlock[d] < errs) {
            PostLine("Verify blk %d page %d - fail Skt%d (%d bit-errors, only %d bit-errors left "
                     "allowed in this block)\n",
                     int(b), int(p), skt, int(errs), int(m_pdwErrorBitsAllowLeftInBlock[d]));
            m_pdwErrorBitsAllowLeftInBlock[d] = 0;
        } else {
            m_pdwErrorBitsAllowLeftInBlock[d] -= errs;
        }
        chipLeft[d] -= s32(errs);
    }
    // The job's per-sector allowance, lowered where the scheme allows fewer bit errors in
    // this block (asked only for a page that has bit errors, under the per-sector check).
    ULONG perSector = e->m_ErrBitsAllowedPerSector;
    if (records && perSector && counts == NULL) {
        const ULONG scheme = m_bb_mgr_p->ErrorBitsAllowedPerSector(int(b));
        if (scheme < perSector) perSector = scheme;
        const ULONG nSectors = mainBytes / 512;
        for (int d = 0; d < 4; ++d) {
            for (ULONG j = 0; j < nSectors; ++j) {
                if (sectors[j][d] > perSector) {
                    PostLine("Verify blk %d page %d sector %d - fail Skt%d (%d bit-errors)- "
                             "ErrBitsAllowedPerSector %d\n",
                             int(b), int(p), int(j), 4 - d, int(sectors[j][d]), int(perSector));
                    r = u16(r | (1u << d));
                    break;
                }
            }
        }
    }
    return r;
}

int StdNand::Verify_SM(ImagePageInfo& info) {
    NANDHardwareAPI* e = m_nand_api_p;
    const ULONG first = info.first_sector;
    const ULONG end = VerifyEndGet(info);
    const ULONG pages = m_PagesPerBlock / (m_VerifyLevel ? m_VerifyLevel : 1);
    dbgprintf("StdNand::Verify_SM() blk %d to %d (paging end block is %d)\n", int(first),
              int(end - 1), int(first + info.num_sectors - 1));
    if (pages < m_PagesPerBlock)
        dbgprintf("StdNand::Verify_SM() - Verifying %d device pages per device block\n", int(pages));
    if (first >= end) return OP_OK;
    // The separate verify of a program job is left out only when programming compared
    // every page itself.
    if (m_bVerifyAfterProg && JobOpCode(m_pFlashApi) == 10 && m_bIVRan && !m_bIVGap) {
        dbgprintf("%s - Skip separate Verify\n", "Verify After Programming");
        return OP_OK;
    }
    const int h = ResetDevice();
    const int a = m_pFlashApi->SysEvtChk();
    (void)GangRead();
    PinCE(0);
    e->SM_Clear();
    e->SM_SetSwitchMask(2, 1);
    GangCompareMaskSet(m_DefaultBBMarkCompMask);
    int result = a ? OP_ABORTED : (h ? OP_VERIFY_FAIL : OP_OK);
    for (ULONG b = first; b < end && result == OP_OK; ++b) {
        if (!m_pFlashApi->BlockSelectGet(1, b)) continue;  // without the block offset here
        if (m_pFlashApi->SysEvtChk()) {
            result = OP_ABORTED;
            break;
        }
        ULONG phys[4], dieBlocks[4], dies[4];
        BlockNumTranslate(b, phys, dieBlocks, dies);
        e->SM_ResetSwitchMask();
        e->SM_SetSwitchMask(2, 1);
        result = DiesRun(dies, [&](ULONG) -> int {
            return VerifyBlock_SM(info, b, dieBlocks) ? OP_VERIFY_FAIL : OP_OK;
        });
    }
    e->SM_ResetSwitchMask();
    SwitchToDie(0, NULL);
    if (ResetDevice() && result == OP_OK) result = OP_VERIFY_FAIL;
    return result;
}

int StdNand::SmCompareCollect(ULONG b, ULONG page) {
    const UCHAR r = m_nand_api_p->SM_VerData_GetResult();
    if (!r) return OP_OK;
    const u16 t = ProcessVerifyBitFail(b, page, r, NULL);
    const UCHAR duts = SmDutMask(UCHAR(t));
    if (!duts) return OP_OK;
    dbgprintf("Verify fail, blk %d, page %d\n", int(b), int(page));
    return MisCompare(VERIFY, duts, DeviceAddrCompute(b, page), GangCompareGet()) ? OP_OK
                                                                                 : OP_VERIFY_FAIL;
}

int StdNand::VerifyBlock_SM(ImagePageInfo& info, ULONG b, ULONG* dieBlocks) {
    NANDHardwareAPI* e = m_nand_api_p;
    PageAllowanceSet(b);
    const ULONG budget = m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(int(b));
    for (int d = 0; d < 4; ++d) m_pdwErrorBitsAllowLeftInBlock[d] = budget;
    const ULONG skip = QueryExpOnChipECCState(int(b)) ? m_SpareWords : 0;
    const ULONG pages = m_PagesPerBlock / (m_VerifyLevel ? m_VerifyLevel : 1);
    bool s = false;
    bool pending = false;  // a compare was started and not collected
    ULONG pendingPage = 0;
    int err = OP_OK;
    for (ULONG p = 0; p < pages && err == OP_OK; ++p) {
        const ULONG words = PageWordsGet(b, p, false);
        BadBlockMgr::DATA_MODE_E mode;
        UCHAR* data[4];
        const UCHAR life = PageDataLife(info, b, p, mode, data);
        if (life == 0) continue;
        const bool partial = life != 0xF;
        if (partial && pending) {
            // The page before is judged with its own sockets.
            pending = false;
            err = SmCompareCollect(b, pendingPage);
            if (err) break;
        }
        if (!ParticipationBegin(life)) continue;
        const ULONG n = words > skip ? words - skip : 0;
        ULONG addr[5];
        GenerateDevAddr(dieBlocks, p, addr);
        e->SM_SetNandAddr(addr, s);
        if (mode == BadBlockMgr::DATA_MODE_SAME) e->CopyData2BRAM(data[0], s, words * m_DataWidth / 8);
        if (pending) {
            pending = false;
            err = SmCompareCollect(b, pendingPage);
        }
        if (err == OP_OK) {
            if (mode == BadBlockMgr::DATA_MODE_SAME) {
                e->SM_DataCompareBuff8(n, s, true);
                pending = true;
                pendingPage = p;
            } else {
                e->SM_ResetSwitchMask();
                if (PageReadSetup(b, dieBlocks, p, true))
                    err = 2;
                else
                    err = PageVerifySet(b, p, data, n);
                e->SM_SetSwitchMask(2, 1);
            }
            s = !s;
        }
        if (partial) {
            if (pending && err == OP_OK) {
                pending = false;
                err = SmCompareCollect(b, pendingPage);
            }
            ParticipationEnd(life);
        }
    }
    if (pending) {
        // Collected in every case, so the machine is idle; judged only without an error.
        const int r = SmCompareCollect(b, pendingPage);
        if (err == OP_OK) err = r;
    }
    return err;
}

void StdNand::GenerateDevAddr(ULONG dieBlocks[4], ULONG page, ULONG out[5]) {
    ULONG rowByte[3] = {0, 0, 0};
    for (int d = 0; d < 4; ++d) {
        const ULONG row = page + dieBlocks[d] * m_PagesPerBlock;
        for (int k = 0; k < 3; ++k) rowByte[k] |= ((row >> (8 * k)) & 0xFF) << (8 * d);
    }
    if (m_AleStyle <= 1) {
        out[0] = 0;
        out[1] = rowByte[0];
        out[2] = rowByte[1];
        out[3] = rowByte[2];
        out[4] = 0;
    } else if (m_AleStyle <= 7) {
        out[0] = 0;
        out[1] = 0;
        out[2] = rowByte[0];
        out[3] = rowByte[1];
        out[4] = rowByte[2];
    }
}

// ---- read ---------------------------------------------------------------------------------

int StdNand::Read(ImagePageInfo& info) {
    RequireInitialized(__LINE__);
    BadBlockMgr::OperationScope op(m_bb_mgr_p, READ);
    const ULONG first = info.first_sector;
    const ULONG total = first + info.num_sectors;
    ULONG end = m_bb_mgr_p->NumBlocksReadGet();
    if (total < end) end = total;
    dbgprintf("StdNand::Read()  blk %d to %d (paging end block is %d)\n", int(first), int(end - 1),
              int(total - 1));
    m_bReadDone = true;
    SwitchToDie(0, NULL);
    PinCE(0);
    hw::Ptr<u16> port = m_nand_api_p->m_SingleSktPort;
    int result = OP_OK;
    for (ULONG b = first; b < end && result == OP_OK; ++b) {
        if (m_pFlashApi->SysEvtChk()) {
            result = OP_ABORTED;
            break;
        }
        result = BlockDiesRun(b, [&](ULONG*, ULONG* dieBlocks) -> int {
            for (ULONG p = 0; p < m_PagesPerBlock; ++p) {
                const ULONG words = PageWordsGet(b, p, true);
                UCHAR* dst = NULL;
                m_bb_mgr_p->PageDataGetRead(b, p, dst, info);
                if (dst == NULL) continue;
                m_pFlashApi->ReadPhaseSet(1);
                const int setup = PageReadSetup(b, dieBlocks, p, true);
                m_pFlashApi->ReadPhaseSet(2);
                if (setup) return OP_READ_FAIL;
                if (m_DataWidth == 16) {
                    for (ULONG w = 0; w < words; ++w) hw::StoreBE16(dst + 2 * w, *port);
                } else {
                    for (ULONG w = 0; w < words; ++w) dst[w] = UCHAR(u16(*port));
                }
            }
            return OP_OK;
        });
    }
    if (result == OP_OK && m_otp_info_p) result = ReadOTP(info);
    m_pFlashApi->ReadPhaseSet(1);
    SwitchToDie(0, NULL);
    if (ResetDevice() && result == OP_OK) result = OP_READ_FAIL;
    m_pFlashApi->ReadPhaseSet(2);
    if (result == OP_OK) m_bb_mgr_p->NewImageDataNotify();
    return result;
}
