// The one-time-programmable area of devices whose device file describes one, and the
// protection operations (nothing to do on this device).
#include <cstring>

#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"
#include "NANDHardwareAPI.h"
#include "StdNand.h"

static constexpr AlgorithmTypes::DEV_OP_E BLANK_CHECK = AlgorithmTypes::BLANK_CHECK;
static constexpr AlgorithmTypes::DEV_OP_E PROGRAM = AlgorithmTypes::PROGRAM;
static constexpr AlgorithmTypes::DEV_OP_E READ = AlgorithmTypes::READ;
static constexpr AlgorithmTypes::DEV_OP_E VERIFY = AlgorithmTypes::VERIFY;

int StdNand::Protect() {
    dbgprintf("StdNand::Protect()\n");
    return 0;
}

int StdNand::VerifySecProt() { return 0; }
int StdNand::ReadSecProt() { return 0; }

// Gives the byte offset and size of a sector within the image. With a group table the offset is
// summed group by group; without one, every sector is one erase block. A sector beyond the last
// group yields zeros and false.
bool StdNand::SectorRangeGet(ULONG sector, u64& start, u64& bytes) {
    // Every erase block is one image sector of the geometry's size; the device file's
    // sector table lists only some of them, so it is not indexed by sector.
    const u64 blockBytes = u64(m_PageBytes) * m_PagesPerBlock;
    if (m_pDevSectorGroups) {
        u64 at = 0;
        ULONG before = 0;
        // A group with a zero count or a zero size ends the table. Take 2 sectors of 100 bytes
        // followed by 3 of 50: sector 3 passes the first group with at = 200 and before = 2, so it
        // starts at 200 + 1 * 50 = 250.
        for (const DEVSECTORGROUPS* g = m_pDevSectorGroups; g->SectorCount && g->SectorBytes; ++g) {
            if (sector < before + g->SectorCount) {
                start = at + u64(sector - before) * g->SectorBytes;
                bytes = g->SectorBytes;
                return true;
            }
            at += u64(g->SectorCount) * g->SectorBytes;
            before += g->SectorCount;
        }
        start = bytes = 0;
        return false;
    }
    start = u64(sector) * blockBytes;
    bytes = blockBytes;
    return true;
}

