// "File System style": the top X = m_blk_bad_max blocks are a reserved area; every other
// block keeps its number and each listed bad block gets a replacement from the reserve (the
// next block not listed, counted up from its start, so bad reserve blocks are passed). The
// target's file system reads the pairs from page 0 of block 0, behind the image's first 8
// bytes:
//   8 + 4k   listed block k, 16-bit      10 + 4k   its replacement, 16-bit
//   the rest of the page, spare included, 0xFF
// Values little-endian; high byte first on a 16-bit device when job option 8 is 0.
// Block 0 must be good: the scheme forces the required good area to block 0 alone.
#include <cstdio>
#include <cstring>

#include "BBFlashField.h"
#include "BBHostMem.h"
#include "BBReserveWalk.h"
#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "Kernel.h"

namespace {
constexpr ULONG kPairsOffset = 8;
}

class BBMgrFS : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    BB_SCHEME_CONSTRUCT(BBMgrFS)

    void Initialize() override {
        m_flashapi_p->EvtLogPost("No image page get.\n");
        m_usRBABlkAmount = m_blk_bad_max;
        BadBlockMgr::Initialize();
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (m_FSMap_p[i] == NULL) {
                m_FSMap_p[i] = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(m_page_bytes));
                if (m_FSMap_p[i] == NULL) BB_RAISE(ERR_ALG_FAILED, "Allocation of FS map Failed.");
            }
            std::memset(m_FSMap_p[i], 0xFF, m_page_bytes);
            if (m_OutPage_p[i] == NULL) {
                m_OutPage_p[i] = static_cast<UCHAR*>(m_flashapi_p->MemAlloc(m_page_bytes));
                if (m_OutPage_p[i] == NULL) BB_RAISE(ERR_ALG_FAILED, "Allocation of FS map page 0 Failed.");
            }
        }
        // The table lives in block 0: its socket check replaces the job's good area.
        m_good_area_start = 0;
        m_good_area_blocks = 1;

        const ULONG D = m_dev_blocks, X = m_blk_bad_max;
        m_usRBAStartNo = X < D ? D - X : 0;
        char msg[100];
        std::snprintf(msg, sizeof msg, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d", int(m_usRBAStartNo),
                      int(m_usRBABlkAmount));
        m_flashapi_p->EvtLogPost(msg);
        std::snprintf(msg, sizeof msg, "m_usUBAStartNo=%d", 0);
        m_flashapi_p->EvtLogPost(msg);
        if (m_img_blocks > D) BB_RAISE(ERR_ALG_FAILED, "Image blks exceed device blks");
        if (D == 0) BB_RAISE(ERR_ALG_FAILED, "UBA area exceeds device size.");
        if (m_usRBAStartNo == 0) BB_RAISE(ERR_ALG_FAILED, "UBA start block is in RBA area.");

        const u64 max = u64(m_page_bytes) * (D - X) * m_pages_per_blk;
        const ULONG maxBytes = max > 0xFFFFFFFFu ? 0xFFFFFFFFu : ULONG(max);
        // The whole value: as an int, 2 GB and more would read as a negative size.
        std::snprintf(msg, sizeof msg, "Max user data size = %llu bytes", static_cast<unsigned long long>(max));
        m_flashapi_p->EvtLogPost(msg);
        UserDataSizeCheck(maxBytes);
    }

    // A listed block goes to its replacement (none when its socket failed); the others keep
    // their number below the reserve. Blocks from the reserve start on would land past the
    // device end: none.
    int BlockNumTranslate(ULONG logical, ULONG* phys) override {
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
            phys[i] = logical < m_usRBAStartNo ? logical : BB_NO_BLOCK;
            for (ULONG k = 0; k < m_bad_listed[i]; ++k)
                if (m_bad_list[i][k].block == logical) {
                    const ULONG r = m_bad_list[i][k].replacement;
                    phys[i] = r != 0 && r < m_dev_blocks ? r : BB_NO_BLOCK;
                    break;
                }
        }
        return 0;
    }

    ULONG NumBlocksProgGet() override { return m_img_blocks < m_usRBAStartNo ? m_img_blocks : m_usRBAStartNo; }
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }

    void PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override {
        BadBlockMgr::PageDataGet(blk, pg, mode, data, info);
        if (blk != 0 || pg != 0) {
            mode = DATA_MODE_SAME;
            return;
        }
        const UCHAR* image = data[0];
        mode = DATA_MODE_PER_DUT;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            // Only the image's first bytes survive the map: one page of copying, not two.
            std::memcpy(m_OutPage_p[i], image, kPairsOffset);
            std::memcpy(m_OutPage_p[i] + kPairsOffset, m_FSMap_p[i] + kPairsOffset,
                        m_page_bytes - kPairsOffset);
            data[i] = m_OutPage_p[i];
        }
    }

    void PageDataGetRead(ULONG blk, ULONG pg, UCHAR*& data, ImagePageInfo& info) override {
        DATA_MODE_E mode;
        UCHAR* d[MAX_SOCKET_NUM];
        BadBlockMgr::PageDataGet(blk, pg, mode, d, info);
        data = d[0];
    }

    int BadBlocksReadNotify() override {
        const int r = BadBlockMgr::BadBlocksReadNotify();
        if (r != 0) return r;
        return BMPBufferGenerate();
    }

    ~BBMgrFS() override {
        dbgprintf("BBMgrFS: dtor\n");
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            BBHostFree(m_flashapi_p, m_FSMap_p[i]);
            BBHostFree(m_flashapi_p, m_OutPage_p[i]);
        }
    }

