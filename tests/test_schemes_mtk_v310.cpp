// "MTK YFR/GA7/DU4 Style V310" (0xe8): images that describe themselves (IM header, boot
// regions, code images, control list, file-system regions), per-socket maps, the pages
// rewritten per socket in the 528-byte sector layout with their sector code, and the marker
// block by which a programmed device is recognised. Jobs on the scheme fixture with the test's
// own IM images (MtkV310Image.h); device pages are decoded here from the sector layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "BadBlockMgr.h"
#include "MtkV310Image.h"
#include "SchemeDriver.h"
#include "SchemeFixture.h"
#include "SchemeTestHelpers.h"
#include "SimKernel.h"

namespace {

using schemetest::Listed;
using schemetest::kNone;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;
using v310test::Get32;
using v310test::Layout;
using Bytes = std::vector<uint8_t>;

constexpr ULONG kId = 0xe8;
constexpr uint32_t kPage = 2112, kMain = 2048, kSpare = 64, kPpb = 64;

Bytes ImagePage(const Bytes& img, uint32_t blk, uint32_t pg) {
    const size_t at = (size_t(blk) * kPpb + pg) * kPage;
    return Bytes(img.begin() + long(at), img.begin() + long(at + kPage));
}
// The test's own sector layout of an image page.
Bytes ToSectors(const Bytes& page) {
    Bytes d(page.size(), 0xFF);
    for (uint32_t k = 0; k < page.size() / 528; ++k) {
        std::copy(page.begin() + 512 * k, page.begin() + 512 * k + 512, d.begin() + 528 * k);
        std::copy(page.begin() + kMain + 16 * k, page.begin() + kMain + 16 * k + 16, d.begin() + 528 * k + 512);
    }
    return d;
}
// Every sector's code bytes 520..526 (low nibble of 526) as the code gives them.
::testing::AssertionResult Coded(const Bytes& dev) {
    for (uint32_t k = 0; k < dev.size() / 528; ++k) {
        const Bytes c = v310test::SectorCode(dev.data() + 528 * k);
        for (int i = 0; i < 7; ++i) {
            const uint8_t got = dev[528 * k + 520 + i], want = c[size_t(i)];
            if (i < 6 ? got != want : (got & 0x0F) != (want & 0x0F))
                return ::testing::AssertionFailure() << "sector " << k << " code byte " << i;
        }
    }
    return ::testing::AssertionSuccess();
}

// The default layout's maps with no bad block: logical -> physical.
std::vector<std::pair<ULONG, ULONG>> DefaultMap() {
    return {{1, 0},    {2, 1},    {3, 12},   {4, 14},   {5, 15},   {8, 18},   {9, 19},   {10, 22},
            {11, 20},  {12, 21},  {17, 307}, {18, 300}, {19, 301}, {20, 302}, {23, 405}, {24, 400},
            {25, 401}};
}

struct Job {
    SchemeFixture f{jobtest::Path::SM};
    SchemeOutcome out;
    Bytes img;
    explicit Job(const Layout& l, std::map<unsigned, std::vector<uint32_t>> bad = {},
                 schemetest::Settings settings = {}) {
        SchemeJob j;
        j.scheme = kId;
        img = v310test::Build(l);
        j.image = img;
        j.bad = std::move(bad);
        j.settings = std::move(settings);
        out = f.RunJob(j);
    }
    // A device page as the image lays it out (main, then spare).
    Bytes Dev(unsigned s, ULONG logical, uint32_t pg) {
        return v310test::FromSectors(f.DevicePage(s, uint32_t(out.socket[s].phys[logical]), pg), kMain, kSpare);
    }
    Bytes Raw(unsigned s, ULONG logical, uint32_t pg) {
        return f.DevicePage(s, uint32_t(out.socket[s].phys[logical]), pg);
    }
};

// ---- maps and pages of one job, bad blocks per socket ---------------------------------------

TEST(MtkV310, MapsAndBuiltPagesPerSocket) {
    // Socket 4: boot region 0 and the CBR image hit; socket 3: the rotated image; socket 2: a
    // file-system data block in each region; socket 1: its top block, so the marker goes one
    // lower.
    Job j(v310test::Default(), {{4, {1, 14}}, {3, {20}}, {2, {301, 400}}, {1, {1023}}});
    schemetest::ExpectAllOk(j.out);
    // The sector layout puts image bytes on the factory mark positions of every block it
    // programs: the closing re-check takes them for the job's own, not for bad blocks.
    EXPECT_EQ(j.out.FailedSockets(), 0u);
    EXPECT_EQ(j.out.LogFind("Inconsistent"), "");
    for (unsigned s = 1; s <= 4; ++s) {
        const auto& phys = j.out.socket[s].phys;
        const auto base = DefaultMap();
        std::map<ULONG, ULONG> want(base.begin(), base.end());
        want[0] = s == 1 ? 1022 : 1023;
        if (s == 4) {
            want[2] = 2;   // physical 1 skipped
            want[4] = 16;  // the CBR block on bad 14 replaced from behind the CBR area
        }
        if (s == 3) want[10] = 23, want[11] = 21, want[12] = 22;  // first block last, 20 skipped
        if (s == 2) want[19] = 304, want[24] = 402;              // next good entries of their groups
        for (ULONG L = 0; L < 26; ++L) {
            const auto it = want.find(L);
            EXPECT_EQ(phys[L], it == want.end() ? kNone : it->second) << "socket " << s << " block " << L;
        }
    }

    for (unsigned s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        // BRLYT: start, end, boot record 1's first and end page.
        Bytes p = j.Dev(s, 1, 1);
        EXPECT_EQ(Get32(&p[12]), 256u);
        EXPECT_EQ(Get32(&p[16]), 384u);
        EXPECT_EQ(Get32(&p[28]), 256u);
        EXPECT_EQ(Get32(&p[32]), 384u);
        EXPECT_TRUE(Coded(j.Raw(s, 1, 1)));
        // Page 0 of that block: the image's page in sectors, no new code.
        EXPECT_EQ(j.Raw(s, 1, 0), ToSectors(ImagePage(j.img, 1, 0)));
        // CBR and list pages.
        EXPECT_EQ(Get32(&j.Dev(s, 4, 0)[64]), 6u);
        p = j.Dev(s, 4, 2);
        EXPECT_EQ(Get32(&p[20]), 5u);
        EXPECT_EQ(Get32(&p[24]), 6u);
        EXPECT_EQ(Get32(&p[28]), 9u);
        EXPECT_EQ(Get32(&p[52]), s == 4 ? 576u : 512u);  // the CBR replacement widens its record
        EXPECT_EQ(Get32(&p[56]), 767u);
        EXPECT_EQ(Get32(&p[68]), 768u);
        EXPECT_EQ(Get32(&p[72]), s == 3 ? 1023u : 959u);
        EXPECT_TRUE(Coded(j.Raw(s, 4, 2)));
        // Space page: image 1's and image 2's triplets, no U- or B-Image, the sum.
        p = j.Dev(s, 4, 3);
        const Bytes im = ImagePage(j.img, 4, 3);
        const uint32_t w[] = {s == 4 ? 9u : 8u, 11, 11, 12, s == 3 ? 15u : 14u, s == 3 ? 15u : 14u};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(Get32(&p[8 + 4 * i]), w[i]) << i;
        for (int i = 32; i < 36; ++i) EXPECT_EQ(Get32(&p[4 * i]), 0xFFFFFFFFu) << i;
        for (int i : {0, 1, 8, 31, 36, 65, 66}) EXPECT_EQ(Get32(&p[4 * i]), Get32(&im[4 * i])) << i;
        uint32_t sum = 0;
        for (int i = 0; i < 67; ++i) sum += Get32(&p[4 * i]);
        EXPECT_EQ(Get32(&p[268]), sum);
        EXPECT_TRUE(Coded(j.Raw(s, 4, 3)));
        // Mapping table of image 1: the positions after its first block.
        p = j.Dev(s, 8, 0);
        EXPECT_EQ(Get32(&p[0]), 11u);
        EXPECT_EQ(Get32(&p[4]), s == 3 ? 15u : 14u);
        EXPECT_EQ(Get32(&p[8]), Get32(&ImagePage(j.img, 8, 0)[8]));
        EXPECT_TRUE(Coded(j.Raw(s, 8, 0)));
        // A plain page.
        EXPECT_EQ(j.Raw(s, 12, 5), ToSectors(ImagePage(j.img, 12, 5)));
        // The marker page, and an erased page after it.
        Bytes mk(kPage, 0xFF);
        std::copy_n("REMARKED BLOCK", 14, mk.begin());
        mk[512] = 0x34;
        mk[513] = 0x12;
        EXPECT_EQ(j.Raw(s, 0, 0), mk);
        EXPECT_TRUE(j.f.PageErased(s, uint32_t(j.out.socket[s].phys[0]), 1));
    }

    // The region table: rewritten on socket 2 (value 4 / 2 at byte 2, 4 / 2 + 1 at byte 50),
    // the image's page elsewhere.
    Bytes t = ImagePage(j.img, 17, 0);
    t[2] = 2, t[3] = 0, t[50] = 3, t[51] = 0;
    const Bytes dev = j.Dev(2, 17, 0);
    EXPECT_TRUE(std::equal(t.begin(), t.begin() + kMain, dev.begin()));
    EXPECT_TRUE(Coded(j.Raw(2, 17, 0)));
    EXPECT_EQ(j.Raw(1, 17, 0), ToSectors(ImagePage(j.img, 17, 0)));
    EXPECT_EQ(j.Raw(2, 17, 1), ToSectors(ImagePage(j.img, 17, 1)));
    // Region 1's table (block 23, after its two leading blocks) on socket 2: entry 2 of two
    // groups gives 1 at byte 0 and 2 at byte 48.
    t = ImagePage(j.img, 23, 0);
    t[0] = 1, t[1] = 0, t[48] = 2, t[49] = 0;
    const Bytes dev1 = j.Dev(2, 23, 0);
    EXPECT_TRUE(std::equal(t.begin(), t.begin() + kMain, dev1.begin()));
    EXPECT_TRUE(Coded(j.Raw(2, 23, 0)));
    EXPECT_EQ(j.Raw(1, 23, 0), ToSectors(ImagePage(j.img, 23, 0)));
}

// A later region's table page asked for first, straight after the scan and before any other
// page: the page depends on the maps only, not on pages handed out before it.
TEST(MtkV310, LaterTablePageAskedForOnItsOwn) {
    schemetest::SchemeDriver d;
    const Bytes img = v310test::Build(v310test::Default());
    d.ImageSet(img);
    ASSERT_TRUE(d.Start(kId, {{2, {301, 400}}}).Ok());
    const schemetest::PageOut p = d.PageData(23, 0);
    ASSERT_TRUE(p.call.Ok()) << p.call.Text();
    ASSERT_TRUE(p.Programmed(2));
    Bytes t = ImagePage(img, 23, 0);
    t[0] = 1, t[1] = 0, t[48] = 2, t[49] = 0;
    const Bytes got = v310test::FromSectors(p.socket[2], kMain, kSpare);
    EXPECT_TRUE(std::equal(t.begin(), t.begin() + kMain, got.begin()));
    EXPECT_TRUE(Coded(p.socket[2]));
    ASSERT_TRUE(p.Programmed(1));
    EXPECT_EQ(p.socket[1], ToSectors(ImagePage(img, 23, 0)));
}

TEST(MtkV310, UnmappedBlocksGoNowhere) {
    Job j(v310test::Default());
    BadBlockMgr* m = j.f.Scheme();
    ULONG phys[4];
    m->BlockNumTranslate(16, phys);  // region 0's leading block
    for (ULONG v : phys) EXPECT_EQ(v, kNone);
    m->BlockNumTranslate(22, phys);  // region 1's second leading block
    for (ULONG v : phys) EXPECT_EQ(v, kNone);
    EXPECT_GE(j.f.ConsoleCount("unused 22 blk has called\n"), 1u);
    // Nothing of the image's later region lands on its leading blocks: they are not selected.
    for (const auto& e : j.out.selections) {
        if (e.what == schemetest::SelectEvent::SET && e.kind == 1 && (e.block == 21 || e.block == 22 || e.block == 16)) {
            EXPECT_EQ(e.on, 0) << e.block;
        }
    }
}

// ---- shortages: the socket is reported, the others go on ------------------------------------

TEST(MtkV310, ShortagesFailOnlyTheirSocket) {
    struct Row {
        const char* name;
        Layout l;
        std::vector<uint32_t> bad;  // socket 2
    };
    Layout shortList = v310test::Default();
    shortList.ctrl.resize(15);  // image 2 ends on the last position
    Layout lowReserve = v310test::Default();
    lowReserve.boot[0].reserved = 1;  // two blocks, one spare
    const Row rows[] = {
        {"group 0 without a good entry", v310test::Default(), {300, 303, 305, 307}},
        {"control list runs out", shortList, {12}},
        {"boot region 0 over its reserve", lowReserve, {1, 2}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Job j(r.l, {{2, r.bad}});
        const auto& fails = j.out.socket[2].fails;
        ASSERT_FALSE(fails.empty());
        EXPECT_EQ(fails[0].op, AlgorithmTypes::READ);
        EXPECT_EQ(fails[0].dutMask, 1u << 2);
        EXPECT_EQ(fails[0].address, 0u);
        EXPECT_EQ(fails[0].data, 1u);
        EXPECT_NE(j.out.LogFind("Not enough blocks on SKT 2"), "") << r.name;
        for (unsigned s : {1u, 3u, 4u}) EXPECT_TRUE(j.out.socket[s].fails.empty()) << s;
        EXPECT_EQ(j.out.socket[4].phys[1], 0u);
    }
}

// ---- image refusals ---------------------------------------------------------------------------

TEST(MtkV310, ImageRefusals) {
    struct Row {
        const char* name;
        void (*spoil)(Layout&);
        const char* message;
        const char* line;  // event-log line that names the field, or nullptr
    };
    const Row rows[] = {
        {"FDM 0x400", [](Layout& l) { l.fdmVersion = 0x400; }, "IM File is not supported", nullptr},
        {"I/O width 16", [](Layout& l) { l.ioWidth = 16; }, "IM File is unmatch with device", nullptr},
        {"boot region on block 0", [](Layout& l) { l.boot[0].start = 0; }, "DummyBlk shouldn't be programmed!", nullptr},
        {"B-Image not last", [](Layout& l) { l.images[1].flags |= 0x80; }, "B-Image is not the last code image", nullptr},
        {"U-Image without B-Image", [](Layout& l) { l.images[1].flags |= 0x10; }, "U-Image is not the last code image",
         nullptr},
        {"no boot region", [](Layout& l) { l.boot.clear(); }, "Invalid parameter for GetImageData.\n", nullptr},
        {"no image", [](Layout& l) { l.images.clear(); l.blocks = 30; }, "Invalid parameter for GetImageData.\n", nullptr},
        {"CBR count 0", [](Layout& l) { l.cbr = 0; }, "Invalid mImage[0] blocks", nullptr},
        // The host's windows end with its image: blocks the tables name past it would never
        // be programmed.
        {"image ends before the first code image", [](Layout& l) { l.blocks = 4; },
         "IM File: the image ends at block 4, before image table entry 0 (blocks 4 to 4).", nullptr},
        {"image ends inside a code image", [](Layout& l) { l.blocks = 12; },
         "IM File: the image ends at block 12, before image table entry 2 (blocks 10 to 12).", nullptr},
        {"image ends inside the file-system image", [](Layout& l) { l.blocks = 20; },
         "IM File: the image ends at block 20, before image table entry 3 (blocks 16 to 25).", nullptr},
        {"image ends inside a boot region", [](Layout& l) { l.boot[1].count = 40; l.blocks = 26; },
         "IM File: the image ends at block 26, before boot-region table entry 1 (blocks 3 to 42).", nullptr},
        {"one boot region", [](Layout& l) { l.boot.resize(1); }, "IM File Error.\n", "IM File: boot-region table entry 0 count 1"},
        {"entry past the device", [](Layout& l) { l.images[2].start = 1020; l.blocks = 26; }, "IM File Error.\n",
         "IM File: image table entry 2 start block 1020"},
        {"control list longer than the device", [](Layout& l) { l.ctrlSize = 5000; }, "IM File Error.\n",
         "IM File: control list entry 0 size 5000"},
        {"control list block past the device", [](Layout& l) { l.ctrl[5] = 1024; }, "IM File Error.\n",
         "IM File: control list entry 5 block 1024"},
        {"region GroupNum 0", [](Layout& l) { l.fs[0][0].groups = 0; }, "IM File Error.\n", "GroupNum 0"},
        {"region past its image", [](Layout& l) { l.fs[0][1].data = 3; l.fs[0][1].rvdStart = 3; }, "IM File Error.\n",
         "do not fit its area"},
        {"mapping table of 8 bytes", [](Layout& l) { l.fs[0][0].tableBytes = 8; }, "IM File Error.\n",
         "mapping-table size 8"},
        {"group slot past the table pages",
         [](Layout& l) {
             l.fs[0][0].groups = 9;
             l.fs[0][0].tableBytes = 2048;
             l.fs[0][0].list[7] = 307 << 8 | 8;
         },
         "IM File Error.\n", "IM File: region list entry 7 group 8"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        schemetest::SchemeDriver d;
        Layout l = v310test::Default();
        r.spoil(l);
        d.ImageSet(v310test::Build(l));
        const size_t live = d.host().MemLive().size();
        ASSERT_TRUE(d.Build(kId).Ok());
        const schemetest::Call c = d.Init();
        ASSERT_TRUE(c.raised);
        EXPECT_EQ(c.code, 553u);
        EXPECT_EQ(c.message, r.message);
        if (r.line != nullptr) {
            bool found = false;
            for (const auto& e : d.host().EventLog()) found |= e.text.find(r.line) != std::string::npos;
            EXPECT_TRUE(found) << r.line;
        }
        // What Initialize took before it refused goes with the scheme.
        EXPECT_TRUE(d.Destroy().Ok());
        EXPECT_EQ(d.host().MemLive().size(), live);
    }
    // A table the header places past the image: named in the event log.
    schemetest::SchemeDriver d;
    Bytes img = v310test::Build(v310test::Default());
    v310test::Put32(img.data() + 32, uint32_t(img.size()));
    d.ImageSet(img);
    ASSERT_TRUE(d.Build(kId).Ok());
    const schemetest::Call c = d.Init();
    EXPECT_EQ(c.message, "Size unmatch.\n");
    bool found = false;
    for (const auto& e : d.host().EventLog())
        found |= e.text == "IM File: boot-region table (32 bytes at " + std::to_string(img.size()) + ") is not in the image";
    EXPECT_TRUE(found);
    EXPECT_TRUE(d.Destroy().Ok());
}

// ---- the marker block and recognition -----------------------------------------------------------

TEST(MtkV310, ProgrammedDevicesAreRecognisedByTheirIndicators) {
    const schemetest::Settings detect = {{"bad block detection", 2}};
    // Fresh devices whose factory-bad blocks carry no indicator: the job's closing re-check
    // reads them as the power-up did (by the marks), though the devices now carry markers:
    // no socket is failed as re-programmed and no block changes, with a bad top block or
    // without one.
    {
        Job fresh(v310test::Default(), {{3, {700}}}, detect);
        schemetest::ExpectAllOk(fresh.out);
        EXPECT_EQ(fresh.out.FailedSockets(), 0u);
        EXPECT_EQ(fresh.out.LogFind("Inconsistent"), "");
    }
    // Fresh devices: no marker, so the factory marks are read.
    Job j(v310test::Default(), {{4, {1023}}, {3, {700}}}, detect);
    schemetest::ExpectAllOk(j.out);
    EXPECT_EQ(j.out.FailedSockets(), 0u);
    EXPECT_EQ(j.out.LogFind("will to disable re-program"), "");
    EXPECT_EQ(j.out.socket[4].phys[0], 1022u);
    EXPECT_EQ(j.out.socket[3].phys[0], 1023u);
    // The bad blocks carry indicators where the scheme reads them (byte 512 of page 0).
    for (unsigned c : {512u, 513u}) {
        j.f.DeviceByteSet(4, 1023, 0, c, 0x00);
        j.f.DeviceByteSet(3, 700, 0, c, 0x00);
    }
    const size_t defaults = j.f.EventLogCount("Use BBMARK_DEFAULT");
    ASSERT_TRUE(j.f.NextJob().Ok());
    BadBlockMgr* m = j.f.Scheme();
    EXPECT_EQ(Listed(m, 4), std::vector<ULONG>{1023});  // above the marker on 1022
    EXPECT_EQ(Listed(m, 3), std::vector<ULONG>{700});
    EXPECT_TRUE(Listed(m, 2).empty());
    EXPECT_TRUE(Listed(m, 1).empty());
    EXPECT_EQ(j.f.EventLogCount("Use BBMARK_DEFAULT"), defaults);  // the indicators served
    EXPECT_TRUE(j.f.FailReportsOf(AlgorithmTypes::PROGRAM).empty());

    // A fresh device (socket 2's marker erased) beside programmed ones: they are failed.
    j.f.DevicePageWrite(2, 1023, 0, Bytes(kPage, 0xFF));
    (void)j.f.NextJob();
    const auto fr = j.f.FailReportsOf(AlgorithmTypes::PROGRAM);
    ASSERT_FALSE(fr.empty());
    EXPECT_EQ(fr[0].dutMask, 0x0Bu);  // sockets 4, 3 and 1
    EXPECT_EQ(fr[0].address, 0u);
    EXPECT_EQ(fr[0].data, 1u);
    EXPECT_TRUE(j.f.EventLogHas("BYTE 11 will to disable re-program ones"));
    EXPECT_GT(j.f.EventLogCount("Use BBMARK_DEFAULT"), defaults);
}

TEST(MtkV310, MarkerSettings) {
    {
        SchemeFixture f(jobtest::Path::SM);
        f.host().SettingTextSet("MTK: Rmark pattern", "V310 MARK");
        SchemeJob job;
        job.scheme = kId;
        job.image = v310test::Build(v310test::Default());
        job.settings = {{"MTK: Rmark pattern BI", 0x55AA}};
        const SchemeOutcome o = f.RunJob(job);
        schemetest::ExpectAllOk(o);
        Bytes mk(kPage, 0xFF);
        std::copy_n("V310 MARK", 9, mk.begin());
        mk[512] = 0xAA;
        mk[513] = 0x55;
        EXPECT_EQ(f.DevicePage(1, 1023, 0), mk);
        // Check 1 compares against the job's value.
        USHORT data[kPage], mask[kPage];
        int page = -1;
        f.Scheme()->BB_MarkQueryPage(1, 5, page, data, mask);
        EXPECT_EQ(page, 0);
        EXPECT_EQ(data[512], 0xAA);
        EXPECT_EQ(data[513], 0x55);
        EXPECT_EQ(mask[512], 0xFF00);
        EXPECT_EQ(mask[0], 0xFFFF);
    }
    {
        // A text that reaches the indicator is refused.
        SchemeFixture f(jobtest::Path::SM);
        f.host().SettingTextSet("MTK: Rmark pattern", std::string(600, 'x'));
        f.Scheme(kId);
        f.ImageSet(v310test::Build(v310test::Default()));
        const jobtest::OpResult r = f.Init();
        ASSERT_TRUE(r.raised);
        EXPECT_EQ(r.error, 553u);
        EXPECT_NE(r.message.find("MTK: Rmark pattern"), std::string::npos);
    }
}

// ---- 16-bit bus, call by call ---------------------------------------------------------------

TEST(MtkV310, SixteenBitBus) {
    const schemetest::Geometry g = schemetest::Geometry::Bus16();
    schemetest::SchemeDriver d(g);
    Layout l = v310test::Default();
    l.busWidth = 16;
    const Bytes img = v310test::Build(l);
    d.ImageSet(img);
    const size_t live = d.host().MemLive().size();
    ASSERT_TRUE(d.Build(kId).Ok());
    ASSERT_TRUE(d.Init().Ok());
    ASSERT_TRUE(d.Init().Ok());  // a host may initialise twice: the image is read afresh
    d.ReportBad({});
    EXPECT_EQ(d.Translate(4)[1], 14u);
    EXPECT_EQ(d.Translate(19)[1], 301u);
    // CBR page: first code position 6 as the words 0x0006, 0x0000.
    schemetest::PageOut p = d.PageData(4, 0);
    ASSERT_TRUE(p.call.Ok());
    ASSERT_TRUE(p.Programmed(1));
    Bytes pg = v310test::FromSectors(p.socket[1], kMain, kSpare);
    EXPECT_EQ(Bytes(pg.begin() + 64, pg.begin() + 68), (Bytes{0x00, 0x06, 0x00, 0x00}));
    // The code is over the pairs exchanged back.
    Bytes logical = p.socket[1];
    for (size_t i = 0; i + 1 < logical.size(); i += 2) std::swap(logical[i], logical[i + 1]);
    EXPECT_TRUE(Coded(logical));
    // Marker: the text in exchanged pairs, the indicator one word.
    p = d.PageData(0, 0);
    ASSERT_TRUE(p.Programmed(1));
    const Bytes want = {'E', 'R', 'A', 'M', 'K', 'R'};
    EXPECT_EQ(Bytes(p.socket[1].begin(), p.socket[1].begin() + 6), want);
    EXPECT_EQ(p.socket[1][512], 0x12);
    EXPECT_EQ(p.socket[1][513], 0x34);
    EXPECT_TRUE(d.Destroy().Ok());
    EXPECT_EQ(d.host().MemLive().size(), live);
}

}  // namespace
