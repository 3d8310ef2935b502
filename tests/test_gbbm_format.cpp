// GBBM page formats: control, map, partition and information pages, the spare writers and
// the 2048-byte assembly. Expected bytes are written out from the format, and the Hamming
// code is the test's own SmartMedia code (byte 0 LP07..LP00, byte 1 LP15..LP08, byte 2
// CP5..CP0 LP17 LP16).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GbbmFormat.h"

namespace {

using Bytes = std::vector<UCHAR>;

// Plain (uncomplemented) SmartMedia code of 512 bytes.
Bytes SmCode(const UCHAR* d) {
    // lp and cp hold running parities in pairs, the even member for positions whose index bit is 0
    // and the odd member for those where it is 1. Nine pairs are enough for lp because 512 byte
    // positions need nine index bits.
    unsigned lp[18] = {};
    unsigned cp[6] = {};
    for (unsigned i = 0; i < 512; ++i) {
        unsigned par = __builtin_popcount(d[i]) & 1;
        // A byte with an even count of ones changes nothing here. An odd byte at index 5 (binary
        // 101) toggles lp[1], lp[2] and lp[5], then lp[6], lp[8] and so on up to lp[16], since its
        // higher index bits are 0.
        for (unsigned m = 0; m < 9; ++m) lp[2 * m + ((i >> m) & 1)] ^= par;
        for (unsigned bit = 0; bit < 8; ++bit) {
            unsigned v = (d[i] >> bit) & 1;
            // The same pairing over the bit number: a set bit 6 (binary 110) toggles cp[0], cp[3]
            // and cp[5].
            for (unsigned m = 0; m < 3; ++m) cp[2 * m + ((bit >> m) & 1)] ^= v;
        }
    }
    UCHAR b0 = 0, b1 = 0, b2 = 0;
    for (unsigned k = 0; k < 8; ++k) b0 |= UCHAR(lp[k] << k), b1 |= UCHAR(lp[8 + k] << k);
    // The shift by two leaves bits 0 and 1 free for lp[16] and lp[17], which do not fit in the
    // first two bytes.
    for (unsigned k = 0; k < 6; ++k) b2 |= UCHAR(cp[k] << (k + 2));
    b2 |= UCHAR(lp[16] | lp[17] << 1);
    return {b0, b1, b2};
}

TEST(GbbmFormat, ControlPageFieldsAndPartner) {
    Bytes p(64, 0xFF);
    GbbmControlPage(p.data(), false, 0x12003FA);  // only the low 16 bits are stored
    // 0x12003FA is cut to 0x03FA and stored low byte first as FA 03. The closing FF is byte 20 of
    // the prefilled buffer, so the writer must stop after 20 bytes.
    const Bytes want = {'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 1, 0, 0xFA, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF};
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 21), want);
    GbbmControlPage(p.data(), true, 1023);
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 12),
              (Bytes{'L', 'O', 'C', 'K', 'P', 'C', 'H', 'D', 1, 0, 0xFF, 0x03}));
}

TEST(GbbmFormat, MapSectorsEmptyFullAndSpread) {
    std::vector<BadBlockMgr::BadBlkTable> list;
    // Both columns start at different bases, so an entry in the wrong order, or with the base
    // taken off the wrong column, shows up in the bytes.
    for (ULONG b = 0; b < 300; ++b) list.push_back({100 + b, 1000 + b});
    Bytes m(2048, 0xFF);
    // Empty map: header then 508 x 0xFF.
    EXPECT_EQ(GbbmMapWrite(m.data(), 1, kGbbmMapHeader, list.data(), ULONG(list.size()), 0, 50, 1000), 0u);
    EXPECT_EQ(Bytes(m.begin(), m.begin() + 4), (Bytes{0xFE, 0xFC, 0x01, 0x00}));
    // The buffer is four sectors long but the call allows one, so the loop also proves that no
    // header is put in the other three.
    for (unsigned i = 4; i < 2048; ++i) ASSERT_EQ(m[i], 0xFF) << i;
    // 127 entries end at byte 511; the 128th goes to sector 1.
    std::fill(m.begin(), m.end(), 0xFF);
    EXPECT_EQ(GbbmMapWrite(m.data(), 4, kGbbmMapHeader, list.data(), 300, 100, 400, 1000), 300u);
    // A sector holds a 4-byte header and 127 entries of 4 bytes, which is 512. Entry 126 is {226,
    // 1126}: the first number is stored as it is, the second less the 1000 passed last, giving
    // 126.
    EXPECT_EQ(Bytes(m.begin() + 508, m.begin() + 512), (Bytes{226 - 0, 0, 126, 0}));
    EXPECT_EQ(Bytes(m.begin() + 512, m.begin() + 520), (Bytes{0xFE, 0xFC, 1, 0, 227, 0, 127, 0}));
    // Sector 3 gets its header although the entries end in sector 2 (127 + 127 + 46 = 300).
    EXPECT_EQ(Bytes(m.begin() + 1536, m.begin() + 1540), (Bytes{0xFE, 0xFC, 1, 0}));
    EXPECT_EQ(m[1540], 0xFF);  // 300 entries: sector 2 holds 46, sector 3 none
    // A one-sector buffer never gets more than its 127 entries.
    Bytes one(512 + 16, 0xFF);
    // The result counts the entries that matched, not those that fitted: 300 comes back although
    // one sector takes 127. The 16 extra bytes behind the sector catch an overrun.
    EXPECT_EQ(GbbmMapWrite(one.data(), 1, kGbbmMapHeader, list.data(), 300, 100, 400, 1000), 300u);
    for (unsigned i = 512; i < one.size(); ++i) ASSERT_EQ(one[i], 0xFF);
}

