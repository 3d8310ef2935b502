// Partitioned family with stored tables, i.MX25 form: "Generic MPF NFC IMX25 BBT" (0xFC).
// No "BBT Enabled" and no debug level: the pair is always written, in the last partition,
// whose top four logical blocks are the only ones selected there and are mapped top-down
// onto its good blocks (a block more than four below its number is reported 0x4444). The
// page is the small-page layout of 528-byte sectors: states of blocks 0-2047 in sector 0's
// data, of 2048-4095 in sector 1's, "Bbt0"/"1tbB" 01 FF FF in sector 0's spare bytes 0-6,
// the controller's Reed-Solomon code in spare bytes 7-15 (sector 1's only above 2051
// blocks), the encoder checked against a stored answer first. Pages above 0 of the table
// blocks are erased; the two table blocks are pre-programmed, so that an image ending below
// them still gets its tables; the reader's lines go to the console.
#include "BBMgr_MpfTable.h"

#include "EccRsCodes.h"
#include "Kernel.h"

namespace {

// The nine check bytes of page[offset .. offset + 518], also shown on the console.
void ComputeNFC_ECC_IMX25(const UCHAR* page, UCHAR* code, int offset) {
    calc_ecc_code(page + offset, code);
    dbgprintf("ECC : ");
    for (int k = 0; k < 9; ++k) dbgprintf("%2X ", code[k]);
    dbgprintf("\n");
}

const UCHAR kKnownMain[9] = {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
const UCHAR kKnownMirror[9] = {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};

const StoredBbtFormat kImx25Table = {
    512, true,             // "Bbt0" at 512, version 516, filler 517-518
    2048, 16,              // blocks from 2048 on skip sector 0's spare bytes
    4096, 528, 0,
    &ComputeNFC_ECC_IMX25, 9,
    2, 528, 519, 528,      // sector k: bytes 528k .. 528k + 518, code at 528k + 519
    StoredBbtFormat::CODELOG_NONE,
    false, false, false, true,  // sector 1 coded only when it holds states
    {kKnownMain, kKnownMirror}, false, true,
    StoredBbtFormat::SWAP_BEFORE_CODE, StoredBbtFormat::LINES_CONSOLE,
    StoredBbtFormat::OWN_SELECT,
    false,
};

const MpfTableVariant kImx25 = [] {
    MpfTableVariant v = {
        "GMPF_NFC_BBT_ECC",
        NULL,
        NULL, false, 0, false,
        &kImx25Table, true, 2, false,
        MpfTableVariant::SELF_NUMBER, 0,
    };
    v.place = MpfTableVariant::PLACE_TOPDOWN4;
    v.listing = MpfTableVariant::LIST_NONE;
    v.debugRule = MpfTableVariant::DEBUG_NOT_READ;
    v.marks = MpfTableVariant::MARKS_OFFSET_ONLY;
    v.pageLines = MpfTableVariant::PAGELINES_CONSOLE;
    v.otherPages = MpfTableVariant::OTHERS_ERASED;
    v.lengthMsg = "Partition length exceeds part size.";
    v.reserveMsg = "Not enough blocks in part %d on DUT%d \n";
    v.tooManyMsg = "Too many bad (%d) blocks in part %d on DUT%d";
    return v;
}();

}  // namespace

class BBMgr_GMPF_NFC_IMX25_BBT : public BBMgr_MpfTable {
public:
    BBMgr_GMPF_NFC_IMX25_BBT(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_MpfTable(p, markOffset, kImx25) {}
    BB_SCHEME_CONSTRUCT(BBMgr_GMPF_NFC_IMX25_BBT)
};

BB_SCHEME_REGISTER(BBMgr_GMPF_NFC_IMX25_BBT, 0xFC, "Generic MPF NFC IMX25 BBT",
                   "..\\BBMgr_GMPF_NFC_IMX25_BBT")
