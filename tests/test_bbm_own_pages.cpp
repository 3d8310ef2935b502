// Skips that hand over pages of their own: "Skip HCC EFFS" (0xa6, the list page), "Skip
// BBT" (0xf7, the block-map table), "Skip Nuvik" (0x10b, the flash-layout head) and "Skip
// LOQ" (0x10d, fresh spare ECC in serial-number areas). Each socket's pages are read from
// the devices and decoded here from the formats as stated, codes recomputed bit by bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "HostStandIn.h"
#include "LM_Phapi.h"
#include "SchemeFixture.h"
#include "SimKernel.h"
#include "test_bch_generator.h"
#include "test_ecc_util.h"

namespace {

using jobtest::Op;
using schemetest::Raised;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;

// Page size counts main and spare bytes together. Image and device pages are both handled at this
// size, with the spare starting at offset kMain.
constexpr uint32_t kPage = SchemeFixture::kPageBytes;
constexpr uint32_t kMain = SchemeFixture::kMainBytes;
constexpr ULONG kBs = 2048 * 64;  // main bytes of a block

// The top byte is widened before its shift because a byte of 0x80 or more moved up 24 places would
// not fit the signed int it is promoted to.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint32_t Le16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

std::vector<uint8_t> ImagePage(SchemeFixture& f, uint32_t logical, uint32_t page) {
    const auto& img = f.host().Image();
    // The image holds whole pages, spare included, 64 to a block and without gaps. Logical block
    // 1, page 7 therefore starts at 71 * kPage.
    const size_t off = (size_t(logical) * 64 + page) * kPage;
    return std::vector<uint8_t>(img.begin() + long(off), img.begin() + long(off + kPage));
}

// The L-th good block counted from 0 with the given bad blocks.
ULONG GoodBlock(const std::vector<uint32_t>& bad, ULONG l) {
    // Bad blocks are stepped over without using up l, and the test on l happens before its
    // decrement, so l = 0 gives the first good block. With bad {10, 11}, l = 9 gives 9 and l = 10
    // gives 12. Nothing here stops the search at the end of the device, so callers must keep l in
    // range.
    ULONG b = 0;
    for (;; ++b) {
        if (std::find(bad.begin(), bad.end(), b) != bad.end()) continue;
        if (l-- == 0) return b;
    }
}

// An empty range counts as all 0xFF, so a fill check of zero length passes.
bool AllFF(const uint8_t* p, size_t n) {
    return std::all_of(p, p + n, [](uint8_t b) { return b == 0xFF; });
}

// ---- registry entries and what every scheme must survive ----------------------------------

struct Entry {
    ULONG id;
    const char* name;
    // Compared as an exact string with the BB_QUERY_FILE answer. The doubled backslash is one
    // character in the string, and there is no extension.
    const char* file;
    const char* dtorLine;  // the class's own destructor line, if it has one
    size_t skipDtorLines;  // "BBMgr_Skip: dtor\n" lines of one destruction
};
// Both tests of SkipPagesDirect walk this table, so a new row gets the lifecycle and the
// allocation checks. Rows without a destructor line of their own expect the BBMgr_Skip line twice,
// while 0xa6 expects its own line once and the BBMgr_Skip line once.
const Entry kEntries[] = {
    {0x8c, "BBM_ReadBack", "..\\BBMgr_ReadBack", "BBMgr_ReadBack: dtor\n", 0},
    {0xa6, "Skip HCC EFFS", "..\\BBMgr_Skip_HCC_EFFS", "BBMgr_Skip_HCC_EFFS: dtor\n", 1},
    {0xf7, "Skip BBT", "..\\BBMgr_Skip_BBT", nullptr, 2},
    {0x10b, "Skip Nuvik", "..\\BBMgr_Skip_Nuvik", nullptr, 2},
    {0x10d, "Skip LOQ", "..\\BBMgr_Skip_LOQ", nullptr, 2},
};

// Settings a scheme needs to initialise on its own: nine contiguous partitions for 0x10b,
// all sixteen LOQ keys (areas off) for 0x10d.
void NeededSettings(ULONG id, const std::function<void(const std::string&, ULONG)>& set) {
    // The setter is passed in so that the same keys can go to a bare host or to a SchemeFixture.
    // Keys count from 1 and ranges from 0: partition 1 is blocks 0 to 9 and partition 9 is 80 to
    // 89, each with End + 1 equal to the next Start.
    if (id == 0x10b) {
        for (int k = 0; k < 9; ++k) {
            set("QMP Partition " + std::to_string(k + 1) + " Start", ULONG(10 * k));
            set("QMP Partition " + std::to_string(k + 1) + " End", ULONG(10 * k + 9));
            set("QMP Partition " + std::to_string(k + 1) + " Length", 2);
        }
    }
    // Switched-off areas still need their keys: leaving one out makes Initialize raise, as
    // EverySettingIsRequired shows.
    if (id == 0x10d) {
        for (int a = 1; a <= 8; ++a) {
            set("LOQ Partition " + std::to_string(a) + " Start", 0xFFFFFFFFu);
            set("LOQ Partition " + std::to_string(a) + " Size", 0);
        }
    }
}

// Drives a scheme object directly, without running a job, so a test decides the order of the calls
// and when the object is deleted. The caller of Build owns the result and must end it with
// DeleteObj, or the leak report will not be empty.
class SkipPagesDirect : public ::testing::Test {
protected:
    // The host has to be registered before Build.
    void SetUp() override { LM_Phapi::LMRegisterAPI(&host); }
    // The pointer is static and would outlive the test, so it is cleared before the next one
    // starts.
    void TearDown() override { LM_Phapi::m_BBMgr_p = nullptr; }
    BadBlockMgr* Build(ULONG id, ULONG mainWords = 2048, ULONG spareWords = 64) {
        // The initialiser is positional and must follow the member order of BB_SCHEME_PARAMS. Only
        // the two page sizes vary between callers.
        BadBlockMgr::BB_SCHEME_PARAMS p = {1024, 1024, 64, 20, mainWords, spareWords, &host, 8, 0, 0, 0, 0, 0};
        BadBlockMgr::BB_QUERY_FUNC q = nullptr;
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void. If a step
        // fails, the test goes on and m may still be null, which callers check with ASSERT_NE.
        EXPECT_TRUE(BadBlockMgr::GetBBSchemeCallBack(int(id), &q));
        BadBlockMgr* m = nullptr;
        EXPECT_TRUE(BadBlockMgr::BBSchemeContruct(q, &p, &m));
        return m;
    }
    sim::HostStandIn host;
};

// Takes each scheme through one life in order: look up, build, initialise, announce devices,
// report a bad block, finish the bad-block read, fetch pages, translate blocks, delete. It checks
// only what holds for all of them; the page contents are decoded in the tests further down.
TEST_F(SkipPagesDirect, RegistryEntriesAndALifeWithoutLeaks) {
    for (const Entry& e : kEntries) {
        SCOPED_TRACE(e.name);
        BadBlockMgr::BB_QUERY_FUNC q = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(int(e.id), &q));
        const char* name = nullptr;
        ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(q, &name));
        EXPECT_STREQ(name, e.name);
        void* out = nullptr;
        ASSERT_TRUE(q(BadBlockMgr::BB_QUERY_FILE, &out));
        EXPECT_STREQ(static_cast<const char*>(out), e.file);