// Does the work of all four OTP operations, which differ only in the steps chosen by kind. It goes
// through the regions in table order and stops at the first result other than OP_OK; a device
// without OTP data counts as success.
int StdNand::OtpPass(OtpKind kind, ImagePageInfo* info) {
    const NAND_OTP_Info* otp = m_otp_info_p;
    if (otp == NULL || otp->Regions == NULL) return OP_OK;
    const UCHAR bytesPerWord = UCHAR(m_DataWidth / 8);
    // Reset and read wait failures have no code of their own for blank check and verify, which
    // therefore report OP_READ_FAIL.
    const int resetFail = kind == OTP_PROGRAM ? OP_PROG_FAIL : OP_READ_FAIL;
    if (kind == OTP_BLANK) dbgprintf("StdNand::BlankCheckOTP()\n");
    bool delayed = false;
    int result = OP_OK;
    for (ULONG i = 0; i < otp->RegionCount && result == OP_OK; ++i) {
        const NAND_OTP_Region& reg = otp->Regions[i];
        const bool selected = m_pFlashApi->BlockSelectGet(1, reg.Sector) != 0;
        UCHAR* buf = NULL;
        if (kind == OTP_BLANK) {
            // Only the blank check can be forced onto regions the user did not select, and it
            // needs no image window, so info may be NULL for it.
            if (!selected && !m_bForceOTPBlankCheck) continue;
        } else {
            if (!selected || info == NULL) continue;
            // The window is half open: first_sector 10 with num_sectors 4 accepts sectors 10 to
            // 13.
            if (reg.Sector < info->first_sector ||
                reg.Sector >= info->first_sector + info->num_sectors)
                continue;
        }
        if (kind == OTP_READ) dbgprintf("StdNand::ReadOTP() sector #%d\n", int(i));
        if (kind == OTP_VERIFY) dbgprintf("StdNand_MT29FOTP::VerifyOTP() sector #%d\n", int(i));
        if (kind == OTP_PROGRAM) dbgprintf("StdNand::ProgramOTP() sector #%d\n", int(i));
        u64 secStart = 0, secBytes = 0, winStart = 0, winBytes = 0;
        SectorRangeGet(reg.Sector, secStart, secBytes);
        // The region lies inside one page from its column on.
        ULONG words = ULONG(secBytes / bytesPerWord);
        // This must come before the subtraction below, which is unsigned and would wrap to a huge
        // count for a column past the page end.
        if (reg.Column >= m_PageWords)
            Fail(ERR_OUT_OF_RANGE, __LINE__, "OTP region column outside the page");
        // The sector is usually far larger than the page. A 131072-byte sector on an 8-bit device
        // with 2112-word pages and column 0 is cut to 2112 words.
        if (words > m_PageWords - reg.Column) words = m_PageWords - reg.Column;
        if (kind != OTP_BLANK) {
            SectorRangeGet(info->first_sector, winStart, winBytes);
            const u64 off = secStart - winStart;
            // end_data_p points at the last valid byte, not one past it, hence the + 1.
            const u64 have = u64(info->end_data_p - info->beg_data_p) + 1;
            if (info->beg_data_p == NULL || off + u64(words) * bytesPerWord > have)
                Fail(ERR_OUT_OF_RANGE, __LINE__, "OTP region outside the image window");
            buf = info->beg_data_p + off;
        }
        ULONG dieBlocks[4], dies[4];
        BlockNumTranslate(reg.DeviceBlock, NULL, dieBlocks, dies);
        result = DiesRun(dies, [&](ULONG) -> int {
            PinCE(0);
            if (ResetDie()) return resetFail;
            // The long delay is spent once per call, on the first die of the first region read,
            // and not again for later ones.
            if (kind == OTP_READ && !delayed) {
                m_pFlashApi->DelayWait(50000);
                delayed = true;
            }
            PinCE(0);
            // The length comes from the device file; at most 14 entry commands are sent, whatever
            // it says.
            const int entries = otp->EntryLength < 14 ? otp->EntryLength : 14;
            for (int k = 0; k < entries; ++k) CmdCycle(otp->EntryCommands[k]);
            // 0x80 opens a page program and 0x00 a page read; the address cycles that follow are
            // the same for both.
            CmdCycle(kind == OTP_PROGRAM ? 0x80 : 0x00);
            if (ParmsReadFlags() & RF_CE_PULSE_CMD) CEPulse();
            AddrCyclesSend(dieBlocks, reg.Page, reg.Column, false);
            // Reports name the OTP page; the word within it goes to the console.
            const ULONG address = DeviceAddrCompute(dieBlocks[0], reg.Page);
            if (kind == OTP_PROGRAM) {
                if (m_DataWidth == 16)
                    m_nand_api_p->DataWriteBuff16(reinterpret_cast<const USHORT*>(buf), words);
                else
                    m_nand_api_p->DataWriteBuff8(buf, words);
                // Flag 2 decides whether a program confirm command is sent, and flag 1 below does
                // the same for the read confirm.
                if (otp->Flags & 2) CmdCycle(otp->ProgConfirmCmd);
                // The program must end before anything else, a reset included, reaches the
                // device; then its status tells pass or fail.
                if (BusyWait(int(m_pDevParms->ProgTimeout), PROGRAM, address, true)) {
                    return OP_PROG_FAIL;
                }
                // The page is registered as pending and collected straight away, so its status is
                // settled before the next die or region starts.
                ProgPendingSet(dieBlocks[0], reg.Page, false);
                m_ProgPendingAddr = address;
                if (ProgCollect()) {
                    return OP_PROG_FAIL;
                }
            } else {
                if (otp->Flags & 1) {
                    CmdCycle(otp->ReadConfirmCmd);
                    if (BusyWait(int(m_read_timeout), READ, address, true)) {
                        return resetFail;
                    }
                    // After a status poll a NAND device keeps putting out status; 0x00 switches it
                    // back to the page data.
                    CmdCycle(0x00);
                }
            }
            PinCE(0);
            m_pFlashApi->ShortDelayWait(5);
            if (kind == OTP_READ) {
                hw::Ptr<u16> port = m_nand_api_p->m_SingleSktPort;
                for (ULONG w = 0; w < words; ++w) {
                    // The image holds 16-bit words high byte first, and verify loads them the same
                    // way. On an 8-bit device only the low byte of the port is kept.
                    if (m_DataWidth == 16)
                        hw::StoreBE16(buf + 2 * w, *port);
                    else
                        buf[w] = UCHAR(u16(*port));
                }
            } else if (kind == OTP_VERIFY || kind == OTP_BLANK) {
                GangCompareMaskSet(m_DefaultBBMarkCompMask);
                // A blank check expects the same value everywhere, so it is set once; verify sets
                // it again before each read.
                if (kind == OTP_BLANK) GangCompareSet(0xFFFF);
                u16 acc = 0;
                ULONG firstWord = 0;
                u16 firstExpected = 0xFFFF;
                for (ULONG w = 0; w < words; ++w) {
                    u16 expected = 0xFFFF;
                    if (kind == OTP_VERIFY) {
                        expected = m_DataWidth == 16 ? hw::LoadBE16(buf + 2 * w) : buf[w];
                        GangCompareSet(expected);
                    }
                    // Each of the low four bits is one DUT that differs from the expected word.
                    const u16 m = u16(GangRead() & 0xF);
                    // Tested before m is merged into acc, so only the first difference is kept.
                    // With 0x2 at word 7 and 0x1 at word 9, acc ends as 0x3 and firstWord stays 7.
                    if (m && !acc) {
                        firstWord = w;
                        firstExpected = expected;
                    }
                    acc = u16(acc | m);
                }
                if (acc) {
                    dbgprintf("OTP sector #%d differs from word %d on\n", int(i), int(firstWord));
                    // One report covers the region on this die, with the merged DUT mask. If
                    // MisCompare returns true the pass goes on and this die counts as OP_OK.
                    const bool goOn =
                        MisCompare(kind == OTP_BLANK ? BLANK_CHECK : VERIFY, UCHAR(acc), address,
                                   firstExpected);
                    if (!goOn) return kind == OTP_BLANK ? OP_BLANK_FAIL : OP_VERIFY_FAIL;
                }
            }
            return OP_OK;
        });
    }
    if (kind == OTP_BLANK) dbgprintf("StdNand::BlankCheck()  BlankCheck OTP pages finished\n");
    return result;
}

int StdNand::BlankCheckOTP() { return OtpPass(OTP_BLANK, NULL); }
int StdNand::ProgramOTP(ImagePageInfo& info) { return OtpPass(OTP_PROGRAM, &info); }
int StdNand::VerifyOTP(ImagePageInfo& info) { return OtpPass(OTP_VERIFY, &info); }
int StdNand::ReadOTP(ImagePageInfo& info) { return OtpPass(OTP_READ, &info); }
