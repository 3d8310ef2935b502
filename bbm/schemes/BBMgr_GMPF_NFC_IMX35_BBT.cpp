// Partitioned family with stored tables, i.MX35 form: "Generic MPF NFC BBT ECC" (0xDC). The
// template ("BBT Enabled", the pair at the top of the last partition) on 2112-byte pages
// seen as four 528-byte sectors: states through the data areas of every sector, "Bbt0" /
// "1tbB" 01 FF FF in sector 0's spare bytes 0-6, the controller's Reed-Solomon code of
// every sector in its spare bytes 7-15. The encoder is checked against the known code of
// an empty table before each page; the debug level is at least 1; on a 16-bit bus the
// pairs are exchanged after the codes, and only where the host's byte lane asks for it.
#include "BBMgr_MpfTable.h"
#include "EccRsCodes.h"

namespace {

// The nine check bytes of page[offset .. offset + 518].
void ComputeNFC_ECC_IMX35(const UCHAR* page, UCHAR* code, int offset) {
    calc_ecc_code(page + offset, code);
}

const UCHAR kKnownMain[9] = {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
const UCHAR kKnownMirror[9] = {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};

const StoredBbtFormat kImx35Table = {
    512, true,             // "Bbt0" at 512, version 516, filler 517-518
    2048, 16,              // every 2048 blocks the states skip a sector's spare bytes
    8192, 2112, 2112,
    &ComputeNFC_ECC_IMX35, 9,
    4, 528, 519, 528,      // sector k: bytes 528k .. 528k + 518, code at 528k + 519
    StoredBbtFormat::CODELOG_BLK,
    true, false, false, false,
    {kKnownMain, kKnownMirror}, true, false,
    StoredBbtFormat::SWAP_AFTER_CODE_LANE, StoredBbtFormat::LINES_TEMPLATE,
    StoredBbtFormat::OWN_DESELECT,
    false,
};

const MpfTableVariant kImx35 = [] {
    MpfTableVariant v = {
        "GMPF_NFC_BBT_ECC",
        "BBMgr_GMPF_NFC_BBT_ECC was built on %s %s    Bbt-P?:%d dbg:%d",
        "BBT Enabled", true, 0, false,
        &kImx35Table, true, 2, false,
        MpfTableVariant::SELF_NOT_USED, 0,
    };
    v.debugRule = MpfTableVariant::DEBUG_AT_LEAST1;
    v.pageLines = MpfTableVariant::PAGELINES_ADDED;
    return v;
}();

}  // namespace

class BBMgr_GMPF_NFC_IMX35_BBT : public BBMgr_MpfTable {
public:
    BBMgr_GMPF_NFC_IMX35_BBT(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_MpfTable(p, markOffset, kImx35) {}
    BB_SCHEME_CONSTRUCT(BBMgr_GMPF_NFC_IMX35_BBT)
};

BB_SCHEME_REGISTER(BBMgr_GMPF_NFC_IMX35_BBT, 0xDC, "Generic MPF NFC BBT ECC",
                   "..\\BBMgr_GMPF_NFC_IMX35_BBT")