        // Cleared for each entry, so a scheme cannot initialise on keys left by the one before it.
        host.SettingsClear();
        NeededSettings(e.id, [&](const std::string& k, ULONG v) { host.SettingSet(k, v); });
        BadBlockMgr* m = Build(e.id);
        ASSERT_NE(m, nullptr);
        m->Initialize();
        m->NewDevicesNotify();
        // Reported before BadBlocksReadNotify, so the scheme has a bad block to handle when it
        // closes the read phase.
        m->ReportBadBlock(0x4, 3);
        EXPECT_EQ(m->BadBlocksReadNotify(), 0);
        // Two blocks of pages filled with 0x5A, so no page of the source data is blank.
        std::vector<uint8_t> img(size_t(kPage) * 64 * 2, 0x5A);
        ImagePageInfo w = {};
        w.beg_data_p = img.data();
        // The end pointer is inclusive: it names the last byte, not the one after it.
        w.end_data_p = img.data() + img.size() - 1;
        BadBlockMgr::DATA_MODE_E mode;
        UCHAR* data[4];
        // Page 0 is where Skip BBT and Skip Nuvik put their own page and page 63 where Skip HCC
        // EFFS does, while page 5 is an ordinary one.
        for (ULONG page : {0u, 5u, 63u}) m->PageDataGet(0, page, mode, data, w);
        for (ULONG l = 0; l < m->NumBlocksProgGet(); ++l) {
            ULONG phys[4];
            m->BlockNumTranslate(l, phys);
            // Each of the four results must be a block of the 1024-block device or all ones; any
            // other value would address a block that does not exist.
            for (ULONG p : phys) EXPECT_TRUE(p < 1024 || p == 0xFFFFFFFFu) << l;
        }
        // Emptied just before the deletion, so the counts below cover this one object and not the
        // earlier entries.
        sim::kernel::ConsoleClear();
        m->DeleteObj();
        EXPECT_EQ(host.MemLeakReport(), "");
        EXPECT_EQ(sim::kernel::ConsoleCount("BBMgr_Skip: dtor\n"), e.skipDtorLines);
        if (e.dtorLine) {
            EXPECT_EQ(sim::kernel::ConsoleCount(e.dtorLine), 1u);
        }
        EXPECT_EQ(sim::kernel::ConsoleCount("BadBlockMgr: dtor\n"), 1u);
    }
}

