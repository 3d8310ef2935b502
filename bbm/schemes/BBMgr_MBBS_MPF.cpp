// Per-partition bad-block rules: "ALG_MBBS" partitions where the first ones keep every good
// block at its own address, the next ones do so in pairs, and the rest skip bad blocks
// (MbbsRules.h owns the keys and the rules). Unprogrammed blocks get no page per socket.
#include <cstring>

#include "BBHostMem.h"
#include "BBMgr_Qualcomm.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "MbbsRules.h"

class BBMgr_MBBS_MPF : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;
    BB_SCHEME_CONSTRUCT(BBMgr_MBBS_MPF)

    void Initialize() override;
    int BlockNumTranslate(ULONG logical, ULONG* phys) override;
    using BBMgr_Skip::BlockNumTranslate;
    ULONG NumBlocksProgGet() override { return m_dev_blocks; }
    void PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                     ImagePageInfo& info) override;
    int BadBlocksReadNotify() override;
    int HasSpecialBBmark() override { return 1; }
    USHORT* GetSpecialBBmark() override { return m_mark; }
    int BBMDisturbBlankCheck() override { return 1; }
    ~BBMgr_MBBS_MPF() override;

private:
    void MapBlocks();
    void BuildMarkArray();

    mbbs::Parts m_parts = {};
    ULONG m_limit[2] = {0, 1};
    mbbs::SocketMaps m_maps;
    USHORT* m_mark = NULL;
};

void BBMgr_MBBS_MPF::Initialize() {
    BadBlockMgr::Initialize();
    mbbs::ReadParts(*this, m_parts, __FILE_NAME__, false);
    for (ULONG j = 0; j < 2; ++j) m_limit[j] = mbbs::ReadRuleLimit(*this, j, j, __FILE_NAME__);
    mbbs::DeselectOutsideData(*this, m_parts);
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) m_maps.Alloc(*this, i, __FILE_NAME__);
    if (m_mark == NULL) BuildMarkArray();
}

void BBMgr_MBBS_MPF::BuildMarkArray() {
    if (m_main_bytes != 512 && m_main_bytes != 2048 && m_main_bytes != 4096)
        BB_RAISEF(ERR_ALG_FAILED, "Main area of %u bytes: the mark array serves 512, 2048 and 4096.",
                  unsigned(m_main_bytes));
    if (m_bus_width != 8 && m_bus_width != 16)
        BB_RAISE(ERR_ALG_FAILED, "device data width specified niether 16 nor 8!?");
    // One code per spare position (bytes on an 8-bit bus, words on a 16-bit one), the last
    // position holding the end code: a 16-bit list ending at the byte count would run past
    // the spare words, which the scan refuses.
    const ULONG n = m_spare_words;
    ULONG valid = 0, offset = 0, masks = 0;
    m_flashapi_p->SpecialFeatureGet("Special BB Mark Valid", &valid);
    m_flashapi_p->SpecialFeatureGet("Bad Block Marker Offset", &offset);
    m_flashapi_p->SpecialFeatureGet("Bad Block Mark Masks", &masks);
    // Entry 5 and the extra position must lie before the closing BBMC_END.
    if (n < 7 || (valid != 0 && offset + 1 >= n))
        BB_RAISEF(ERR_ALG_FAILED, "Bad Block Marker Offset %u lies outside the %u spare positions.",
                  unsigned(offset), unsigned(n));
    USHORT* mark = reinterpret_cast<USHORT*>(BB_HOST_ALLOC(2 * m_spare_bytes, 0));
    mark[n - 1] = BBMC_END;
    if (m_bus_width == 8) {
        mark[0] = BBMC_ALL_LOW;
        if (m_main_words == 512) mark[5] = BBMC_ALL_LOW;
        if (valid != 0) mark[offset] = BBMC_ALL_LOW;
    } else {
        mark[0] = BBMC_ALL_WORD;
        if (m_main_words == 256) mark[5] = BBMC_ALL_WORD;
        if (valid != 0) {
            mark[offset] = BBMC_ALL_WORD;
            if (masks == 1 || masks == 2) {
                const USHORT c = masks == 1 ? BBMC_ALL_LOW : BBMC_ALL_HIGH;
                mark[offset] = c;
                mark[0] = c;
                if (m_main_words == 256) mark[5] = c;
            }
        }
    }
    m_mark = mark;
}

int BBMgr_MBBS_MPF::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r == 0) MapBlocks();
    return r;
}

void BBMgr_MBBS_MPF::MapBlocks() {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        ULONG* map = m_maps.map[i];
        UCHAR* bad = m_maps.bad[i];
        BB_ASSERT(map != NULL && bad != NULL);
        for (ULONG b = 0; b < m_dev_blocks; ++b) map[b] = mbbs::kNone;
        mbbs::FlagBad(*this, i, bad);
        mbbs::FixedRule(*this, m_parts, i, 0, m_limit[0], 1, false, bad, map);
        mbbs::FixedRule(*this, m_parts, i, m_limit[0] + 1, m_limit[1], 2, false, bad, map);
        mbbs::SkipRule(*this, m_parts, i, m_limit[1] + 1, bad, map);
    }
}

int BBMgr_MBBS_MPF::BlockNumTranslate(ULONG logical, ULONG* phys) {
    m_maps.Translate(*this, logical, phys);
    return 0;
}

void BBMgr_MBBS_MPF::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                 ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    m_maps.DropUnmapped(*this, blk, mode, data);
}

BBMgr_MBBS_MPF::~BBMgr_MBBS_MPF() {
    dbgprintf("BBMgr_MBBS_MPF: dtor\n");
    m_maps.Free(m_flashapi_p);
    BBHostFree(m_flashapi_p, m_mark);
}

BB_SCHEME_REGISTER(BBMgr_MBBS_MPF, 0xf3, "Multi bad block scheme multi partition style",
                   "BBMgr_MBBS_MPF")
