// Region skips, three partitions: boot code from block 0, tokens from TS, the OS image from
// OS to the device end, each skipping only its own bad blocks. The last blocks of the first
// two partitions are reserves that the image does not fill (they are left out of the program
// selection) and that absorb the partition's bad blocks; the OS image partition takes what is
// left of the device's bad-block allowance at the device end.
#include <cstdio>

#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "RegionSkip.h"

class BBMgr_DornMP : public BadBlockMgr {
public:
    BBMgr_DornMP(const BB_SCHEME_PARAMS& p, ULONG markOffset) : BadBlockMgr(p, markOffset) {
        dbgprintf("BBMgr_DornMP: contruct\n");
    }
    BB_SCHEME_CONSTRUCT(BBMgr_DornMP)

    void Initialize() override {
        BadBlockMgr::Initialize();
        Required("DMP: BootCode Parition MaxBB", &m_dwBootCodeMaxBB,
                 "Missed Special Feature 'DMP: BootCode Parition MaxBB'");
        Required("DMP: Tokens Parition MaxBB", &m_dwTokensMaxBB,
                 "Missed Special Feature 'DMP: Tokens Parition MaxBB'");
        Required("DMP: Tokens Parition Physical Block starts", &m_dwTokensPhyStartBlock,
                 "Missed DMP: Tokens Parition Physical Block starts'");
        Required("DMP: OS Image Parition Physical Block starts", &m_dwOSImagePhyStartBlock,
                 "Missed DMP: OS Image Parition Physical Block starts'");
        const ULONG ts = m_dwTokensPhyStartBlock, os = m_dwOSImagePhyStartBlock;
        if (m_dwBootCodeMaxBB > ts)
            BB_RAISE(ERR_ALG_FAILED, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock");
        // OS below TS would make the tokens partition's size wrap; OS past the device would
        // put the tokens reserve off the device.
        if (os < ts)
            BB_RAISE(ERR_ALG_FAILED, "ERROR: m_dwOSImagePhyStartBlock<m_dwTokensPhyStartBlock");
        if (os > m_dev_blocks)
            BB_RAISE(ERR_ALG_FAILED, "ERROR: m_dwOSImagePhyStartBlock>m_dev_blocks");
        if (m_dwTokensMaxBB >= os - ts)
            BB_RAISE(ERR_ALG_FAILED,
                     "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock");

        for (ULONG b = ts - m_dwBootCodeMaxBB; b < ts; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
        for (ULONG b = os - m_dwTokensMaxBB; b < os; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
        m_flashapi_p->BlockSelectCommit();
        dbgprintf("BBMgr_DornMP::Initialize ()\n");
        dbgprintf("BCPMAXBB=#%d, TPMAXBB=#%d,TPBS=#%d,OPBS=#%d\n", int(m_dwBootCodeMaxBB),
                  int(m_dwTokensMaxBB), int(m_dwTokensPhyStartBlock),
                  int(m_dwOSImagePhyStartBlock));
    }

    int BlockNumTranslate(ULONG logical, ULONG* phys) override {
        const ULONG ts = m_dwTokensPhyStartBlock, os = m_dwOSImagePhyStartBlock;
        if (InReserve(logical)) {
            // Reserve blocks are not programmed; they all name the highest block that is
            // good on every socket.
            ULONG b = m_dev_blocks - 1;
            while (b > 0 && BadOnAny(b)) --b;
            if (NumBlocksProgGet() > b)
                BB_RAISE(ERR_ALG_FAILED,
                         "Too many BadBlocks ERROR: Please use another chip to load!");
            for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = b;
            return 0;
        }
        const ULONG start = logical < ts ? 0 : logical < os ? ts : os;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i)
            phys[i] = regionskip::OnDevice(*this, i, SkipMap(i, logical, start));
        return 0;
    }

    ULONG NumBlocksProgGet() override {
        // The two reserves are counted in the logical range; the rest of the allowance
        // stays at the device end for the OS image partition.
        const ULONG fit = m_dev_blocks - m_blk_bad_max + m_dwTokensMaxBB + m_dwBootCodeMaxBB;
        return m_img_blocks < fit ? m_img_blocks : fit;
    }
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }

    int BadBlocksReadNotify() override {
        int result = BadBlockMgr::BadBlocksReadNotify();
        if (result != 0) return result;
        const ULONG ts = m_dwTokensPhyStartBlock, os = m_dwOSImagePhyStartBlock;
        // Room behind the OS image data for the socket's bad blocks from OS on; none when
        // the logical range itself runs past the device (reserves above the allowance).
        const ULONG prog = NumBlocksProgGet();
        const ULONG osRoom = prog <= m_dev_blocks ? m_dev_blocks - prog : 0;
        const bool osOverrun = prog > m_dev_blocks;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
            char msg[100];
            const ULONG boot = regionskip::BadCount(*this, i, 0, ts);
            const ULONG tokens = regionskip::BadCount(*this, i, ts, os);
            const ULONG osBad = regionskip::BadCount(*this, i, os, 0xFFFFFFFFu);
            if (m_bad_listed[i] > m_blk_bad_max)
                std::snprintf(msg, sizeof(msg),
                              "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                              int(m_bad_listed[i]), int(SocketNumChange(i + 1)),
                              int(m_blk_bad_max));
            else if (boot > m_dwBootCodeMaxBB)
                std::snprintf(msg, sizeof(msg),
                              "There are too many bad blocks#%d in bootcode partition on DUT%d \n",
                              int(boot), int(i));
            else if (tokens > m_dwTokensMaxBB)
                std::snprintf(msg, sizeof(msg),
                              "There are too many bad blocks#%d in tokens partition on DUT%d \n",
                              int(tokens), int(i));
            else if (prog > os && (osOverrun || osBad > osRoom))
                std::snprintf(msg, sizeof(msg),
                              "There are too many bad blocks#%d in OS image partition on DUT%d \n",
                              int(osBad), int(i));
            else
                continue;
            result |= regionskip::FailSocket(*this, i, msg);
        }
        return result;
    }

    ~BBMgr_DornMP() override { dbgprintf("BBMgr_DornMP: dtor\n"); }

    ULONG m_dwBootCodeMaxBB = 0;        // boot code reserve = bad blocks it may hold
    ULONG m_dwTokensMaxBB = 0;          // tokens reserve = bad blocks it may hold
    ULONG m_dwTokensPhyStartBlock = 0;  // TS
    ULONG m_dwOSImagePhyStartBlock = 0; // OS

private:
    void Required(const char* key, ULONG* value, const char* missing) {
        if (!m_flashapi_p->SpecialFeatureGet(key, value)) BB_RAISE(ERR_ALG_FAILED, missing);
    }
    bool InReserve(ULONG l) const {
        const ULONG ts = m_dwTokensPhyStartBlock, os = m_dwOSImagePhyStartBlock;
        return (l < ts && l >= ts - m_dwBootCodeMaxBB) || (l < os && l >= os - m_dwTokensMaxBB);
    }
    bool BadOnAny(ULONG b) const {
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i)
            if (regionskip::IsBad(*this, i, b)) return true;
        return false;
    }
};

BB_SCHEME_REGISTER(BBMgr_DornMP, 0x5d, "Dorn MultiPartition", "BBMgr_Dorn_MultiPartition")
