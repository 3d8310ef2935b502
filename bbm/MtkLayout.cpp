// MediaTek file-system regions and FOTA pages.
#include "MtkLayout.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BBFlashField.h"
#include "BBImageEnd.h"
#include "ErrorCodes.h"
#include "MtkFmd5.h"
#include "RegionSkip.h"

namespace mtkfs {

bool LogicalFits(ULONG regions, ULONG logical) {
    return u64(logical) <= u64(kRegionData) * regions;
}

int FsBadCheck(BadBlockMgr& m, ULONG physStart, ULONG regions, ULONG logical, bool* failed) {
    const ULONG allowed = ULONG(u64(kRegionData) * regions - logical);
    const u64 end64 = u64(physStart) + u64(kRegionBlocks) * regions;
    const ULONG end = end64 > 0xFFFFFFFFu ? 0xFFFFFFFFu : ULONG(end64);
    int result = 0;
    for (ULONG i = 0; i < MAX_SOCKET_NUM; ++i) {
        const ULONG c = regionskip::BadCount(m, i, physStart, end);
        if (c <= allowed) continue;
        char msg[100];
        std::snprintf(msg, sizeof(msg),
                      "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n",
                      int(c), int(BadBlockMgr::SocketNumChange(i + 1)), int(allowed));
        result |= regionskip::FailSocket(m, i, msg);
        if (failed != NULL) failed[i] = true;
    }
    return result;
}

int MapArea(const BadBlockMgr& m, ULONG dut, const FsArea& a, const ULONG* table,
            bbpart::SkipFn skip, ULONG* map, ULONG* bad, char* why, ULONG whyBytes) {
    const int skt = int(BadBlockMgr::SocketNumChange(dut + 1));
    const ULONG dev = m.m_dev_blocks;
    // Cumulative capacities in 64 bits: a region with more than 244 bad blocks has a
    // negative share.
    int64_t total = 0;
    for (ULONG k = 0; k < a.regions; ++k) {
        const ULONG start = a.physStart + kRegionBlocks * k;
        bad[k] = regionskip::BadCount(m, dut, start, start + kRegionBlocks);
        total += int64_t(kRegionData) - int64_t(bad[k]);
        const ULONG rb = skip(m, dut, start, start);
        if (rb >= start + kRegionBlocks || rb >= dev) {
            std::snprintf(why, whyBytes, "FS region %d has no good block on DUT%d \n", int(k), skt);
            return 1;
        }
        if (a.regionLogical + k < dev) map[a.regionLogical + k] = rb;
    }
    ULONG r = 0, u = 0;
    for (ULONG j = 0; j < a.logical; ++j) {
        const ULONG v = table[j];
        ULONG k = 0;
        int64_t cap = 0;
        for (ULONG i = 0; i < a.regions; ++i) {
            cap += int64_t(kRegionData) - int64_t(bad[i]);
            if (cap <= int64_t(v)) ++k;
        }
        if (k >= a.regions) {
            std::snprintf(why, whyBytes, "Region table entry %u: value %u beyond FS capacity %d on DUT%d \n",
                          unsigned(j), unsigned(v), int(total), skt);
            return 1;
        }
        if (k < r) {
            std::snprintf(why, whyBytes, "Region table entry %u: value %u goes back to region %u on DUT%d \n",
                          unsigned(j), unsigned(v), unsigned(k), skt);
            return 1;
        }
        if (k > r) u = 0;
        r = k;
        ++u;
        const ULONG start = a.physStart + kRegionBlocks * r;
        const ULONG p = skip(m, dut, start + u, start);
        if (p >= start + kRegionBlocks || p >= dev) {
            std::snprintf(why, whyBytes, "Region table entry %u: value %u, region %u is full on DUT%d \n",
                          unsigned(j), unsigned(v), unsigned(r), skt);
            return 1;
        }
        if (a.fsLogical + j < dev) map[a.fsLogical + j] = p;
    }
    return 0;
}

ULONG ImageBlocks(const BadBlockMgr& m) {
    unsigned long long size = 0;
    if (!BBImageBytes(m, &size)) return kNoBlock;
    const u64 blockBytes = u64(m.m_pages_per_blk) * m.m_page_bytes;
    if (blockBytes == 0) return kNoBlock;
    if (size > ~u64(0) - blockBytes) return kNoBlock - 1;
    const u64 blocks = (size + blockBytes - 1) / blockBytes;
    return blocks < kNoBlock ? ULONG(blocks) : kNoBlock - 1;
}

void ImageReach::Refuse(const BadBlockMgr& m) const {
    if (m_what == NULL) return;
    char page[40];
    std::snprintf(page, sizeof(page), m_what, unsigned(m_index));
    BB_UNIT_RAISEF(m, ERR_ALG_FAILED, "The image ends at block %u, before block %u with %s.", unsigned(m_blocks),
                   unsigned(m_block), page);
}

void FotaHeaderPut(UCHAR* page) { std::memcpy(page, "MTK_FOTA_SUPER_BLOCK_HEADER_V01", kFotaHeaderBytes); }

void SpacePagePut(UCHAR* page, ULONG count, const Extent (&ext)[14], const UCHAR (&special)[16]) {
    // The FMD5 page with all fourteen records, the special record as its two halves and the
    // tail zeroed: the same bytes.
    mtkfmd5::SpacePage sp = {};
    sp.countSet = true;
    sp.count = count;
    sp.records = 14;
    for (ULONG i = 0; i < 14; ++i) {
        const Extent& e = ext[i];
        sp.rec[i] = {e.used ? mtkfmd5::SPACE_SET : mtkfmd5::SPACE_ZERO, e.start, e.end, e.last};
    }
    sp.uimage = {true, BBGet32LE(special), BBGet32LE(special + 4)};
    sp.bimage = {true, BBGet32LE(special + 8), BBGet32LE(special + 12)};
    sp.zeroTail = true;
    mtkfmd5::SpacePagePut(page, sp);
}

void ListRecordPut(UCHAR* rec, ULONG block, Tag tag) {
    BBPut32LE(rec + 8, block);
    if (tag == TAG_ENFB) std::memcpy(rec + 12, "ENFB", 4);
    else if (tag == TAG_RESB) std::memcpy(rec + 12, "RESB", 4);
}

}  // namespace mtkfs
