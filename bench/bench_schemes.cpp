// Page preparation of the schemes that build pages, against the cost of the codes on
// those pages on the shared cores plus one page copy (the budget is 1.25 times that).
//
//   loq_page     "Skip LOQ" (0x10d): an image page inside a serial-number area, copied
//                and given two chunks of fresh iGenBch parity (PageDataGet).
//   loq_codes    its budget base: one 2112-byte copy and two iGenBch codes.
//   nuvik_page   "Skip Nuvik" (0x10b): the four sockets' head pages (PageDataGet of page 0
//                of block 0), per socket one page.
//   nuvik_codes  its budget base: per socket one page copy and four bch_ecc codes.
//   vrt25_page, vrt14_page, bcm_page, solmere_page: the four sockets' table pages of
//                "RBAVRT25" (0x113, 2048 blocks), "RBAVRT14" (0x115), "BCM Rererved Style"
//                (0xc1) and "SOLMERE" (0xda), built by the bad-block pass
//                (BadBlocksReadNotify, which also builds the block maps): count only the
//                table builder, e.g. --toggle-collect='BBMgrRBAVRT25::BMPBufferGenerate()'.
//   vrt25_codes, vrt14_codes, bcm_codes, solmere_codes: their budget bases, per socket one
//                page copy and the page's sector codes (four BCH-4 over GF(2^14), four
//                Reed-Solomon over GF(2^10), four BCH-4 over GF(2^13), one EccGen_S).
//   quindar_block "Quindar Bad Block Management" (0x76): the acceptance pass that builds
//                the four sockets' system blocks (8 pages each, four RS-coded sectors per
//                page) with their region maps. The page data only hands these pages out
//                (and dumps them on the debug console, which is not counted here).
//   quindar_codes its budget base: per page one copy and four shm_gen_ecc520 codes.
//   eccbl_page   "Skip ECC BL" (0x105): the four sockets' boot pages (PageDataGet of page 0
//                of block 0: block map and eight SmartMedia codes), per socket one page.
//   eccbl_codes  its budget base: per socket one page copy and eight SmartMediaEcc21 codes.
//   mon_page     "Monahans BBM" (0x6c): the four sockets' relocation-table pages (PageDataGet
//                of the last page of block 0: image bytes behind the table, four 6-byte
//                codes), per socket one page.
//   mon_codes    its budget base: per socket one page copy and four ECC_Monahans_6BYTE codes.
//   monatmel_page / monatmel_codes  "Monahans with AtmelECC" (0xc9), the same with four
//                ECC_Monahans_2_3BByte codes.
//   monbch_page / monbch_codes  "Monahans with BCH ECC" (0xf8), the same with one
//                CalBootRomEcc code.
//   mtk_page     "MTK File Trans format" (0x63): the four sockets' code-block list pages
//                (PageDataGet of page 0 of block 0: six entries in eight copies, four
//                GetECCVal codes and the spare sum), per socket one page.
//   mtk_codes    its budget base: per socket one page copy and four GetECCVal codes.
//   ubi_fd_block0 "YORVI TK3325W Ubi Style" (0xfd): the acceptance pass that builds the four
//                sockets' block-0 pages (record and BCH-8 spare code) and the maps.
//   ubi_fd_codes  its budget base: per page one copy and four BCH-8 codes (BCH_8bits_m13).
//   ubi_fa_headers "YORVI UBI Style" (0xfa): Initialize over a table of fifteen UBI
//                partitions, which builds their fifteen header pages (word-reversed EC header,
//                CRC-32, BCH-4 spare code); the table read and the selection come with it.
//   ubi_fa_codes  its budget base: per page one copy and four BCH-4 codes (Bch4Gf14SectorEcc).
//                The other page rules of the UBI schemes hand out pages built here, or the
//                image's, after one compare with an erased page.
//   zimg_page    "BBM ZIMG" (0x4b): the four sockets' table pages (PageDataGet of page 0 of
//                the last block: states, four sector checks with "AFM" and line parity).
//   zimg_codes   its budget base: per socket one page copy, four stm_ecc_gen codes and
//                their stm_afm_lp1617 bytes.
//   zimghead_page / zimghead_codes  its block-head pages (PageDataGet of page 1 of block
//                10, head 0), the same with stm_ecc_gen_reversed.
//   uboot_page   "Multiple Partition Uboot" (0xb8): the four sockets' "Bbt0" pages
//                (PageDataGet of page 0 of the last block: states, four calc_ecc codes, the
//                chunk rearrangement).
//   uboot_codes  its budget base: per socket one page copy and four calc_ecc codes.
//   linbbt_page  "Multi-Partition w NFC an BBT" (0xa0): the four sockets' table pages,
//                built by the bad-block pass (toggle 'BBMgr_NFC_GMPF_LinBBT::BuildTable(
//                unsigned int)'); the page data only hands them out.
//   linbbt_codes its budget base: per socket one page copy and one calc_ecc_code.
//   imx27_page   "Generic MPF IMX27 BBT" (0x10E): the four sockets' main table pages
//                (PageDataGet of page 0 of logical dev - 1: states, signature, i.MX NFC
//                codes), per socket one page. "Generic MPF NFC_IMX_ECC & BBT" (0xAD) builds
//                the same page on a copy of the image's.
//   imx27_codes  its budget base: per socket one page copy, make_ecc_512byte, make_ecc_3byte.
//   imx35_page   "Generic MPF NFC BBT ECC" (0xDC): the four sockets' main table pages, four
//                Reed-Solomon sectors each, after the encoder's check against the known code.
//   imx35_codes  its budget base: per socket one page copy and five calc_ecc_code (the four
//                sectors and the check).
//   imx25_page   "Generic MPF NFC IMX25 BBT" (0xFC): the same on the small-page layout, one
//                coded sector below 2052 blocks; imx25_codes: one copy and two calc_ecc_code.
//
// Throughput:
//   cmake --build build/bench -j3 --target bench_schemes && build/bench/bench_schemes
// Instructions per prepared page: `bench_schemes --count CASE REPS` runs CASE REPS times
// inside SchemeCountRun; count only that function:
//   valgrind --tool=callgrind --callgrind-out-file=/tmp/cg.out
//            --toggle-collect=SchemeCountRun build/bench/bench_schemes --count loq_page 1000
//   callgrind_annotate /tmp/cg.out | head -20     # "PROGRAM TOTALS" Ir / (REPS x pages)
// and the same for loq_codes; CASE names are printed by `bench_schemes --count list`.
// Measured on x86-64 (Release): loq_page 16.5k instructions per page against 15.0k for
// loq_codes (1.10), nuvik_page 15.1k against 13.2k for nuvik_codes (1.15), quindar_block
// 59.0k against 52.1k for quindar_codes (1.13), eccbl_page 10.8k against 10.8k for
// eccbl_codes (1.00).
// Monahans: mon_page 27.9k against 27.7k for mon_codes (1.01), monatmel_page 10.8k against
// 10.7k for monatmel_codes (1.01), monbch_page 17.7k against 17.4k for monbch_codes (1.02).
// The table builders (BMPBufferGenerate toggled, 201 passes of four pages) against their
// codes: vrt25 11.1k / 10.5k (1.06), vrt14 38.2k / 37.2k (1.03), bcm 17.0k / 16.0k (1.06),
// solmere 1.6k / 1.5k (1.08). The UBI cases print the debug lines their schemes specify;
// without dbgprintf (subtract its inclusive count, callgrind_annotate --inclusive=yes):
// ubi_fd_block0 13.3k against 12.9k for ubi_fd_codes (1.03), ubi_fa_headers 12.0k against
// 10.5k for ubi_fa_codes (1.15; the header page builder alone 11.2k, 1.07).
// MediaTek: mtk_page 7.3k against 6.6k for mtk_codes (1.11).
// MTD-style tables: zimg_page 7.2k against 6.7k for zimg_codes (1.08), zimghead_page 6.7k
// against 6.7k for zimghead_codes (1.01), uboot_page 68.3k against 65.6k for uboot_codes
// (1.04), linbbt_page 20.4k against 16.6k for linbbt_codes (1.23, the page's 0xFF fill
// under callgrind's count of rep stores). ZIMG blanked whole pages before copying into
// them (1.40 and 1.33 before) and the 0xa0 builder logged its code a byte per console
// call (1.72 before).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <memory>
#include <vector>

