// Three-drive region skip with the OKNFS system block (0x76): region maps per socket, the
// system block on logical block 0 checked by a decoder of its own (sector layout, RS code as
// codewords, drive tables), settings and region overflows; the sector code's vectors.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "EccShm520.h"
#include "ErrorCodes.h"
#include "SchemeDriver.h"
#include "SchemeFixture.h"
#include "SimKernel.h"
#include "test_ecc_util.h"

namespace {

using schemetest::Call;
using schemetest::Geometry;
using schemetest::SchemeDriver;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;

const char* const kBoot = "Quindar_Skip: Boot and DMSS Size (in blocks)";
const char* const kData1 = "Quindar_Skip: Data 1 Size (in blocks)";
const char* const kData2 = "Quindar_Skip: Data 2 Size (in blocks)";

// ---- the sector code ---------------------------------------------------------------------

uint16_t SymbolOf(uint8_t b) {  // byte bit j at symbol bit 9 - j
    uint16_t s = 0;
    for (unsigned j = 0; j < 8; ++j)
        if (b & (1u << j)) s |= uint16_t(1u << (9 - j));
    return s;
}

// The six check symbols (x^5 first) packed in the 8 code bytes.
std::vector<uint32_t> CheckSymbols(const uint8_t* code) {
    uint64_t v = 0;
    for (unsigned i = 0; i < 8; ++i) v = (v << 8) | code[i];
    std::vector<uint32_t> p(6, 0);
    for (unsigned k = 0; k < 6; ++k)
        for (unsigned bit = 0; bit < 10; ++bit)
            if ((v >> (59 - (10 * k + bit))) & 1) p[k] |= 1u << bit;
    return p;
}

// True when the stored sector (520 data bytes as on flash, then 8 code bytes) is a codeword
// of the code with roots a^0 .. a^5 over GF(2^10), x^10 + x^3 + 1.
bool IsCodeword(const uint8_t* stored) {
    static const ecctest::Field gf(0x409);
    std::vector<uint32_t> c;
    for (unsigned i = 0; i < 520; ++i) c.push_back(SymbolOf(stored[i]));
    for (uint32_t p : CheckSymbols(stored + 520)) c.push_back(p);
    for (uint32_t r = 0; r < 6; ++r)
        if (gf.EvalHighFirst(c, gf.Pow(r)) != 0) return false;
    return true;
}

TEST(QuindarCode, SectorVectorsAndCodewords) {
    std::vector<uint8_t> ff(520, 0xFF), ramp(520, 0);
    for (unsigned i = 0; i < 512; ++i) ramp[i] = uint8_t(i);
    uint8_t code[8];
    shm_gen_ecc520(ff.data(), code);
    EXPECT_EQ(std::vector<uint8_t>(code, code + 8), ecctest::Hex("0A DD C5 F4 61 41 F2 CB"));
    shm_gen_ecc520(ramp.data(), code);
    EXPECT_EQ(std::vector<uint8_t>(code, code + 8), ecctest::Hex("09 7D E0 B7 4F C6 50 0A"));
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        std::vector<uint8_t> in = ecctest::Pattern(520, seed), stored(528);
        for (unsigned i = 0; i < 520; ++i) stored[i] = in[(i & ~3u) + 3 - (i & 3u)];
        shm_gen_ecc520(in.data(), stored.data() + 520);
        EXPECT_EQ(stored[520] & 0xF0, 0);
        EXPECT_TRUE(IsCodeword(stored.data())) << seed;
    }
}

// ---- a decoder of the system block --------------------------------------------------------

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

struct SysBlock {
    std::vector<uint8_t> data;  // 8 x 2048
    bool codesOk = true;
    bool marksErased = true;    // page bytes 2048-2051 of pages 0 and 1
    std::vector<uint32_t> drive[3];
};

