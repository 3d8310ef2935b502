// Partitioned family with stored tables: "MPF - Davinci", the template without a table and
// with a boot area below the "Kernel Block #": partitions 1 and 2 keep bad blocks in place
// (failing a socket only when a partition has no good block at all), a boot-area page is
// not written on a socket where the block it lands on is bad, the blank check leaves those
// sockets out too, and page 0 of block 1 must carry the boot signature.
#include "BBMgr_MpfTable.h"

#include "AlgorithmTypes.h"
#include "ErrorCodes.h"

namespace {

const MpfTableVariant kDaVinci = {
    "BBMgr_MPF_DaVinci",
    "BBMgr_MPF_DaVinci was built on %s %s    Bbt-P?:%d dbg:%d",
    "Kernel Block #", false, 50, false,
    NULL, false, 0, false,
    MpfTableVariant::SELF_NOT_USED_DEBUG, 2,
};

}  // namespace

class BBMgr_MPF_DaVinci : public BBMgr_MpfTable {
public:
    BBMgr_MPF_DaVinci(const BB_SCHEME_PARAMS& p, ULONG markOffset)
        : BBMgr_MpfTable(p, markOffset, kDaVinci) {}
    BB_SCHEME_CONSTRUCT(BBMgr_MPF_DaVinci)

    // 7: boot-area rules.
    void PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    // 26: the blank check asks page 0 of every block which sockets take part.
    int BBMDisturbBlankCheck() override { return 1; }
};

void BBMgr_MPF_DaVinci::PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                                    ImagePageInfo& info) {
    BBMgr_MpfTable::PageDataGet(blk, pg, mode, data, info);
    const ULONG kernel = m_tableSwitch;
    if (blk >= kernel) return;
    // The blank check hands erased pages, not the image: no signature to test there.
    if (blk == 1 && pg == 0 && OperationGet() != AlgorithmTypes::BLANK_CHECK) {
        const UCHAR* d = data[0];
        if (d[1] != 0 && d[2] != 0 && d[3] != 0 && d[1] != 0xED && d[2] != 0xAC && d[3] != 0xA1) {
            Post("Image does not have proper Signature- %2X %2X %2X %2X!", d[1], d[2], d[3], d[4]);
            BB_RAISE(ERR_BAD_DATA, "Signature missing in image.");
        }
    }
    // By the block the page lands on: a bad block the skip moved away keeps its page.
    for (ULONG s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_dwBlockMap[s] == NULL) continue;
        const ULONG phys = m_dwBlockMap[s][blk];
        if (phys == 0xFFFFFFFFu || !ListedBad(s, phys)) continue;
        mode = DATA_MODE_PER_DUT;
        data[s] = NULL;
        if (m_debug != 0 && pg == 0)
            Post("Device bad block igored DUT %x block#: %x", unsigned(SocketNumChange(s + 1)),
                 unsigned(blk));
    }
}

BB_SCHEME_REGISTER(BBMgr_MPF_DaVinci, 0x11C, "MPF - Davinci", "..\\BBMgr_MPF_DaVinci")
