// JX stored bad-block-table family template (see the header): settings, selection, maps, the
// table pages of each socket and their read-back.
#include "BBMgr_JxBbt.h"

#include <cstdio>
#include <cstring>

#include "AlgorithmTypes.h"
#include "BBHostMem.h"
#include "BBReserveWalk.h"
#include "BBTwoBitMap.h"
#include "EccStoredTable.h"
#include "ErrorCodes.h"
#include "Kernel.h"
#include "LM_Phapi.h"

namespace {
const char* const kStartKeys[BBMgr_JxBbtCore::PARTS] = BBPART_KEYS16("QMP", "Start");
const char* const kEndKeys[BBMgr_JxBbtCore::PARTS] = BBPART_KEYS16("QMP", "End");
const char* const kLengthKeys[BBMgr_JxBbtCore::PARTS] = BBPART_KEYS16("QMP", "Length");
const char* const kAttrKeys[BBMgr_JxBbtCore::PARTS] = BBPART_KEYS16("QMP", "Attribute");
const char kReserveFmt[] = "Not enough blocks in partition %d on DUT%d \n";
const char kWorkSpaceMsg[] = "Work Space not large enough, check Database !!!";
const ULONG kMinWorkSpace = 33792;  // sixteen 2112-byte pages
const UCHAR kSig[4] = {0x42, 0x42, 0x54, 0x00};

}  // namespace

BBMgr_JxBbtCore::BBMgr_JxBbtCore(const BB_SCHEME_PARAMS& p, ULONG markOffset, const Variant& v)
    : BBMgr_Skip(p, markOffset), m_variant(&v), m_dwPageBytes(m_page_bytes),
      m_dwMainBytes(m_main_words * m_dev_word_size), m_dwHwEcc(0), m_bBBT0Found(), m_bBBT1Found(),
      m_BadBlockInfo_p(NULL), m_pReadPage(NULL), m_iLastTable(-1), m_dwTableBlock(), m_szMsg(),
      m_dwPartStart(), m_dwPartEnd(), m_dwPartLength(), m_dwPartSpan(), m_dwPartAttr(),
      m_dwPartBad(), m_dwPartGap(), m_dwBlockMap(), m_pWorkSpace(NULL) {
    for (ULONG k = 0; k < PARTS; ++k) m_dwPartStart[k] = bbpart::kUnused;
    if (m_main_words != 2048) BB_RAISE(ERR_ALG_FAILED, "Not supported NAND GEOMETRY ");
    m_bbmark_offset = 48;
}

BBMgr_JxBbtCore::~BBMgr_JxBbtCore() {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) BBHostFree(m_flashapi_p, m_dwBlockMap[i]);
    BBHostFree(m_flashapi_p, m_BadBlockInfo_p);
    BBHostFree(m_flashapi_p, m_pReadPage);
    dbgprintf("%s", m_variant->dtorLine);
}

void BBMgr_JxBbtCore::Post(const char* text) { MgrLogMsg(text, int(std::strlen(text)) + 1); }

bbpart::Table BBMgr_JxBbtCore::Parts() {
    bbpart::Table t = {PARTS, m_dwPartStart, m_dwPartEnd, m_dwPartLength, m_dwPartSpan,
                       kStartKeys, kEndKeys, kLengthKeys};
    return t;
}

void BBMgr_JxBbtCore::ReadPartitions() {
    // Per partition Start, End, Length (the shared reader, one partition at a time) and the
    // attribute, which is read and not used.
    for (ULONG k = 0; k < PARTS; ++k) {
        const bbpart::Table one = {1, &m_dwPartStart[k], &m_dwPartEnd[k], &m_dwPartLength[k],
                                   &m_dwPartSpan[k], &kStartKeys[k], &kEndKeys[k], &kLengthKeys[k]};
        bbpart::ReadKeys(*this, one);
        BB_SETTING(kAttrKeys[k], &m_dwPartAttr[k]);
    }
    // An End on the device end passes the key rule; the maps cannot hold it.
    for (ULONG k = 0; k < PARTS; ++k)
        if (IsPartitionUsed(k) && m_dwPartEnd[k] >= m_dev_blocks)
            BB_RAISE(ERR_ALG_FAILED, "Partition End Address exceeds device size.");
}

