// Replacement table of the reserved-area schemes: see BBReplaceTable.h.
#include "BBReplaceTable.h"

#include <cstring>

#include "BBFlashField.h"

namespace {

// Writes the string byte by byte through the sector mapping.
class SectorCursor {
public:
    SectorCursor(const BBReplaceTableLayout& t, UCHAR* page) : m_t(t), m_at(page), m_sector(page) {}
    void Byte(UCHAR b) {
        *m_at++ = b;
        if (++m_in == m_t.sectorData) {
            m_sector += m_t.sectorStride;
            m_at = m_sector;
            m_in = 0;
        }
    }
    void Field(ULONG v) {
        UCHAR f[4];
        if (m_t.fieldBytes == 2) {
            if (m_t.bigEndian) BBPut16BE(f, v);
            else BBPut16LE(f, v);
        } else {
            if (m_t.bigEndian) BBPut32BE(f, v);
            else BBPut32LE(f, v);
        }
        for (UCHAR k = 0; k < m_t.fieldBytes; ++k) Byte(f[k]);
    }

private:
    const BBReplaceTableLayout& m_t;
    UCHAR* m_at;
    UCHAR* m_sector;
    ULONG m_in = 0;
};

}  // namespace

ULONG BBReplaceTableBytes(const BBReplaceTableLayout& t, ULONG listed) {
    const u64 n = u64(t.signatureBytes) + t.fieldBytes * (t.hasNextFree ? 2u : 1u) +
                  u64(2u * t.fieldBytes) * listed;
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : ULONG(n);
}

ULONG BBReplaceTableRoom(const BBReplaceTableLayout& t, ULONG pageBytes, ULONG sectors) {
    if (t.sectorData == 0 || t.sectorData > t.sectorStride) return 0;
    ULONG n = 0;
    for (ULONG c = 0; c < sectors; ++c) {
        const u64 end = u64(c) * t.sectorStride + t.sectorData;
        if (end > pageBytes) break;
        n += t.sectorData;
    }
    return n;
}

void BBReplaceTableClear(const BBReplaceTableLayout& t, UCHAR* page, ULONG pageBytes, ULONG sectors) {
    std::memset(page, 0xFF, pageBytes);
    for (ULONG c = 0; c < sectors && u64(c) * t.sectorStride + t.sectorData <= pageBytes; ++c)
        std::memset(page + c * t.sectorStride, t.filler, t.sectorData);
}

bool BBReplaceTableWrite(const BBReplaceTableLayout& t, UCHAR* page, ULONG pageBytes, ULONG sectors,
                         ULONG count, ULONG nextFree, const BadBlockMgr::BadBlkTable* list,
                         ULONG listed, ULONG pairLimit, ULONG* used) {
    const ULONG room = BBReplaceTableRoom(t, pageBytes, sectors);
    const ULONG bytes = BBReplaceTableBytes(t, listed);
    if (bytes > room) return false;
    if (*used > room) {  // not a length this page can have held: start from scratch
        BBReplaceTableClear(t, page, pageBytes, sectors);
    } else {
        SectorCursor clear(t, page);
        for (ULONG k = 0; k < *used; ++k) clear.Byte(t.filler);
    }
    SectorCursor out(t, page);
    for (UCHAR k = 0; k < t.signatureBytes; ++k) out.Byte(t.signature[k]);
    out.Field(count);
    if (t.hasNextFree) out.Field(nextFree);
    ULONG pairs = 0;
    for (ULONG k = 0; k < listed; ++k) {
        if (list[k].block >= pairLimit) continue;
        out.Field(list[k].block);
        out.Field(list[k].replacement);
        ++pairs;
    }
    for (ULONG k = pairs; k < listed; ++k)
        for (UCHAR b = 0; b < 2 * t.fieldBytes; ++b) out.Byte(t.filler);
    *used = bytes;
    return true;
}
