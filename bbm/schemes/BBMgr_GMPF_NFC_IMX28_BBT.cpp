// Partitioned family with stored tables: "Generic MPF NFC IMX28 BBT", the template's third
// form for i.MX28 boot devices. No partition blocks are selected (the host's selection
// stands), every partition is mapped by the same walk, bad blocks stay in place in
// partition 1 (and 2 with the DBBT on). The boot area below "iMX FW Starting Block #"
// holds the image's FCB copies (block 0's FCB checked), then per socket the DBBT header
// and list pages (Imx28Boot.h); a socket's own bad blocks there are not programmed. One
// page may carry a 32-byte chip identifier. The DBBT is read back at power-up.
// Pages built here are per socket: state-machine path, never the Turbo-Lane stream.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "AlgorithmTypes.h"
#include "BBMgr_MpfTable.h"
#include "EccBchCodes.h"
#include "EccChecksum.h"
#include "EccHamming.h"
#include "ErrorCodes.h"
#include "Imx28Boot.h"
#include "Kernel.h"
#include "LM_Phapi.h"

namespace {

const MpfTableVariant kImx28 = {
    "BBMgr_GMPF_NFC_IMX28_BBT", "", "", false, 0, false,
    NULL, false, 0, false,
    MpfTableVariant::SELF_NOT_USED_DEBUG, 1,
};

const ULONG kReadPages = 25;
bool Active(ULONG dut) { return (ActiveDUTMaskGet() >> dut) & 1u; }
ULONG Socket(ULONG dut) { return BadBlockMgr::SocketNumChange(dut + 1); }

}  // namespace

class BBMgr_GMPF_NFC_IMX28_BBT : public BBMgr_MpfTable {
public:
    BBMgr_GMPF_NFC_IMX28_BBT(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_MpfTable(p, markOffset, kImx28) {}
    BB_SCHEME_CONSTRUCT(BBMgr_GMPF_NFC_IMX28_BBT)

    void Initialize() override;
    void PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    int BBMDisturbBlankCheck() override { return 1; }
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int idx, int& block, int& page) override;
    int BB_TableAnalyzeResult(int idx, USHORT** perDutPage) override;
    int BB_TableGetNumPages() override { return int(kReadPages); }
    int BB_GetBadBlockInfo(UCHAR* perBlockDutMask) override;
    ~BBMgr_GMPF_NFC_IMX28_BBT() override;

protected:
    void ReadFirstSettings() override;
    void PartitionCheckFailed(int check, ULONG k) override;
    void SelectBlocks() override;
    ULONG KeepInPlace() const override { return m_dbbtSwitch != 0 ? 2 : 1; }
    bool PostKeptInPlace() const override { return m_debug != 0; }
    int MapsBuilt() override;

private:
    void CheckSettings();
    void LoadImagePage(ULONG offset, UCHAR* dst);
    void CheckSum(const UCHAR* page, UCHAR* out, int offset, int count);
    void FcbCheck(const UCHAR* page, ULONG blk, ULONG pg);
    void ChipIdPage(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data);
    void CreateDBBTPage();
    ULONG Listed(ULONG s) const {
        if (m_bad_list[s] == NULL) return 0;
        return m_bad_listed[s] < m_list_capacity ? m_bad_listed[s] : m_list_capacity;
    }
    void Swap(UCHAR* page) {
        if (m_dev_word_size == 2) BBMgr_SwapEndian(page, m_page_bytes2, NULL, 16);
    }