private:
    int BMPBufferGenerate() {
        int result = 0;
        const bool highFirst = m_dev_word_size == 2 && m_flashapi_p->JobOptionGet(8) == 0;
        const ULONG capacity = m_page_bytes > kPairsOffset ? (m_page_bytes - kPairsOffset) / 4 : 0;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
            BadBlkTable* list = m_bad_list[i];
            const ULONG n = m_bad_listed[i];
            char msg[100];
            UCHAR* map = m_FSMap_p[i];
            std::memset(map + kPairsOffset, 0xFF, m_page_bytes - kPairsOffset);
            if (BBListHas(list, n, 0)) {
                std::snprintf(msg, sizeof msg, "Block 0 for map table is bad on DUT%d.", int(i + 1));
                m_flashapi_p->EvtLogPost(msg);
                if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << i), 0, 0) == 0)
                    result = 1;
            }
            // Outside the format: the target would take a cut table for the whole one.
            if (n > capacity) {
                std::snprintf(msg, sizeof msg, "%u bad blocks do not fit the map page on DUT%d.",
                              unsigned(n), int(i + 1));
                for (ULONG k = 0; k < n; ++k) list[k].replacement = 0;
                result |= BBSocketFail(*this, i, msg);
                continue;
            }
            BBReserveWalk walk(list, n, m_usRBAStartNo, m_dev_blocks - 1, BBReserveWalk::UP);
            bool shortOf = false;
            for (ULONG k = 0; k < n; ++k) {
                ULONG r = 0;
                if (shortOf || !walk.Next(&r)) {
                    shortOf = true;
                    r = 0;  // no block: never one at or past the device end
                }
                list[k].replacement = r;
            }
            if (shortOf) {
                std::snprintf(msg, sizeof msg, "No good reserved block left for DUT%d.", int(i + 1));
                for (ULONG k = 0; k < n; ++k) list[k].replacement = 0;
                result |= BBSocketFail(*this, i, msg);
                continue;
            }
            for (ULONG k = 0; k < n; ++k) {
                UCHAR* e = map + kPairsOffset + 4 * k;
                Put16(e, list[k].block, highFirst);
                Put16(e + 2, list[k].replacement, highFirst);
            }
        }
        return result;
    }

    static void Put16(UCHAR* p, ULONG v, bool highFirst) {
        if (highFirst)
            BBPut16BE(p, v);
        else
            BBPut16LE(p, v);
    }

    ULONG m_usRBAStartNo = 0;
    ULONG m_usRBABlkAmount = 0;
    UCHAR* m_FSMap_p[MAX_SOCKET_NUM] = {};
    UCHAR* m_OutPage_p[MAX_SOCKET_NUM] = {};
};

BB_SCHEME_REGISTER(BBMgrFS, 0xb, "File System style", "..\\BBMgr_FS")
