// Partitioned family with stored tables: "MPF MECC", the template in its fullest form. In
// table layout ("BBT Enabled" 0) the last used partition holds the main table and its
// mirror, each page 0 carrying the "Bbt0"/"1tbB" table in 528-byte sectors (states in the
// data bytes of sectors 0 and 1, signature in sector 0's spare bytes 0-4, the four-byte
// parity code at spare byte 7 of each sector); both table blocks are pre-programmed, and
// the main table is read back at power-up under table-style detection.
#include "BBMgr_MpfTable.h"
#include "EccHamming.h"

namespace {

const StoredBbtFormat kMeccTable = {
    512, true,           // "Bbt0" at 512, version 516, filler 517-518
    2048, 16,            // blocks from 2048 on skip sector 0's spare bytes
    4096, 1056, 0,       // two sectors of states
    &ComputeECC_V1, 4,
    2, 528, 519, 528,    // sector c: data from 528c, code at 519 + 528c
    StoredBbtFormat::CODELOG_SECTORS,
};

const MpfTableVariant kMecc = {
    "BBMgr_MPF_MECC",
    "BBMgr_MPF_MECC was built on %s %s    Bbt-P?:%d dbg:%d",
    "BBT Enabled", true, 0, false,
    &kMeccTable, true, 2, false,
    MpfTableVariant::SELF_NUMBER, 0,
};

}  // namespace

class BBMgr_MPF_MECC : public BBMgr_MpfTable {
public:
    BBMgr_MPF_MECC(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_MpfTable(p, markOffset, kMecc) {}
    BB_SCHEME_CONSTRUCT(BBMgr_MPF_MECC)
};

BB_SCHEME_REGISTER(BBMgr_MPF_MECC, 0xEA, "MPF MECC", "..\\BBMgr_MPF_MECC")