#include "BadBlockMgr.h"
#include "EccBch4Gf13.h"
#include "EccBch4Gf14.h"
#include "EccBchCodes.h"
#include "EccGen.h"
#include "EccHamming.h"
#include "EccRs4Gf10.h"
#include "EccRsCodes.h"
#include "EccShm520.h"
#include "EccMonahans.h"
#include "BCH.h"
#include "EccMtk.h"
#include "EccUbi.h"
#include "EccHamming.h"
#include "EccRsCodes.h"
#include "HostStandIn.h"
#include "LM_Phapi.h"

namespace {

constexpr size_t kPage = 2112;

std::vector<u8> Data(size_t n) {
    std::vector<u8> v(n);
    u32 s = 0x2468ACE1;
    for (auto& b : v) {
        s = s * 1103515245u + 12345u;
        b = u8(s >> 23);
    }
    return v;
}

// One scheme on a host stand-in, through Initialize and a bad-block pass, with a two-block
// image window.
struct SchemeRig {
    sim::HostStandIn host;
    BadBlockMgr* m = nullptr;
    std::vector<u8> image = Data(kPage * 64 * 2);
    ImagePageInfo w = {};

    explicit SchemeRig(ULONG id, ULONG blocks = 1024,
                       const std::vector<std::pair<std::string, ULONG>>& extra = {}) {
        LM_Phapi::LMRegisterAPI(&host);
        for (const auto& kv : extra) host.SettingSet(kv.first, kv.second);
        for (int k = 0; k < 16; ++k) {  // partitions 1-9 used
            host.SettingSet("QMP Partition " + std::to_string(k + 1) + " Start", k < 9 ? ULONG(10 * k) : 0xFFFFFFFFu);
            host.SettingSet("QMP Partition " + std::to_string(k + 1) + " End", ULONG(10 * k + 9));
            host.SettingSet("QMP Partition " + std::to_string(k + 1) + " Length", 2);
        }
        // Extra partition keys stand over these.
        for (const auto& kv : extra)
            if (kv.first.compare(0, 4, "QMP ") == 0) host.SettingSet(kv.first, kv.second);
        for (int a = 1; a <= 8; ++a) {
            host.SettingSet("LOQ Partition " + std::to_string(a) + " Start", a == 1 ? 100 : 0xFFFFFFFFu);
            host.SettingSet("LOQ Partition " + std::to_string(a) + " Size", 10);
        }
        host.SettingSet("Quindar_Skip: Boot and DMSS Size (in blocks)", 100);
        host.SettingSet("Quindar_Skip: Data 1 Size (in blocks)", 600);
        host.SettingSet("Quindar_Skip: Data 2 Size (in blocks)", 0);
        for (int k = 1; k <= 16; ++k) {  // MTK: partition 1 blocks 0-3 code, no file system
            const std::string n = "MTK Partition " + std::to_string(k) + " ";
            host.SettingSet(n + "Start", k == 1 ? 0 : 0xFFFFFFFFu);
            host.SettingSet(n + "Size", k == 1 ? 4 : 0);
            host.SettingSet(n + "CodeFlag", k == 1 ? 1 : 0);
            host.SettingSet(n + "MFlag", 0);
        }
        BadBlockMgr::BB_SCHEME_PARAMS p = {blocks, blocks, 64, 20, 2048, 64, &host, 8, 0, 0, 0, 0, 0};
        BadBlockMgr::BB_QUERY_FUNC q = nullptr;
        if (!BadBlockMgr::GetBBSchemeCallBack(int(id), &q) || !BadBlockMgr::BBSchemeContruct(q, &p, &m)) {
            std::fprintf(stderr, "scheme 0x%x not registered\n", unsigned(id));
            std::exit(2);
        }
        m->Initialize();
        m->NewDevicesNotify();
        m->ReportBadBlock(0x2, 5);
        m->BadBlocksReadNotify();
        w.beg_data_p = image.data();
        w.end_data_p = image.data() + image.size() - 1;
    }
    ~SchemeRig() {
        m->DeleteObj();
        LM_Phapi::m_BBMgr_p = nullptr;
    }
    // Block 0, page 0 (inside LOQ area 1; the Nuvik head page).
    UCHAR* Page0() {
        BadBlockMgr::DATA_MODE_E mode;
        UCHAR* data[4];
        m->PageDataGet(0, 0, mode, data, w);
        return data[0];
    }
    // Page 0 of logical dev - 1 (a main table page), the window moved to that block.
    UCHAR* TablePage() {
        ImagePageInfo t = w;
        const u64 off = u64(1023) * 64 * kPage;
        t.img_offset_lo = u32(off);
        t.img_offset_hi = u32(off >> 32);
        t.first_sector = 1023;
        BadBlockMgr::DATA_MODE_E mode;
        UCHAR* data[4];
        m->PageDataGet(1023, 0, mode, data, t);
        return data[3];
    }
    // Block 0, last page (the Monahans relocation table), per socket.
    UCHAR* PageLast() {
        BadBlockMgr::DATA_MODE_E mode;
        UCHAR* data[4];
        m->PageDataGet(0, 63, mode, data, w);
        return data[3];
    }
    // Any page, the last socket's copy; the window is moved to the page's block.
    UCHAR* PageAt(ULONG blk, ULONG pg) {
        BadBlockMgr::DATA_MODE_E mode;
        UCHAR* data[4];
        ImagePageInfo at = w;
        at.img_offset_lo = u32(blk * 64 * kPage);
        m->PageDataGet(blk, pg, mode, data, at);
        return data[3];
    }
};

// The reserved-area schemes build their four table pages in the bad-block pass: a few bad
// blocks per socket, so every page holds pairs.
int TablePass(SchemeRig& r) {
    BadBlockMgr* m = r.m;
    m->NewDevicesNotify();
    m->ReportBadBlock(0x1, 3);
    m->ReportBadBlock(0x6, 7);
    m->ReportBadBlock(0xF, 12);
    return m->BadBlocksReadNotify();
}

struct Case {
    const char* name;
    int pages;  // pages prepared per run
    void (*run)();
};

// One rig at a time: the pool holds only a few scheme objects and the board layer one host,
// so a rig is released before the next case builds its own.
std::shared_ptr<void> g_liveRig;
ULONG g_liveRigId = 0xFFFFFFFFu;
template <class R, class F>
R& OneRig(ULONG id, F make) {
    if (g_liveRig == nullptr || g_liveRigId != id) {
        g_liveRig.reset();
        g_liveRig = std::shared_ptr<R>(make());
        g_liveRigId = id;
    }
    return *static_cast<R*>(g_liveRig.get());
}

SchemeRig& Loq() {
    return OneRig<SchemeRig>(0x10d, [] { return new SchemeRig(0x10d); });
}
SchemeRig& Nuvik() {
    return OneRig<SchemeRig>(0x10b, [] { return new SchemeRig(0x10b); });
}
SchemeRig& EccBl() {
    return OneRig<SchemeRig>(0x105, [] { return new SchemeRig(0x105); });
}

void LoqCodes() {
    static std::vector<u8> src = Data(kPage), dst(kPage);
    std::memcpy(dst.data(), src.data(), kPage);
    iGenBch(dst.data(), dst.data() + 1024 + 9);
    iGenBch(dst.data() + 1056, dst.data() + 1056 + 1024 + 9);
    benchmark::DoNotOptimize(dst.data());
}

void NuvikCodes() {
    static std::vector<u8> src = Data(kPage), dst(kPage);
    for (int s = 0; s < 4; ++s) {
        std::memcpy(dst.data(), src.data(), kPage);
        for (int q = 0; q < 4; ++q) bch_ecc(dst.data() + 512 * q, dst.data() + 2048 + 3 + 16 * q);
        benchmark::DoNotOptimize(dst.data());
    }
}

SchemeRig& Vrt25() {
    return OneRig<SchemeRig>(0x113, [] { return new SchemeRig(0x113, 2048); });
}
SchemeRig& Vrt14() {
    return OneRig<SchemeRig>(0x115, [] { return new SchemeRig(0x115); });
}
SchemeRig& Bcm() {
    return OneRig<SchemeRig>(0xc1, [] { return new SchemeRig(0xc1); });
}
SchemeRig& Solmere() {
    return OneRig<SchemeRig>(0xda, [] { return new SchemeRig(0xda); });
}

// Per socket a page copy and the codes of that page's sectors.
template <class F>
void TableCodes(F code) {
    static std::vector<u8> src = Data(kPage), dst(kPage);
    for (int s = 0; s < 4; ++s) {
        std::memcpy(dst.data(), src.data(), kPage);
        code(dst.data());
        benchmark::DoNotOptimize(dst.data());
    }
}

SchemeRig& Quindar() {
    return OneRig<SchemeRig>(0x76, [] { return new SchemeRig(0x76); });
}

void QuindarCodes() {
    static std::vector<u8> src = Data(kPage), dst(kPage);
    for (int pg = 0; pg < 32; ++pg) {
        std::memcpy(dst.data(), src.data(), kPage);
        for (int q = 0; q < 4; ++q) shm_gen_ecc520(src.data() + 512 * q, dst.data() + 528 * q + 520);
        benchmark::DoNotOptimize(dst.data());
    }
}

void EccBlCodes() {
    static std::vector<u8> src = Data(kPage), dst(kPage);
    for (int s = 0; s < 4; ++s) {
        std::memcpy(dst.data(), src.data(), kPage);
        for (int c = 0; c < 8; ++c)
            SmartMediaEcc21(dst.data() + 256 * c, &dst[2049 + 4 * c], &dst[2048 + 4 * c], &dst[2050 + 4 * c]);
        benchmark::DoNotOptimize(dst.data());
    }
}

// The MPF table family: unused partitions have no End either; tables always.
const std::vector<std::pair<std::string, ULONG>> kImxSettings = [] {
    std::vector<std::pair<std::string, ULONG>> s = {{"BBT Enabled", 0}, {"Debug Messages in Eventlog", 1}};
    for (int k = 10; k <= 16; ++k) s.push_back({"QMP Partition " + std::to_string(k) + " End", 0xFFFFFFFFu});
    return s;
}();
SchemeRig& Imx27() {
    return OneRig<SchemeRig>(0x10E, [] { return new SchemeRig(0x10E, 1024, kImxSettings); });
}
SchemeRig& Imx35() {
    return OneRig<SchemeRig>(0xDC, [] { return new SchemeRig(0xDC, 1024, kImxSettings); });
}
SchemeRig& Imx25() {
    return OneRig<SchemeRig>(0xFC, [] { return new SchemeRig(0xFC, 1024, kImxSettings); });
}

void Imx27Codes() {
    static std::vector<u8> src = Data(kPage), dst(kPage);
    for (int s = 0; s < 4; ++s) {
        std::memcpy(dst.data(), src.data(), kPage);
        const int e = make_ecc_512byte(dst.data()), t = make_ecc_3byte(dst.data() + 512);
        dst[518] = u8(e), dst[521] = u8(t);
        benchmark::DoNotOptimize(dst.data());
    }
}

const std::vector<std::pair<std::string, ULONG>> kMonSettings = {{"MON: Number of Reserved blocks", 20},
                                                                  {"Spare area", 1}};
SchemeRig& Mon(ULONG id) {
    return OneRig<SchemeRig>(id, [id] { return new SchemeRig(id, 1024, kMonSettings); });
}

// Per socket a page copy and the codes of the table page.
template <int kCode>
void MonCodes() {
    static std::vector<u8> src = Data(kPage), dst(kPage);
    for (int s = 0; s < 4; ++s) {
        std::memcpy(dst.data(), src.data(), kPage);
        if (kCode == 2) {
            CalBootRomEcc(dst.data(), dst.data() + 2048 + 32);
        } else {
            for (int j = 0; j < 4; ++j) {
                if (kCode == 0) ECC_Monahans_6BYTE(dst.data() + 512 * j, dst.data() + 2088 + 6 * j, 1);
                else ECC_Monahans_2_3BByte(dst.data() + 512 * j, dst.data() + 2088 + 6 * j);
            }
        }
        benchmark::DoNotOptimize(dst.data());
    }
}

void RsCodes(int perSocket) {
    static std::vector<u8> src = Data(kPage), dst(kPage);
    for (int s = 0; s < 4; ++s) {
        std::memcpy(dst.data(), src.data(), kPage);
        for (int q = 0; q < perSocket; ++q) calc_ecc_code(dst.data() + 528 * (q % 4), dst.data() + 528 * (q % 4) + 519);
        benchmark::DoNotOptimize(dst.data());
    }
}

SchemeRig& Mtk() {
    return OneRig<SchemeRig>(0x63, [] { return new SchemeRig(0x63); });
}

void MtkCodes() {
    static std::vector<u8> src = Data(kPage), dst(kPage);
    for (int s = 0; s < 4; ++s) {
        std::memcpy(dst.data(), src.data(), kPage);
        for (int q = 0; q < 4; ++q) GetECCVal(dst.data() + 512 * q, &dst[2048 + 44 + 4 * q]);
        benchmark::DoNotOptimize(dst.data());
    }
}

// A UBI image scheme over a 16-block range of this device, with its table in the image.
struct UbiRig {
    sim::HostStandIn host;
    BadBlockMgr* m = nullptr;