void BBMgr_JxBbtCore::SelectPartitionData() {
    const ULONG D = m_dev_blocks;
    // Every check before the selection changes.
    for (ULONG k = 0; k < PARTS; ++k) {
        if (!IsPartitionUsed(k)) continue;
        const ULONG S = m_dwPartStart[k];
        if (int32_t(S) < 0 || S > D) BB_RAISE(ERR_ALG_FAILED, "Partition Start Address is invalid value.");
        if (u64(S) + m_dwPartLength[k] > D || int32_t(S + m_dwPartLength[k]) < 0)
            BB_RAISE(ERR_ALG_FAILED, "Partition Length is invalid value.");
        // The map walks Start .. End: below Start it maps nothing, and the selected data
        // blocks would go nowhere while the socket passes.
        if (m_dwPartEnd[k] < S)
            BB_RAISEF(ERR_ALG_FAILED, "%s = %u is below %s = %u.", kEndKeys[k], unsigned(m_dwPartEnd[k]),
                      kStartKeys[k], unsigned(S));
    }
    // Each partition writes the map entries Start .. End, so overlapping partitions would
    // hand one block to two logical blocks. Their order is free in this form.
    for (ULONG k = 0; k < PARTS; ++k)
        for (ULONG j = k + 1; j < PARTS; ++j) {
            if (!IsPartitionUsed(k) || !IsPartitionUsed(j)) continue;
            if (m_dwPartStart[j] > m_dwPartEnd[k] || m_dwPartStart[k] > m_dwPartEnd[j]) continue;
            const bool jInK = m_dwPartStart[j] >= m_dwPartStart[k];
            const ULONG in = jInK ? j : k, out = jInK ? k : j;
            BB_RAISEF(ERR_ALG_FAILED, "%s = %u lies inside QMP Partition %u (blocks %u to %u): partitions overlap.",
                      kStartKeys[in], unsigned(m_dwPartStart[in]), unsigned(out + 1),
                      unsigned(m_dwPartStart[out]), unsigned(m_dwPartEnd[out]));
        }
    for (ULONG b = 0; b < D; ++b) m_flashapi_p->BlockSelectSet(1, b, 0);
    for (ULONG k = 0; k < PARTS; ++k) {
        if (!IsPartitionUsed(k)) continue;
        for (ULONG b = m_dwPartStart[k]; b < m_dwPartStart[k] + m_dwPartLength[k]; ++b)
            m_flashapi_p->BlockSelectSet(1, b, 1);
    }
}