TEST(GbbmFormat, PartitionAndInformationPages) {
    Bytes p(512, 0xFF);
    // With a count of 0 a null entry pointer must be accepted. The 4-byte count sits at offset 12
    // and byte 16 stays FF.
    GbbmPartitionPage(p.data(), kGbbmXsrPartSig, 0, nullptr);
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 17),
              (Bytes{'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I', 0, 0x10, 1, 0, 0, 0, 0, 0, 0xFF}));
    const ULONG e[2][4] = {{1, 2, 3, 0x04050607}, {9, 8, 7, 6}};
    GbbmPartitionPage(p.data(), kGbbmXsrPartSig, 2, e);
    EXPECT_EQ(Bytes(p.begin() + 12, p.begin() + 32),
              (Bytes{2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 7, 6, 5, 4}));
    // Two entries of four 32-bit values take 32 bytes after the 16-byte head, so 48 is the first
    // byte that must be untouched.
    EXPECT_EQ(p[48], 0xFF);

    Bytes f(504);
    for (unsigned i = 0; i < 504; ++i) f[i] = UCHAR(i);
    GbbmInfoPage(p.data(), 0x11223344, 0x55, f.data());
    // The page still holds the partition data from above, so the zeros at 5 to 7 must have been
    // written by this call.
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 9), (Bytes{0x44, 0x33, 0x22, 0x11, 0x55, 0, 0, 0, 0}));
    // The data starts at offset 8, so byte 260 is f[252], and the last one, f[503], lands exactly
    // on byte 511.
    EXPECT_EQ(p[260], UCHAR(252));
    EXPECT_EQ(p[511], UCHAR(503));
}

TEST(GbbmFormat, SmallSpareByKind) {
    Bytes main(512);
    for (unsigned i = 0; i < 512; ++i) main[i] = UCHAR(i * 7 + 3);
    const Bytes e = SmCode(main.data());
    const GbbmSpareGeo g = {1000, 64, 1024};
    struct Row {
        UCHAR kind;
        Bytes head;  // bytes before FE FF FF
    } rows[] = {{0, {0x00, 0xFA, 0x00}}, {2, {0xC0, 0xFF, 0x00}}, {3, {0x02, 0xFA, 0x00}},
                {4, {}}, {5, {}}, {6, {}}};
    for (const Row& r : rows) {
        Bytes s(16, 0xFF);
        GbbmSpareSmall(main.data(), s.data(), r.kind, g);
        Bytes want = r.head;
        // These 13 bytes follow the head. With a 3-byte head the code lies at bytes 6 to 8; with
        // an empty head everything moves down and it lies at 3 to 5. The code is expected as
        // SmCode returns it, not inverted.
        const Bytes fixed = {0xFE, 0xFF, 0xFF, e[0], e[1], e[2], 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        want.insert(want.end(), fixed.begin(), fixed.end());
        want.resize(16, 0xFF);
        EXPECT_EQ(s, want) << "kind " << int(r.kind);
    }
    Bytes s(16, 0xFF);
    // Kind 1 has no spare content: the buffer must come back as it was.
    GbbmSpareSmall(main.data(), s.data(), 1, g);
    EXPECT_EQ(s, Bytes(16, 0xFF));
}

TEST(GbbmFormat, LargeSpareAndLaneSwap) {
    Bytes s(64, 0xFF);
    EXPECT_TRUE(GbbmSpareLarge(s.data(), 5, 6));
    EXPECT_EQ(Bytes(s.begin(), s.begin() + 9), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}));
    Bytes t(64, 0xFF);
    // A false result goes with an untouched spare, so a caller can tell from it whether anything
    // was written.
    EXPECT_FALSE(GbbmSpareLarge(t.data(), 5, 4));
    EXPECT_EQ(t, Bytes(64, 0xFF));

    Bytes p(64, 0xFF);
    GbbmControlPage(p.data(), false, 3);
    GbbmLaneSwap(p.data(), ULONG(p.size()));
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 12), (Bytes{'L', 'U', 'C', 'O', 'P', 'K', 'H', 'C', 0, 1, 0, 3}));
}

