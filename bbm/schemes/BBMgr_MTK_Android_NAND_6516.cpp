// Skip with one extra logical block, 6516 form: "MTK Android Nand Writer 6516". The extra
// block always lands in the device's last block, where the target's re-mark mechanism
// looks for:
//   pages 0, 1, ppb-2, ppb-4   "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!" and a zero byte
//                              at 0, 0xFF elsewhere but 0x00 at spare byte 2 x "BB: mark
//                              position" (absent or 0x0FFFFFFF: 24); on a 16-bit bus the
//                              first 42 bytes swapped pairwise
//   page ppb-1                 per socket its listed bad blocks, 32-bit big-endian from
//                              offset 0, 0x00 elsewhere (spare included)
//   other pages                0xFF
// These pages live in the scheme's own buffers: the host's image stays as it is, and the
// extra block needs no image block (it lies beyond the image whenever the image is no
// larger than the device less the allowed bad blocks). The host's windows end with its
// image, so the extra block is the scheme's one pre-programmed block: written and verified
// before the job proper wherever the image ends. A socket whose last block is bad, or whose
// last ordinary logical block reaches it, fails at acceptance.
#include <cstdio>
#include <cstring>

#include "BBFlashField.h"
#include "BBHostMem.h"
#include "BBMgr_SkipPlusOne.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "RegionSkip.h"

namespace {
const char kMarker[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";  // 40 characters and NUL
constexpr ULONG kMarkerBytes = sizeof(kMarker);
constexpr ULONG kMarkPosDefault = 24;
constexpr ULONG kMarkPosAsDefault = 0x0FFFFFFF;
const char* const kMarkPosKey = "BB: mark position";
}  // namespace

class BBMgr_MTK6516 : public BBMgr_SkipPlusOne {
public:
    using BBMgr_SkipPlusOne::BBMgr_SkipPlusOne;
    BB_SCHEME_CONSTRUCT(BBMgr_MTK6516)

    void Initialize() override {
        BadBlockMgr::Initialize();
        ULONG pos = kMarkPosDefault;
        m_flashapi_p->SpecialFeatureGet(kMarkPosKey, &pos);
        if (pos == kMarkPosAsDefault) pos = kMarkPosDefault;
        if (u64(pos) * 2 >= m_spare_bytes)
            BB_RAISEF(ERR_ALG_FAILED, "%s: %u puts the re-mark byte past the %u spare bytes.",
                      kMarkPosKey, unsigned(pos), unsigned(m_spare_bytes));
        m_MarkPos = pos;
        // The list page holds every block a socket may list.
        if (u64(m_blk_bad_max) * 4 > m_page_bytes || m_page_bytes < kMarkerBytes + 1)
            BB_RAISEF(ERR_ALG_FAILED, "MTK 6516: a %u-byte page cannot list %u bad blocks.",
                      unsigned(m_page_bytes), unsigned(m_blk_bad_max));
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            if (m_ListBuf[i] == NULL) m_ListBuf[i] = BB_HOST_ALLOC(m_page_bytes, 0);
        if (m_MarkPage == NULL) m_MarkPage = BB_HOST_ALLOC(m_page_bytes, 0xFF);
        if (m_ErasedPage == NULL) m_ErasedPage = BB_HOST_ALLOC(m_page_bytes, 0xFF);
        std::memset(m_MarkPage, 0xFF, m_page_bytes);
        std::memcpy(m_MarkPage, kMarker, kMarkerBytes);
        m_MarkPage[m_main_bytes + 2 * m_MarkPos] = 0x00;
        if (m_dev_word_size == 2) SwapBuff(m_MarkPage, kMarkerBytes);

        m_LastLogicalBlk = NumBlocksProgGet() - 1;
        m_flashapi_p->BlockSelectSet(1, m_LastLogicalBlk, 1);
        m_flashapi_p->BlockSelectCommit();
        dbgprintf("BBMgr_MTK6516::Initialize\n");
    }

