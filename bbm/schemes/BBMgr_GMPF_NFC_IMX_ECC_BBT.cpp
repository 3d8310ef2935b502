// Partitioned family with stored tables, i.MX NFC form: "Generic MPF NFC_IMX_ECC & BBT".
// No "BBT Enabled": the table is always written, and only the main table, from the image's
// own page 0 of logical dev - 1 (which must begin "Bbt0" 01 FF): per socket its first
// main-words / 4 bytes become the socket's block states, the signature moves to byte n =
// main words / 4 (where the controller's sector spare bytes are on a 2048-byte page) and
// the i.MX NFC Hamming codes follow at n + 6. The table partition's image blocks are
// selected from its Start, the table block placed at its highest good block (and always
// selected, so that it is written whatever the Length). The image must reach the whole
// table block: one that ends first is refused (553), as it carries no table page. The
// reader takes the main table only; a table marking its own block changes nothing.
#include "BBMgr_MpfTable.h"

#include <cstdlib>
#include <cstring>

#include "BBImageEnd.h"
#include "EccHamming.h"
#include "ErrorCodes.h"

namespace {

const StoredBbtFormat kImageTable = {
    0, true,               // "Bbt0" at n (Resolve), version n + 4, 0xFF at n + 5
    0, 0,
    0xFFFFFFFFu, 0, 0,     // states in bytes 0 .. n - 1 (Resolve): 4n blocks
    &ImxNfcSectorEcc, 5,
    1, 0, 6, 0,            // one code: bytes 0-511 and n .. n + 2, at n + 6
    StoredBbtFormat::CODELOG_NONE,
    false, true, true,     // signature at main words / 4; the image's page
    false, {NULL, NULL}, false, false,
    StoredBbtFormat::SWAP_BEFORE_CODE, StoredBbtFormat::LINES_QUIET, StoredBbtFormat::OWN_NONE,
    false,
};

const MpfTableVariant kImxEcc = [] {
    MpfTableVariant v = {
        "GMPF_NFC_IMX_ECC",
        "BBMgr_GMPF_NFC_IMX_ECC_BBT was built on %s %s",
        NULL, false, 0, false,
        &kImageTable, true, 1, false,
        MpfTableVariant::SELF_NUMBER, 0,
    };
    v.mainOnly = true;
    v.lastFromStart = true;
    v.listing = MpfTableVariant::LIST_DEBUG;
    v.debugRule = MpfTableVariant::DEBUG_PRESET0;
    v.pageLines = MpfTableVariant::PAGELINES_NONE;
    v.preProgFmt = "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ";
    v.searchLine = "GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#%d %x";
    return v;
}();

const UCHAR kImageSig[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};

}  // namespace

class BBMgr_GMPF_NFC_IMX_ECC_BBT : public BBMgr_MpfTable {
public:
    BBMgr_GMPF_NFC_IMX_ECC_BBT(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_MpfTable(p, markOffset, kImxEcc) {}
    BB_SCHEME_CONSTRUCT(BBMgr_GMPF_NFC_IMX_ECC_BBT)

    // 7: the image's table page must carry the signature before it is rewritten.
    void PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override {
        if (m_dev_blocks >= 1 && blk >= m_dev_blocks - 1 && pg == 0) {
            if (!ImageHoldsBlock(blk)) {
                // An image that ends before the end of the table block carries no table
                // page there (the algorithm hands an erased stand-in): no table to build.
                Post("BB-TABLE not found in image.bin - %d", int(pg));
                BB_RAISEF(ERR_ALG_FAILED,
                          "The image ends before the end of block %u, whose page 0 must be the "
                          "table page (\"Bbt0\").",
                          unsigned(blk));
            }
            BadBlockMgr::PageDataGet(blk, pg, mode, data, info);
            if (std::memcmp(data[0], kImageSig, sizeof kImageSig) != 0) {
                Post("BB-TABLE not found in image.bin - %d", int(pg));
                BB_RAISE(ERR_BAD_DATA, "Bbt0 Signature not found in image.bin");
            }
        }
        BBMgr_MpfTable::PageDataGet(blk, pg, mode, data, info);
    }

private:
    // The whole block, as the algorithm judges a pre-programmed block: one the image ends
    // inside gets an erased stand-in.
    bool ImageHoldsBlock(ULONG blk) {
        unsigned long long size = 0;
        if (!BBImageBytes(*this, &size)) return true;  // no size given: the page is the image's
        return size >= (unsigned long long)(blk + 1) * m_pages_per_blk * m_page_bytes2;
    }
};

BB_SCHEME_REGISTER(BBMgr_GMPF_NFC_IMX_ECC_BBT, 0xAD, "Generic MPF NFC_IMX_ECC & BBT",
                   "..\\BBMgr_GMPF_NFC_IMX_ECC_BBT")
