// Checksums and CRCs against bitwise references, the MediaTek spare layouts byte for byte,
// and the 528-byte sector view.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "EccChecksum.h"
#include "EccMtk.h"
#include "Kernel.h"
#include "SectorLayout.h"
#include "SimKernel.h"
#include "test_ecc_util.h"

namespace {

using ecctest::Hex;
typedef std::vector<u8> Bytes;

// ---- checksums -------------------------------------------------------------------------

// The block-head check word from its statement, with the table entry computed bit by bit.
u32 TableEntry(u32 n) {
    u32 c = n << 24;
    for (int b = 0; b < 8; ++b) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
    return c;
}
u32 Crc32WordRef(const std::vector<u32>& w) {
    u32 c = ~w[0];
    for (size_t i = 1; i < w.size(); ++i) {
        for (int k = 0; k < 4; ++k) c = TableEntry(c & 0xFF) ^ (c >> 8);
        c ^= w[i];
    }
    return ~c;
}

// CRC-16 bit by bit: feedback = top register bit XOR data bit.
u16 Crc16Ref(const Bytes& d) {
    u16 r = 0x4F4E;
    for (u8 byte : d)
        for (int b = 7; b >= 0; --b) {
            const unsigned fb = ((r >> 15) ^ (byte >> b)) & 1;
            r = u16(r << 1);
            if (fb) r ^= 0x8005;
        }
    return r;
}

TEST(EccChecksums, BlockHeadCheckWord) {
    EXPECT_EQ(crctab4ZIMG[1], 0x04C11DB7u);
    for (u32 n = 0; n < 256; ++n) ASSERT_EQ(crctab4ZIMG[n], TableEntry(n)) << n;
    std::vector<u32> head(0x7FFF, 0);
    EXPECT_EQ(crc32word(head.data(), 4 * 0x7FFF), 0xEF433FF2u);
    head[0] = 1;
    EXPECT_EQ(crc32word(head.data(), 4 * 0x7FFF), 0x6EC7E792u);  // stored 92 E7 C7 6E
    for (u32 seed = 1; seed <= 3; ++seed) {
        const Bytes p = ecctest::Pattern(4 * 300, seed);
        std::vector<u32> w(300);
        for (size_t i = 0; i < w.size(); ++i) w[i] = p[4 * i] | p[4 * i + 1] << 8 | p[4 * i + 2] << 16 | u32(p[4 * i + 3]) << 24;
        EXPECT_EQ(crc32word(w.data(), 4 * 300), Crc32WordRef(w)) << seed;
        EXPECT_EQ(crc32word(w.data(), 4), ~~w[0]) << seed;  // one word: NOT NOT w0
    }
    const u32 one = 5;
    for (u32 bad : {0u, 3u, 6u}) EXPECT_EQ(crc32word(&one, bad), 0xFFFFFFFFu) << bad;
}

TEST(EccChecksums, ListPageCrcAndFcbSum) {
    struct Case {
        const char* data;
        u16 crc;
    } cases[] = {{"BA DD B1 0C 00 00", 0xF734}, {"BA DD B1 0C 00 02 01 23 03 FF", 0x31F5}};
    for (const Case& c : cases) {
        const Bytes d = Hex(c.data);
        EXPECT_EQ(Crc16_8005(d.data(), u32(d.size())), c.crc) << c.data;
        EXPECT_EQ(CalcCRC(d.data(), u32(d.size())), u16(c.crc >> 8 | c.crc << 8)) << c.data;
    }
    // The status page of a DUT without bad blocks.
    Bytes st(2020, 0xFF);
    const Bytes head = Hex("53 54 41 54 00 00 00 01 00 01 00 00 00 00 00 00");
    std::copy(head.begin(), head.end(), st.begin());
    std::fill(st.begin() + 1266, st.begin() + 1270, 0);
    EXPECT_EQ(Crc16_8005(st.data(), 2020), 0x1FB8);
    for (u32 seed = 1; seed <= 3; ++seed) {
        const Bytes d = ecctest::Pattern(100 + seed, seed);
        EXPECT_EQ(Crc16_8005(d.data(), u32(d.size())), Crc16Ref(d)) << seed;
    }

    const Bytes abc = {0x00, 0x61, 0x62, 0x63};
    UCHAR out[4];
    EXPECT_EQ(ComputeCheckSum_IMX28(abc.data(), out, 1, 3), 0xFFFFFED9u);
    EXPECT_EQ(Bytes(out, out + 4), Hex("D9 FE FF FF"));
}

// ---- MediaTek spare layouts ------------------------------------------------------------

// The codes the layouts place, from their definitions (bit address 8j + b).
Bytes Ecc4(const u8* d) {  // GetECCVal: E and O, 12 bits each, little-endian
    u32 e = 0, o = 0;
    for (u32 j = 0; j < 512; ++j)
        for (u32 b = 0; b < 8; ++b)
            if ((d[j] >> b) & 1)
                for (u32 k = 0; k < 12; ++k) (((8 * j + b) >> k) & 1 ? o : e) ^= 1u << k;
    return {u8(e), u8(e >> 8), u8(o), u8(o >> 8)};
}
Bytes Ecc3(const u8* d, u32 n, u32 bits) {  // inverted parities, big-endian E-over-O
    u32 e = 0, o = 0;
    for (u32 j = 0; j < n; ++j)
        for (u32 b = 0; b < 8; ++b)
            if ((d[j] >> b) & 1)
                for (u32 k = 0; k < bits; ++k) (((8 * j + b) >> k) & 1 ? o : e) ^= 1u << k;
    const u32 m = (1u << bits) - 1;
    if (bits == 7) return {u8(~e & m), u8(~o & m)};
    const u32 v = (~o & m) + (~e & m) * 4096;
    return {u8(v >> 16), u8(v >> 8), u8(v)};
}

struct Expect {
    size_t at;
    Bytes bytes;
};

TEST(EccMtkLayouts, SpareBytesByteForByte) {
    const Bytes main = ecctest::Pattern(2048, 4);
    const Bytes image = ecctest::Pattern(64, 9);  // the spare as the image gives it
    struct Case {
        const char* name;
        MtkSpareLayout layout;
        int version;
        bool region;
        std::function<std::vector<Expect>(const Bytes& spareIn)> expect;
    };
    auto v1Codes = [&](std::vector<Expect>& e, u32 sectors, u32 at, u32 step) {
        for (u32 i = 0; i < sectors; ++i) e.push_back({at + step * i, Ecc4(main.data() + 512 * i)});
    };
    auto sum = [](const Bytes& s) {
        u32 v = 0;
        for (size_t i = 0; i + 2 < s.size(); i += 2) v += s[i] | s[i + 1] << 8;
        return Bytes{u8(v), u8(v >> 8)};
    };
    auto v2 = [&](std::vector<Expect>& e, u32 sectors, u32 at, bool region, const Bytes& in) {
        for (u32 i = 0; i < sectors; ++i) {
            Bytes f = Ecc3(main.data() + 512 * i, 256, 11);
            const Bytes h = Ecc3(main.data() + 512 * i + 256, 256, 11);
            f.insert(f.end(), h.begin(), h.end());
            e.push_back({at + 16 * i, f});
            if (region) e.push_back({14 + 16 * i, Ecc3(in.data() + 16 * i, 8, 7)});
        }
    };
    const Case cases[] = {
        {"v1 large ordinary", MtkSpareLayoutByWords(2048, 64), 1, false,
         [&](const Bytes& in) {
             std::vector<Expect> e;
             v1Codes(e, 4, 44, 4);
             Bytes s = in;
             for (const Expect& x : e) std::copy(x.bytes.begin(), x.bytes.end(), s.begin() + long(x.at));
             e.push_back({62, sum(s)});
             return e;
         }},
        {"v1 small ordinary (16-bit bus, 1024 words)", MtkSpareLayoutByWords(1024, 64), 1, false,
         [&](const Bytes& in) {
             std::vector<Expect> e;
             v1Codes(e, 1, 8, 0);
             Bytes s = in;
             std::copy(e[0].bytes.begin(), e[0].bytes.end(), s.begin() + 8);
             e.push_back({62, sum(s)});
             return e;
         }},
        {"v1 large region", MtkSpareLayoutByWords(2048, 64), 1, true,
         [&](const Bytes&) {
             std::vector<Expect> e;
             v1Codes(e, 2, 8, 16);
             e.push_back({4, Hex("0D 00 00 00")});
             return e;
         }},
        {"v1 small region", MtkSpareLayoutByWords(256, 16), 1, true,
         [&](const Bytes&) {
             std::vector<Expect> e;
             v1Codes(e, 1, 0, 0);
             e.push_back({12, Hex("0D 00 00 00")});
             return e;
         }},
        {"v1 large region, YFR", MtkSpareLayoutYfr(2048, 64, 0x400), 1, true,
         [&](const Bytes&) {
             std::vector<Expect> e;
             v1Codes(e, 4, 8, 16);
             e.push_back({4, Hex("0D 00 00 00")});
             return e;
         }},
        {"v1 large region, YFR FMD 0x500", MtkSpareLayoutYfr(2048, 64, 0x500), 1, true,
         [&](const Bytes&) {
             std::vector<Expect> e;
             v1Codes(e, 4, 8, 16);
             return e;
         }},
        {"v2 large ordinary", MtkSpareLayoutByWords(2048, 64), 2, false,
         [&](const Bytes& in) {
             std::vector<Expect> e;
             v2(e, 4, 8, false, in);
             return e;
         }},
        {"v2 small ordinary", MtkSpareLayoutByWords(512, 16), 2, false,
         [&](const Bytes& in) {
             std::vector<Expect> e;
             v2(e, 1, 8, false, in);
             return e;
         }},
        {"v2 large region", MtkSpareLayoutByWords(2048, 64), 2, true,
         [&](const Bytes& in) {
             std::vector<Expect> e;
             v2(e, 2, 8, true, in);
             return e;
         }},
        {"v2 small region", MtkSpareLayoutByWords(512, 16), 2, true,
         [&](const Bytes& in) {
             std::vector<Expect> e;
             v2(e, 1, 8, true, in);
             return e;
         }},
        {"v2 large region, YFR", MtkSpareLayoutYfr(2048, 64, 0x500), 2, true,
         [&](const Bytes& in) {
             std::vector<Expect> e;
             v2(e, 4, 8, true, in);
             return e;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes spare(image.begin(), image.begin() + long(c.layout.spareBytes));
        const Bytes in = spare;
        if (c.version == 1)
            SetSpareAreaValues(main.data(), spare.data(), c.region, 13, c.layout);
        else
            SetSpareAreaValues_Ver2(main.data(), spare.data(), c.region, 13, c.layout);
        Bytes want = in;
        for (const Expect& x : c.expect(in)) std::copy(x.bytes.begin(), x.bytes.end(), want.begin() + long(x.at));
        EXPECT_EQ(spare, want);  // and every byte not named is the image's
    }
    // An ordinary large page: the checksum covers the new code bytes.
    Bytes a(image), b(image);
    SetSpareAreaValues(main.data(), a.data(), false, 0, MtkSpareLayoutByWords(2048, 64));
    Bytes other = main;
    other[0] ^= 1;
    SetSpareAreaValues(other.data(), b.data(), false, 0, MtkSpareLayoutByWords(2048, 64));
    EXPECT_NE(Bytes(a.end() - 2, a.end()), Bytes(b.end() - 2, b.end()));
}

TEST(EccMtkLayouts, RefusesASpareSmallerThanItsLayout) {
    const Bytes main(2048, 0);
    Bytes spare(64, 0xFF);
    for (auto layout : {MtkSpareLayoutByWords(2048, 32), MtkSpareLayoutByWords(512, 8)}) {
        sim::kernel::ConsoleClear();
        try {
            SetSpareAreaValues_Ver2(main.data(), spare.data(), false, 0, layout);
            ADD_FAILURE();
        } catch (const sim::kernel::FatalError& e) {
            EXPECT_EQ(e.Code(), 32u);
        }
        EXPECT_EQ(sim::kernel::ConsoleCount("assert failed: layout.spareBytes >= (layout.large ? 64u : 16u)"), 1u);
    }
    EXPECT_EQ(spare, Bytes(64, 0xFF));
}

// ---- sector view -------------------------------------------------------------------------

TEST(SectorLayout, MainThenSpareToSectors) {
    struct Case {
        u32 main, spare, sectors;
    } cases[] = {{2048, 64, 4}, {512, 16, 1}, {4096, 224, 8}, {4096, 0, 0}, {2048, 32, 2}, {256, 8, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main);
        const u32 page = c.main + c.spare;
        EXPECT_EQ(SectorCount(c.main, c.spare), c.sectors);
        const Bytes src = ecctest::Pattern(page, c.main + c.spare);
        Bytes dst(page, 0xEE), inPlace = src;
        ConvertFormat(dst.data(), src.data(), c.main, c.spare);
        RearrangePageBuffer(inPlace.data(), c.main, c.spare);
        for (u32 p = 0; p < page; ++p) {
            const u32 k = p / 528, o = p % 528;
            if (k < c.sectors) {
                const u8 want = o < 512 ? src[512 * k + o] : src[c.main + 16 * k + (o - 512)];
                ASSERT_EQ(dst[p], want) << p;
                ASSERT_EQ(inPlace[p], want) << p;
            } else {
                ASSERT_EQ(dst[p], 0xEE) << p;  // past the whole sectors: untouched
                ASSERT_EQ(inPlace[p], src[p]) << p;
            }
        }
    }
    EXPECT_EQ(SectorOffsetOfMain(0), 0u);
    EXPECT_EQ(SectorOffsetOfMain(511), 511u);
    EXPECT_EQ(SectorOffsetOfMain(512), 528u);
    EXPECT_EQ(SectorOffsetOfMain(1536), 1584u);
}

}  // namespace