// Both halves make Initialize raise, then delete the object. DeleteObj therefore has to work on an
// object whose Initialize stopped part way.
TEST_F(SkipPagesDirect, RefusedGeometriesAndAllocations) {
    // Page layouts that do not fit 512 + 16-byte pages are refused, not written past.
    for (ULONG id : {0xa6u, 0x10bu, 0x10du}) {
        host.SettingsClear();
        NeededSettings(id, [&](const std::string& k, ULONG v) { host.SettingSet(k, v); });
        // Building with the small page must succeed, since the refusal is expected from Initialize
        // and not from the constructor.
        BadBlockMgr* m = Build(id, 512, 16);
        ASSERT_NE(m, nullptr);
        const sim::HostError e = Raised([&] { m->Initialize(); });
        EXPECT_EQ(e.code, ERR_ALG_FAILED) << std::hex << id;
        EXPECT_NE(e.message.find("512"), std::string::npos) << e.message;  // names the geometry
        m->DeleteObj();
    }
    // Every host allocation of Initialize that fails raises 553 (0x8c: its mark list).
    for (const Entry& en : kEntries) {
        // Each round first runs Initialize untroubled to count its allocations, then repeats it on
        // a new object with allocation nth failing. With three allocations, rounds 1 to 3 each
        // fail a different one and round 4 finds 4 > 3 and stops.
        for (uint64_t nth = 1;; ++nth) {
            host.SettingsClear();
            NeededSettings(en.id, [&](const std::string& k, ULONG v) { host.SettingSet(k, v); });
            // The loop needs at least one allocation to fail in every scheme. For 0x8c that is the
            // mark list, so it gets a mark style and location here.
            if (en.id == 0x8c) {
                host.SettingSet("BBM RB: BB Mark Style", 3);
                host.SettingSet("BBM RB: BB Mark Location", 0);
            }
            BadBlockMgr* m = Build(en.id);
            ASSERT_NE(m, nullptr);
            const uint64_t before = host.MemAllocCount();
            m->Initialize();
            const uint64_t allocs = host.MemAllocCount() - before;
            m->DeleteObj();
            if (nth > allocs) {
                // Without this check a scheme that allocated nothing would leave the loop in round
                // 1 and pass with no failure tried.
                EXPECT_GE(allocs, 1u) << en.name;
                break;
            }
            m = Build(en.id);
            // Armed after Build, so the count starts at Initialize, the same stretch that was
            // measured above.
            host.MemAllocFailNth(nth);
            const sim::HostError e = Raised([&] { m->Initialize(); });
            EXPECT_EQ(e.code, ERR_ALG_FAILED) << en.name << " allocation " << nth;
            EXPECT_NE(e.message.find("MemAlloc of"), std::string::npos) << e.message;
            m->DeleteObj();
            // Buffers obtained before the failing allocation must be released too. A failure at
            // allocation 3, for example, must not strand the first two.
            EXPECT_EQ(host.MemLeakReport(), "") << en.name;
        }
    }
}

// ---- Skip HCC EFFS -----------------------------------------------------------------------

// The list page of one socket, decoded as the format states; "" when it is right.
std::string HccPageProblem(const std::vector<uint8_t>& p, const std::vector<uint32_t>& bad) {
    // Bitwise shift register that takes each byte from bit 0 up. The low register bit XORed with
    // the data bit decides whether the constant is applied after the right shift. It starts at 1,
    // because from 0 a leading run of zero bytes would leave no trace.
    auto crc = [](const uint8_t* d, size_t n) {
        uint32_t r = 1;
        for (size_t i = 0; i < n; ++i)
            for (int k = 0; k < 8; ++k) r = ((r ^ (d[i] >> k)) & 1) ? (r >> 1) ^ 0x84088000u : r >> 1;
        return r;
    };
    // XORs together 0xFFFF times the one-based position of each set bit; counting from 1 lets bit
    // 0 contribute. Bits 0 and 1 set give 0xFFFF ^ 0x1FFFE = 0x10001. For 2048 bytes the largest
    // product is 0xFFFF * 16384, which still fits 32 bits.
    auto bitCode = [](const uint8_t* d, size_t n) {
        uint32_t c = 0;
        for (size_t bit = 0; bit < n * 8; ++bit)
            if ((d[bit / 8] >> (bit % 8)) & 1) c ^= 0xFFFFu * uint32_t(bit + 1);
        return c;
    };
    if (!(p[0] == 0x42 && p[1] == 0x23 && p[2] == 0x1A && p[3] == 0xBB)) return "signature";
    // Covers bytes 8 to 2047, that is the count, the entries and the fill, but not the signature
    // or the checksum field itself.
    if (Le32(&p[4]) != crc(&p[8], 2040)) return "checksum";
    if (Le16(&p[8]) != bad.size()) return "count";
    for (size_t k = 0; k < bad.size(); ++k)
        if (Le16(&p[10 + 2 * k]) != bad[k]) return "entry " + std::to_string(k);
    // The fill starts right after the last entry. Two bad blocks end the list at byte 14 and leave
    // 2034 bytes of 0xFF.
    if (!AllFF(&p[10 + 2 * bad.size()], 2048 - 10 - 2 * bad.size())) return "main fill";
    if (!AllFF(&p[2048], 4)) return "spare 0-3";
    // This code spans the whole main area including the checksum, so it is only right if it was
    // worked out after the checksum was stored.
    if (Le32(&p[2052]) != bitCode(&p[0], 2048)) return "bit-position code";
    if (!(p[2056] == 0x53 && p[2057] == 0x74 && p[2058] == 0x98 && p[2059] == 0x78)) return "spare signature";
    if (!AllFF(&p[2060], kPage - 2060)) return "spare fill";
    return "";
}

