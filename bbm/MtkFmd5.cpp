// MediaTek FMD5 regions and the FOTA space page (see the header for the formats).
#include "MtkFmd5.h"

#include <cstdio>
#include <cstring>

#include "BBFlashField.h"

namespace mtkfmd5 {

bool BlockOffset(const BadBlockMgr& m, ULONG block, ULONG* offset) {
    const u64 at = u64(block) * m.m_pages_per_blk * m.m_page_bytes;
    if (at > 0xFFFFFFFFu) return false;
    *offset = ULONG(at);
    return true;
}

bool ImageRead(const BadBlockMgr& m, ULONG offset, UCHAR* buf, ULONG bytes, const char* what,
               char* why, ULONG whyBytes) {
    ImageBufDest dst = {buf};
    if (u64(offset) + bytes > 0xFFFFFFFFu || m.m_flashapi_p->ImageBufGet(offset, &dst, bytes) != bytes) {
        std::snprintf(why, whyBytes, "%s: %u bytes at image offset %u are not in the image.", what,
                      unsigned(bytes), unsigned(offset));
        return false;
    }
    if (m.m_dev_word_size == 2)
        for (ULONG i = 0; i + 1 < bytes; i += 2) {
            const UCHAR t = buf[i];
            buf[i] = buf[i + 1];
            buf[i + 1] = t;
        }
    return true;
}

void HeaderDecode(const UCHAR* raw, RegionHeader* h) {
    h->X = BBGet32LE(raw + 0);
    h->GroupNum = BBGet32LE(raw + 4);
    h->PhysicalBlkNum = BBGet32LE(raw + 8);
    h->DataBlknum = BBGet32LE(raw + 12);
    h->RvdBlkStartAddr = BBGet32LE(raw + 20);
    h->RvdBlkStartLogAddr = BBGet32LE(raw + 24);
    h->TableBytes = BBGet32LE(raw + 28);
}

u64 RegionSpan(const RegionHeader& h, ULONG tableBlocks) {
    return u64(h.X) + tableBlocks + h.DataBlknum;
}

ULONG TableBlocksOf(const BadBlockMgr& m, const RegionHeader& h) {
    const u64 blockBytes = u64(m.m_pages_per_blk) * m.m_main_bytes;
    return blockBytes == 0 ? 0 : ULONG((u64(h.TableBytes) + blockBytes - 1) / blockBytes);
}

bool HeaderCheck(const BadBlockMgr& m, const RegionHeader& h, ULONG region, ULONG block,
                 ULONG areaEnd, ULONG tableBlocks, char* why, ULONG whyBytes) {
    const unsigned r = unsigned(region), b = unsigned(block);
    if (h.GroupNum == 0 || h.GroupNum > kMaxGroups) {
        std::snprintf(why, whyBytes, "FMD5 region %u at block %u: GroupNum %u is not 1 to %u.", r, b,
                      unsigned(h.GroupNum), unsigned(kMaxGroups));
        return false;
    }
    // Every entry names a device block, so a region cannot list more than the device has.
    if (h.PhysicalBlkNum == 0 || h.PhysicalBlkNum > m.m_dev_blocks) {
        std::snprintf(why, whyBytes, "FMD5 region %u at block %u: PhysicalBlkNum %u is not 1 to %u.", r,
                      b, unsigned(h.PhysicalBlkNum), unsigned(m.m_dev_blocks));
        return false;
    }
    if (h.RvdBlkStartAddr >= h.PhysicalBlkNum) {
        std::snprintf(why, whyBytes,
                      "FMD5 region %u at block %u: RvdBlkStartAddr %u is not below PhysicalBlkNum %u.", r,
                      b, unsigned(h.RvdBlkStartAddr), unsigned(h.PhysicalBlkNum));
        return false;
    }
    // Data block j takes entry j: the data entries end where the reserved ones begin.
    if (h.DataBlknum > h.RvdBlkStartAddr) {
        std::snprintf(why, whyBytes,
                      "FMD5 region %u at block %u: DataBlknum %u reaches the reserved entries from "
                      "RvdBlkStartAddr %u.", r, b, unsigned(h.DataBlknum), unsigned(h.RvdBlkStartAddr));
        return false;
    }
    const u64 blockBytes = u64(m.m_pages_per_blk) * m.m_main_bytes;
    if (u64(h.TableBytes) > u64(tableBlocks) * blockBytes) {
        std::snprintf(why, whyBytes,
                      "FMD5 region %u at block %u: mapping-table size %u exceeds its %u table block(s).", r,
                      b, unsigned(h.TableBytes), unsigned(tableBlocks));
        return false;
    }
    const u64 span = RegionSpan(h, tableBlocks);
    if (span == 0 || block >= areaEnd || span > u64(areaEnd - block)) {
        std::snprintf(why, whyBytes,
                      "FMD5 region %u at block %u: X %u and DataBlknum %u do not fit its area ending "
                      "at block %u.", r, b, unsigned(h.X), unsigned(h.DataBlknum), unsigned(areaEnd));
        return false;
    }
    return true;
}

bool HeaderRead(const BadBlockMgr& m, ULONG block, ULONG region, ULONG areaEnd,
                ULONG tableBlocks, RegionHeader* h, char* why, ULONG whyBytes) {
    ULONG at = 0;
    if (!BlockOffset(m, block, &at)) {
        std::snprintf(why, whyBytes, "FMD5 region %u: block %u lies beyond the image addressing.",
                      unsigned(region), unsigned(block));
        return false;
    }
    UCHAR raw[kHeaderBytes];
    char what[40];
    std::snprintf(what, sizeof(what), "FMD5 region %u header", unsigned(region));
    if (!ImageRead(m, at, raw, kHeaderBytes, what, why, whyBytes)) return false;
    HeaderDecode(raw, h);
    return HeaderCheck(m, *h, region, block, areaEnd, tableBlocks, why, whyBytes);
}

bool EntriesRead(const BadBlockMgr& m, ULONG block, ULONG region, const RegionHeader& h,
                 ULONG* entries, char* why, ULONG whyBytes) {
    ULONG at = 0;
    if (!BlockOffset(m, block, &at) || u64(at) + kHeaderBytes > 0xFFFFFFFFu) {
        std::snprintf(why, whyBytes, "FMD5 region %u: block %u lies beyond the image addressing.",
                      unsigned(region), unsigned(block));
        return false;
    }
    char what[40];
    std::snprintf(what, sizeof(what), "FMD5 region %u entries", unsigned(region));
    UCHAR* raw = reinterpret_cast<UCHAR*>(entries);
    const ULONG n = h.PhysicalBlkNum;
    if (!ImageRead(m, at + kHeaderBytes, raw, n * 4, what, why, whyBytes)) return false;
    // In place: entry i's bytes are read before entry i is written.
    for (ULONG i = 0; i < n; ++i) {
        const ULONG e = BBGet32LE(raw + 4 * i);
        entries[i] = e;
        if (EntryBlock(e) >= m.m_dev_blocks) {
            std::snprintf(why, whyBytes, "FMD5 region %u entry %u: block %u lies beyond the device.",
                          unsigned(region), unsigned(i), unsigned(EntryBlock(e)));
            return false;
        }
        if (EntryGroup(e) >= h.GroupNum) {
            std::snprintf(why, whyBytes, "FMD5 region %u entry %u: group %u is not below GroupNum %u.",
                          unsigned(region), unsigned(i), unsigned(EntryGroup(e)), unsigned(h.GroupNum));
            return false;
        }
    }
    return true;
}

ULONG NextInGroup(const ULONG* entries, ULONG count, ULONG from, ULONG group) {
    for (ULONG i = from; i < count; ++i)
        if (EntryGroup(entries[i]) == group) return i;
    return kNone;
}

ULONG TopGroup0(const ULONG* entries, ULONG from, ULONG lowest, BadFn bad, const void* ctx) {
    if (from == kNone) return kNone;
    for (ULONG i = from;; --i) {
        if (i < lowest) return kNone;
        if (EntryGroup(entries[i]) == 0 && !bad(ctx, EntryBlock(entries[i]))) return i;
        if (i == 0) return kNone;
    }
}

void SpacePagePut(UCHAR* page, const SpacePage& s) {
    if (s.countSet) BBPut32LE(page + 4, s.count);
    const ULONG records = s.records < kSpaceRecordsMax ? s.records : kSpaceRecordsMax;
    for (ULONG r = 0; r < records; ++r) {
        const SpaceRecord& e = s.rec[r];
        UCHAR* at = page + SpaceRecordAt(r);
        if (e.kind == SPACE_KEEP) continue;
        const bool set = e.kind == SPACE_SET;
        BBPut32LE(at, set ? e.first : 0);
        BBPut32LE(at + 4, set ? e.last : 0);
        BBPut32LE(at + 8, set ? e.reserveEnd : 0);
    }
    const SpaceHalf* halves[2] = {&s.uimage, &s.bimage};
    for (ULONG h = 0; h < 2; ++h) {
        UCHAR* at = page + 128 + 8 * h;
        if (!halves[h]->set) {
            std::memset(at, 0xFF, 8);
            continue;
        }
        BBPut32LE(at, halves[h]->first);
        BBPut32LE(at + 4, halves[h]->last);
    }
    if (s.zeroTail) {
        const ULONG from = records <= 10 ? 144 : SpaceRecordAt(records);
        if (from < kSpaceSumAt) std::memset(page + from, 0, kSpaceSumAt - from);
    }
    ULONG sum = 0;
    for (ULONG off = 0; off < kSpaceSumAt; off += 4) sum += BBGet32LE(page + off);
    BBPut32LE(page + kSpaceSumAt, sum);
}

}  // namespace mtkfmd5
