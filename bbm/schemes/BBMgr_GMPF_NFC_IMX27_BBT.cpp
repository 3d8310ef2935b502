// Partitioned family with stored tables, i.MX27 form: "Generic MPF IMX27 BBT". The sibling
// of "Generic MPF NFC_IMX_ECC & BBT" with the same page layout (states in the first
// main-words / 4 bytes, signature at n, i.MX NFC codes at n + 6), but the pair is built
// here on an erased page: the top four blocks lie above every partition (the last one must
// end at dev - 5 or lower), the main table and its mirror go to the first two good blocks
// among them, both pre-programmed, and pages above 0 of those blocks are not written. Every
// partition is skip-mapped. The reader also takes the mirror and stops once every socket
// has a table.
#include "BBMgr_MpfTable.h"

#include "EccHamming.h"

namespace {

const StoredBbtFormat kPairTable = {
    0, true,               // "Bbt0"/"1tbB" at n (Resolve), version n + 4, 0xFF at n + 5
    0, 0,
    0xFFFFFFFFu, 0, 0,     // states in bytes 0 .. n - 1 (Resolve)
    &ImxNfcSectorEcc, 5,
    1, 0, 6, 0,            // one code: bytes 0-511 and n .. n + 2, at n + 6
    StoredBbtFormat::CODELOG_NONE,
    false, true, false,    // signature at main words / 4; an erased page
    false, {NULL, NULL}, false, false,
    StoredBbtFormat::SWAP_BEFORE_CODE, StoredBbtFormat::LINES_QUIET, StoredBbtFormat::OWN_NONE,
    true,                  // the mirror stands in for a missing main table
};

const MpfTableVariant kImx27 = [] {
    MpfTableVariant v = {
        "GMPF_NFC_IMX_ECC",
        "BBMgr_GMPF_NFC_IMX27_BBT was built on %s %s",
        NULL, false, 0, false,
        &kPairTable, true, 2, false,
        MpfTableVariant::SELF_NUMBER, 0,
    };
    v.place = MpfTableVariant::PLACE_RESERVED_TOP4;
    v.listing = MpfTableVariant::LIST_DEBUG_PARTS;
    v.debugRule = MpfTableVariant::DEBUG_PRESET0;
    v.pageLines = MpfTableVariant::PAGELINES_NONE;
    v.otherPages = MpfTableVariant::OTHERS_SKIPPED;
    v.preProgFmt = "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ";
    v.searchLine = "GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#%d %x";
    return v;
}();

}  // namespace

class BBMgr_GMPF_NFC_IMX27_BBT : public BBMgr_MpfTable {
public:
    BBMgr_GMPF_NFC_IMX27_BBT(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_MpfTable(p, markOffset, kImx27) {}
    BB_SCHEME_CONSTRUCT(BBMgr_GMPF_NFC_IMX27_BBT)
};

BB_SCHEME_REGISTER(BBMgr_GMPF_NFC_IMX27_BBT, 0x10E, "Generic MPF IMX27 BBT",
                   "..\\BBMgr_GMPF_NFC_IMX27_BBT")