TEST(SkipHccEffs, ListPagePerSocketInTheLastPageOfBlockZero) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xa6;
    // Keyed by socket number, counted from 1. Socket 1 has no entry and so stands for a device
    // without bad blocks.
    job.bad[4] = {5, 300};
    job.bad[3] = {2};
    job.bad[2] = {0};  // fails the base check; the host drops the socket
    SchemeOutcome o = f.RunJob(job);
    for (const auto& r : o.results) EXPECT_TRUE(r.Ok()) << r;
    EXPECT_EQ(o.progBlocks, 1004u);

    const std::vector<uint8_t> p4 = f.DevicePage(4, 0, 63);
    // Count 2, then blocks 5 and 300, each as 16 bits with the low byte first: 300 is 0x012C and
    // is stored as 2C 01.
    EXPECT_EQ(std::vector<uint8_t>(p4.begin() + 8, p4.begin() + 14),
              (std::vector<uint8_t>{0x02, 0x00, 0x05, 0x00, 0x2C, 0x01}));
    EXPECT_EQ(HccPageProblem(p4, {5, 300}), "");
    EXPECT_EQ(HccPageProblem(f.DevicePage(3, 0, 63), {2}), "");
    // A device without bad blocks still gets a list page, with count 0 and fill from byte 10.
    EXPECT_EQ(HccPageProblem(f.DevicePage(1, 0, 63), {}), "");
    for (unsigned s : {1u, 3u, 4u}) {
        EXPECT_EQ(o.socket[s].imageMismatch, (std::vector<uint32_t>{0})) << s;  // only block 0
        for (uint32_t pg : {0u, 1u, 62u}) EXPECT_EQ(f.DevicePage(s, 0, pg), ImagePage(f, 0, pg)) << s << ":" << pg;
        // Page 63 is replaced in block 0 only; in the next block the same page number must still
        // carry the image.
        EXPECT_EQ(f.DevicePage(s, o.socket[s].phys[1], 63), ImagePage(f, 1, 63)) << s;
    }
    EXPECT_EQ(o.socket[3].phys[2], 3u);

    // The dropped socket's page was built as well.
    EXPECT_FALSE(o.socket[2].inJob);
    // The scheme is asked for the page directly, because socket 2 left the job and its device was
    // not programmed with it.
    ImagePageInfo w = f.Window(0, 8);
    BadBlockMgr::DATA_MODE_E mode;
    UCHAR* data[4];
    f.Scheme()->PageDataGet(0, 63, mode, data, w);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    // The data pointers run opposite to the socket numbers: socket s is at index 4 - s. Its list
    // holds one entry, block 0.
    EXPECT_EQ(HccPageProblem(std::vector<uint8_t>(data[4 - 2], data[4 - 2] + kPage), {0}), "");
}

// ---- Skip BBT ----------------------------------------------------------------------------