    ULONG m_fwStart = 8;
    ULONG m_fcbCopies = 4;
    ULONG m_dbbtSwitch = 0;
    ULONG m_dbbtCopies = 4;
    ULONG m_dbbtPart = 0;
    ULONG m_dbbtBound = 0;
    ULONG m_chipIdSwitch = 0;
    ULONG m_chipIdBlock = 4096;
    UCHAR m_chipId[32];
    UCHAR* m_dbbtHeader[MAX_SOCKET_NUM] = {};
    UCHAR* m_dbbtList[MAX_SOCKET_NUM] = {};
    UCHAR* m_imageDbbt = NULL;
    // Read-back: a header found (and its block, its count), then its list page.
    int m_found = -1;
    ULONG m_headerCount[MAX_SOCKET_NUM] = {};
    int m_headerBlock[MAX_SOCKET_NUM] = {};
    bool m_headerFound[MAX_SOCKET_NUM] = {};
    bool m_listFound[MAX_SOCKET_NUM] = {};
    // The image's FCB checksum, judged once in Initialize: the chip-ID page needs it, and
    // the pages of block 0 may be asked any number of times (window and blank checks).
    bool m_fcbSumOk = false;
    ULONG m_once = 0;
};

BBMgr_GMPF_NFC_IMX28_BBT::~BBMgr_GMPF_NFC_IMX28_BBT() {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_dbbtHeader[i] != NULL) m_flashapi_p->MemFree(m_dbbtHeader[i]);
        if (m_dbbtList[i] != NULL) m_flashapi_p->MemFree(m_dbbtList[i]);
        m_dbbtHeader[i] = m_dbbtList[i] = NULL;
    }
    if (m_imageDbbt != NULL) m_flashapi_p->MemFree(m_imageDbbt);
    m_imageDbbt = NULL;
    // The BCH tables are the shared encoder's: bit 6 only.
    Post("IMX28 dtor %x", 0x40u);
}

// ---- Initialize ----------------------------------------------------------------------------

void BBMgr_GMPF_NFC_IMX28_BBT::ReadFirstSettings() {
    FlashProgAPI* api = m_flashapi_p;
    m_debug = 1;
    m_fwStart = 8;
    m_dbbtSwitch = 0;
    m_fcbCopies = 4;
    m_dbbtCopies = 4;
    m_dbbtPart = 0;
    m_chipIdSwitch = 0;
    m_chipIdBlock = 4096;
    api->SpecialFeatureGet("Debug Messages in Eventlog", &m_debug);
    api->SpecialFeatureGet("iMX FW Starting Block #", &m_fwStart);
    api->SpecialFeatureGet("iMX DBBT Create?", &m_dbbtSwitch);
    api->SpecialFeatureGet("iMX FCB Copies", &m_fcbCopies);
    api->SpecialFeatureGet("iMX DBBT Copies (if enabled)", &m_dbbtCopies);
    api->SpecialFeatureGet("iMX DBBT last partition included in DBBT", &m_dbbtPart);
    api->SpecialFeatureGet("ChipID-Programming", &m_chipIdSwitch);
    api->SpecialFeatureGet("ChipID-Sector", &m_chipIdBlock);
    std::memset(m_chipId, 0xFF, sizeof m_chipId);
    // At most what the setting holds; the rest stays 0xFF.
    if (SFDataCopy("SIGNATURE", m_chipId, sizeof m_chipId) != 0) {
        if (m_chipId[0] != 0xFF)
            Post("BBMgr_CHIP_ID Signature found blk#: %d  %x %x %x...%x", int(m_chipIdBlock),
                 m_chipId[0], m_chipId[1], m_chipId[2], m_chipId[30]);
        if (m_chipIdSwitch != 0) m_chipIdSwitch = 2;
    }
    Post("BBMgr_IMX28_BBT built on %s %s - FW Blk:%d FCB:%x DBBT:%x %x %d %d dbg:%d", __DATE__,
         __TIME__, int(m_fwStart), unsigned(m_fcbCopies), unsigned(m_dbbtCopies),
         unsigned(m_dbbtSwitch), int(m_chipIdSwitch), int(m_chipIdBlock), int(m_debug));
    CheckSettings();
}

