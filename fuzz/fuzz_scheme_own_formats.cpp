// Fuzz target: the stored-table readers of the reserved-area schemes with formats of their
// own: the Orvanta table slots (in each swap mode, on either bus width) and the 7-byte BCH
// skip's boot pointer and bad-block list with its second area. Any page bytes give a
// per-block result or none, never a crash, an overrun or a flag past the device.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "HostStandIn.h"
#include "SchemeDriver.h"
#include "SchemeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool bch7 = (data[0] & 1) != 0;
    schemetest::Geometry g = schemetest::Geometry::Blocks(1024);
    if (!bch7 && (data[0] & 2)) g.busWidth = 16;
    schemetest::SchemeDriver d(g);
    if (!bch7) {
        d.Set("Orv: Manufactory ID", 0xAD);
        d.Set("Orv: Device ID", 0xF1);
        d.Set("Orv: Number of Reserved blocks", 20);
        d.Set("Orv: Data Swap Mode", (data[0] >> 2) & 3);
    }
    if (!d.Build(bch7 ? 0x131 : 0xde).Ok() || !d.Init().Ok()) __builtin_trap();
    BadBlockMgr* m = d.Scheme();
    const size_t words = m->m_page_words;
    // Page i: the input from a different offset, one bus word per page word.
    std::vector<std::vector<USHORT>> pages(8, std::vector<USHORT>(words));
    for (size_t i = 0; i < pages.size(); ++i)
        for (size_t w = 0; w < words; ++w) {
            const size_t k = (i * 131 + 2 * w) % (size - 1);
            uint8_t* p = reinterpret_cast<uint8_t*>(&pages[i][w]);
            p[0] = data[1 + k];
            p[1] = data[1 + (k + 1) % (size - 1)];
        }
    if (!bch7) {
        schemefuzz::RunTableReader(m, [&](int i) { return pages[size_t(i) % pages.size()].data(); });
    } else {
        // Each socket's table page differs, so sockets may disagree on having a table: the
        // one refusal the reader may raise (553).
        std::vector<UCHAR> flags(m->m_dev_blocks + 16, 0xA5);
        try {
            m->BB_InitialHandleBBMark();
            for (int i = 0; i < m->BB_TableGetNumPages(); ++i) {
                int blk = 0, pg = 0;
                if (!m->BB_TableQueryPage(i, blk, pg)) break;
                if (ULONG(blk) >= m->m_dev_blocks || ULONG(pg) >= m->m_pages_per_blk) __builtin_trap();
                USHORT* per[4];
                for (int k = 0; k < 4; ++k) per[k] = pages[size_t(i + k) % pages.size()].data();
                if (!m->BB_TableAnalyzeResult(i, per)) break;
            }
            if (m->BB_GetBadBlockInfo(flags.data()))
                for (size_t b = m->m_dev_blocks; b < flags.size(); ++b)
                    if (flags[b] != 0xA5) __builtin_trap();
        } catch (const sim::HostError& e) {
            if (e.code != 553) __builtin_trap();
        } catch (...) {
            __builtin_trap();
        }
    }
    if (!d.Destroy().Ok()) __builtin_trap();
    return 0;
}