TEST(SkipBbt, BlockMapTablePerSocketInLogicalBlockZero) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xf7;
    job.bad[4] = {10, 11};
    job.bad[2] = {3};
    // Limits which blocks are selected, not the table: entries are still expected for all usable
    // logical blocks, well past 900.
    job.settings = {{"Special partition end block", 900}};
    SchemeOutcome o = f.RunJob(job);
    for (const auto& r : o.results) EXPECT_TRUE(r.Ok()) << r;
    EXPECT_EQ(o.progBlocks, 1004u);
    for (unsigned s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const std::vector<uint32_t> bad = job.bad.count(s) ? job.bad.at(s) : std::vector<uint32_t>{};
        const std::vector<uint8_t> p0 = f.DevicePage(s, 0, 0);
        // Entries 0 .. 1003 - n: the physical block of each logical block; then 0xFFFF.
        const size_t used = 1004 - bad.size();
        for (size_t e = 0; e < 1024; ++e) {
            const uint32_t want = e < used ? GoodBlock(bad, ULONG(e)) : 0xFFFFu;
            // Entries are stored high byte first. ASSERT stops at the first wrong one, since a
            // single shift would otherwise report nearly every later entry too.
            ASSERT_EQ(Be16(&p0[2 * e]), want) << "entry " << e;
        }
        EXPECT_TRUE(AllFF(&p0[kMain], kPage - kMain));
        // The table takes over the whole block: the image's other pages of logical block 0 are not
        // programmed, unlike in Skip HCC EFFS.
        for (uint32_t pg : {1u, 2u, 63u}) EXPECT_TRUE(AllFF(f.DevicePage(s, 0, pg).data(), kPage)) << pg;
        EXPECT_EQ(f.DevicePage(s, o.socket[s].phys[1], 7), ImagePage(f, 1, 7));
        EXPECT_EQ(o.socket[s].imageMismatch, (std::vector<uint32_t>{0}));
    }
    const std::vector<uint8_t> p4 = f.DevicePage(4, 0, 0);
    EXPECT_EQ(Be16(&p4[2 * 9]), 9u);
    EXPECT_EQ(Be16(&p4[2 * 10]), 12u);
    EXPECT_EQ(Be16(&p4[2 * 1001]), 1003u);
    EXPECT_EQ(Be16(&p4[2 * 1002]), 0xFFFFu);

    EXPECT_TRUE(f.host().BlockSelected(1, 0));
    EXPECT_TRUE(f.host().BlockSelected(1, 899));
    for (ULONG b : {900u, 950u, 1023u}) EXPECT_FALSE(f.host().BlockSelected(1, b)) << b;
}

TEST(SkipBbt, EndBlockBeyondTheDeviceIsRefused) {
    // 1025 is the first value past the device. 65546 would turn into 10 if cut to 16 bits, so the
    // limit has to be tested on the full value, which the message must also show.
    for (ULONG end : {1025u, 65536u + 10}) {
        SchemeFixture f;
        f.Scheme(0xf7);
        f.Set("Special partition end block", end);
        const jobtest::OpResult r = f.Init();
        EXPECT_TRUE(r.raised);
        EXPECT_EQ(r.error, 553u);
        EXPECT_NE(r.message.find("'Special partition end block' " + std::to_string(end)), std::string::npos)
            << r.message;
    }
    // The end is exclusive, so 1024 is the largest value accepted and keeps block 1023 selected.
    SchemeFixture f;
    f.Scheme(0xf7);
    f.Set("Special partition end block", 1024);  // the whole device: nothing deselected
    EXPECT_TRUE(f.Init().Ok());
    EXPECT_TRUE(f.host().BlockSelected(1, 1023));
}

// ---- Skip Nuvik --------------------------------------------------------------------------

struct Part {
    // All in blocks. The end is inclusive, and length is the part that holds data, counted from
    // start.
    ULONG start, end, length;
};
std::vector<Part> NinePartitions() {
    std::vector<Part> v;
    for (ULONG k = 0; k < 9; ++k) v.push_back({10 * k, 10 * k + 9, 2});
    return v;
}
std::vector<std::pair<std::string, ULONG>> PartSettings(const std::vector<Part>& parts) {
    std::vector<std::pair<std::string, ULONG>> s;
    for (size_t k = 0; k < parts.size(); ++k) {
        const std::string n = "QMP Partition " + std::to_string(k + 1);
        // All ones means the key is left out altogether, which is how a case describes an unset
        // partition. Length is written in any case.
        if (parts[k].start != 0xFFFFFFFFu) s.push_back({n + " Start", parts[k].start});
        if (parts[k].end != 0xFFFFFFFFu) s.push_back({n + " End", parts[k].end});
        s.push_back({n + " Length", parts[k].length});
    }
    return s;
}