// pages: the eight programmed pages of 2112 bytes.
SysBlock Decode(const std::vector<std::vector<uint8_t>>& pages) {
    SysBlock s;
    s.data.assign(8 * 2048, 0);
    for (unsigned k = 0; k < 8; ++k) {
        const std::vector<uint8_t>& pg = pages[k];
        uint8_t t[4][520];
        for (unsigned i = 0; i < 4; ++i) {
            const uint8_t* sec = pg.data() + 528 * i;
            s.codesOk = s.codesOk && IsCodeword(sec);
            for (unsigned b = 0; b < 520; ++b) t[i][b] = sec[(b & ~3u) + 3 - (b & 3u)];
            std::memcpy(s.data.data() + 2048 * k + 512 * i, t[i], 512);
        }
        if (k < 2) {
            s.marksErased = s.marksErased && pg[2048] == 0xFF && pg[2049] == 0xFF &&
                            pg[2050] == 0xFF && pg[2051] == 0xFF;
            std::memcpy(s.data.data() + 2048 * k + 2000, t[0] + 512, 4);
        }
    }
    for (unsigned d = 0; d < 3; ++d) {
        const uint8_t* t = s.data.data() + 0xA00 + 0x800 * d;
        const uint32_t n = Le32(t + 8);
        for (uint32_t j = 0; j < n && j < 500; ++j) s.drive[d].push_back(Le32(t + 12 + 4 * j));
    }
    return s;
}

void ExpectFixedFields(const SysBlock& s) {
    const uint8_t* d = s.data.data();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d), 19), std::string("OKNFS_SYS_FAT_100S\0", 19));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 0x3E00), 19),
              std::string("OKNFS_SYS_FAT_100S\0", 19));
    EXPECT_EQ(d[19], 0xFF);
    EXPECT_EQ(Le32(d + 0x200), 3u);
    EXPECT_EQ(Le32(d + 0x204), 13u);
    EXPECT_EQ(Le32(d + 0x208), 11u);
    const uint32_t drives[3][2] = {{16, 6128}, {6144, 10240}, {16384, 16384}};
    for (unsigned k = 0; k < 3; ++k) {
        EXPECT_EQ(Le32(d + 0x210 + 0xA4 * k), 0x00010001u);
        EXPECT_EQ(Le32(d + 0x214 + 0xA4 * k), drives[k][0]);
        EXPECT_EQ(Le32(d + 0x218 + 0xA4 * k), drives[k][1]);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 0xA00 + 0x800 * k), 8), "OKNFS1S0");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 0x11F8 + 0x800 * k), 8), "OKNFS1S0");
    }
    EXPECT_EQ(d[0x21C], 0xFF);  // between the descriptors
    EXPECT_EQ(d[0x3E13], 0xFF);
}

// ---- whole job on the 1024-block device ---------------------------------------------------

TEST(Quindar, RegionsSkipApartAndEachSocketGetsItsSystemBlock) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x76;
    job.settings = {{kBoot, 6}, {kData1, 2}, {kData2, 0}};
    job.imageBlocks = 386;  // region 1's data sits at logical 384 and 385
    job.bad[4] = {2};
    job.bad[3] = {100, 384};  // region 0's unused tail, then region 1's first block
    job.bad[1] = {5, 7};      // block 7: the first block after region 0's data
    SchemeOutcome o = f.RunJob(job);

    for (size_t k = 0; k < o.results.size(); ++k) EXPECT_TRUE(o.results[k].Ok()) << k << ": " << o.results[k];
    EXPECT_EQ(o.FailedSockets(), 0u);
    EXPECT_EQ(o.progBlocks, 1004u);
    const std::vector<ULONG> region0[5] = {{},
                                           {0, 1, 2, 3, 4, 6},
                                           {0, 1, 2, 3, 4, 5},
                                           {0, 1, 2, 3, 4, 5},
                                           {0, 1, 3, 4, 5, 6}};
    const std::vector<uint32_t> drive0[5] = {{}, {80}, {}, {}, {32}};
    const ULONG at384[5] = {0, 384, 384, 385, 384};
    for (unsigned s = 1; s <= 4; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(std::vector<ULONG>(o.socket[s].phys.begin(), o.socket[s].phys.begin() + 6), region0[s]);
        EXPECT_EQ(o.socket[s].phys[6], schemetest::kNone);  // region 0 ends with its data
        EXPECT_EQ(o.socket[s].phys[383], schemetest::kNone);
        EXPECT_EQ(o.socket[s].phys[384], at384[s]);
        EXPECT_EQ(o.socket[s].phys[385], at384[s] + 1);
        // Only the blocks of the regions' data are programmed; block 0 carries the system
        // block instead of the image's first pages.
        std::vector<uint32_t> expect = {0};
        for (uint32_t l = 6; l < 384; ++l) expect.push_back(l);
        EXPECT_EQ(o.socket[s].imageMismatch, expect);
        EXPECT_TRUE(o.socket[s].badTouched.empty());

        std::vector<std::vector<uint8_t>> pages;
        for (uint32_t p = 0; p < 8; ++p) pages.push_back(f.DevicePage(s, 0, p));
        SysBlock sb = Decode(pages);
        EXPECT_TRUE(sb.codesOk);
        EXPECT_TRUE(sb.marksErased);
        ExpectFixedFields(sb);
        EXPECT_EQ(sb.drive[0], drive0[s]);
        EXPECT_EQ(sb.drive[1], s == 3 ? std::vector<uint32_t>{6144} : std::vector<uint32_t>{});
        EXPECT_TRUE(sb.drive[2].empty());
        // Page 8 on is the image's.
        const std::vector<uint8_t> img = f.ImageBlock(0);
        EXPECT_EQ(f.DevicePage(s, 0, 8),
                  std::vector<uint8_t>(img.begin() + 8 * 2112, img.begin() + 9 * 2112));
    }
    // Sockets with different bad blocks get different system blocks.
    EXPECT_NE(f.DevicePage(4, 0, 1), f.DevicePage(3, 0, 1));
    EXPECT_EQ(f.DevicePage(2, 0, 1), f.DevicePage(2, 0, 1));
}