void BBMgr_GMPF_NFC_IMX28_BBT::CheckSettings() {
    const ULONG dev = m_dev_blocks, pb = m_page_bytes2;
    if (m_fwStart > dev)
        BB_RAISEF(ERR_ALG_FAILED, "iMX FW Starting Block # = %u lies beyond the device (%u blocks).",
                  unsigned(m_fwStart), unsigned(dev));
    if (m_fcbCopies == 0 || m_fcbCopies > m_fwStart || (m_dbbtSwitch != 0 && m_fcbCopies == m_fwStart))
        BB_RAISEF(ERR_ALG_FAILED,
                  "iMX FCB Copies = %u does not fit below iMX FW Starting Block # = %u.",
                  unsigned(m_fcbCopies), unsigned(m_fwStart));
    if (m_dbbtPart > BBMgr_MpfTable::PARTS)
        BB_RAISEF(ERR_ALG_FAILED, "iMX DBBT last partition included in DBBT = %u names no partition.",
                  unsigned(m_dbbtPart));
    if (m_chipIdSwitch != 0 && m_chipIdBlock >= dev)
        BB_RAISEF(ERR_ALG_FAILED, "ChipID-Sector = %u lies beyond the device (%u blocks).",
                  unsigned(m_chipIdBlock), unsigned(dev));
    if (pb < imx28::kFcbPageBytes || !imx28::LayoutFits(pb))
        BB_RAISEF(ERR_ALG_FAILED, "i.MX28 page layout: a page of %u bytes does not hold the FCB "
                  "and the BCH chunks.", unsigned(pb));
    if (m_dbbtSwitch != 0 && m_pages_per_blk <= 4)
        BB_RAISEF(ERR_ALG_FAILED, "iMX DBBT Create?: a block of %u pages has no DBBT list page.",
                  unsigned(m_pages_per_blk));
    // A longer list would run into chunk 0's parity.
    if (m_dbbtSwitch != 0 && m_blk_bad_max > imx28::kDbbtMaxEntries)
        BB_RAISEF(ERR_ALG_FAILED, "iMX DBBT Create?: %u bad blocks allowed, a DBBT page lists %u.",
                  unsigned(m_blk_bad_max), unsigned(imx28::kDbbtMaxEntries));
}

void BBMgr_GMPF_NFC_IMX28_BBT::PartitionCheckFailed(int check, ULONG k) {
    const int dev = int(m_dev_blocks), S = int(m_partStart[k]), E = int(m_partEnd[k]);
    if (check == 0)
        Post("Partition Table Error: Partition End Address exceeds device size %x  %d %d ",
             unsigned(k), dev, E);
    else if (check == 1)
        Post("Partition Table Error: Partition Start address exceeds end address %x  %d %d %d",
             unsigned(k), dev, S, E);
    else if (check == 2)
        Post("Partition Table Error: Partition length exceeds partition size %x  %d %d %d",
             unsigned(k), dev, S, E);
}

void BBMgr_GMPF_NFC_IMX28_BBT::SelectBlocks() {
    if (m_chipIdSwitch != 0) {
        m_flashapi_p->BlockSelectSet(1, m_chipIdBlock, 1);
        Post("iMX28 - Enabled CHIP_ID Block: %d", int(m_chipIdBlock));
    }
    m_flashapi_p->BlockSelectCommit();
}

void BBMgr_GMPF_NFC_IMX28_BBT::LoadImagePage(ULONG offset, UCHAR* dst) {
    ImageBufDest d = {dst};
    if (m_flashapi_p->ImageBufGet(offset, &d, m_page_bytes2) < m_page_bytes2)
        BB_RAISE(ERR_ALG_FAILED, "ImageBufGet failed");
}