// The head page of one socket against the format; "" when right.
std::string NuvikPageProblem(const std::vector<uint8_t>& p, const std::vector<Part>& parts,
                             const std::vector<uint32_t>& bad) {
    static const char* const kNames[9] = {"boot1", "boot2", "ctrl", "nvdata", "k0", "k1", "root0", "root1", "NuvikFS"};
    if (Le32(&p[0]) != 0xB005F1ADu || p[0] != 0xAD) return "magic";
    if (Le32(&p[4]) != 9) return "count";
    // Offsets accumulate: from the second entry on, each starts where the previous extent ended,
    // and the extent runs to the physical place of the partition's End. With block 12 bad,
    // partition 2 ends at block 20 instead of 19, so its extent is 20 - 10 + 1 = 11 blocks and
    // partition 3 starts at block 21. This only works for contiguous partitions, as later Start
    // values are not consulted.
    uint32_t offset = 0, extent = 0;
    for (size_t j = 0; j < 9; ++j) {
        const uint8_t* e = &p[8 + 28 * j];
        const uint32_t te = GoodBlock(bad, parts[j].end);
        if (j == 0) {
            offset = kBs * GoodBlock(bad, parts[0].start);
            extent = kBs * (te - GoodBlock(bad, parts[0].start) + 1);
        } else {
            offset += extent;
            extent = kBs * (te - offset / kBs + 1);
        }
        if (Le32(e) != offset) return "offset " + std::to_string(j);
        // The length is the configured one and does not grow with bad blocks; only offset and
        // extent follow them.
        if (Le32(e + 4) != kBs * parts[j].length) return "length " + std::to_string(j);
        if (Le32(e + 8) != extent) return "extent " + std::to_string(j);
        // Zeroed first and copied to 15 characters at most, so the comparison of all 16 bytes also
        // covers the terminator and the zero padding.
        char name[16] = {};
        std::strncpy(name, kNames[j], 15);
        if (std::memcmp(e + 12, name, 16) != 0) return "name " + std::to_string(j);
    }
    // Nine entries of 28 bytes after the 8-byte start end at 260. The 168 zero bytes up to 428
    // equal the room of six more entries.
    if (!std::all_of(&p[260], &p[428], [](uint8_t b) { return b == 0; })) return "head tail";
    if (!AllFF(&p[428], 2048 - 428)) return "main fill";
    const uint8_t* sp = &p[2048];
    if (sp[0] != 0xFF || sp[1] != 0x85 || sp[2] != 0x19) return "spare tag";
    static const std::vector<uint8_t> g = ecctest::Generator(0x201B, 8);
    // Each 512-byte quarter has its own 16-byte spare slice: 3 bytes, then 13 parity bytes. Data
    // bits followed by parity bits form a codeword exactly when the generator divides them, so no
    // encoder is needed to check the page.
    for (int q = 0; q < 4; ++q) {
        std::vector<uint8_t> cw = ecctest::Bits(&p[512 * q], 512, false);
        const std::vector<uint8_t> pb = ecctest::Bits(&sp[3 + 16 * q], 13, false);
        cw.insert(cw.end(), pb.begin(), pb.end());
        if (!ecctest::DividesGf2(g, cw)) return "parity " + std::to_string(q);
        // The first slice is left out because its 3 leading bytes hold the tag checked above.
        if (q > 0 && !AllFF(&sp[16 * q], 3)) return "spare gap " + std::to_string(q);
    }
    return "";
}

TEST(SkipNuvik, HeadPagePerSocketAndGapsLeftOut) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x10b;
    job.settings = PartSettings(NinePartitions());
    // Block 12 lies past the two data blocks of partition 2 but before its End, so it changes the
    // extent without moving the blocks read back below.
    job.bad[3] = {12};  // inside partition 2, on socket 3 only
    SchemeOutcome o = f.RunJob(job);
    for (const auto& r : o.results) EXPECT_TRUE(r.Ok()) << r;
    for (unsigned s = 1; s <= 4; ++s) {
        const std::vector<uint32_t> bad = job.bad.count(s) ? job.bad.at(s) : std::vector<uint32_t>{};
        EXPECT_EQ(NuvikPageProblem(f.DevicePage(s, 0, 0), NinePartitions(), bad), "") << "socket " << s;
        // Only page 0 gives way to the head; the rest of block 0 still comes from the image.
        EXPECT_EQ(f.DevicePage(s, 0, 1), ImagePage(f, 0, 1)) << s;
        EXPECT_EQ(f.DevicePage(s, 1, 9), ImagePage(f, 1, 9)) << s;
    }
    // Socket 3: entry 1 one block longer, every later offset one block further.
    const std::vector<uint8_t> p3 = f.DevicePage(3, 0, 0), p1 = f.DevicePage(1, 0, 0);
    EXPECT_EQ(Le32(&p3[8 + 28 + 8]), 11 * kBs);
    EXPECT_EQ(Le32(&p1[8 + 28 + 8]), 10 * kBs);
    EXPECT_EQ(Le32(&p3[8 + 28 * 2]), 21 * kBs);
    EXPECT_EQ(Le32(&p1[8 + 28 * 2]), 20 * kBs);
    EXPECT_EQ(f.DevicePage(1, 0, 0), f.DevicePage(4, 0, 0));  // no bad blocks: the same head

    // Gaps after each data area and the tail after partition 9 are deselected; block 0 kept.
    for (ULONG b : {0u, 1u, 10u, 11u, 80u, 81u}) EXPECT_TRUE(f.host().BlockSelected(1, b)) << b;
    for (ULONG b : {2u, 9u, 12u, 79u, 82u, 500u, 1023u}) EXPECT_FALSE(f.host().BlockSelected(1, b)) << b;
    // Blocks 2-7 of the image were not programmed.
    EXPECT_TRUE(AllFF(f.DevicePage(4, 2, 0).data(), kPage));
}