void BBMgr_JxBbtCore::Initialize() {
    BadBlockMgr::Initialize();
    const Variant& v = *m_variant;
    const ULONG D = m_dev_blocks;
    if (v.bch) {
        if (m_BadBlockInfo_p == NULL) m_BadBlockInfo_p = BB_HOST_ALLOC(D, 0);
        if (m_pReadPage == NULL) m_pReadPage = BB_HOST_ALLOC(m_dwPageBytes, 0xFF);
    } else {
        m_dwHwEcc = 0;
        BB_SETTING("Hardware ECC", &m_dwHwEcc);
        std::snprintf(m_szMsg, sizeof m_szMsg, "ECC config for BBT %d \n", int(m_dwHwEcc));
        Post(m_szMsg);
    }
    // The map is one page's main area; the older pair never checked it. The sector layout
    // keeps only two 1024-byte sectors of the composed page (and no more than the page
    // holds), so on a 16-bit device's 4096-byte main area the map has 2048 bytes, not 4096.
    ULONG mapRoom = m_dwMainBytes;
    if (v.bch) {
        const ULONG fit = m_dwPageBytes / BCH18_SECTOR_BYTES;
        mapRoom = (fit < 2 ? fit : 2) * BCH18_DATA_BYTES;
    }
    if (BBTwoBitMapBytes(D) > mapRoom) {
        char msg[100];
        std::snprintf(msg, sizeof msg,
                      "Current only support BBT 1 page,Device block is %d, page main area size is %d\n",
                      int(D), int(mapRoom));
        Post(msg);
        BB_RAISE(ERR_ALG_FAILED, msg);
    }
    if (v.partitions) {
        ReadPartitions();
        // The QMP deselection walks the partitions down and relies on this order.
        if (!v.selectData) bbpart::CheckLayout(*this, Parts());
    }
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i)
        if (m_dwBlockMap[i] == NULL) {
            m_dwBlockMap[i] = static_cast<ULONG*>(m_flashapi_p->MemAlloc(D * 4));
            if (m_dwBlockMap[i] == NULL) BB_RAISE(ERR_WORKSPACE, "No engoht memory for m_dwBlockMap\n");
            for (ULONG b = 0; b < D; ++b) m_dwBlockMap[i][b] = bbpart::kUnused;
        }
    if (v.partitions && !v.selectData) {
        bbpart::DeselectOutsideData(*this, Parts(), m_dwPartGap, true, true);
    } else if (v.partitions) {
        SelectPartitionData();
    } else {
        // Logical blocks between the skip area and the tables get no block: off.
        for (ULONG b = D > m_blk_bad_max ? D - m_blk_bad_max : 0; b + 2 < D; ++b)
            m_flashapi_p->BlockSelectSet(1, b, 0);
    }
    m_flashapi_p->BlockSelectSet(1, D - 1, 1);
    m_flashapi_p->BlockSelectSet(1, D - 2, 1);
    m_flashapi_p->BlockSelectCommit();

    void* ws = NULL;
    const ULONG wsBytes = m_flashapi_p->WorkSpaceGet(&ws);
    m_pWorkSpace = static_cast<UCHAR*>(ws);
    // Sixteen pages of this device, not of a 2112-byte one.
    const ULONG need = 16 * m_dwPageBytes > kMinWorkSpace ? 16 * m_dwPageBytes : kMinWorkSpace;
    if (wsBytes < need || m_pWorkSpace == NULL) {
        if (v.bch) BB_RAISE(ERR_WORKSPACE, kWorkSpaceMsg);
        char msg[160];
        std::snprintf(msg, sizeof msg, "%s%s", m_szMsg, kWorkSpaceMsg);
        BB_RAISE(ERR_WORKSPACE, msg);
    }
    std::memset(m_bBBT0Found, 0, sizeof m_bBBT0Found);
    std::memset(m_bBBT1Found, 0, sizeof m_bBBT1Found);
}

int BBMgr_JxBbtCore::BlockNumTranslate(ULONG logical, ULONG* phys) {
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i)
        phys[i] = logical < m_dev_blocks && m_dwBlockMap[i] != NULL ? m_dwBlockMap[i][logical] : bbpart::kUnused;
    return 1;
}

void BBMgr_JxBbtCore::PageSetReset(ULONG dut) {
    for (ULONG run = 0; run < 2; ++run) {
        UCHAR* p = SetPageAt(dut, 2 * run);
        std::memset(p, 0xFF, 2 * m_dwPageBytes);
        std::memset(p, 0x00, m_variant->headerZeros);
    }
}

void BBMgr_JxBbtCore::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) m_dwTableBlock[i] = 0;
    if (m_pWorkSpace != NULL)
        for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) PageSetReset(i);
}

void BBMgr_JxBbtCore::PutWordIntoWorkspace(ULONG value, ULONG offset) {
    UCHAR* p = m_pWorkSpace + offset;
    p[0] = UCHAR(value);
    p[1] = UCHAR(value >> 8);
    p[2] = UCHAR(value >> 16);
    p[3] = UCHAR(value >> 24);
}

void BBMgr_JxBbtCore::SetMarkerInBBT0_and_BBT1(UCHAR value, ULONG block, ULONG mapOffset) {
    BBTwoBitMapSet(m_pWorkSpace + mapOffset, block, value);
    BBTwoBitMapSet(m_pWorkSpace + mapOffset + 2 * m_dwPageBytes, block, value);
}

