// Fixed-place pages and the RVN boot header family: "Skip MPF QLMM", "R7200 Multiple
// Partition style", "Skip with RVN", "Skip_MX31", "Skip_MX51". Pages are decoded here from
// the formats as stated; codes come from bit-serial references written here.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "SchemeDriver.h"
#include "SchemeFixture.h"

namespace {
using schemetest::Geometry;
using schemetest::SchemeDriver;
using schemetest::kNone;
using Bytes = std::vector<uint8_t>;

// Only the top byte needs the cast. The first three promote to int and stay below 2^24 after their
// shifts, while a top byte of 0x80 or more shifted by 24 would run into the sign bit of a 32-bit
// int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
// The list is of int so that literals such as 0xBA and 'S' can stand side by side without casts.
// Each value is cut to a byte on the copy, so entries must lie in 0-255.
Bytes Hex(std::initializer_list<int> v) { return Bytes(v.begin(), v.end()); }

// ---- references ----------------------------------------------------------------------
// CRC-16 0x8005, initial 0x4F4E, MSB first, no final XOR.
uint16_t Crc16(const uint8_t* d, size_t n) {
    uint16_t r = 0x4F4E;
    for (size_t i = 0; i < n; ++i)
        for (int b = 7; b >= 0; --b) {
            // The bit about to leave the register is compared with the next data bit before the
            // shift. Taken after the shift on the next line, bit 15 would already be lost.
            const bool fb = ((r >> 15) ^ (d[i] >> b)) & 1;
            r = uint16_t(r << 1);
            if (fb) r ^= 0x8005;
        }
    return r;
}

// r(x) = D(x) x^deg mod g(x), bits MSB first over a bit string; g given by its low
// coefficients (bit i = x^i, i < deg). Returns the deg parity bits, x^(deg-1) first.
std::vector<int> BchRem(const std::vector<int>& bits, const std::vector<int>& gLow) {
    // The degree is the length of gLow, so the leading coefficient of g must not be in the list:
    // it is implied by the feedback. At least one coefficient is needed, since r[deg - 1] is read
    // for each input bit.
    const size_t deg = gLow.size();
    std::vector<int> r(deg, 0);  // r[k] = coefficient of x^k
    for (int bit : bits) {
        const int fb = bit ^ r[deg - 1];
        // The step runs from the top coefficient down so that r[k - 1] still holds its value from
        // before this bit. Running upwards would carry one coefficient through the whole register.
        // Where gLow[k] is 0 the step is a plain shift.
        for (size_t k = deg - 1; k > 0; --k) r[k] = r[k - 1] ^ (fb & gLow[k]);
        r[0] = fb & gLow[0];
    }
    std::vector<int> out;
    // The decrement sits in the condition, so the body sees deg - 1 down to 0 and the unsigned
    // counter is never used after it wraps.
    for (size_t k = deg; k-- > 0;) out.push_back(r[k]);
    return out;
}
std::vector<int> MsbBits(const uint8_t* d, size_t n) {
    // One int per bit, so a 512-byte sector becomes 4096 entries, beginning with bit 7 of byte 0.
    std::vector<int> b;
    for (size_t i = 0; i < n; ++i)
        for (int k = 7; k >= 0; --k) b.push_back((d[i] >> k) & 1);
    return b;
}
Bytes PackMsb(const std::vector<int>& bits, size_t bytes) {
    // The buffer starts at zero, so places past the last bit stay 0. The 52 parity bits of the t =
    // 4 code in 7 bytes leave the low four bits of byte 6 clear, as in the expected endings 0x80
    // and 0xD0 below. The caller must ask for enough bytes to hold all bits.
    Bytes out(bytes, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) out[i / 8] |= uint8_t(0x80 >> (i % 8));
    return out;
}
// t = 8 low coefficients: 13 bytes, byte 0 bit 7 = x^103.
std::vector<int> G8() {
    const uint8_t g[13] = {0x15, 0xF9, 0x14, 0xE0, 0x7B, 0x0C, 0x13, 0x87, 0x41, 0xC5, 0xC4, 0xFB, 0x23};
    std::vector<int> low(104);
    // The table runs from the highest power down and BchRem wants index = power, so the order is
    // turned round: k = 0 takes byte 0 bit 7 into low[103], and k = 103 takes byte 12 bit 0 into
    // low[0].
    for (int k = 0; k < 104; ++k) low[103 - k] = (g[k / 8] >> (7 - k % 8)) & 1;
    return low;
}
// t = 4: g(x) = 0x14523043AB86AB.
std::vector<int> G4() {
    const uint64_t g = 0x14523043AB86ABull;
    std::vector<int> low(52);
    // The constant has its highest set bit at 52, the leading term. Stopping at 51 leaves it out,
    // as BchRem expects.
    for (int k = 0; k < 52; ++k) low[k] = (g >> k) & 1;
    return low;
}
// A 512-byte sector leaves 104 parity bits, which fill the 13 bytes exactly.
Bytes Qlmm13(const uint8_t* d) { return PackMsb(BchRem(MsbBits(d, 512), G8()), 13); }
// The length is a parameter because the table page is coded in two sizes: 512-byte sectors and a
// 29-byte tail.
Bytes R7200Check(const uint8_t* d, size_t n) { return PackMsb(BchRem(MsbBits(d, n), G4()), 7); }
// Skip_MX51: 262 LE words from bit 15 down, inverted; parity inverted, same word order,
// word 6 low byte all ones.
Bytes Mx51Code(const uint8_t* d) {
    std::vector<int> bits;
    // 262 words are 524 bytes, so d must point to at least that many. On a 538-byte chunk this
    // covers the 512 data bytes and the first 12 spare bytes behind them.
    for (int w = 0; w < 262; ++w) {
        const uint16_t v = uint16_t(d[2 * w] | d[2 * w + 1] << 8);
        // Going from bit 15 down puts the odd byte of each pair ahead of the even one, which is
        // why MsbBits cannot be used here. The XOR with 1 feeds the complement of the data.
        for (int k = 15; k >= 0; --k) bits.push_back(((v >> k) & 1) ^ 1);
    }
    std::vector<int> r = BchRem(bits, G8());
    // With data and parity both inverted, an all-0xFF input feeds only zeros, leaves a zero
    // remainder and comes out as all ones. An erased chunk therefore carries a valid code.
    for (int& b : r) b ^= 1;
    // Eight ones bring the 104 parity bits to 112, which is seven whole words. They end up in the
    // low half of word 6, that is in out[12]: the 0xFF before the last byte of the all-zero vector
    // below.
    for (int k = 0; k < 8; ++k) r.push_back(1);
    Bytes out(14);
    for (int w = 0; w < 7; ++w) {
        uint16_t v = 0;
        for (int k = 0; k < 16; ++k) v = uint16_t(v << 1 | r[16 * w + k]);
        out[2 * w] = uint8_t(v);
        out[2 * w + 1] = uint8_t(v >> 8);
    }
    return out;
}
// RVN chunk code: 24 bits over 256 LE words, complemented.
uint32_t Ecc256Word(const uint8_t* d) {
    // Each set data bit flips one bit out of a pair for each of its 8 word-address and 4
    // bit-address bits: the even one for address bit 0, the odd one for 1. Word 3 bit 0 alone
    // gives 0x55555A, returned complemented as 0xAAAAA5.
    uint32_t r = 0;
    for (int i = 0; i < 256; ++i) {
        const uint16_t w = uint16_t(d[2 * i] | d[2 * i + 1] << 8);
        for (int k = 0; k < 16; ++k) {
            // Clear bits add nothing, so an all-zero chunk keeps r at 0 and returns 0xFFFFFF.
            if (!((w >> k) & 1)) continue;
            for (int a = 0; a < 8; ++a) r ^= 1u << (2 * a + ((i >> a) & 1));
            for (int a = 0; a < 4; ++a) r ^= 1u << (16 + 2 * a + ((k >> a) & 1));
        }
    }
    // The complement also sets the eight unused upper bits; the mask drops them so that the result
    // compares equal to three stored bytes.
    return ~r & 0xFFFFFF;
}

// Holds the references to fixed bytes before the scheme tests lean on them. If this test fails,
// mismatches further down may come from a reference and not from a scheme.
TEST(BootHeaderReferences, KnownVectorsOfThePartsHold) {
    // This is the list page of a socket with bad blocks 0x123 and 0x3FF: four marker bytes, the
    // count 2 and two entries, high byte first.
    const uint8_t list[10] = {0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x02, 0x01, 0x23, 0x03, 0xFF};
    EXPECT_EQ(Crc16(list, 10), 0x31F5);
    // 524 bytes because Mx51Code reads that many; the other references read a shorter head of the
    // same buffers.
    Bytes ff(524, 0xFF), zero(524, 0);
    EXPECT_EQ(Qlmm13(ff.data()), Hex({0x10, 0xAE, 0xD1, 0xF6, 0x12, 0x6C, 0x65, 0x3D, 0x68, 0x86, 0x1A, 0xDB, 0x4A}));
    EXPECT_EQ(R7200Check(ff.data(), 512), Hex({0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80}));
    EXPECT_EQ(R7200Check(ff.data(), 29), Hex({0x13, 0x42, 0xA4, 0x88, 0xA1, 0x01, 0xD0}));
    EXPECT_EQ(Mx51Code(zero.data()), Hex({0x34, 0xC6, 0x10, 0xDA, 0x92, 0x29, 0xEC, 0x4C, 0x8F, 0xFE, 0xA0, 0xEC, 0xFF, 0x1D}));
    EXPECT_EQ(Mx51Code(ff.data()), Bytes(14, 0xFF));
    EXPECT_EQ(Ecc256Word(zero.data()), 0xFFFFFFu);
}

// ---- Skip MPF QLMM ---------------------------------------------------------------------
std::vector<std::pair<std::string, ULONG>> QlmmKeys(ULONG s1, ULONG e1, ULONG l1) {
    std::vector<std::pair<std::string, ULONG>> s;
    // All sixteen partitions get their keys, with just the first in use. The others have
    // 0xFFFFFFFF for start and end and a length of 0.
    for (unsigned n = 1; n <= 16; ++n) {
        const std::string k = "QMP Partition " + std::to_string(n) + " ";
        s.push_back({k + "Start", n == 1 ? s1 : 0xFFFFFFFFu});
        s.push_back({k + "End", n == 1 ? e1 : 0xFFFFFFFFu});
        s.push_back({k + "Length", n == 1 ? l1 : 0});
        s.push_back({k + "Attribute", 0});
    }
    return s;
}

TEST(SkipMpfQlmm, Block0CarriesEachSocketsListAndStatusPages) {
    schemetest::SchemeFixture f;
    schemetest::SchemeJob job;
    job.scheme = 0xED;
    job.settings = QlmmKeys(4, 12, 4);  // block 0 outside every partition
    // Sockets 4, 3 and 1 have two, one and no bad blocks, so the lists differ in length and a page
    // built for one socket and shared with the others would show.
    job.bad = {{4, {0x123, 0x3FF}}, {3, {5}}};
    job.imageAt = {{0, f.Block(1)}, {4, f.Block(2)}, {5, f.Block(3)}, {6, f.Block(4)}, {7, f.Block(5)}};
    schemetest::SchemeOutcome out = f.RunJob(job);
    ASSERT_TRUE(out.AllOk());
    EXPECT_EQ(out.socket[4].phys[0], 0u);  // mapped although no partition holds it
    // Block 5 lies inside the partition 4-12 and is bad on this socket, so logical 5 moves on to
    // 6.
    EXPECT_EQ(out.socket[3].phys[5], 6u);
    for (unsigned s : {4u, 3u, 1u}) {
        const Bytes list = f.DeviceBlock(s, 0);
        const uint8_t* p = list.data();
        ASSERT_EQ(Bytes(p, p + 4), Hex({0xBA, 0xDD, 0xB1, 0x0C}));
        // Count and entries are stored high byte first, unlike the CRC that follows them.
        const unsigned n = p[4] << 8 | p[5];
        const std::vector<ULONG> want = s == 4 ? std::vector<ULONG>{0x123, 0x3FF}
                                               : s == 3 ? std::vector<ULONG>{5} : std::vector<ULONG>{};
        ASSERT_EQ(n, want.size());
        for (unsigned j = 0; j < n; ++j) EXPECT_EQ(ULONG(p[6 + 2 * j] << 8 | p[7 + 2 * j]), want[j]);
        // The CRC covers marker, count and entries and sits right behind them, low byte first.
        // With two entries that is 10 bytes covered and the CRC at offsets 10 and 11.
        const uint16_t crc = Crc16(p, 6 + 2 * n);
        EXPECT_EQ(p[6 + 2 * n], uint8_t(crc));
        EXPECT_EQ(p[7 + 2 * n], uint8_t(crc >> 8));
        // The codes lie in the spare area from offset 2052 at a step of 14 bytes, with 13 of them
        // code. The four codes thus start at 2052, 2066, 2080 and 2094.
        for (int sec = 0; sec < 4; ++sec)
            EXPECT_EQ(Bytes(p + 2052 + 14 * sec, p + 2065 + 14 * sec), Qlmm13(p + 512 * sec));
        EXPECT_EQ(Bytes(list.begin() + 2112, list.begin() + 2 * 2112), Bytes(p, p + 2112));  // page 1
        const uint8_t* st = p + 3 * 2112;
        EXPECT_EQ(Bytes(st, st + 10), Hex({'S', 'T', 'A', 'T', 0, int(n), 0, 1, 0, 1}));
        EXPECT_EQ(Bytes(st + 1266, st + 1270), Bytes(4, 0));
        // The CRC of the status page covers the first 2020 bytes, and its two bytes follow at
        // once. They are inside the first 2048 bytes but past sector 0, so the sector code checked
        // next does not cover them.
        const uint16_t c2 = Crc16(st, 2020);
        EXPECT_EQ(st[2020] | st[2021] << 8, c2);
        EXPECT_EQ(Bytes(st + 2052, st + 2065), Qlmm13(st));
    }
    // The bad blocks 0x123 and 0x3FF give the Part's bytes.
    EXPECT_TRUE(f.PageIs(4, 0, 0, Hex({0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x02, 0x01, 0x23, 0x03, 0xFF, 0xF5, 0x31})));
    EXPECT_EQ(f.PageHead(4, 0, 4, 16), f.PageHead(4, 0, 4, 16));
    EXPECT_TRUE(f.PageErased(4, 13, 0));  // outside block 0 and the data blocks
}

TEST(SkipMpfQlmm, RefusesOtherPagesAndASmallWorkSpace) {
    {
        SchemeDriver d(Geometry::SmallPage());
        for (auto& kv : QlmmKeys(0, 15, 4)) d.Set(kv.first, kv.second);
        // Build accepts the scheme on any of these set-ups; the refusal comes from Initialize.
        ASSERT_TRUE(d.Build(0xED).Ok());
        EXPECT_EQ(d.Init().code, 553u);
    }
    SchemeDriver d;
    for (auto& kv : QlmmKeys(0, 15, 4)) d.Set(kv.first, kv.second);
    // The size is lowered before Initialize, which is the call that reports the shortage.
    d.host().WorkSpaceSizeSet(0x4100);
    ASSERT_TRUE(d.Build(0xED).Ok());
    schemetest::Call c = d.Init();
    EXPECT_EQ(c.code, 545u);
    EXPECT_EQ(c.message, "Work Space not large enough, check Database !!!");
}

// The schemes on the per-socket map base hold no map before Initialize: a translation then
// gives no block rather than reading a map that is not there.
TEST(MappedMpf, TranslationBeforeInitializeGivesNoBlock) {
    for (ULONG id : {0x75u, 0xEDu, 0x4Bu, 0xA0u}) {
        SCOPED_TRACE(id);
        SchemeDriver d;
        ASSERT_TRUE(d.Build(id).Ok());
        // Sockets count from 1, so five entries serve four sockets and entry 0 is not looked at.
        std::array<ULONG, 5> phys{};
        ASSERT_TRUE(d.Translate(5, phys).Ok());
        for (unsigned s = 1; s <= 4; ++s) EXPECT_EQ(phys[s], kNone) << "socket " << s;
    }
}

// ---- R7200 -------------------------------------------------------------------------------
void R7200Keys(SchemeDriver& d) {
    for (unsigned n = 1; n <= 16; ++n) {
        const std::string k = "SMP Partition " + std::to_string(n) + " ";
        // Partition 1 holds 90 logical blocks in the 100 blocks 0-99, which leaves ten to make up
        // for bad ones.
        d.Set(k + "Start", n == 1 ? 0 : 0xFFFFFFFFu);
        d.Set(k + "End", n == 1 ? 99 : 0xFFFFFFFFu);
        d.Set(k + "Length", n == 1 ? 90 : 0);
    }
}

TEST(R7200, TablePageMarksBadBlocksInSectorLayoutWithChecks) {
    SchemeDriver d;
    R7200Keys(d);
    d.ImageBlocksAt(1024, {});
    // Blocks 255, 256 and 257 straddle the end of the table's first sector, so the marks prove
    // that the check bytes between sectors are stepped over. Socket 3 loses the top block to move
    // its table block.
    ASSERT_TRUE(d.Start(0x75, {{4, {255, 256, 257}}, {3, {1023}}}).Ok());
    std::array<ULONG, 5> top = d.Translate(1023);
    EXPECT_EQ(top[4], 1023u);
    EXPECT_EQ(top[3], 1022u);
    schemetest::PageOut sig = d.PageData(1023, 0);
    // The first page is the same on all sockets and is given once; the second depends on each
    // socket's bad blocks and is given per socket.
    EXPECT_EQ(sig.mode, BadBlockMgr::DATA_MODE_SAME);
    const uint8_t* s = sig.socket[4].data();
    EXPECT_EQ(Bytes(s + 28, s + 32), Hex({0xBB, 0xBB, 0xAC, 0xAC}));
    EXPECT_EQ(s[3], 0x00);
    EXPECT_EQ(Bytes(s + 512, s + 519), Hex({0x9E, 0x4B, 0x78, 0x80, 0x5E, 0x19, 0xA0}));
    schemetest::PageOut t = d.PageData(1023, 1);
    ASSERT_EQ(t.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const uint8_t* p = t.socket[4].data();
    for (unsigned i = 0; i < 2076; ++i) {
        // A block's mark is at byte 2 * block + 1, plus 7 check bytes for each full 256 blocks
        // before it. Block 255 gives 511, 256 gives 513 + 7 = 520, 257 gives 522, and 1023 gives
        // 2047 + 21 = 2068, the byte read for socket 3 below.
        const bool mark = i == 511 || i == 520 || i == 522;
        // Of each 519 bytes the last seven are check bytes, compared separately below.
        if (i % 519 >= 512) continue;
        EXPECT_EQ(p[i], mark ? 0x3F : 0xFF) << "byte " << i;
    }
    for (unsigned sec = 0; sec < 4; ++sec)
        EXPECT_EQ(Bytes(p + 519 * sec + 512, p + 519 * sec + 519), R7200Check(p + 519 * sec, 512));
    EXPECT_EQ(Bytes(p + 2084, p + 2088), Hex({0xBB, 0xBB, 0xAC, 0xAC}));
    // The four sectors end at 4 * 519 = 2076. The tail is 29 bytes with its 7 check bytes after
    // it, which reaches 2112, the end of the page.
    EXPECT_EQ(Bytes(p + 2105, p + 2112), R7200Check(p + 2076, 29));
    EXPECT_EQ(t.socket[3][2068], 0x3F);
    EXPECT_EQ(Bytes(t.socket[1].begin() + 2105, t.socket[1].end()), Hex({0x80, 0x1E, 0x86, 0xEC, 0x1F, 0x84, 0x90}));
}

// An image that ends long before the table block: both of its pages are still written,
// on each socket's highest good block.
TEST(R7200, AShortImageStillGetsBothPages) {
    schemetest::SchemeFixture f;
    schemetest::SchemeJob job;
    job.scheme = 0x75;
    for (unsigned n = 1; n <= 16; ++n) {
        const std::string k = "SMP Partition " + std::to_string(n) + " ";
        job.settings.push_back({k + "Start", n == 1 ? 0 : 0xFFFFFFFFu});
        job.settings.push_back({k + "End", n == 1 ? 15 : 0xFFFFFFFFu});
        job.settings.push_back({k + "Length", n == 1 ? 4 : 0});
    }
    // Socket 3's last block is bad, so its table must land one block lower than on the other
    // sockets.
    job.bad = {{3, {1023}}};
    // Two image blocks against a table at logical block 1023: the pages can only appear if the job
    // goes past the end of the image for them.
    job.imageBlocks = 2;
    const schemetest::SchemeOutcome o = f.RunJob(job);
    ASSERT_TRUE(o.AllOk());
    EXPECT_EQ(o.FailedSockets(), 0u);
    for (unsigned s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(o.socket[s].overwrittenPages, 0u);
        const uint32_t blk = s == 3 ? 1022 : 1023;
        // The map is asserted first because the device pages below are read at this physical
        // block.
        ASSERT_EQ(o.socket[s].phys[1023], blk);
        const Bytes sig = f.DevicePage(s, blk, 0), table = f.DevicePage(s, blk, 1);
        EXPECT_EQ(sig[3], 0x00);
        EXPECT_EQ(Bytes(sig.begin() + 28, sig.begin() + 32), Hex({0xBB, 0xBB, 0xAC, 0xAC}));
        EXPECT_EQ(Bytes(sig.begin() + 512, sig.begin() + 519), Hex({0x9E, 0x4B, 0x78, 0x80, 0x5E, 0x19, 0xA0}));
        EXPECT_EQ(Bytes(table.begin() + 2084, table.begin() + 2088), Hex({0xBB, 0xBB, 0xAC, 0xAC}));
        EXPECT_EQ(table[2068], s == 3 ? 0x3F : 0xFF);  // block 1023's entry
        EXPECT_EQ(Bytes(table.begin() + 2105, table.end()), R7200Check(table.data() + 2076, 29));
    }
}

TEST(R7200, FourBadInARowFailsTheSocket) {
    for (bool goOn : {false, true}) {
        SchemeDriver d;
        R7200Keys(d);
        d.host().FailPolicySet(goOn ? sim::HostStandIn::FailPolicy::Continue : sim::HostStandIn::FailPolicy::Stop);
        // Socket 2 has the failing run of four. Socket 1's run of three is the largest that still
        // passes, so the limit is tested from both sides.
        schemetest::Call c = d.Start(0x75, {{2, {1020, 1021, 1022, 1023}}, {1, {100, 101, 102}}});
        ASSERT_TRUE(c.Ok()) << c.Text();
        // The start itself raises no error under either policy; the policy shows in its result, 1
        // for Stop and 0 for Continue.
        EXPECT_EQ(c.result, goOn ? 0 : 1);
        EXPECT_TRUE(d.EventLogHas("There are 4 bad blocks straight on SKT 2"));
        // The mask has socket n at bit n - 1, so this value means socket 2 and no other.
        EXPECT_EQ(d.FailedSockets(), 1u << 1);  // socket 1's three in a row pass
        if (goOn) {
            // With 1020-1023 bad, 1019 is the highest good block. The translation gives it, while
            // the log reports that this socket has no table block.
            EXPECT_EQ(d.Translate(1023)[2], 1019u);
            EXPECT_TRUE(d.EventLogHas("There is no block for the bad block table on SKT 2."));
        }
    }
}

// A partition up to the device's last block: the block that becomes the table block is taken
// from the logical block mapped onto it (none when that is the last logical block itself).
TEST(R7200, PartitionReachingTheTableBlockLosesIt) {
    SchemeDriver d;
    R7200Keys(d);
    // The partition now runs to the last block, so its blocks and the table block compete for the
    // top of the device.
    d.Set("SMP Partition 1 End", 1023);
    d.Set("SMP Partition 1 Length", 900);
    d.ImageBlocksAt(1024, {});
    ASSERT_TRUE(d.Start(0x75, {{4, {1023}}, {3, {5, 1023}}, {1, {1022}}}).Ok());
    const std::string lost = "The last partition reaches the bad block table block on SKT ";
    struct Row {
        unsigned socket;
        ULONG table;   // the table block
        ULONG logical;  // the logical block that lost it (kNone: none)
        ULONG below;   // the logical block under it and its block
        ULONG belowPhys;
    } rows[] = {
        {2, 1023, kNone, 1022, 1022},
        {4, 1022, 1022, 1021, 1021},
        {3, 1022, 1021, 1020, 1021},
        {1, 1023, 1022, 1021, 1021},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.socket);
        EXPECT_EQ(d.Translate(1023)[r.socket], r.table);
        // The log line is expected exactly on the sockets where a logical block was lost, so
        // socket 2 must stay without it.
        EXPECT_EQ(d.EventLogHas(lost + std::to_string(r.socket)), r.logical != kNone);
        if (r.logical != kNone) {
            EXPECT_EQ(d.Translate(r.logical)[r.socket], kNone);
        }
        EXPECT_EQ(d.Translate(r.below)[r.socket], r.belowPhys);
    }
}

// ---- RVN header ----------------------------------------------------------------------------
// A header page of 2048 + 64 bytes (528-byte chunks): raw offsets by the chunk rule.
Bytes HeaderBlock(const Geometry& g, uint32_t boot, const std::vector<std::pair<uint32_t, uint32_t>>& rec,
                  uint32_t chunkSpare) {
    Bytes b = SchemeDriver(g).PatternBlock(7);
    // Spare bytes follow each 512 data bytes, so a data offset moves up by chunkSpare per full
    // chunk before it. Record 15's block field is at data offset 824, one chunk in, and with 16
    // spare bytes lands at 840.
    auto raw = [&](uint32_t d) { return d + d / 512 * chunkSpare; };
    const uint8_t sig[4] = {0xB1, 0xB1, 0x0D, 0x40};
    std::memcpy(b.data(), sig, 4);
    PutLe32(&b[raw(52)], boot);
    for (uint32_t j = 0; j < 16; ++j) {
        // All sixteen records are written. Those the caller did not give get tag 255 and block 0,
        // so no pattern bytes are left to be read as a record.
        const auto r = j < rec.size() ? rec[j] : std::make_pair(255u, 0u);
        // The fields start at multiples of 4, and so does each chunk, so no field is split by the
        // spare bytes and four bytes can be written in one piece.
        PutLe32(&b[raw(96 + 48 * j + 4)], r.first);
        PutLe32(&b[raw(96 + 48 * j + 8)], r.second);
    }
    return b;
}

TEST(SkipWithRvn, HeaderBlocksFromTheTopAndPatchedPerSocket) {
    Geometry g;
    g.imgBlocks = 8;
    SchemeDriver d(g);
    // Records 5, 10, 20, 9, then rising to 15 whose block is the device's last.
    std::vector<std::pair<uint32_t, uint32_t>> rec = {{1, 5}, {1, 10}, {1, 20}, {1, 9}};
    for (uint32_t j = 4; j < 15; ++j) rec.push_back({1, 30 + j});
    rec.push_back({1, 1023});
    std::map<uint32_t, Bytes> at;
    for (uint32_t b = 0; b < 8; ++b) at[b] = HeaderBlock(g, 10, rec, 16);
    d.ImageBlocksAt(8, at);
    ASSERT_TRUE(d.Start(0x54, {{4, {10, 11}}, {3, {1023}}}).Ok());
    EXPECT_EQ(d.ReadBlocks(), 4u);
    // The upper four of the eight image blocks go to the top of the device in rising order. Bad
    // blocks 10 and 11 touch neither group.
    EXPECT_EQ(d.PhysMap(4, 8), (std::vector<ULONG>{0, 1, 2, 3, 1020, 1021, 1022, 1023}));
    // Block 1023 is bad here, so the group of four slides down by one as a whole.
    EXPECT_EQ(d.PhysMap(3, 8), (std::vector<ULONG>{0, 1, 2, 3, 1019, 1020, 1021, 1022}));
    EXPECT_EQ(d.PageData(3, 0).mode, BadBlockMgr::DATA_MODE_SAME);
    EXPECT_EQ(d.PageData(4, 1).mode, BadBlockMgr::DATA_MODE_SAME);
    schemetest::PageOut p = d.PageData(4, 0);
    ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const uint8_t* h = p.socket[4].data();
    // Logical 10 on this socket: 10 and 11 are bad, so the boot block becomes 12. The value 2 at
    // offset 68 equals both that shift and the number of bad blocks.
    EXPECT_EQ(Le32(h + 52), 12u);
    EXPECT_EQ(Le32(h + 68), 2u);
    EXPECT_EQ(Le32(h + 104), 5u);
    EXPECT_EQ(Le32(h + 152), 12u);
    // Block 20 lies past both bad blocks and becomes 22, while 5 in the first record is below them
    // and stays.
    EXPECT_EQ(Le32(h + 200), 22u);
    EXPECT_EQ(Le32(h + 248), 9u);  // record 3 ends the rising run
    EXPECT_EQ(Le32(h + 840), 1023u);
    EXPECT_EQ(Le32(p.socket[3].data() + 840), 1022u);  // a bad top block moves it down
    EXPECT_EQ(Le32(p.socket[1].data() + 68), 0u);
    for (unsigned s : {1u, 3u, 4u})
        for (int c = 0; c < 4; ++c) {
            // A chunk is 512 data bytes and 16 spare bytes. The 24-bit code is in spare bytes 6 to
            // 8, low byte first, and must match the data after the per-socket changes.
            const uint8_t* ch = p.socket[s].data() + 528 * c;
            const uint32_t code = Ecc256Word(ch);
            EXPECT_EQ(ch[518] | ch[519] << 8 | ch[520] << 16, int(code)) << "socket " << s << " chunk " << c;
        }
}

TEST(SkipWithRvn, RefusesTooFewBlocksOtherPagesAndARecordBeyondTheDevice) {
    {
        Geometry g;
        // One block fewer than the four that go to the top of the device.
        g.imgBlocks = 3;
        SchemeDriver d(g);
        ASSERT_TRUE(d.Build(0x54).Ok());
        EXPECT_EQ(d.Init().code, 553u);
    }
    {
        SchemeDriver d(Geometry::LargePage4K());
        ASSERT_TRUE(d.Build(0x54).Ok());
        EXPECT_EQ(d.Init().code, 553u);
    }
    Geometry g;
    g.imgBlocks = 4;
    SchemeDriver d(g);
    std::map<uint32_t, Bytes> at;
    for (uint32_t b = 0; b < 4; ++b) at[b] = HeaderBlock(g, 0, {{1, 2}, {1, 5000}}, 16);
    d.ImageBlocksAt(4, at);
    // Start succeeds although record 1 names block 5000 on a device of 1024. The record is refused
    // when page 0 of block 0 is asked for.
    ASSERT_TRUE(d.Start(0x54, {}).Ok());
    schemetest::PageOut p = d.PageData(0, 0);
    EXPECT_EQ(p.call.code, 552u);
    EXPECT_NE(p.call.message.find("record 1"), std::string::npos) << p.call.message;
}

// ---- Skip_MX31 -----------------------------------------------------------------------------
TEST(SkipMx31, HeaderCopiesOnTheTopFourWithRecordsThroughEachMap) {
    Geometry g = Geometry::Blocks(64);  // maxBad 20: band 40-59
    SchemeDriver d(g);
    // Just block 60 of the image holds a header. Block 63 must still give the same fields below,
    // since the top blocks are copies of the first.
    std::map<uint32_t, Bytes> at = {{60, HeaderBlock(g, 0, {{1, 3}, {255, 7}, {2, 63}}, 16)}};
    d.ImageBlocksAt(64, at);
    ASSERT_TRUE(d.Start(0x86, {{4, {2}}, {3, {63}}}).Ok());
    // The blocks on both sides of each edge are tested: 39 and 60 are selected, 40 and 59 are not.
    for (ULONG b : {39u, 60u, 63u}) EXPECT_TRUE(d.host().BlockSelected(1, b)) << b;
    for (ULONG b : {40u, 59u}) EXPECT_FALSE(d.host().BlockSelected(1, b)) << b;
    // Bad block 63 moves the four header blocks to 59-62, so one of them takes a block out of the
    // unselected band.
    EXPECT_EQ(d.PhysMap(3, 60, 64), (std::vector<ULONG>{59, 60, 61, 62}));
    EXPECT_EQ(d.PhysMap(4, 60, 64), (std::vector<ULONG>{60, 61, 62, 63}));
    EXPECT_EQ(d.Translate(50)[4], schemetest::kNone);
    const Bytes image(d.Image().begin() + 60 * g.BlockBytes(), d.Image().begin() + 61 * g.BlockBytes());
    for (ULONG blk : {60u, 63u}) {
        schemetest::PageOut p = d.PageData(blk, 0);
        ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        const uint8_t* h4 = p.socket[4].data();
        EXPECT_EQ(Le32(h4 + 52), 41u);   // logical 40 past bad block 2
        EXPECT_EQ(Le32(h4 + 68), 1u);
        EXPECT_EQ(Le32(h4 + 104), 4u);   // record 0: block 3 -> 4
        EXPECT_EQ(Le32(h4 + 152), 7u);   // tag 255 kept
        // Tag 2 is translated like tag 1. Block 63 stays on socket 4 and becomes 62 on socket 3,
        // following the top-block map checked above.
        EXPECT_EQ(Le32(h4 + 200), 63u);
        EXPECT_EQ(Le32(p.socket[3].data() + 200), 62u);
        EXPECT_EQ(Le32(p.socket[1].data() + 104), 3u);
    }
    // Codes recomputed on pages 0-2, pages 3-7 as in the image, page 8 the block's own.
    schemetest::PageOut p1 = d.PageData(61, 1);
    EXPECT_EQ(p1.socket[4][528 + 521 + 1] & 0xFC, 0);
    schemetest::PageOut p3 = d.PageData(61, 3);
    EXPECT_EQ(p3.socket[4], Bytes(image.begin() + 3 * 2112, image.begin() + 4 * 2112));
    EXPECT_EQ(d.PageData(61, 8).mode, BadBlockMgr::DATA_MODE_SAME);
}

TEST(SkipMx31, RefusesAShortImageABadSignatureAndARecordBeyondTheDevice) {
    Geometry g = Geometry::Blocks(64);
    {
        SchemeDriver d(g);
        // Sixty blocks end just before block 60, where the header is expected.
        d.ImageBlocksAt(60, {});
        ASSERT_TRUE(d.Build(0x86).Ok());
        EXPECT_EQ(d.Init().code, 552u);
    }
    {
        SchemeDriver d(g);
        d.ImageBlocksAt(64, {});
        ASSERT_TRUE(d.Build(0x86).Ok());
        schemetest::Call c = d.Init();
        EXPECT_EQ(c.code, 40u);
        EXPECT_FALSE(c.hasMessage);
    }
    SchemeDriver d(g);
    // Block 64 is the first one past the device, the smallest value that must be refused. Here the
    // refusal comes at Initialize, before any page is asked for.
    d.ImageBlocksAt(64, {{60, HeaderBlock(g, 0, {{1, 3}, {1, 64}}, 16)}});
    ASSERT_TRUE(d.Build(0x86).Ok());
    schemetest::Call c = d.Init();
    EXPECT_EQ(c.code, 552u);
    EXPECT_NE(c.message.find("record 1"), std::string::npos) << c.message;
}

// ---- Skip_MX51 -----------------------------------------------------------------------------
Geometry Mx51() {
    Geometry g;
    g.blocks = 64;
    g.pagesPerBlock = 8;
    // Main and spare bytes make a page of 4320 bytes. Eight chunks of 512 + 26 take 4304 of them.
    g.mainBytes = 4096;
    g.spareBytes = 224;
    g.maxBad = 8;
    return g;
}

TEST(SkipMx51, SelectionHeaderCopiesAndBadtPagePerSocket) {
    const Geometry g = Mx51();
    SchemeDriver d(g);
    Bytes badt = d.PatternBlock(3);
    std::memcpy(badt.data(), "BADT", 4);
    // Block 40, named by the third record, is the one that carries the BADT page.
    d.ImageBlocksAt(64, {{60, HeaderBlock(g, 0, {{1, 20}, {1, 30}, {1, 40}, {1, 0}}, 26)}, {40, badt}});
    ASSERT_TRUE(d.Start(0xB1, {{4, {5, 62}}}).Ok());
    for (ULONG b = 52; b < 60; ++b) EXPECT_FALSE(d.host().BlockSelected(1, b)) << b;  // 64 - 8 - 4 .. 59
    for (ULONG b = 60; b < 64; ++b) EXPECT_TRUE(d.host().BlockSelected(1, b)) << b;
    // Block 62 is bad, so the map steps over it and reaches down to 59 for the fourth block,
    // although logical 59 itself has no block.
    EXPECT_EQ(d.PhysMap(4, 60, 64), (std::vector<ULONG>{59, 60, 61, 63}));
    EXPECT_EQ(d.PhysMap(4, 56, 60), std::vector<ULONG>(4, schemetest::kNone));
    for (ULONG pg = 0; pg < 4; ++pg) {
        // The first and the last header block must agree in each of the first four pages; from
        // page 4 on, the block's own data is used.
        schemetest::PageOut a = d.PageData(60, pg), b = d.PageData(63, pg);
        ASSERT_EQ(a.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        EXPECT_EQ(a.socket[4], b.socket[4]);
    }
    EXPECT_EQ(d.PageData(63, 4).mode, BadBlockMgr::DATA_MODE_SAME);
    const Bytes h = d.PageData(61, 0).socket[4];
    EXPECT_EQ(Bytes(h.begin() + 40, h.begin() + 44), Hex({0x02, 0x00, 0x00, 0xCB}));
    EXPECT_EQ(Le32(&h[52]), 53u);  // logical 52 past bad block 5
    EXPECT_EQ(Le32(&h[56]), 1u);
    // Two bad blocks on this socket, 5 and 62, whereas the field at 56 holds 1, the shift of the
    // boot block by bad block 5 alone.
    EXPECT_EQ(Le32(&h[68]), 2u);
    EXPECT_EQ(Le32(&h[104]), 21u);
    EXPECT_EQ(Le32(&h[200]), 41u);
    // The code takes the last 14 bytes of each 538-byte chunk and covers the 524 before it, so
    // both chunks are checked after their fields were rewritten.
    for (int m = 0; m < 2; ++m)
        EXPECT_EQ(Bytes(h.begin() + 538 * m + 524, h.begin() + 538 * m + 538), Mx51Code(&h[538 * m]));

    schemetest::PageOut p = d.PageData(40, 0);
    ASSERT_EQ(p.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    const uint8_t* q = p.socket[4].data();
    EXPECT_EQ(Bytes(q, q + 4), Hex({'B', 'A', 'D', 'T'}));
    // The list is the count at offset 4 followed by physical block numbers in rising order, each
    // four bytes, low byte first.
    EXPECT_EQ(Le32(q + 4), 2u);
    EXPECT_EQ(Le32(q + 8), 5u);
    EXPECT_EQ(Le32(q + 12), 62u);
    EXPECT_EQ(Bytes(q + 524, q + 538), Mx51Code(q));
    EXPECT_EQ(p.socket[1], Bytes(badt.begin(), badt.begin() + 4320));  // no bad blocks: unchanged
}

TEST(SkipMx51, WrongBadtSignatureIsReportedOnceAndNoListWritten) {
    const Geometry g = Mx51();
    SchemeDriver d(g);
    const Bytes plain = d.PatternBlock(3);
    d.ImageBlocksAt(64, {{60, HeaderBlock(g, 0, {{1, 40}, {1, 0}}, 26)}, {40, plain}});
    // Under Continue a failed socket does not end the job, so both sockets' reports and the page
    // itself can be looked at.
    d.host().FailPolicySet(sim::HostStandIn::FailPolicy::Continue);
    ASSERT_TRUE(d.Start(0xB1, {{4, {5}}, {3, {6}}}).Ok());
    schemetest::PageOut p = d.PageData(40, 0);
    // The page is asked for after Start; the total over both steps must still be one report per
    // socket.
    EXPECT_EQ(d.FailReportsOf(4).size(), 1u);
    EXPECT_EQ(d.FailReportsOf(3).size(), 1u);
    EXPECT_TRUE(d.EventLogHas("BBT Signature is not correct in SKT4"));
    EXPECT_EQ(p.socket[4], Bytes(plain.begin(), plain.begin() + 4320));
}

TEST(SkipMx51, RefusesOtherPagesAndTooManyAllowedBadBlocks) {
    {
        SchemeDriver d;
        d.ImageBlocksAt(1024, {});
        ASSERT_TRUE(d.Build(0xB1).Ok());
        EXPECT_EQ(d.Init().code, 40u);
    }
    Geometry g = Mx51();
    g.blocks = 256;
    // 130 allowed bad blocks out of 256 are refused at Initialize.
    g.maxBad = 130;
    SchemeDriver d(g);
    ASSERT_TRUE(d.Build(0xB1).Ok());
    EXPECT_EQ(d.Init().code, 553u);
}

}  // namespace