    int BadBlocksReadNotify() override {
        m_bSetBBTable = 0;
        int r = BadBlockMgr::BadBlocksReadNotify();
        dbgprintf("MARK = %s\n", kMarker);
        m_bSetBBTable = 1;
        dbgprintf("m_bSetBBTable = %d\n", int(m_bSetBBTable));
        if (r != 0) return r;
        // The extra block takes the last block whatever it is: a bad one there, or the
        // block before the extra one pushed onto it, would lose the re-mark pages.
        const ULONG last = m_dev_blocks - 1;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
            char msg[100];
            if (regionskip::IsBad(*this, i, last)) {
                std::snprintf(msg, sizeof(msg), "Re-mark block %u is bad on Skt%d", unsigned(last),
                              int(SocketNumChange(i + 1)));
            } else if (m_LastLogicalBlk != 0 && SkipMap(i, m_LastLogicalBlk - 1, 0) >= last) {
                std::snprintf(msg, sizeof(msg), "Logical block %u reaches the re-mark block %u on Skt%d",
                              unsigned(m_LastLogicalBlk - 1), unsigned(last), int(SocketNumChange(i + 1)));
            } else {
                continue;
            }
            r |= regionskip::FailSocket(*this, i, msg);
        }
        return r;
    }

    // 44: the extra block on the last block of every socket, the others skipped.
    int BlockNumTranslate(ULONG logical, ULONG* phys, ULONG start) override {
        if (logical == m_LastLogicalBlk) {
            for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = m_dev_blocks - 1;
            return 0;
        }
        return BBMgr_Skip::BlockNumTranslate(logical, phys, start);
    }
    using BBMgr_SkipPlusOne::BlockNumTranslate;

    void PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override {
        const ULONG ppb = m_pages_per_blk;
        if (blk != m_LastLogicalBlk || (pg == ppb - 1 && !m_bSetBBTable)) {
            BadBlockMgr::PageDataGet(blk, pg, mode, data, info);
            mode = DATA_MODE_SAME;
            return;
        }
        if (pg >= ppb) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
        mode = DATA_MODE_SAME;
        UCHAR* page = m_ErasedPage;
        if (pg == 0 || pg == 1 || pg == ppb - 2 || pg == ppb - 4) page = m_MarkPage;
        if (pg == ppb - 1) {
            mode = DATA_MODE_PER_DUT;
            for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
                UCHAR* list = m_ListBuf[i];
                std::memset(list, 0, m_page_bytes);
                const ULONG n = m_bad_list[i] != NULL ? m_bad_listed[i] : 0;
                for (ULONG j = 0; j < n && j < m_list_capacity && 4 * (j + 1) <= m_page_bytes; ++j)
                    BBPut32BE(list + 4 * j, m_bad_list[i][j].block);
                data[i] = list;
            }
            return;
        }
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = page;
    }

    int NeedBBMStyleErase() override { return 1; }

    // 22/23: the extra block, on the last block of every socket.
    ULONG GetNumBlocksPreProg() override { return 1; }
    int GetPreProgBlock(ULONG index, ULONG* phys) override {
        (void)index;
        BlockNumTranslate(m_LastLogicalBlk, phys, 0);
        return int(m_LastLogicalBlk);
    }

    ~BBMgr_MTK6516() override {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) BBHostFree(m_flashapi_p, m_ListBuf[i]);
        BBHostFree(m_flashapi_p, m_MarkPage);
        BBHostFree(m_flashapi_p, m_ErasedPage);
        dbgprintf("BBMgr_MTK6516: dtor\n");
    }

    UCHAR m_bSetBBTable = 0;
    ULONG m_MarkPos = kMarkPosDefault;
    UCHAR* m_ListBuf[MAX_SOCKET_NUM] = {};
    UCHAR* m_MarkPage = NULL;    // the re-mark page, shared by the sockets
    UCHAR* m_ErasedPage = NULL;  // 0xFF
};

BB_SCHEME_REGISTER(BBMgr_MTK6516, 0xee, "MTK Android Nand Writer 6516", "..\\BBMgr_MTK_Android_NAND_6516")
