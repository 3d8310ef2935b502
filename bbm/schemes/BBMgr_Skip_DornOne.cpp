// "Skip DornOne": plain skip from block 0, and per socket the device's bad-block list for
// the target in page 15 of logical block 0:
//   0      CE FA AD BA
//   4      count n, little-endian
//   8      n bad blocks, 32-bit little-endian, ascending
//   8+4n   AF DE FE CA, the rest of the page 0xFF
//   spare  the CRC of the main area, little-endian, at spare bytes 1-4 on 2048-word pages
//          (byte 0 is the bad-block mark there) and at 0-3 otherwise
// The CRC is the target's MSB-first CRC over the whole main area read as a running
// register (first word complemented, the rest shifted through): CRC-32/BZIP2 of all but the
// last four bytes, XOR those four read big-endian. A device with more than two bad blocks
// among blocks 0-3 is refused: the target's loader cannot start from it.
#include <cstdio>
#include <cstring>

#include "BBFlashField.h"
#include "BBHostMem.h"
#include "BadBlockMgr.h"
#include "Crc.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "RegionSkip.h"

namespace {
constexpr ULONG kHeadMagic = 0xCEFAADBAu;
constexpr ULONG kTailMagic = 0xAFDEFECAu;
constexpr ULONG kListPage = 15;
constexpr ULONG kEarlyBlocks = 4;    // blocks 0-3
constexpr ULONG kEarlyAllowed = 2;

const Crc& ListCrc() {
    static const Crc c(Crc::Params{32, 0x04C11DB7u, false, false, 0xFFFFFFFFu, 0xFFFFFFFFu});
    return c;
}
}  // namespace

class BBMgr_Skip_DornOne : public BadBlockMgr {
public:
    BB_SCHEME_CONSTRUCT(BBMgr_Skip_DornOne)

    // The algorithm asks the mark offset before Initialize, so it is known from the start.
    BBMgr_Skip_DornOne(const BB_SCHEME_PARAMS& p, ULONG mark) : BadBlockMgr(p, mark) {
        m_bbmark_offset = m_main_words == 2048 ? 0 : 5;
    }

    void Initialize() override {
        m_dwHeadMagic = kHeadMagic;
        m_dwTailMagic = kTailMagic;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            m_dwBadCount[i] = 0;
            if (m_pListPage[i] == NULL) m_pListPage[i] = BB_HOST_ALLOC(m_page_bytes, 0xFF);
            std::memset(m_pListPage[i], 0xFF, m_page_bytes);
        }
        m_bbmark_offset = m_main_words == 2048 ? 0 : 5;
        BadBlockMgr::Initialize();
    }

    int BlockNumTranslate(ULONG logical, ULONG* phys) override {
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
            phys[i] = SkipMap(i, logical, 0);
            if (phys[i] >= m_dev_blocks) BB_RAISE(ERR_OUT_OF_RANGE, NULL);
        }
        return 0;
    }

    ULONG NumBlocksProgGet() override {
        const ULONG room = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
        return m_img_blocks < room ? m_img_blocks : room;
    }
    ULONG NumBlocksReadGet() override { return NumBlocksProgGet(); }

    void PageDataGet(ULONG blk, ULONG pg, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override {
        if (blk != 0 || pg != kListPage) {
            BadBlockMgr::PageDataGet(blk, pg, mode, data, info);
            return;
        }
        mode = DATA_MODE_PER_DUT;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
            BuildListPage(i);
            data[i] = m_pListPage[i];
        }
    }

    int BadBlocksReadNotify() override {
        const int r = BadBlockMgr::BadBlocksReadNotify();
        return MapBlocks() | r;
    }

    ~BBMgr_Skip_DornOne() override {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) BBHostFree(m_flashapi_p, m_pListPage[i]);
        dbgprintf("BBMgr_Skip_DornOne: dtor\n");
    }

private:
    // Entries of a list page whose frame fits the main area.
    ULONG Capacity() const { return m_main_bytes >= 12 ? (m_main_bytes - 12) / 4 : 0; }

    int MapBlocks() {
        int result = 0;
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
            const ULONG n = m_bad_list[i] != NULL ? m_bad_listed[i] : 0;
            ULONG early = 0;
            char msg[100];
            for (ULONG j = 0; j < n; ++j) {
                if (m_bad_list[i][j].block >= kEarlyBlocks) continue;
                if (++early <= kEarlyAllowed) continue;
                // The target names the DUT index here, not the socket.
                std::snprintf(msg, sizeof msg, "Too many early bad blocks on Skt%d", int(i));
                m_flashapi_p->EvtLogPost(msg);
                if (m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << i), 0, 1) == 0)
                    result = 1;
            }
            m_dwBadCount[i] = n;
            if (n > Capacity()) {
                std::snprintf(msg, sizeof msg, "%u bad blocks do not fit the list page on Skt%d",
                              unsigned(n), int(SocketNumChange(i + 1)));
                result |= regionskip::FailSocket(*this, i, msg);
                m_dwBadCount[i] = 0;
            }
        }
        return result;
    }

    void BuildListPage(ULONG i) {
        UCHAR* page = m_pListPage[i];
        std::memset(page, 0xFF, m_page_bytes);
        const ULONG n = m_dwBadCount[i] <= Capacity() ? m_dwBadCount[i] : 0;
        BBPut32BE(page, m_dwHeadMagic);
        BBPut32LE(page + 4, n);
        for (ULONG j = 0; j < n; ++j) BBPut32LE(page + 8 + 4 * j, m_bad_list[i][j].block);
        BBPut32BE(page + 8 + 4 * n, m_dwTailMagic);
        const ULONG crc = calc_crc(page, m_main_bytes);
        BBPut32LE(page + m_main_bytes + (m_main_words == 2048 ? 1 : 0), crc);
    }

    // The running-register CRC of the target over len >= 4 bytes.
    static ULONG calc_crc(const UCHAR* data, ULONG len) {
        return ListCrc().Compute(data, len - 4) ^ BBGet32BE(data + len - 4);
    }

    UCHAR* m_pListPage[MAX_SOCKET_NUM] = {};
    ULONG m_dwBadCount[MAX_SOCKET_NUM] = {};
    ULONG m_dwHeadMagic = kHeadMagic;
    ULONG m_dwTailMagic = kTailMagic;
};

BB_SCHEME_REGISTER(BBMgr_Skip_DornOne, 0x27, "Skip DornOne", "..\\BBMgr_Skip_DornOne")