void BBMgr_JxBbtCore::BuildPages(ULONG dut) {
    const ULONG P = m_dwPageBytes;
    const ULONG base = 4 * P * dut;
    const ULONG listed = m_bad_listed[dut] < m_list_capacity ? m_bad_listed[dut] : m_list_capacity;
    // From a fresh set, so a second call without a new power-up codes nothing twice.
    PageSetReset(dut);
    for (ULONG copy = 0; copy < 2; ++copy) {
        const ULONG h = base + 2 * P * copy;
        std::memcpy(m_pWorkSpace + h, kSig, 4);
        PutWordIntoWorkspace(0, h + 4);
        PutWordIntoWorkspace(copy, h + 8);
        PutWordIntoWorkspace(m_variant->bch ? m_dev_blocks * 2 / 8 : 512, h + 12);
        PutWordIntoWorkspace(listed, h + 16);
    }
    for (ULONG j = 0; j < listed; ++j)
        if (m_bad_list[dut][j].block < m_dev_blocks)
            SetMarkerInBBT0_and_BBT1(0, m_bad_list[dut][j].block, base + P);
    for (ULONG pg = 0; pg < 4; ++pg) {
        UCHAR* page = SetPageAt(dut, pg);
        if (m_variant->bch) {
            GenEccReConstruct(page, P, 2);
        } else if (m_dwHwEcc == 0) {
            const ULONG chunk = m_dwMainBytes / 8;
            for (ULONG l = 0; l < 8; ++l) {
                const USHORT v = JxHamming256(page + l * chunk);
                page[m_dwMainBytes + 2 * l] = UCHAR(v);
                page[m_dwMainBytes + 2 * l + 1] = UCHAR(v >> 8);
            }
        }
    }
}

int BBMgr_JxBbtCore::MapImage() {
    const ULONG D = m_dev_blocks;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i)
        for (ULONG b = 0; b < D; ++b) m_dwBlockMap[i][b] = bbpart::kUnused;
    if (!m_variant->partitions) {
        ULONG phys[MAX_SOCKET_NUM];
        for (ULONG l = 0; D > m_blk_bad_max && l < D - m_blk_bad_max && l + 2 < D; ++l) {
            BBMgr_Skip::BlockNumTranslate(l, phys, 0);
            for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) m_dwBlockMap[i][l] = phys[i];
        }
        return 0;
    }
    // The skip inside each partition stops at its End: a short partition fails the socket
    // rather than spilling into the next one.
    bbpart::MapRule rule = bbpart::QmpRule(&Skip);
    rule.withinEnd = true;
    return bbpart::MapSocketsBy(*this, Parts(), m_dwBlockMap, m_dwPartBad, kReserveFmt, rule);
}

int BBMgr_JxBbtCore::TablesApart() {
    const ULONG D = m_dev_blocks;
    int stop = 0;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        const ULONG listed = m_bad_listed[i] < m_list_capacity ? m_bad_listed[i] : m_list_capacity;
        ULONG top[2] = {bbpart::kUnused, bbpart::kUnused};
        for (ULONG c = 0; c < 2; ++c)
            if (!BBReserveWalk::KthGood(m_bad_list[i], listed, D - 1, 0, BBReserveWalk::DOWN, c + 1, &top[c]))
                top[c] = bbpart::kUnused;
        // An image block skip-mapped onto a table copy would be overwritten by it.
        ULONG hit = bbpart::kUnused;
        for (ULONG k = 0; k < (m_variant->partitions ? ULONG(PARTS) : 1u) && hit == bbpart::kUnused; ++k) {
            ULONG lo = 0, hi = D > m_blk_bad_max ? D - m_blk_bad_max : 0;
            if (m_variant->partitions) {
                if (!IsPartitionUsed(k)) continue;
                lo = m_dwPartStart[k];
                hi = m_dwPartStart[k] + m_dwPartLength[k];
            }
            if (hi > D - 2) hi = D - 2;
            for (ULONG l = lo; l < hi; ++l) {
                const ULONG ph = m_dwBlockMap[i][l];
                if (ph != bbpart::kUnused && (ph == top[0] || ph == top[1]) &&
                    m_flashapi_p->BlockSelectGet(1, l)) {
                    hit = l;
                    break;
                }
            }
        }
        m_dwBlockMap[i][D - 1] = top[0];
        m_dwBlockMap[i][D - 2] = top[1];
        if (hit != bbpart::kUnused) {
            char line[100];
            std::snprintf(line, sizeof line, "Image block %d reaches the bad block table blocks on DUT%d \n",
                          int(hit), int(SocketNumChange(i + 1)));
            stop |= BBSocketFail(*this, i, line);
        }
    }
    return stop;
}

int BBMgr_JxBbtCore::BadBlocksReadNotify() {
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0) return r;
    int stop = MapImage();
    stop |= TablesApart();
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) BuildPages(i);
    return stop;
}