// ---- direct calls --------------------------------------------------------------------------

constexpr ULONG kQuindar = 0x76;

struct QDirect : SchemeDriver {
    QDirect(ULONG boot, ULONG d1, ULONG d2, ULONG blocks = 1024) : SchemeDriver(Geometry::Blocks(blocks)) {
        Set(kBoot, boot);
        Set(kData1, d1);
        Set(kData2, d2);
        PatternImage(1);
    }
    Call Start(const std::map<unsigned, std::vector<uint32_t>>& bad) { return SchemeDriver::Start(kQuindar, bad); }
    // Block 0's eight system-block pages for a socket, through the page data.
    std::vector<std::vector<uint8_t>> SysPages(unsigned socket) {
        std::vector<std::vector<uint8_t>> out;
        for (ULONG p = 0; p < 8; ++p) {
            schemetest::PageOut pg = PageData(0, p);
            EXPECT_TRUE(pg.call.Ok()) << pg.call.Text();
            EXPECT_EQ(pg.mode, BadBlockMgr::DATA_MODE_PER_DUT);
            out.push_back(pg.socket[socket]);
        }
        schemetest::PageOut pg = PageData(0, 8);
        EXPECT_TRUE(pg.call.Ok()) << pg.call.Text();
        EXPECT_EQ(pg.mode, BadBlockMgr::DATA_MODE_SAME);
        EXPECT_EQ(pg.ptr[1], Image().data() + 8 * 2112);
        return out;
    }
};

TEST(Quindar, DriveTwoOnALargerDevice) {
    QDirect d(4, 3, 10, 2048);
    ASSERT_EQ(d.Start({{4, {1024, 1030}}, {2, {386, 1023}}}).Text(), "result 0");
    EXPECT_EQ(d.PhysMap(4, 1024, 1034), (std::vector<ULONG>{1025, 1026, 1027, 1028, 1029, 1031, 1032,
                                                              1033, 1034, 1035}));
    EXPECT_EQ(d.PhysMap(2, 384, 387), (std::vector<ULONG>{384, 385, 387}));
    EXPECT_EQ(d.Translate(1024)[2], 1024u);
    EXPECT_EQ(d.Translate(2027)[4], 2029u);  // the logical range runs on to its end
    sim::kernel::ConsoleClear();
    const std::vector<std::vector<uint8_t>> p4 = d.SysPages(4);
    // Each page handed out is dumped per socket on the debug console.
    std::string line = "\n00000010 :";
    char hex[4];
    for (unsigned b = 16; b < 32; ++b) {
        std::snprintf(hex, sizeof(hex), "%02X ", p4[7][b]);
        line += hex;
    }
    EXPECT_GE(sim::kernel::ConsoleCount(line), 1u);
    EXPECT_EQ(sim::kernel::ConsoleCount("\n\n\n SKT num = 0\n\n"), 8u);
    SysBlock s4 = Decode(p4), s2 = Decode(d.SysPages(2));
    EXPECT_TRUE(s4.codesOk && s2.codesOk);
    ExpectFixedFields(s4);
    EXPECT_EQ(s4.drive[2], (std::vector<uint32_t>{16384, 16480}));
    EXPECT_EQ(s2.drive[1], std::vector<uint32_t>{6176});
    EXPECT_TRUE(s2.drive[2].empty());  // 1023 lies in region 1's unused tail
}