void BBMgr_GMPF_NFC_IMX28_BBT::Initialize() {
    BBMgr_MpfTable::Initialize();
    const ULONG pb = m_page_bytes2;
    // The encoder once on a known vector: the last chunk of a DBBT page on 2112-byte pages.
    {
        UCHAR chunk[512] = {};
        chunk[463] = 0xFF;
        static const UCHAR kWant[13] = {0x92, 0x2A, 0xBD, 0x77, 0x36, 0x7E, 0xE7,
                                        0xBD, 0x28, 0x20, 0x22, 0x28, 0x92};
        UCHAR got[13];
        BCH_8bits_m13(chunk, got, 512);
        if (std::memcmp(got, kWant, sizeof got) != 0)
            BB_RAISE(ERR_BAD_DATA, "DBBT->ECC Generation error!");
    }
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_dbbtHeader[i] == NULL) m_dbbtHeader[i] = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(pb));
        if (m_dbbtList[i] == NULL) m_dbbtList[i] = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(pb));
        if (m_dbbtHeader[i] == NULL || m_dbbtList[i] == NULL)
            BB_RAISE(ERR_ALG_FAILED, "Malloc is not successful.");
    }
    if (m_imageDbbt == NULL) m_imageDbbt = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(pb));
    if (m_imageDbbt == NULL) BB_RAISE(ERR_ALG_FAILED, "Malloc is not successful.");
    std::memset(m_imageDbbt, 0, pb);
    if (m_dbbtSwitch != 0) {
        const ULONG offset = m_fcbCopies * m_pages_per_blk * pb;
        dbgprintf("BBMgr_GMPF_NFC_IMX28_BBT::Initialize: loading %d bytes from offset %08X\n",
                  int(pb), unsigned(offset));
        LoadImagePage(offset, m_imageDbbt);
        if (!imx28::HasDbbtSig(m_imageDbbt))
            BB_RAISE(ERR_ALG_FAILED, "Image: DBBT signature incorrect");
    }
    m_fcbSumOk = false;
    if (m_chipIdSwitch != 0) {
        // The FCB's checksum decides whether the chip-ID page can go out at all.
        UCHAR* fcb = m_pageBuf[0];
        LoadImagePage(0, fcb);
        UCHAR sum[4];
        ComputeCheckSum_IMX28(fcb, sum, 16, 508);
        m_fcbSumOk = std::memcmp(sum, fcb + 12, 4) == 0;
        if (!m_fcbSumOk) {
            Post("CHIP-ID - FCB checksum of the image does not match: no CHIP-ID page (blk %d)",
                 int(m_chipIdBlock));
            BB_RAISE(ERR_BAD_DATA, "FCB checksum error in Image: CHIP-ID page not programmed.");
        }
    }
    m_dbbtBound = 0;
    if (m_dbbtPart != 0) m_dbbtBound = m_partEnd[m_dbbtPart - 1];
}

// ---- pages ---------------------------------------------------------------------------------

void BBMgr_GMPF_NFC_IMX28_BBT::CheckSum(const UCHAR* page, UCHAR* out, int offset, int count) {
    const u32 v = ComputeCheckSum_IMX28(page, out, offset, count);
    if (m_debug >= 2)
        Post("CheckSum32 : %4x %2x %2x %2x %2x ", unsigned(v), out[0], out[1], out[2], out[3]);
    if (m_debug < 3) return;
    const UCHAR* p = page + offset;
    for (int o = 0; o < count && ULONG(offset + o + 16) <= m_page_bytes2; o += 10) {
        UCHAR h[16];
        for (int i = 0; i < 16; ++i) h[i] = Hamming13_8(p[o + i]);
        Post("Partity : %4x %2x %2x %2x %2x  %2x %2x %2x %2x  %2x %2x %2x %2x  %2x %2x %2x %2x", 0u,
             h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], h[8], h[9], h[10], h[11], h[12],
             h[13], h[14], h[15]);
    }
}