void BBMgr_JxBbtCore::PageDataGet(ULONG blk, ULONG page, DATA_MODE_E& mode, UCHAR** data,
                                  ImagePageInfo& info) {
    const ULONG D = m_dev_blocks;
    if (blk + 2 < D || page >= m_variant->tablePages) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, info);
        return;
    }
    mode = DATA_MODE_PER_DUT;
    const ULONG first = blk == D - 1 ? 0 : 2;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = SetPageAt(i, first + (page & 1));
}

int BBMgr_JxBbtCore::GetPreProgBlock(ULONG index, ULONG* phys) {
    if (index > 1 || m_dev_blocks < 2) return -1;
    const ULONG blk = m_dev_blocks - 1 - index;
    BlockNumTranslate(blk, phys);
    return int(blk);
}

// ---- read-back -----------------------------------------------------------------------------

int BBMgr_JxBbtCore::BB_InitialHandleBBMark() {
    m_iLastTable = -1;
    if (m_BadBlockInfo_p != NULL) std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    std::memset(m_bBBT0Found, 0, sizeof m_bBBT0Found);
    std::memset(m_bBBT1Found, 0, sizeof m_bBBT1Found);
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) m_dwTableBlock[i] = 0;
    return 1;
}

int BBMgr_JxBbtCore::BB_TableQueryPage(int idx, int& block, int& page) {
    if (!m_variant->bch || idx < 0 || idx > 3) return 0;
    block = int(m_dev_blocks - 1 - ULONG(idx) / 2);
    page = idx & 1;
    return 1;
}

int BBMgr_JxBbtCore::BB_TableAnalyzeResult(int idx, USHORT** perDutPage) {
    if (!m_variant->bch || idx < 0 || idx > 3 || perDutPage == NULL || m_pReadPage == NULL ||
        m_BadBlockInfo_p == NULL)
        return 0;
    const u16 active = ActiveDUTMaskGet();
    const ULONG D = m_dev_blocks;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (!(active & (1u << i)) || m_dwTableBlock[i] != 0 || perDutPage[i] == NULL) continue;
        BBTable_Flexmemcpy(m_pReadPage, reinterpret_cast<UCHAR*>(perDutPage[i]), m_page_words, 0);
        const UCHAR* p = m_pReadPage;
        if ((idx & 1) == 0) {
            if (std::memcmp(p, kSig, 4) == 0) (idx == 0 ? m_bBBT0Found : m_bBBT1Found)[i] = 1;
            continue;
        }
        if (!(idx == 1 ? m_bBBT0Found : m_bBBT1Found)[i]) continue;
        for (ULONG j = 0; j < m_main_bytes && 4 * j < D; ++j) {
            // Map byte j as laid out: from 1024 on it sits behind the first sector's parity.
            const ULONG at = j < BCH18_DATA_BYTES ? j : j + BCH18_PARITY_BYTES;
            if (at >= m_dwPageBytes) break;
            const UCHAR v = p[at];
            if (v == 0xFF) continue;
            for (ULONG k = 0; k < 4; ++k) {
                const ULONG b = 4 * j + k;
                // The top two blocks count too: the writer never marks a block it put a
                // table in, so a 00 there is a block that really is bad.
                if (((v >> (2 * k)) & 3u) == 0 && b < D) m_BadBlockInfo_p[b] |= UCHAR(1u << i);
            }
        }
        m_dwTableBlock[i] = D - 1 - ULONG(idx) / 2;
        m_iLastTable = idx;
    }
    return active != 0 ? 1 : 0;
}

int BBMgr_JxBbtCore::BB_GetBadBlockInfo(UCHAR* out) {
    if (out == NULL || m_iLastTable == -1 || m_BadBlockInfo_p == NULL) return 0;
    const u16 active = ActiveDUTMaskGet();
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (!(active & (1u << i)) || m_dwTableBlock[i] != 0) continue;
        std::snprintf(m_szMsg, sizeof m_szMsg, "Fresh and Reprogram devices are mixed %x", unsigned(m_iLastTable));
        Post(m_szMsg);
        m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, UCHAR(1u << i), 0x4242, 1);
    }
    std::memcpy(out, m_BadBlockInfo_p, m_dev_blocks);
    return 1;
}
