// Partitioned family with stored tables: the template with a Xilinx controller's table page
// (2048 + 64-byte pages only): block states from byte 0 without a gap, "Bbt0"/"1tbB" at
// spare byte 8 (where MTD's default layout has the pattern, version at spare byte 12), the
// controller's three-byte code of every 512 bytes in spare bytes 52-63. The two table
// blocks are pre-programmed (an image that ends below them still gets its tables); no
// table is read back (marks are read under table-style detection).
#include "BBMgr_MpfTable.h"
#include "EccHamming.h"

namespace {

const StoredBbtFormat kXilinxTable = {
    2056, true,          // "Bbt0" at 2056, version 2060, filler 2061-2062
    0, 0,
    8192, 2112, 2112,    // states of 8192 blocks in bytes 0-2047
    &Compute512_Xil, 3,
    0, 512, 2100, 3,     // chunk c: data from 512c, code at 2100 + 3c
    StoredBbtFormat::CODELOG_CHUNKS,
};

const MpfTableVariant kXilinx = {
    "BBMgr_GMPF_Xilinx_ECC_BBT",
    "BBMgr_GMPF_Xilinx_ECC_BBT was built on %s %s    Bbt-P?:%d dbg:%d",
    "BBT Enabled", true, 0, false,
    &kXilinxTable, false, 2, true,
    MpfTableVariant::SELF_NOT_USED, 0,
};

}  // namespace

class BBMgr_GMPF_Xilinx_ECC_BBT : public BBMgr_MpfTable {
public:
    BBMgr_GMPF_Xilinx_ECC_BBT(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_MpfTable(p, markOffset, kXilinx) {}
    BB_SCHEME_CONSTRUCT(BBMgr_GMPF_Xilinx_ECC_BBT)
};

BB_SCHEME_REGISTER(BBMgr_GMPF_Xilinx_ECC_BBT, 0x121, "Generic MPF NFC BBT ECC",
                   "..\\BBMgr_GMPF_Xilinx_ECC_BBT")