TEST(GbbmFormat, AssemblyPiecesAndSectorCodes) {
    const ULONG bytes = GBBM_ASM_BYTES;
    // out starts as zeros while the sources start as FF, so an FF expected in the result must
    // really have been written.
    Bytes ff(bytes, 0xFF), ctl(bytes, 0xFF), map(bytes, 0xFF), out(bytes, 0x00);
    GbbmControlPage(ctl.data(), true, 7);
    GbbmSpareLarge(ctl.data() + 2048, 2, 6);
    // A different fill for each sector shows which source sector a piece was taken from.
    for (ULONG s = 0; s < 4; ++s) memset(map.data() + 512 * s, int(0x10 + s), 512);
    memcpy(map.data(), kGbbmMapHeader, 4);
    map[2048 + 11] = 0x5A;
    UCHAR* kinds[7] = {nullptr, nullptr, ctl.data(), map.data(), nullptr, nullptr, nullptr};
    const GbbmSources src = {kinds, 7, 2048, ff.data(), 3};
    const GbbmPiece sec[4] = {GBBM_P_K(2), GBBM_P_KS(3, 1), GBBM_P_HDR(3), GBBM_P_OVER(3, 2)};
    // The spare chunks are chosen apart from the main sectors. The second one is GBBM_P_K(3),
    // which takes chunk 0 of that source even though it goes to position 1; this is why the 0x5A
    // set in chunk 0 is looked for in chunk 1 below.
    const GbbmPiece chk[4] = {GBBM_P_K(2), GBBM_P_K(3), GBBM_P_FF, GBBM_P_OVER(3, 0)};
    GbbmAssemble(out.data(), sec, chk, 0x0F, src);

    EXPECT_EQ(Bytes(out.begin(), out.begin() + 512), Bytes(ctl.begin(), ctl.begin() + 512));
    EXPECT_EQ(Bytes(out.begin() + 512, out.begin() + 1024), Bytes(512, 0x11));
    EXPECT_EQ(Bytes(out.begin() + 1024, out.begin() + 1028), (Bytes{0xFE, 0xFC, 1, 0}));
    EXPECT_EQ(out[1028], 0xFF);
    EXPECT_EQ(Bytes(out.begin() + 1536, out.begin() + 2048), Bytes(512, 0xFF));  // 3 listed: FF
    for (unsigned c = 0; c < 4; ++c) {
        Bytes code = SmCode(out.data() + 512 * c);
        // Here the stored code is the complement, at bytes 8 to 10 of the chunk. A sector of FF
        // has even parity everywhere, so its plain code is 0 and the stored one is FF FF FF, like
        // erased flash.
        for (UCHAR& b : code) b = UCHAR(~b);
        EXPECT_EQ(Bytes(out.begin() + 2048 + 16 * c + 8, out.begin() + 2048 + 16 * c + 11), code) << c;
    }
    EXPECT_EQ(Bytes(out.begin() + 2048, out.begin() + 2056), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}));
    EXPECT_EQ(out[2048 + 16 + 11], 0x5A);               // byte 11 kept from its source chunk
    EXPECT_EQ(Bytes(out.begin() + 2048 + 48, out.end()), Bytes(16, 0xFF));  // FF sector: FF code

    // GPS_KEEP leaves an image's bytes.
    Bytes img(bytes, 0xA5);
    const GbbmPiece keep[4] = {GBBM_P_K(2), GBBM_P_KEEP, GBBM_P_KEEP, GBBM_P_KEEP};
    GbbmAssemble(img.data(), keep, keep, 0, src);
    // The 0xA5 fill is gone where the control source was placed, in the first sector and the first
    // spare chunk, and is still there from the next sector and chunk on.
    EXPECT_EQ(img[511], 0xFF);
    EXPECT_EQ(img[512], 0xA5);
    EXPECT_EQ(img[2048 + 5], 0xFE);
    EXPECT_EQ(img[2048 + 16], 0xA5);
}

TEST(GbbmFormat, PageTableLookup) {
    // The first three numbers of a row act as a key and an inclusive range: {0, 4, 0xFF} answers
    // for (0, 63), while (0, 2) falls in the gap between two rows and finds nothing. The result
    // points into this array, so rows are compared by address.
    static const GbbmPageRow rows[] = {
        {0, 0, 1, GPH_KIND, 0, {}, {}, 0},
        {0, 4, 0xFF, GPH_KIND, 3, {}, {}, 0},
        {2, 2, 3, GPH_IMAGE, 0, {}, {}, 0},
    };
    const GbbmPageTable t = {rows, 3};
    EXPECT_EQ(GbbmPageRowOf(t, 0, 1), &rows[0]);
    EXPECT_EQ(GbbmPageRowOf(t, 0, 2), nullptr);
    EXPECT_EQ(GbbmPageRowOf(t, 0, 63), &rows[1]);
    EXPECT_EQ(GbbmPageRowOf(t, 2, 3), &rows[2]);
    EXPECT_EQ(GbbmPageRowOf(t, 1, 0), nullptr);
}

}  // namespace