TEST(Quindar, SettingsMustFitTheLayoutAndTheDevice) {
    struct Row {
        ULONG boot, d1, d2, blocks;
        const char* message;  // "" = accepted
    } rows[] = {
        {384, 620, 0, 1024, ""},
        {385, 0, 0, 1024, "Too many bytes in Boot and DMSS Code"},
        {4, 641, 0, 1024, "Data 1 Size too large"},
        {4, 0, 1024, 2048, "Data 2 Size too large"},
        // Region 1 on this device ends with the logical range at 1004.
        {4, 621, 0, 1024, "Quindar_Skip: Data 1 Size (in blocks) = 621 does not fit the device (data from block 384 to 1004)"},
        {4, 0, 1, 1024, "Quindar_Skip: Data 2 Size (in blocks) = 1 does not fit the device (data from block 1024 to 1004)"},
        {4, 640, 1004, 2048, ""},
        {4, 640, 1005, 2048, "Quindar_Skip: Data 2 Size (in blocks) = 1005 does not fit the device (data from block 1024 to 2028)"},
        {4, 0, 0, 1000, "Quindar layout needs a device of 1024 blocks or more"},
    };
    for (const Row& r : rows) {
        QDirect d(r.boot, r.d1, r.d2, r.blocks);
        ASSERT_TRUE(d.Build(kQuindar).Ok());
        SCOPED_TRACE(r.message);
        Call e = d.Init();
        if (std::string(r.message).empty()) {
            EXPECT_TRUE(e.Ok()) << e.Text();
            // Selections stay on the device.
            for (const auto& ev : d.host().BlockSelectEvents())
                if (ev.what == sim::HostStandIn::BlockSelectEvent::SET) {
                    EXPECT_LT(ev.block, r.blocks);
                }
            continue;
        }
        EXPECT_TRUE(e.raised);
        EXPECT_EQ(e.code, ERR_ALG_FAILED);
        EXPECT_EQ(e.message, r.message);
    }
    for (const char* key : {kBoot, kData1, kData2}) {
        QDirect d(1, 1, 0);
        d.Unset(key);
        ASSERT_TRUE(d.Build(kQuindar).Ok());
        Call e = d.Init();
        EXPECT_TRUE(e.raised);
        EXPECT_EQ(e.code, ERR_ALG_FAILED);
        EXPECT_EQ(e.message, std::string("Missing parameter: ") + key);
    }
}

TEST(Quindar, RefusedHostMemoryIsAnError) {
    for (uint64_t nth : {1u, 5u}) {  // a block map; the first system block
        QDirect d(4, 0, 0);
        ASSERT_TRUE(d.Build(kQuindar).Ok());
        d.host().MemAllocFailNth(nth);
        Call e = d.Init();
        if (e.Ok()) e = d.ReportBad({});
        EXPECT_TRUE(e.raised);
        EXPECT_EQ(e.code, ERR_ALG_FAILED);
        EXPECT_EQ(e.message.rfind("MemAlloc of ", 0), 0u) << e.message;
    }
}

TEST(Quindar, RegionDataPushedIntoTheNextRegionIsRefused) {
    QDirect full(384, 0, 0);
    ASSERT_EQ(full.Start({}).Text(), "result 0");  // the whole region with no bad block fits
    EXPECT_EQ(full.Translate(383)[1], 383u);

    QDirect d(384, 0, 0);
    ASSERT_TRUE(d.Build(kQuindar).Ok());
    ASSERT_TRUE(d.Init().Ok());
    Call e = d.ReportBad({{3, {10}}});
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.code, ERR_ALG_FAILED);
    EXPECT_EQ(e.message, "Device Block in block map exceeds device FS start.");

    QDirect one(4, 640, 0, 2048);  // region 1 full: one bad block pushes it on to 1024
    ASSERT_TRUE(one.Build(kQuindar).Ok());
    ASSERT_TRUE(one.Init().Ok());
    e = one.ReportBad({{2, {400}}});
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.message, "Device Block in block map exceeds device FS start.");

    // A padding block of region 0 is never translated.
    QDirect pad(4, 0, 0);
    ASSERT_EQ(pad.Start({}).Text(), "result 0");
    std::array<ULONG, 5> phys;
    e = pad.Translate(4, phys);
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.code, ERR_ALG_FAILED);
    EXPECT_EQ(e.message, "A bad block (unused) padding sector is being translated.");
}

}  // namespace