void BBMgr_GMPF_NFC_IMX28_BBT::FcbCheck(const UCHAR* page, ULONG blk, ULONG pg) {
    UCHAR sum[4];
    CheckSum(page, sum, 16, 508);
    if (std::memcmp(sum, page + 12, 4) != 0) return;  // no FCB: programmed as it is
    const int sz = int(m_page_bytes2);
    Post("FCB  Blk:%d P:%d S:%x ChkSum32: %X%X%X%X recalculated & matched image.", int(blk),
         int(pg), unsigned(sz), sum[0], sum[1], sum[2], sum[3]);
    UCHAR stored = 0, computed = 0;
    if (imx28::FcbEccMismatch(page, &stored, &computed) >= 0) {
        Post("FCB  Blk:%d P:%d S:%x ECC: %X <-> %X does not match image!", int(blk), int(pg),
             unsigned(sz), stored, computed);
        BB_RAISE(ERR_BAD_DATA, "FCB ECC error in Image!");
    }
    Post("FCB  Blk:%d P:%d S:%x ECC-SED: recalculated & Verified with image.", int(blk), int(pg),
         unsigned(sz));
}

void BBMgr_GMPF_NFC_IMX28_BBT::PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                                           ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, pg, mode, data, info);
    mode = DATA_MODE_SAME;
    // The blank check hands erased pages, not the image.
    const bool blank = OperationGet() == AlgorithmTypes::BLANK_CHECK;
    if (blk < m_fwStart) {
        if (blk < m_fcbCopies) {
            if (blk == 0 && pg == 0 && !blank) FcbCheck(data[0], blk, pg);
        } else if (m_dbbtSwitch != 0 && (pg == 0 || pg == 4)) {
            mode = DATA_MODE_PER_DUT;
            for (int s = 0; s < MAX_SOCKET_NUM; ++s)
                data[s] = pg == 0 ? m_dbbtHeader[s] : m_dbbtList[s];
        }
    } else if (blk == m_chipIdBlock && pg == 0 && m_chipIdSwitch != 0 && m_fcbSumOk && !blank) {
        ChipIdPage(blk, pg, mode, data);
    }
    // A socket's bad block kept in place (the boot area, partition 2 with the DBBT) is not
    // programmed there: by the block the page lands on.
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        const ULONG phys = m_dwBlockMap[s] != NULL ? m_dwBlockMap[s][blk] : blk;
        if (phys == 0xFFFFFFFFu || !ListedBad(s, phys)) continue;
        mode = DATA_MODE_PER_DUT;
        data[s] = NULL;
        if (m_debug != 0 && pg == 0)
            Post("PageDataGet-Device bad block igored DUT %x block: %x", unsigned(Socket(s)),
                 unsigned(blk));
    }
}

void BBMgr_GMPF_NFC_IMX28_BBT::ChipIdPage(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data) {
    const ULONG pb = m_page_bytes2;
    const UCHAR* image = data[0];
    Post("CHIP-ID - blk: %d %d %x %x %x", int(blk), int(m_chipIdSwitch), m_chipId[0], m_chipId[1],
         m_chipId[2]);
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) std::memcpy(m_pageBuf[s], image, pb);
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!Active(s)) continue;  // keeps the image page
        UCHAR* p = m_pageBuf[s];
        if (m_chipId[0] != 0xFF || m_chipId[1] != 0xFF) std::memcpy(p, m_chipId, 32);
        bool any = false;
        for (int i = 0; i < 32; ++i) any |= p[i] != 0xFF;
        if (any) {
            Post("CHIP-ID - Blk:%d P:%d - Relocated to offset %d  %2X %2X %2X %2X", int(blk),
                 int(pg), 10, p[0], p[1], p[2], p[3]);
            std::memmove(p + 10, p, 32);
            std::memset(p, 0xFF, 10);
            imx28::ParityAll(p, pb);
            ++m_once;
            const UCHAR* c = imx28::LastParity(p, pb);
            Post("CID B:%d P:%d d: %2X%2X%2X%2X %2X%2X%2X%2X  %2X%2X%2X%2X  crc: %2X%2X%2X%2X "
                 "%2X%2X%2X%2X  %2X%2X%2X%2X %2X ",
                 int(blk), int(pg), p[10], p[11], p[12], p[13], p[14], p[15], p[16], p[17], p[18],
                 p[19], p[20], p[21], c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9],
                 c[10], c[11], c[12]);
        }
        Swap(p);
        data[s] = p;
    }
}

// ---- DBBT ----------------------------------------------------------------------------------

