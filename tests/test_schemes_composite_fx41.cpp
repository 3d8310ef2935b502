// The FlashFX 4.1 composites: "Monahans_FX41_MIX" (0xec) and "Qualcomm V2.1 FlashFXPro 4"
// (0x117) build their inner schemes through the registry and hand each block to the one
// that holds it. The FlashFX part is held against "Datalight FlashFX Pro 4.1" (0xd2) run on
// its own over a device of the FlashFX area's size, shifted by the area's start; the map
// blocks' tag and the Monahans table are decoded here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BBMgr_Fx41Composite.h"
#include "BadBlockMgr.h"
#include "ErrorCodes.h"
#include "LM_Phapi.h"
#include "SchemeFixture.h"
#include "SchemeTestHelpers.h"
#include "SimKernel.h"
#include "test_flashfx_short_image.h"

namespace {

using jobtest::JobFixture;
using schemetest::Call;
using schemetest::Geometry;
using schemetest::kNone;
using schemetest::PageOut;
using schemetest::SchemeDriver;
using schemetest::SchemeFixture;
using schemetest::SchemeJob;
using schemetest::SchemeOutcome;
using schemetest::Settings;
using schemetest::operator+;

// The expected first eight spare bytes on page 0 of both map blocks, in either composite.
const std::vector<uint8_t> kTag = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
using BadMap = std::map<unsigned, std::vector<uint32_t>>;

// Page data of a block past a small image: a window of one block at that block.
PageOut PageAtBlock(SchemeDriver& d, ULONG blk, ULONG page, std::vector<uint8_t>& buf) {
    // The window stores bare pointers into this buffer, so the caller owns it and must keep it
    // alive for the call and unchanged while comparing against it.
    buf.assign(d.geo().BlockBytes(), 0x5A);
    ImagePageInfo w = {};
    w.beg_data_p = buf.data();
    // The end pointer names the last byte, not the one after it.
    w.end_data_p = buf.data() + buf.size() - 1;
    // The product is formed in 64 bits before it is split into two halves; in 32 bits a high block
    // number on a large device would wrap.
    w.img_offset_lo = u32(u64(blk) * d.geo().BlockBytes());
    w.img_offset_hi = u32((u64(blk) * d.geo().BlockBytes()) >> 32);
    w.first_sector = blk;
    w.num_sectors = 1;
    return d.PageData(blk, page, w);
}

std::vector<uint8_t> Spare8(const std::vector<uint8_t>& page, size_t mainBytes) {
    // The eight bytes right behind the main area; the page must be at least mainBytes + 8 long.
    return std::vector<uint8_t>(page.begin() + long(mainBytes), page.begin() + long(mainBytes + 8));
}

// "Datalight FlashFX Pro 4.1" alone over `blocks` blocks: socket -> logical -> physical.
std::map<unsigned, std::vector<ULONG>> Fx41Alone(ULONG blocks, const BadMap& bad, ULONG logicals) {
    // The device is made as large as the FlashFX area alone, so bad blocks must be given relative
    // to the area's start and the returned numbers are relative too.
    Geometry g = Geometry::Blocks(blocks);
    SchemeDriver d(g);
    EXPECT_TRUE(d.Start(0xd2, bad).Ok());
    // The caller's count has to be the scheme's own. A different number of user or map blocks
    // would make the comparison with the composite miss blocks or run past the end.
    EXPECT_EQ(d.ProgBlocks(), logicals);
    std::map<unsigned, std::vector<ULONG>> m;
    for (unsigned s = 1; s <= 4; ++s) m[s] = d.PhysMap(s, logicals);
    return m;
}

// ---- Monahans_FX41_MIX ---------------------------------------------------------------------

const Settings kMix = {{"MON: Number of Reserved blocks", 20}, {"Spare area", 1}};

TEST(MonahansFx41Mix, BootBlocksUnderMonahansFileSystemUnderFlashFx) {
    SchemeFixture f;
    SchemeJob job;
    job.scheme = 0xec;
    job.settings = kMix;
    job.imageAt = {{0, SchemeFixture::Block(0)}, {3, SchemeFixture::Block(3)}, {8, SchemeFixture::Block(8)},
                   {20, SchemeFixture::Block(20)}};
    // Block 3 is in the six Monahans blocks and block 8 in the FlashFX area, so one socket tests
    // both kinds of relocation.
    job.bad[4] = {3, 8};
    job.bad[3] = {1010};  // in the Monahans reserve: no FlashFX block
    SchemeOutcome o = f.RunJob(job);
    schemetest::ExpectAllOk(o);
    EXPECT_TRUE(o.LogHas("Bad blocking scheme = Monahans BBM"));
    EXPECT_TRUE(o.LogHas("Bad blocking scheme = Datalight FlashFX Pro 4.1"));
    EXPECT_EQ(o.socket[4].phys[3], 1023u);  // the Monahans relocation, from the top
    EXPECT_EQ(f.DeviceBlock(4, 1023), f.ImageBlock(3));
    EXPECT_EQ(f.DeviceBlock(4, o.socket[4].phys[8]), f.ImageBlock(8));
    EXPECT_EQ(f.DeviceBlock(3, 20), f.ImageBlock(20));
    // The Monahans table (last page of block 0) lists every bad block of the chip, also the
    // FlashFX area's: 'N' 'R', count, {block, replacement} little-endian.
    const std::vector<uint8_t> t4 = f.PageHead(4, 0, 63, 12);
    // 0x03FF is 1023, the replacement of block 3, and 0x03FE is 1022, listed for block 8.
    EXPECT_EQ(t4, (std::vector<uint8_t>{'N', 'R', 2, 0, 3, 0, 0xFF, 0x03, 8, 0, 0xFE, 0x03}));
    const std::vector<uint8_t> t3 = f.PageHead(3, 0, 63, 8);
    // Block 1010 is 0x03F2. It lies among the 20 reserved blocks 1004-1023, so it is listed with
    // 0xFFFF in place of a replacement.
    EXPECT_EQ(t3, (std::vector<uint8_t>{'N', 'R', 1, 0, 0xF2, 0x03, 0xFF, 0xFF}));
    BadBlockMgr* m = f.Scheme();
    ASSERT_NE(m, nullptr);
    // Blocks 5 and 6 are the two sides of the border between the areas: the answer changes from 0
    // to 15 where the FlashFX area starts.
    EXPECT_EQ(m->QueryExpOnChipECCState(5), 0);
    EXPECT_EQ(m->QueryExpOnChipECCState(6), 15);
    EXPECT_EQ(m->QueryExpOnChipECCState(900), 15);
    EXPECT_TRUE(o.LogHas("Disable TL as On-Chip ECC enabled."));
}

TEST(MonahansFx41Mix, FlashFxAreaIsTheInnerSchemeShiftedAndItsMapBlocksTagged) {
    // 256 blocks, M = 6, R = 5: the FlashFX scheme runs over 245 blocks from block 6.
    const BadMap bad = {{4, {3, 8, 100}}, {2, {250}}, {1, {252}}};
    // The same bad blocks less 6: 8 becomes 2, 100 becomes 94 and 250 becomes 244, the last block
    // of the area. Block 3 is below the area and 252 is in the reserve from 251 up, so neither is
    // passed on.
    const BadMap fxBad = {{4, {2, 94}}, {2, {244}}};
    Geometry g = Geometry::Blocks(256);
    std::map<unsigned, std::vector<ULONG>> mix;
    ULONG prog = 0;
    {
        SchemeDriver d(g);
        d.Set("MON: Number of Reserved blocks", 5);
        ASSERT_TRUE(d.Start(0xec, bad).Ok());
        prog = d.ProgBlocks();
        for (unsigned s = 1; s <= 4; ++s) mix[s] = d.PhysMap(s, prog);
        // The last two logical blocks are the map blocks, so t is the first of them.
        const ULONG t = prog - 2;
        // 245 * 24 / 1024 is 5 in whole numbers, so there are 240 user blocks, t is 246 and the
        // composite ends at 248.
        EXPECT_EQ(t, 245u - 245u * 24 / 1024 + 6);  // the inner scheme's N, shifted
        std::vector<uint8_t> buf;
        for (ULONG blk : {t, t + 1}) {
            const PageOut p = PageAtBlock(d, blk, 0, buf);
            ASSERT_TRUE(p.call.Ok()) << p.call.Text();
            for (unsigned s = 1; s <= 4; ++s) EXPECT_EQ(Spare8(p.socket[s], 2048), kTag) << blk << " socket " << s;
            const PageOut p1 = PageAtBlock(d, blk, 1, buf);
            EXPECT_EQ(p1.socket[1], std::vector<uint8_t>(buf.begin() + 2112, buf.begin() + 2 * 2112))
                << "pages 1 and up are the image's";
        }
        Call c;
        std::array<ULONG, 5> phys;
        // 251 is 6 + 245, the first block past the FlashFX area and the start of the reserve.
        c = d.Translate(251, phys);
        EXPECT_TRUE(c.raised);
        EXPECT_EQ(c.message, "BlockNumTranslate() blk over range!");
        EXPECT_TRUE(PageAtBlock(d, prog, 0, buf).call.raised);
    }
    const auto alone = Fx41Alone(245, fxBad, prog - 6);
    for (unsigned s = 1; s <= 4; ++s)
        for (ULONG l = 6; l < prog; ++l) {
            const ULONG a = alone.at(s)[l - 6];
            // A socket without a block must keep kNone. Adding 6 to it would turn it into a number
            // that looks like a block.
            EXPECT_EQ(mix[s][l], a == kNone ? kNone : a + 6) << "socket " << s << " logical " << l;
        }
    // The reserve is taken from the top, so the bad boot block 3 gets 255.
    EXPECT_EQ(mix[4][3], 255u) << "the boot block under Monahans";
    // Page 0 of a map block is the FlashFX scheme's own page (its codes after the tag in the
    // spare too), but for the tag.
    std::vector<uint8_t> mixPage[5], alonePage[5];
    {
        SchemeDriver d(g);
        d.Set("MON: Number of Reserved blocks", 5);
        ASSERT_TRUE(d.Start(0xec, bad).Ok());
        std::vector<uint8_t> buf;
        const PageOut p = PageAtBlock(d, prog - 2, 0, buf);
        ASSERT_TRUE(p.call.Ok()) << p.call.Text();
        for (unsigned s = 1; s <= 4; ++s) mixPage[s] = p.socket[s];
    }
    {
        SchemeDriver d(Geometry::Blocks(245));
        ASSERT_TRUE(d.Start(0xd2, fxBad).Ok());
        std::vector<uint8_t> buf;
        // The same map block as above in the area's own numbering: 246 - 6 = 240.
        const PageOut p = PageAtBlock(d, prog - 2 - 6, 0, buf);
        ASSERT_TRUE(p.call.Ok()) << p.call.Text();
        for (unsigned s = 1; s <= 4; ++s) alonePage[s] = p.socket[s];
    }
    for (unsigned s = 1; s <= 4; ++s) {
        ASSERT_EQ(mixPage[s].size(), 2112u);
        ASSERT_EQ(alonePage[s].size(), 2112u);
        // Guards the comparison below. If the spare bytes after the tag were all 0xFF, equal pages
        // would say nothing about whether the codes survive the tagging.
        EXPECT_NE(std::vector<uint8_t>(alonePage[s].begin() + 2056, alonePage[s].end()),
                  std::vector<uint8_t>(64 - 8, 0xFF))
            << "the FlashFX scheme codes its map page";
        // The tag is put into the plain scheme's page, after which the two pages must agree in all
        // 2112 bytes.
        std::copy(kTag.begin(), kTag.end(), alonePage[s].begin() + 2048);
        EXPECT_EQ(mixPage[s], alonePage[s]) << "socket " << s;
    }
}

TEST(MonahansFx41Mix, ASocketTheFlashFxSchemeRefusedGetsNoBlockThere) {
    std::vector<uint32_t> bad;  // more than the FlashFX reserve of 23 blocks can serve
    // 22 bad blocks. Two of the 23 reserved blocks are the map blocks, which leaves 21 for
    // replacements, one too few.
    for (uint32_t b = 100; b < 122; ++b) bad.push_back(b);
    SchemeDriver d;
    d.Set("MON: Number of Reserved blocks", 20);
    ASSERT_TRUE(d.Start(0xec, {{1, bad}}).Ok());
    // The refusal stays with socket 1 and with the FlashFX area: socket 2 still maps block 6 to
    // itself, and socket 1 keeps its Monahans blocks.
    EXPECT_EQ(d.Translate(6)[1], kNone) << "the FlashFX base is not added to no block";
    EXPECT_EQ(d.Translate(6)[2], 6u);
    EXPECT_EQ(d.Translate(5)[1], 5u) << "the Monahans area is the Monahans scheme's";
}

TEST(MonahansFx41Mix, RefusalsAndTheReserveLineWithoutItsSetting) {
    {
        SchemeDriver d(Geometry::SmallPage());
        d.Set("MON: Number of Reserved blocks", 20);
        ASSERT_TRUE(d.Build(0xec).Ok());
        const Call c = d.Init();
        EXPECT_EQ(c.code, UINT(ERR_ALG_FAILED));
        EXPECT_EQ(c.message, "Only 2048 page devices supportted by this BBM now");
    }
    {
        SchemeDriver d;  // the Monahans area and reserve would take the whole chip
        // 1010 and 20 add up to 1030, more than the 1024 blocks of the device, so an unchecked
        // subtraction would go below zero.
        d.Set("MONFX41_MIX: Monahans blocks", 1010);
        d.Set("MON: Number of Reserved blocks", 20);
        ASSERT_TRUE(d.Build(0xec).Ok());
        const Call c = d.Init();
        EXPECT_EQ(c.code, UINT(ERR_ALG_FAILED));
        EXPECT_EQ(c.message,
                  "MONFX41_MIX: Monahans blocks (1010) and reserved blocks (20) leave no FlashFX area in 1024 blocks");
    }
    SchemeDriver d;
    ASSERT_TRUE(d.Build(0xec).Ok());
    const Call c = d.Init();
    EXPECT_EQ(c.code, UINT(ERR_ALG_FAILED));
    EXPECT_EQ(c.message, "Missed Special Feature 'MON: Number of Reserved blocks'");
    // The two log lines with the values 5 and 6 appear although Initialize then fails for the
    // missing setting.
    EXPECT_TRUE(d.EventLogHas("reserved #5"));
    EXPECT_TRUE(d.EventLogHas("Monahans Managed Area takes #6 blocks"));
    // The inner schemes exist by now: the failed Initialize leaves them to the destructor.
    EXPECT_TRUE(d.Destroy().Ok());
    // After the destructor the pool must be back at its starting count, also when Initialize was
    // refused halfway.
    EXPECT_EQ(d.PoolLive(), d.PoolLiveAtStart());
}

TEST(MonahansFx41Mix, InnerSchemesGoBeforeTheCompositeAndLeaveThePoolEmpty) {
    SchemeDriver d;
    d.Set("MON: Number of Reserved blocks", 20);
    ASSERT_TRUE(d.Start(0xec, {{4, {7}}}).Ok());
    // Three objects: the composite and its two inner schemes.
    EXPECT_EQ(d.PoolLive(), d.PoolLiveAtStart() + 3);
    // The console is cleared so that the positions found below come from the destructors alone.
    sim::kernel::ConsoleClear();
    ASSERT_TRUE(d.Destroy().Ok());
    const std::string con = sim::kernel::ConsoleText();
    const size_t outer = con.find("BBMgr_Monahans_FX41_MIX: dtor");
    const size_t fx = con.find("BBMgrDatalight_v3: dtor");
    const size_t mon = con.find("BBMgr_Monahans: dtor");
    // A text that is not found gives npos, the largest size_t, which would satisfy a less-than
    // check. Each position is therefore asserted before the order is compared.
    ASSERT_NE(outer, std::string::npos);
    ASSERT_NE(fx, std::string::npos);
    ASSERT_NE(mon, std::string::npos);
    EXPECT_LT(outer, fx);
    EXPECT_LT(fx, mon) << "built last, released first";
    EXPECT_EQ(sim::kernel::ConsoleCount("is not the most recent block"), 0u);
    EXPECT_EQ(d.PoolLive(), d.PoolLiveAtStart());
}

TEST(Fx41CompositeFrame, InnerConstructionByIdAndItsRefusals) {
    SchemeDriver d;
    BadBlockMgr::BB_SCHEME_PARAMS p = d.Params();
    // Construct is called directly and not through the driver, so the host's exception has to be
    // caught here and turned into a Call.
    const Call unknown = [&] {
        Call c;
        try {
            BBMgr_Fx41Composite::Construct(&p, 0x7EFF);
        } catch (const sim::HostError& e) {
            c.raised = true;
            c.code = e.code;
            c.message = e.message;
        }
        return c;
    }();
    EXPECT_TRUE(unknown.raised);
    EXPECT_EQ(unknown.code, UINT(ERR_ALG_FAILED));
    EXPECT_EQ(unknown.message, "Unsupported  ID=0x7EFF");
    // A known id builds a working scheme on the same parameters: the log names it and it has taken
    // over the device's block count.
    BadBlockMgr* m = BBMgr_Fx41Composite::Construct(&p, 0x1);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(d.EventLogHasLine("Bad blocking scheme = Skip Bad Blocks"));
    EXPECT_EQ(m->m_dev_blocks, 1024u);
    // No composite holds this object, so the test must release it itself to bring the pool back to
    // its starting count.
    m->DeleteObj();
    EXPECT_EQ(d.PoolLive(), d.PoolLiveAtStart());
}

// ---- Qualcomm V2.1 FlashFXPro 4 -------------------------------------------------------------

// Two v2.1 partitions on 256 blocks: 0 over blocks 0-127, 1 (the file system) from 128.
Settings Qmp(ULONG dataOffsetBlocks) {
    // The data offset setting is in bytes: blocks times 64 pages of 2112 bytes. An offset of 2
    // blocks becomes 270336. The helper therefore fits the default page layout and no other.
    return {{"QMP Max Partitions", 2},      {"QMP Data Offset", dataOffsetBlocks * 64 * 2112},
            {"QMP Partition 0 Start", 0},   {"QMP Partition 0 End", 127},
            {"QMP Partition 0 Length", 4},  {"QMP Partition 1 Start", 128},
            {"QMP Partition 1 End", 255},   {"QMP Partition 1 Length", 100}};
}

void SetAll(SchemeDriver& d, const Settings& s) {
    // The settings have to be in place before Build or Start is called on the driver.
    for (const auto& kv : s) d.Set(kv.first, kv.second);
}

TEST(QmpFx4, PartitionsBelowTheFileSystemAndFlashFxFromItsStart) {
    const BadMap bad = {{4, {5, 130}}, {3, {200}}};
    // Blocks 130 and 200 less 128 are 2 and 72. Block 5 belongs to the first partition and must
    // not reach the FlashFX scheme.
    const BadMap fxBad = {{4, {2}}, {3, {72}}};  // what the FlashFX scheme lists: the blocks from 128
    Geometry g = Geometry::Blocks(256);
    std::map<unsigned, std::vector<ULONG>> qmp;
    ULONG prog = 0;
    {
        SchemeDriver d(g);
        SetAll(d, Qmp(0));
        ASSERT_TRUE(d.Start(0x117, bad).Ok());
        EXPECT_TRUE(d.EventLogHas("m_FXstartBlock= #128 "));
        prog = d.ProgBlocks();
        // 128 * 24 / 1024 is 3, so 125 of the 128 blocks are user blocks, and 128 + 125 + 2 map
        // blocks make 255.
        EXPECT_EQ(prog, 255u);  // 128 + the inner scheme's 125 user and 2 map blocks
        for (unsigned s = 1; s <= 4; ++s) qmp[s] = d.PhysMap(s, prog);
        EXPECT_EQ(qmp[4][4], 4u);
        EXPECT_EQ(qmp[4][5], 6u) << "the v2.1 scheme skips its bad block";
        // Both sides of the border answer 0 here, unlike the Monahans composite, which changes to
        // 15 in its FlashFX area.
        EXPECT_EQ(d.Scheme()->QueryExpOnChipECCState(5), 0);
        EXPECT_EQ(d.Scheme()->QueryExpOnChipECCState(200), 0);
        std::vector<uint8_t> buf;
        for (ULONG blk : {prog - 2, prog - 1}) {
            const PageOut p = PageAtBlock(d, blk, 0, buf);
            ASSERT_TRUE(p.call.Ok()) << p.call.Text();
            for (unsigned s = 1; s <= 4; ++s) EXPECT_EQ(Spare8(p.socket[s], 2048), kTag) << blk << " socket " << s;
        }
        std::array<ULONG, 5> phys;
        const Call c = d.Translate(256, phys);
        EXPECT_TRUE(c.raised);
        EXPECT_EQ(c.message, "BlockNumTranslate() blk over range!");
    }
    // The same comparison as for the Monahans composite, with 128 as the shift and 128 blocks as
    // the size of the area.
    const auto alone = Fx41Alone(128, fxBad, prog - 128);
    for (unsigned s = 1; s <= 4; ++s)
        for (ULONG l = 128; l < prog; ++l) {
            const ULONG a = alone.at(s)[l - 128];
            EXPECT_EQ(qmp[s][l], a == kNone ? kNone : a + 128) << "socket " << s << " logical " << l;
        }
}

TEST(QmpFx4, DataOffsetMovesTheFileSystemButNotItsMapBlocks) {
    Geometry g = Geometry::Blocks(256);
    SchemeDriver d(g);
    SetAll(d, Qmp(2));
    // Chip block 129 is block 1 of the FlashFX area, so with an offset of 2 it is logical 131 that
    // needs a replacement.
    ASSERT_TRUE(d.Start(0x117, {{4, {129}}}).Ok());
    const ULONG prog = d.ProgBlocks();
    const ULONG t = prog - 2;
    EXPECT_EQ(d.Translate(130)[4], 128u) << "logical FX + D is the FlashFX scheme's block 0";
    EXPECT_EQ(d.Translate(131)[2], 129u);
    EXPECT_NE(d.Translate(131)[4], 129u) << "its bad block 1 is replaced";
    // The logical number of the first map block is 253, the same as without an offset. Had the
    // offset been applied to it as well, it would land two blocks too low, outside the reserve.
    const ULONG mapLow = d.Translate(t)[1];
    // 128 + 128 - 3 = 253 is the lowest chip block of the reserve.
    EXPECT_GE(mapLow, 128u + 128 - 128 * 24 / 1024) << "the map blocks lie in the FlashFX reserve";
    EXPECT_EQ(d.Translate(t + 1)[1], mapLow + 1);
}

TEST(QmpFx4, RequiredSettingsAndAFileSystemOffTheDevice) {
    struct Case {
        const char* name;
        Settings settings;
        const char* message;
    };
    // The rows leave out one required setting, put the start at 256, the first block past the
    // device, or push the offset up to the map blocks. Each message is compared in full, numbers
    // included.
    const Case cases[] = {
        {"no data offset", schemetest::Without(Qmp(0), "QMP Data Offset"), "Missing parameter: QMP Data Offset"},
        {"no last start", schemetest::Without(Qmp(0), "QMP Partition 1 Start"),
         "Missing parameter: QMP Partition 1 Start"},
        {"start past the device", schemetest::Without(Qmp(0), "QMP Partition 1 Start") + Settings{{"QMP Partition 1 Start", 256}},
         "QMP Partition 1 Start = 256 (data offset 0 blocks) leaves no FlashFX area in 256 blocks"},
        // 125 FlashFX user blocks from 128: an offset of 126 would put logical 253 (the first
        // map block) under the v2.1 scheme.
        {"offset past the user blocks",
         Qmp(126) + Settings{{"QMP Partition 0 Length", 1}, {"QMP Partition 1 Length", 1}},
         "QMP Data Offset = 126 blocks reaches the FlashFX map blocks at logical 253"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeDriver d(Geometry::Blocks(256));
        SetAll(d, c.settings);
        // Build must succeed in all cases; the settings are judged at Initialize.
        ASSERT_TRUE(d.Build(0x117).Ok());
        const Call r = d.Init();
        EXPECT_TRUE(r.raised);
        EXPECT_EQ(r.code, UINT(ERR_ALG_FAILED));
        EXPECT_EQ(r.message, c.message);
        EXPECT_TRUE(d.Destroy().Ok());
        // A refused Initialize must not leave an inner scheme behind in the pool.
        EXPECT_EQ(d.PoolLive(), d.PoolLiveAtStart());
    }
}

// The composite applies the acceptance check once, in chip numbering: the FlashFX scheme's
// block 0 is a chip block like any other, a bad block 0 fails its socket once, and the
// required good area names chip blocks.
TEST(Fx41CompositeFrame, AcceptanceCheckOnceInChipNumbering) {
    struct Case {
        const char* name;
        ULONG id;
        Settings settings;
        BadMap bad;
        unsigned failedSocket;  // 0: none
        // Null when no socket is expected to fail; the checks below depend on that.
        const char* line;       // the one line of that failure
    };
    const Settings mix = {{"MON: Number of Reserved blocks", 5}};
    // The required area is the single chip block 6, which is also block 0 of the FlashFX area, so
    // the two numberings give different answers.
    const Settings goodArea = {{"Required good block area: Start block", 6},
                               {"Required good block area: Number of blocks", 1}};
    // The last two rows form a pair. Chip block 6 is required and fails its socket; chip block 12
    // is block 6 in FlashFX numbering and must pass, which it would not if the inner scheme ran
    // the check again.
    const Case cases[] = {
        {"0xec, FlashFX block 0 bad", 0xec, mix, {{4, {6}}}, 0, nullptr},
        {"0x117, FlashFX block 0 bad", 0x117, Qmp(0), {{4, {128}}}, 0, nullptr},
        {"0xec, chip block 0 bad", 0xec, mix, {{3, {0}}}, 3, "Block 0 is bad on Skt3"},
        {"0x117, chip block 0 bad", 0x117, Qmp(0), {{2, {0}}}, 2, "Block 0 is bad on Skt2"},
        {"0xec, required good chip block 6", 0xec, mix + goodArea, {{1, {6}}}, 1,
         "Bad block in Required good block area on Skt1"},
        {"0xec, FlashFX block 6 is no required block", 0xec, mix + goodArea, {{1, {12}}}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeDriver d(Geometry::Blocks(256));
        SetAll(d, c.settings);
        ASSERT_TRUE(d.Start(c.id, c.bad).Ok());
        // The null test comes first because a std::string cannot be made from a null pointer. The
        // log must name block 0 exactly when the expected line begins with it.
        EXPECT_EQ(d.EventLogHas("Block 0 is bad"), c.line != nullptr && std::string(c.line).find("Block 0") == 0);
        if (c.failedSocket == 0) {
            EXPECT_EQ(d.FailReports().size(), 0u);
            EXPECT_FALSE(d.EventLogHas("Required good block area on"));
        } else {
            EXPECT_EQ(d.FailReports().size(), 1u) << "one report";
            EXPECT_EQ(d.FailReportsOf(c.failedSocket).size(), 1u);
            size_t lines = 0;
            // Each comparison adds 0 or 1, so this counts matching lines. A second check by an
            // inner scheme would show up as 2.
            for (const std::string& l : d.EventLog()) lines += l.find(c.line) != std::string::npos;
            EXPECT_EQ(lines, 1u);
        }
        EXPECT_TRUE(d.Destroy().Ok());
    }
}

// ---- images that end before the map blocks ---------------------------------------------------

TEST(Fx41CompositeFrame, ShortImageStillGetsTheMapBlocks) {
    // The second partition is 424 blocks long. 424 * 24 / 1024 is 9, which leaves the 415 user
    // blocks given as its length.
    const Settings qmp = {{"QMP Max Partitions", 2},       {"QMP Data Offset", 0},
                          {"QMP Partition 0 Start", 0},    {"QMP Partition 0 End", 599},
                          {"QMP Partition 0 Length", 4},   {"QMP Partition 1 Start", 600},
                          {"QMP Partition 1 End", 1023},   {"QMP Partition 1 Length", 415}};
    // The two pairs are the map blocks' logical and physical numbers. For the first row the
    // logical ones are 6 + 975 = 981 and 982, the physical ones 6 + 996 = 1002 and 1003; for the
    // second 600 + 415 = 1015 and 600 + 422 = 1022.
    const ffxtest::ShortImageRow rows[] = {
        // FlashFX over 998 blocks from 6: 975 user blocks, its map blocks at 996 and 997.
        {"Monahans_FX41_MIX", 0xec, kMix, {981, 982}, {1002, 1003}},
        // FlashFX over 424 blocks from 600: 415 user blocks, its map blocks at 422 and 423.
        {"Qualcomm V2.1 FlashFXPro 4", 0x117, qmp, {1015, 1016}, {1022, 1023}},
    };
    for (const auto& r : rows) ffxtest::ExpectShortImageLandsTheSame(r);
}

}  // namespace