TEST(SkipNuvik, PartitionTablesThatWouldWrapAreRefused) {
    struct Case {
        const char* name;
        std::vector<Part> parts;
        UINT error;
        const char* message;  // part of the message ("" = none)
    };
    std::vector<Case> cases;
    {
        auto p = NinePartitions();
        // Start becomes 11 where 10 would follow End 9. This is the one case expected to give code
        // 40.
        p[1].start = p[0].end + 2;  // a gap of one block between partitions 1 and 2
        cases.push_back({"not contiguous", p, 40, ""});
    }
    {
        auto p = NinePartitions();
        p[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0};
        cases.push_back({"partition 5 unset", p, 553, "QMP Partition 5 not set"});
    }
    {
        auto p = NinePartitions();
        // The programmed range is blocks 0 to 1003, so 1004 is the first End outside it.
        p[8].end = 1004;
        cases.push_back({"end past the programmed range", p, 553, "QMP Partition 9: Start 80 and End 1004"});
    }
    {
        auto p = NinePartitions();
        // Partition 4 spans blocks 30 to 39, so 11 is one block more than it holds.
        p[3].length = 11;
        cases.push_back({"length beyond the partition", p, 553, "QMP Partition 4: Length 11"});
    }
    {
        auto p = NinePartitions();
        // Start 1 also breaks contiguity with End 9, yet 553 is expected and not 40, so the
        // overlap has to be detected ahead of that check.
        p[1].start = 1;  // inside partition 1's data (0, 1)
        cases.push_back({"start inside the previous data", p, 553, "QMP Partition 2: Start 1"});
    }
    {
        auto p = NinePartitions();
        // Nine partitions alone are accepted, so an unset tenth is no error in itself; what is
        // refused is the set eleventh behind the hole.
        p.push_back({0xFFFFFFFFu, 0xFFFFFFFFu, 0});
        p.push_back({200, 209, 1});
        cases.push_back({"set after an unset partition", p, 553, "QMP Partition 11 set after unset partition 10"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture per case keeps keys of one table from completing the next, which matters
        // for the cases that leave keys out.
        SchemeFixture f;
        f.Scheme(0x10b);
        for (const auto& s : PartSettings(c.parts)) f.Set(s.first, s.second);
        const jobtest::OpResult r = f.Init();
        EXPECT_TRUE(r.raised);
        EXPECT_EQ(r.error, c.error);
        if (*c.message) {
            EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
        }
        if (c.error == 40) {
            EXPECT_EQ(r.message, "");
            EXPECT_TRUE(f.EventLogHas("BBMgr_Skip_Nuvik::Initialize===> Partition table check failed!"));
            // The log counts partitions from 0, unlike the setting names: its partitions 1 and 0
            // are QMP Partition 2 and 1. The misspelt word is part of the compared text.
            EXPECT_TRUE(f.EventLogHas("Partition 1 start 11 not contiguous with Parition 0 end 9\n"));
        }
    }
}

// ---- Skip LOQ ----------------------------------------------------------------------------

constexpr ULONG kW = 2048, kWP = 2048 * 64;

// Chunks of a page whose spare was rewritten: bytes 0-8 and 30-31 0xFF, 9-29 the parity of
// the 1024 data bytes and spare bytes 0-8; "" when right.
std::string LoqChunksProblem(const std::vector<uint8_t>& dev, const std::vector<uint8_t>& img) {
    static const std::vector<uint8_t> g = ecctest::Generator(0x4443, 12);
    for (int s = 0; s < 2; ++s) {
        // The page is two chunks of 1056 bytes, each 1024 data bytes followed by its own 32 spare
        // bytes, so the second chunk's data starts at 1056 and not at 1024.
        const uint8_t* d = &dev[1056 * s];
        if (!std::equal(d, d + 1024, &img[1056 * s])) return "data " + std::to_string(s);
        const uint8_t* sp = d + 1024;
        if (!AllFF(sp, 9) || !AllFF(sp + 30, 2)) return "spare fill " + std::to_string(s);
        // The message is 1033 bytes: the data and the first 9 spare bytes, which lie directly
        // behind it, so one index covers both.
        std::vector<uint8_t> cw;  // bit b of message byte i: x^(168 + 8263 - 8i - b)
        for (int i = 0; i < 1033; ++i)
            for (int b = 0; b < 8; ++b) cw.push_back((d[i] >> b) & 1);
        // The 168 parity bits fill spare bytes 9 to 29, highest power first and from bit 0 up.
        // Coefficient 167 is bit 0 of byte 9, and coefficient 0 is bit 7 of byte 29.
        for (int k = 167; k >= 0; --k) cw.push_back((sp[9 + 20 - k / 8] >> (7 - k % 8)) & 1);
        if (!ecctest::DividesGf2(g, cw)) return "parity " + std::to_string(s);
    }
    return "";
}

TEST(SkipLoq, SpareEccRewrittenInsideAreasOnly) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0x10d;
    // The image carries a spare pattern, so a rewritten spare can be told apart from the one
    // supplied.
    job.image = SchemeFixture::SparePatternImage(8);
    // Logical block 4, page 8 blank: inside an area, programmed as it is.
    std::fill(job.image.begin() + long((4 * 64 + 8) * kPage), job.image.begin() + long((4 * 64 + 9) * kPage), 0xFF);
    const ULONG off = 0xFFFFFFFFu;
    // Start is an address in main bytes only, spare not counted, and refers to logical blocks; the
    // second value is a size in bytes. The second area begins at byte 2040 of page 9 and its 20
    // bytes run on to byte 11 of page 10.
    const ULONG areas[8][2] = {
        {kWP * 3 + kW * 5 + 100, 10},    // block 3, page 5
        {kWP * 2 + kW * 9 + 2040, 20},   // crosses from page 9 into page 10 of block 2
        {kWP * 4 + kW * 7, kW},          // a whole page: pages 7 and 8 of block 4
        {kWP * 5, kW + 1},               // Size above a page: off
        {off, 10}, {off, 0}, {off, 0}, {off, 5},
    };
    for (int a = 0; a < 8; ++a) {
        job.settings.push_back({"LOQ Partition " + std::to_string(a + 1) + " Start", areas[a][0]});
        job.settings.push_back({"LOQ Partition " + std::to_string(a + 1) + " Size", areas[a][1]});
    }
    // Moves every logical block from 1 up by one on socket 2 only, so a rewrite aimed at physical
    // block numbers would show up there.
    job.bad[2] = {1};
    SchemeOutcome o = f.RunJob(job);
    for (const auto& r : o.results) EXPECT_TRUE(r.Ok()) << r;
    EXPECT_EQ(f.ConsoleCount("SnUpdateinfo[0].StartBlock = 3\n"), 1u);
    EXPECT_EQ(f.ConsoleCount("SnUpdateinfo[0].EndPage = 5\n"), 1u);
    EXPECT_EQ(f.ConsoleCount("SnUpdateinfo[1].EndPage = A\n"), 1u);
    // The end page comes from start plus size, not from the last byte: page 7 plus one full page
    // gives page 8. That page is the blank one, so it is visited but must stay as it is.
    EXPECT_EQ(f.ConsoleCount("SnUpdateinfo[2].EndPage = 8\n"), 1u);
    // An area switched off for its size shows the same all-ones start block as one that was never
    // set.
    EXPECT_EQ(f.ConsoleCount("SnUpdateinfo[3].StartBlock = FFFFFFFF\n"), 1u);

    const std::vector<std::pair<uint32_t, uint32_t>> rewritten = {{3, 5}, {2, 9}, {2, 10}, {4, 7}};
    for (unsigned s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const std::vector<ULONG>& phys = o.socket[s].phys;
        for (const auto& bp : rewritten) {
            const std::vector<uint8_t> img = ImagePage(f, bp.first, bp.second);
            const std::vector<uint8_t> dev = f.DevicePage(s, phys[bp.first], bp.second);
            // Rules out a page that was left alone and happened to satisfy the parity check.
            EXPECT_NE(dev, img);
            EXPECT_EQ(LoqChunksProblem(dev, img), "") << bp.first << ":" << bp.second;
        }
        // Blank page in an area, pages next to the areas, the switched-off area: the image.
        for (const auto& bp : std::vector<std::pair<uint32_t, uint32_t>>{{4, 8}, {3, 4}, {3, 6}, {2, 8}, {2, 11}, {5, 0}, {5, 1}})
            EXPECT_EQ(f.DevicePage(s, phys[bp.first], bp.second), ImagePage(f, bp.first, bp.second))
                << bp.first << ":" << bp.second;
        // Block 5 must not be listed, because the area there is switched off by its size of one
        // byte more than a page.
        EXPECT_EQ(o.socket[s].imageMismatch, (std::vector<uint32_t>{2, 3, 4}));
    }
    EXPECT_EQ(o.socket[2].phys[3], 4u);
}

TEST(SkipLoq, EverySettingIsRequired) {
    SchemeFixture f;
    f.Scheme(0x10d);
    // Begins with a complete set of keys and removes one, so the error can only come from that
    // key. The area is switched off by its Start, and its Size is required all the same.
    NeededSettings(0x10d, [&](const std::string& k, ULONG v) { f.Set(k, v); });
    f.Unset("LOQ Partition 8 Size");
    const jobtest::OpResult r = f.Init();
    EXPECT_TRUE(r.raised);
    EXPECT_EQ(r.error, 553u);
    EXPECT_EQ(r.message, "Missing parameter: LOQ Partition 8 Size");
}

}  // namespace