int BBMgr_GMPF_NFC_IMX28_BBT::MapsBuilt() {
    m_once = 0;
    CreateDBBTPage();
    return 0;
}

void BBMgr_GMPF_NFC_IMX28_BBT::CreateDBBTPage() {
    if (m_dbbtSwitch == 0) return;
    const u32 t0 = LM_Phapi::ClockMS();
    const ULONG pb = m_page_bytes2;
    ULONG blocks[imx28::kDbbtMaxEntries];
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        ULONG n = 0;
        const ULONG listed = Listed(s);
        for (ULONG j = 0; j < listed && n < imx28::kDbbtMaxEntries; ++j) {
            const ULONG b = m_bad_list[s][j].block;
            if (m_dbbtBound == 0 || b <= m_dbbtBound) blocks[n++] = b;
        }
        UCHAR* h = m_dbbtHeader[s];
        std::memcpy(h, m_imageDbbt, pb);
        if (!imx28::HasDbbtSig(h)) BB_RAISE(ERR_BAD_DATA, "DBBT->ECC Signature error!");
        imx28::DbbtHeaderFields(h, n);
        CheckSum(h, h + 10, 14, 508);
        imx28::ParityAll(h, pb);
        if (m_once == 0) {
            m_once = 1;
            const UCHAR* c = imx28::LastParity(h, pb);
            Post("DBBT Page:%d Added CRC: %2X %2X %2X %2X,  ECC: %2X%2X%2X%2X  %2X%2X%2X%2X  "
                 "%2X%2X%2X%2X %2X ",
                 0, h[10], h[11], h[12], h[13], c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7],
                 c[8], c[9], c[10], c[11], c[12]);
        }
        Swap(h);
        UCHAR* l = m_dbbtList[s];
        imx28::DbbtListPage(l, pb, m_main_words, blocks, n);
        imx28::ParityAll(l, pb);
        Swap(l);
    }
    dbgprintf("BBMgr_GMPF_NFC_IMX28_BBT::CreateDBBTPage() took %04d ms\n",
              int(LM_Phapi::ClockMS() - t0));
}

// ---- read-back -----------------------------------------------------------------------------
// Per DBBT block from "iMX FCB Copies" to the firmware start: page 0 (the header) and page 4
// (the list), as the pages above are written.

int BBMgr_GMPF_NFC_IMX28_BBT::BB_InitialHandleBBMark() {
    m_found = -1;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_headerCount[s] = 0;
        m_headerBlock[s] = -1;
        m_headerFound[s] = m_listFound[s] = false;
    }
    if (m_reader.flags != NULL) std::memset(m_reader.flags, 0, m_dev_blocks);
    return 1;
}

int BBMgr_GMPF_NFC_IMX28_BBT::BB_TableQueryPage(int idx, int& block, int& page) {
    block = -1;  // no block: the scan stops
    page = 0;
    if (idx < 0 || ULONG(idx) >= kReadPages) return 0;
    const ULONG b = m_fcbCopies + ULONG(idx) / 2;
    if (b >= m_fwStart || b >= m_dev_blocks) return 0;
    block = int(b);
    page = (idx & 1) != 0 ? 4 : 0;
    if (m_debug > 2) Post("TableQuery  pI, bchkI, pchkI  %d %d %d", idx, block, page);
    return 1;
}