    UbiRig(ULONG id, ULONG parts) {
        LM_Phapi::LMRegisterAPI(&host);
        const size_t block = kPage * 64;
        std::vector<u8> image(block * 16, 0xFF);
        auto put = [&](size_t at, u32 v) {
            for (int i = 0; i < 4; ++i) image[at + i] = u8(v >> (8 * i));
        };
        put(4, u32(parts));
        for (ULONG k = 0; k < parts; ++k) {
            // Partition k: image block k + 1 on device block 2k + 2, UBI.
            put(512 + 16 * k, u32(k));
            put(512 + 16 * k + 4, 1);
            put(512 + 16 * k + 8, u32(2 * k + 2));
            put(512 + 16 * k + 12, 1);
            image[752 + k] = 1;
            u8* h = image.data() + (k + 1) * block;  // the volume's EC header
            const u8 natural[24] = {'U', 'B', 'I', '#', 1, 0, 0, 0, 0, 0, 0, 0,
                                    0,   0,   0,   0,   0, 0, 8, 0, 0, 0, 16, 0};
            std::memcpy(h, natural, sizeof natural);
            if (id == 0xfa)
                for (int i = 0; i < 24; i += 4) std::swap(h[i], h[i + 3]), std::swap(h[i + 1], h[i + 2]);
        }
        host.ImageSet(image);
        BadBlockMgr::BB_SCHEME_PARAMS p = {1024, 16, 64, 20, 2048, 64, &host, 8, 0, 0, 0, 0, 0};
        BadBlockMgr::BB_QUERY_FUNC q = nullptr;
        if (!BadBlockMgr::GetBBSchemeCallBack(int(id), &q) || !BadBlockMgr::BBSchemeContruct(q, &p, &m)) {
            std::fprintf(stderr, "scheme 0x%x not registered\n", unsigned(id));
            std::exit(2);
        }
        m->Initialize();
        m->NewDevicesNotify();
        m->ReportBadBlock(0x2, 5);
        m->BadBlocksReadNotify();
    }
    ~UbiRig() {
        m->DeleteObj();
        LM_Phapi::m_BBMgr_p = nullptr;
    }
};

UbiRig& UbiFd() {
    return OneRig<UbiRig>(0xfd, [] { return new UbiRig(0xfd, 2); });
}
UbiRig& UbiFa() {
    return OneRig<UbiRig>(0xfa, [] { return new UbiRig(0xfa, 15); });
}

void UbiFdCodes() {
    static std::vector<u8> src = Data(kPage), dst(kPage);
    for (int s = 0; s < 4; ++s) {
        std::memcpy(dst.data(), src.data(), kPage);
        for (int q = 0; q < 4; ++q) BCH_8bits_m13(dst.data() + 512 * q, dst.data() + 2048 + 12 + 13 * q, 1);
        benchmark::DoNotOptimize(dst.data());
    }
}

void UbiFaCodes() {
    static std::vector<u8> src = Data(kPage), dst(kPage);
    for (int pg = 0; pg < 15; ++pg) {
        std::memcpy(dst.data(), src.data(), kPage);
        for (int q = 0; q < 4; ++q)
            Bch4Gf14SectorEcc(dst.data() + 512 * q, dst.data() + 2048 + 16 * q, dst.data() + 2048 + 16 * q + 9);
        benchmark::DoNotOptimize(dst.data());
    }
}

// MTD-style tables: "BBM ZIMG" (partitions 1-9 of the rig, heads in partitions 2 and 3),
// "Multiple Partition Uboot" and "Multi-Partition w NFC an BBT".
SchemeRig& Zimg() {
    return OneRig<SchemeRig>(0x4B, [] { return new SchemeRig(0x4B, 1024, {{"ZIMG: SwVersion", 0x12345678}, {"ZIMG: TotalBlocks", 5}}); });
}
SchemeRig& Uboot() {
    return OneRig<SchemeRig>(0xB8, [] { return new SchemeRig(0xB8); });
}
SchemeRig& LinBbt() {
    return OneRig<SchemeRig>(0xA0, [] { return new SchemeRig(0xA0); });
}

// Per socket a page copy and four ZIMG sector checks with their line-parity bytes.
template <bool kReversed>
void ZimgCodes() {
    TableCodes([](u8* p) {
        for (int q = 0; q < 4; ++q) {
            u8* spare = p + 2048 + 16 * q;
            if (kReversed) stm_ecc_gen_reversed(p + 512 * q, spare);
            else stm_ecc_gen(p + 512 * q, spare, 512);
            spare[6] = stm_afm_lp1617(spare);
        }
    });
}

const Case kCases[] = {
    {"loq_page", 1, [] { benchmark::DoNotOptimize(Loq().Page0()); }},
    {"loq_codes", 1, LoqCodes},
    {"nuvik_page", 4, [] { benchmark::DoNotOptimize(Nuvik().Page0()); }},
    {"nuvik_codes", 4, NuvikCodes},
    {"vrt25_page", 4, [] { benchmark::DoNotOptimize(TablePass(Vrt25())); }},
    {"vrt25_codes", 4, [] {
         TableCodes([](u8* p) {
             for (int q = 0; q < 4; ++q) Bch4Gf14SectorEcc(p + 512 * q, p + 2048 + 16 * q, p + 2048 + 16 * q + 9);
         });
     }},
    {"vrt14_page", 4, [] { benchmark::DoNotOptimize(TablePass(Vrt14())); }},
    {"vrt14_codes", 4, [] {
         TableCodes([](u8* p) {
             for (int q = 0; q < 4; ++q) Calculate_ECC_Rs4Gf10(p + 528 * q, p + 528 * q + 512);
         });
     }},
    {"bcm_page", 4, [] { benchmark::DoNotOptimize(TablePass(Bcm())); }},
    {"bcm_codes", 4, [] {
         TableCodes([](u8* p) {
             for (int q = 0; q < 4; ++q) CalculateECC_Bch4Gf13(p + 512 * q, p + 2048 + 16 * q + 9);
         });
     }},
    {"solmere_page", 4, [] { benchmark::DoNotOptimize(TablePass(Solmere())); }},
    {"solmere_codes", 4, [] { TableCodes([](u8* p) { EccGen_S(p, p + 2048 + 6); }); }},
    {"quindar_block", 32, [] { benchmark::DoNotOptimize(Quindar().m->BadBlocksReadNotify()); }},
    {"quindar_codes", 32, QuindarCodes},
    {"eccbl_page", 4, [] { benchmark::DoNotOptimize(EccBl().Page0()); }},
    {"eccbl_codes", 4, EccBlCodes},
    {"mon_page", 4, [] { benchmark::DoNotOptimize(Mon(0x6c).PageLast()); }},
    {"mon_codes", 4, MonCodes<0>},
    {"monatmel_page", 4, [] { benchmark::DoNotOptimize(Mon(0xc9).PageLast()); }},
    {"monatmel_codes", 4, MonCodes<1>},
    {"monbch_page", 4, [] { benchmark::DoNotOptimize(Mon(0xf8).PageLast()); }},
    {"monbch_codes", 4, MonCodes<2>},
    {"mtk_page", 4, [] { benchmark::DoNotOptimize(Mtk().Page0()); }},
    {"mtk_codes", 4, MtkCodes},
    {"ubi_fd_block0", 4, [] { benchmark::DoNotOptimize(UbiFd().m->BadBlocksReadNotify()); }},
    {"ubi_fd_codes", 4, UbiFdCodes},
    {"ubi_fa_headers", 15, [] { UbiFa().m->Initialize(); }},
    {"ubi_fa_codes", 15, UbiFaCodes},
    {"zimg_page", 4, [] { benchmark::DoNotOptimize(Zimg().PageAt(1023, 0)); }},
    {"zimg_codes", 4, ZimgCodes<false>},
    {"zimghead_page", 4, [] { benchmark::DoNotOptimize(Zimg().PageAt(10, 1)); }},
    {"zimghead_codes", 4, ZimgCodes<true>},
    {"uboot_page", 4, [] { benchmark::DoNotOptimize(Uboot().PageAt(1023, 0)); }},
    {"uboot_codes", 4, [] {
         TableCodes([](u8* p) {
             for (int q = 0; q < 4; ++q) calc_ecc(p + 528 * q, p + 528 * q + 512);
         });
     }},
    {"linbbt_page", 4, [] { benchmark::DoNotOptimize(TablePass(LinBbt())); }},
    {"linbbt_codes", 4, [] { TableCodes([](u8* p) { calc_ecc_code(p, p + 519); }); }},
    {"imx27_page", 4, [] { benchmark::DoNotOptimize(Imx27().TablePage()); }},
    {"imx27_codes", 4, Imx27Codes},
    {"imx35_page", 4, [] { benchmark::DoNotOptimize(Imx35().TablePage()); }},
    {"imx35_codes", 4, [] { RsCodes(5); }},
    {"imx25_page", 4, [] { benchmark::DoNotOptimize(Imx25().TablePage()); }},
    {"imx25_codes", 4, [] { RsCodes(2); }},
};

void BM_Scheme(benchmark::State& state, const Case* c) {
    c->run();  // tables and buffers built outside the timing
    for (auto _ : state) {
        c->run();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * c->pages);
}

const int kRegistered = [] {
    for (const Case& c : kCases)
        benchmark::RegisterBenchmark((std::string("scheme/") + c.name).c_str(), BM_Scheme, &c);
    return 0;
}();

}  // namespace

extern "C" __attribute__((noinline)) void SchemeCountRun(const Case* c, int64_t reps) {
    for (int64_t i = 0; i < reps; ++i) c->run();
}

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--count") == 0) {
        const char* name = argc >= 3 ? argv[2] : "list";
        const int64_t reps = argc >= 4 ? std::atoll(argv[3]) : 1000;
        for (const Case& c : kCases) {
            if (std::strcmp(c.name, name) != 0) continue;
            c.run();  // build before counting
            SchemeCountRun(&c, reps);
            std::printf("%s: %lld runs of %d pages = %lld pages\n", c.name, (long long)reps, c.pages,
                        (long long)(reps * c.pages));
            g_liveRig.reset();  // while the stand-ins it logs to still stand
            return 0;
        }
        for (const Case& c : kCases) std::printf("%s\n", c.name);
        return std::strcmp(name, "list") == 0 ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_liveRig.reset();  // while the stand-ins it logs to still stand
    return 0;
}