int BBMgr_GMPF_NFC_IMX28_BBT::BB_TableAnalyzeResult(int idx, USHORT** perDutPage) {
    if (idx < 0 || ULONG(idx) >= kReadPages) return 0;
    int blk = 0, pg = 0;
    if (!BB_TableQueryPage(idx, blk, pg)) return 0;
    const ULONG dev = m_dev_blocks;
    if (m_debug != 0 && idx == 0)
        Post("Searching DBBT pageindex:#%d MaxBlk#:%d Psize:%X", idx, int(m_fwStart),
             unsigned(m_main_words));
    if (m_debug > 2 && idx < 10)
        Post("Searching DBBT pageindex:#%d MaxBlk#:%x Psize:%X", idx, unsigned(m_fwStart),
             unsigned(m_main_words));
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!Active(s) || perDutPage[s] == NULL) continue;
        UCHAR* p = m_pageBuf[s];
        BBTable_Flexmemcpy(p, reinterpret_cast<UCHAR*>(perDutPage[s]), 0, 0);
        if (m_dev_word_size == 2) BBMgr_SwapEndian(p, 0, NULL, 0);
        if (m_debug > 1)
            Post("Dut:%d Indx:%d, p_size:%x Active_dut:%x dut:%x, Adr:%x data: %x %x %x %x", int(s),
                 idx, unsigned(m_main_words), unsigned(ActiveDUTMaskGet()), unsigned(s),
                 unsigned(blk), p[14], p[15], p[16], p[17]);
        if (!m_headerFound[s]) {
            if (pg != 0 || !imx28::HasDbbtSig(p)) continue;
            const ULONG n = imx28::Le32(p + 22);
            if (n > imx28::kDbbtMaxEntries)
                BB_RAISEF(ERR_BAD_DATA, "DBBT read back: BB count %u on Skt%d block %d exceeds %u.",
                          unsigned(n), int(Socket(s)), blk, unsigned(imx28::kDbbtMaxEntries));
            m_headerFound[s] = true;
            m_headerCount[s] = n;
            m_headerBlock[s] = blk;
            ++m_found;
            if (m_debug != 0 && idx < 5)
                Post("DBBT-Signature found-      Dut:%d  indx:%d  Adr: %x BB Countt: %x", int(s), idx,
                     unsigned(blk), unsigned(n));
            continue;
        }
        if (m_listFound[s] || pg != 4 || blk != m_headerBlock[s]) continue;
        const ULONG h = m_headerCount[s];
        if (m_debug > 1)
            Post("Searching DBBT table-      Dut %d  indx: %d  count: %x adr:0x0 BB Count: %x %x %x %x ",
                 int(s), idx, unsigned(h), p[14], p[15], p[16], p[17]);
        if (imx28::Le32(p + 14) != h) continue;
        for (ULONG j = 0; j < h; ++j) {
            const ULONG b = imx28::Le32(p + 18 + 4 * j);
            if (b >= dev)
                BB_RAISEF(ERR_BAD_DATA, "DBBT read back: entry %u = %u on Skt%d lies beyond the "
                          "device (%u blocks).", unsigned(j), unsigned(b), int(Socket(s)),
                          unsigned(dev));
        }
        m_listFound[s] = true;
        Post("DBBT-Table found in Dut: %d  indx: %d  BB Count: %x", int(s), idx, unsigned(h));
        for (ULONG j = 0; j < h; ++j) {
            const ULONG b = imx28::Le32(p + 18 + 4 * j);
            m_reader.flags[b] |= UCHAR(1u << s);
            if (m_debug > 1)
                Post("  Tables here: DUT:  %x %x BB-cnt %d   BB-Blk#: %d %d", unsigned(s),
                     unsigned(1u << s), int(h), int(j), int(b));
        }
    }
    return 1;
}

int BBMgr_GMPF_NFC_IMX28_BBT::BB_GetBadBlockInfo(UCHAR* perBlockDutMask) {
    if (perBlockDutMask == NULL || m_found == -1) return 0;
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!Active(s) || m_listFound[s]) continue;
        Post("Fresh and Reprogram devices are mixed  skt:%x badDUT:%x %x", unsigned(Socket(s)),
             unsigned(1u << s), unsigned(m_found));
        m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << s), 0x4242, 1);
    }
    std::memcpy(perBlockDutMask, m_reader.flags, m_dev_blocks);
    return 1;
}

BB_SCHEME_REGISTER(BBMgr_GMPF_NFC_IMX28_BBT, 0x119, "Generic MPF NFC IMX28 BBT",
                   "..\\BBMgr_GMPF_NFC_IMX28_BBT")
