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
//                table builder, e.g. 'BBMgrRBAVRT25::BMPBufferGenerate()'.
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
//   v310_page    "MTK YFR/GA7/DU4 Style V310" (0xe8): the four sockets' BRLYT pages (PageDataGet
//                of page 1 of boot region 0: fields, the sector layout, four sector codes),
//                per socket one page; v310_image_page: an image page put into the sector
//                layout (once for all sockets).
//   v310_codes   its budget base: per socket one page copy and four make_ecc_512_4bit_v31.
//   yfr_space    "MTK YFR/GA7/DU4 Style" (0xB2, mode 2): the four sockets' space pages
//                (PageDataGet of page 1 of the list block: fourteen records, the sum, four
//                GetECCVal codes and the spare sum), per socket one page; its budget base is
//                mtk_codes.
//   ubi_fd_block0 "YORVI TK3325W Ubi Style" (0xfd): the acceptance pass that builds the four
//                sockets' block-0 pages (record and BCH-8 spare code) and the maps, counted
//                without the debug lines the scheme prints (dbgprintf).
//   ubi_fd_codes  its budget base: per page one copy and four BCH-8 codes (BCH_8bits_m13).
//   ubi_fa_headers "YORVI UBI Style" (0xfa): Initialize over a table of fifteen UBI
//                partitions, which builds their fifteen header pages (word-reversed EC header,
//                CRC-32, BCH-4 spare code); the table read and the selection come with it
//                (without dbgprintf; ubi_fa_hdr: 'BBMgr_UbiImage::BuildHeaderPages()' alone).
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
//                built by the bad-block pass (count 'BBMgr_NFC_GMPF_LinBBT::BuildTable(
//                unsigned int)'); the page data only hands them out.
//   linbbt_codes its budget base: per socket one page copy and one calc_ecc_code.
//   imx27_page   "Generic MPF IMX27 BBT" (0x10E): the four sockets' main table pages
//                (PageDataGet of page 0 of logical dev - 1: states, signature, i.MX NFC
//                codes), per socket one page. "Generic MPF NFC_IMX_ECC & BBT" (0xAD) builds
//                the same page on a copy of the image's.
//   imx27_codes  its budget base: per socket one page copy, make_ecc_512byte, make_ecc_3byte.
//   ffx41_page   "Datalight FlashFX Pro 4.1" (0xd2): the four sockets' map pages (PageDataGet
//                of page 0 of logical block N: status byte and two copies of chunk 0's code).
//   ffx41_codes  its budget base: per socket one page copy and one DclEccGenerate.
//   ffxmix_page  "Monahans_FX41_MIX" (0xec): the four sockets' map pages (PageDataGet of page
//                0 of logical block t: the FlashFX scheme's map page with the tag over its
//                spare bytes 0-7); its budget base is ffx41_codes.
//   ffxmv_page   "FlashFX Pro 3.0 with MarvelECC" (0x8e): the bad-block pass, which builds the
//                eight map pages (count 'BBMgrDatalight_v3MVECC::BMPBufferGenerate()', the
//                walk included).
//   ffxmv_codes  its budget base: per page one copy and four ECC_Monahans_6BYTE codes.
//   ffx33bcm_page "FlashFX Pro 3.3 with BCM5892" (0xd0): the four sockets' header pages
//                (PageDataGet of page 0 of the header block: image page, header, tag, four
//                software codes and the tag code).
//   ffx33bcm_codes its budget base: per socket one page copy and five NANDCalcSwEcc.
//   ffxtera_page / ffxtera_codes "Datalight FlashFX Tera" (0x107), the same with four codes.
//   imx35_page   "Generic MPF NFC BBT ECC" (0xDC): the four sockets' main table pages, four
//                Reed-Solomon sectors each, after the encoder's check against the known code.
//   imx35_codes  its budget base: per socket one page copy and five calc_ecc_code (the four
//                sectors and the check).
//   gbbm22_page  "GBBM v2.2 for KTP Image Format" (0x5f): the four sockets' page 0 of the
//                first unlocked control block (logical 1002: control page and information
//                page, two sectors each, with the inverted EccGen3 code of every sector in
//                its chunk), assembled per socket from the built pages.
//   gbbm22_codes its budget base: per socket one page copy and four EccGen3 codes.
//   imx25_page   "Generic MPF NFC IMX25 BBT" (0xFC): the same on the small-page layout, one
//                coded sector below 2052 blocks, counted without the console lines its
//                encoder and page rule print (dbgprintf); imx25_codes: one copy and two
//                calc_ecc_code.
//   dornone_page "Skip DornOne" (0x27): the four sockets' list pages (PageDataGet of page 15
//                of block 0: framed list and the CRC of the main area), per socket one page.
//   dornone_codes its budget base: per socket one page fill and one CRC of 2044 bytes.
//   fs_page      "File System style" (0xb): the four sockets' page 0 of block 0 (the image
//                page with the pair table over it); fs_codes: four page copies.
//   pocket_page  "Samsung PocketMory Filesystem" (0x6f): the four sockets' VFL context pages
//                (PageDataGet of page 0 of the context block: the context, five enc_reg codes).
//   pocket_codes its budget base: per socket one page copy and five enc_reg codes (the four
//                sectors and the meta block).
//   xsr16_page   "Samsung GBBM2 XSR" (0x106) on 16-bit 2048-byte pages: the four sockets' LPCB
//                page 0 (the control and partition sectors assembled, four ECC_GenM codes).
//   xsr16_codes  its budget base: per socket one page copy and four XsrSectorEcc16 codes.
//   orv_page     "Orvanta RBA style" (0xde): the four sockets' table pages (PageDataGet of
//                page 63 of block 0: entries, the group-reversed sector's Hamming word and
//                CRC byte); orv_codes: per socket one copy and one GenerateECCandCRC_512.
//   zen_page     "Zentrova NAND" (0xae): the four sockets' BBT0 page 0 (four sector codes
//                and the marker); zen_codes: per socket one copy and four ECC_Hamming_3BYTE.
//   krz_page     "KRZ NAND Training" (0x94): the four sockets' list page (page 4 of the last
//                block: copy, list, eight chunk records); krz_codes: one copy and eight
//                KrzChunkCode per socket.
//   pev_page     "BBM PEV" (0x12c): the four sockets' table pages, built by the bad-block
//                pass (count 'BBMgr_BBM_PEV::SwapTablesBuild(unsigned int)', the two tables
//                with their sums, and 'BBMgr_BBM_PEV::GenBBTPage()', header and spare codes;
//                not the page's 0xFF fill in BadBlocksReadNotify, 2.13k of a rep stosb, nor
//                the swap region's map); pev_codes: one copy and four EccGen_S.
//   bch7_page    "Skip BBT With 7ByteECC" (0x131): the four sockets' table pages (page 0 of
//                block 2); bch7_codes: one copy and one 7-byte code per socket.
//                "Skip in Partitions with Table" (0xb7) needs 4096 + 128-byte pages, which
//                the rig does not have; its pages are copies with map words and BCH-8 codes.
//   jx_pages     "Skip JX BBT MPF V2" (0x110): the four sockets' four table pages (header and
//                map of both copies, two BCH-18 sectors each), built by the bad-block pass
//                (count 'BBMgr_JxBbtCore::BuildPages(unsigned int)'); jx_codes: per page one
//                copy and two Ecc_bch_1kIn_Out32Byte.
//   jxsoft_pages / jxsoft_codes  "Skip_JX_BBT" (0xe3) with "Hardware ECC" 0, the same pages
//                with eight JxHamming256 values each.
//   st_pages     "ST Skip Bad Blocks" (0x11d): the four sockets' map pages, two BCH-18 sectors
//                each (count 'BBMgr_ST_SKIP_BBT::MapPageBuild(unsigned int)'); st_codes: per
//                page one copy and two Ecc_bch_1kIn_Out32Byte.
//   mp12_pages   "MP BBT with 12BitECC" (0x12e, 2048 + 128-byte pages): the four sockets'
//                table pages, four BCH-12 strides each (count
//                'BBMgr_MP_BBT_with_12BitECC::GenBBTPage()'); mp12_codes: per page one 2176-
//                byte copy and four BCH12_Encode518.
//   qlmm_page    "Skip MPF QLMM" (0xed): the bad-block pass builds the four sockets' list and
//                "STAT" pages of block 0 (CRC-16 and four QLMM BCH checks each), eight pages;
//                count only 'BBMgr_MPF_QLLM::PagesBuild()'.
//   qlmm_codes   its budget base: per page one copy, its CRC-16 and four CalcECC checks.
//   r7200_page   "R7200 Multiple Partition style" (0x75): the four sockets' table pages of the
//                top block, rebuilt by the bad-block pass before the block maps; count only
//                'BBMgr_R7200_MPF_BBT::BuildTablePages()', without its console line
//                (dbgprintf).
//   r7200_codes  its budget base: per socket one copy and five CalculateECC checks (four
//                512-byte sectors, the 29-byte tail).
//   rvn_page     "Skip with RVN" (0x54): PageDataGet of page 0 of the first header block, the
//                image's RVN header copied and patched per socket (four Hamming chunk codes).
//   rvn_codes    its budget base: per socket one copy and four make_ecc_256word_le codes.
//   mbbs_bch4_page  "Multi bad block scheme multi partition style" (0xf9): PageDataGet of
//                page 0 of block 1023, the four sockets' "Bbt0" table pages (four BCH-4
//                variant B codes, sectors laid out with their codes).
//   mbbs_bch4_codes its budget base: per socket one copy and four BCH_4bits_m13 codes.
//   mixed_page   0x9c (BBMgr_MixedStyleMPF): PageDataGet of page 0 of block 1023 in a BB-map
//                partition, the four sockets' table pages (four RS-coded 528-byte sectors).
//   mixed_codes  its budget base: per socket one copy and four ReedSolomonCode checks.
//   imx28_dbbt   "Generic MPF NFC IMX28 BBT" (0x119) with "iMX DBBT Create?": the bad-block
//                pass builds the four sockets' DBBT header and list pages (checksum, four
//                BCH-8 chunk codes each), eight pages; count only
//                'BBMgr_GMPF_NFC_IMX28_BBT::CreateDBBTPage() [clone .part.0]' (the name
//                the Release build gives it), without its event-log line
//                ('BBMgr_MpfTable::Post*') and dbgprintf.
//   imx28_codes  its budget base: per page one copy and four BCH_8bits_m13 codes, the header
//                page also its ComputeCheckSum_IMX28.
//   icera_header, icera_bitmap  "BBM ICERA" (0x98): the four sockets' boot header pages
//                (PageDataGet of page 0 of header block 0: patched header, checksum, slice
//                codes) and bitmap pages (page 1); icera_codes: per socket one copy, the
//                header checksum and four 14-bit slice codes.
//   icera4_header, icera4_bitmap / icera4_codes  the same of "BBM ICERA 4bit ECC" (0xF0) with
//                52-bit slice codes.
//   drumo_map    "ADI With Drumo System" (0xA3): the four sockets' map pages (page 0 of the
//                first map copy, logical 1002); drumo_codes: per socket a page fill, MakeECC
//                and the spare code.
//
// Throughput:
//   cmake --build build/bench -j3 --target bench_schemes && build/bench/bench_schemes
// (build/bench: a Release build without sanitizers).
// Instructions per prepared page: `bench_schemes --count CASE REPS` builds the case's rig,
// runs CASE once, then REPS times inside SchemeCountRun, and prints REPS x pages. Collect
// only inside that function and take its inclusive count:
//   valgrind --tool=callgrind --callgrind-out-file=/tmp/cg.out --toggle-collect=SchemeCountRun
//            build/bench/bench_schemes --count loq_page 200
//   callgrind_annotate --inclusive=yes /tmp/cg.out | grep SchemeCountRun    # Ir / pages
// (PROGRAM TOTALS is the same number). A case that names a function counts that function's
// inclusive count of the same run instead (the sum of the two where it names two): its REPS
// calls inside SchemeCountRun, not the rig's own pass nor the run before counting. A case counted without its debug lines adds
// --toggle-collect='dbgprintf*' (and the helper named): collection stops inside those, so
// they drop out of the inclusive counts (PROGRAM TOTALS then also holds the lines printed
// outside SchemeCountRun). The codes cases count SchemeCountRun. CASE names:
// `bench_schemes --count list`.
// Callgrind counts a rep stosb a byte per instruction, and glibc's memset fills 2048 bytes or
// more that way while the copies in the budgets stay vector loops: a page's 0xFF fill counts
// 2.1k, about the two Hamming codes of an i.MX table page. The "vector fill" column is the
// same count with memset kept a vector loop too:
//   GLIBC_TUNABLES=glibc.cpu.x86_rep_stosb_threshold=1000000 valgrind ... (as above)
//
// Measured (x86-64, Release, GCC 12.2, glibc 2.36, valgrind 3.19, 200 REPS each), 53
// pairs and ubi_fa_hdr:
//   page case        Ir/page  codes case        Ir/page  ratio  vector fill
//   loq_page           16.5k  loq_codes          15.0k   1.10   1.10
//   nuvik_page         15.1k  nuvik_codes        13.2k   1.15   1.00
//   vrt25_page         11.1k  vrt25_codes        10.5k   1.06   1.06
//   vrt14_page         38.0k  vrt14_codes        37.2k   1.02   1.02
//   bcm_page           16.5k  bcm_codes          16.1k   1.03   1.03
//   solmere_page       2.04k  solmere_codes      1.93k   1.06   1.06
//   quindar_block      59.0k  quindar_codes      52.1k   1.13   1.06
//   eccbl_page         10.8k  eccbl_codes        10.8k   1.00   1.00
//   mon_page           27.9k  mon_codes          27.7k   1.01   1.01
//   monatmel_page      10.8k  monatmel_codes     10.7k   1.01   1.01
//   monbch_page        17.6k  monbch_codes       17.4k   1.01   1.01
//   mtk_page           7.29k  mtk_codes          6.57k   1.11   1.11
//   v310_page          10.4k  v310_codes         9.59k   1.08   1.08
//   yfr_space          7.57k  mtk_codes          6.57k   1.15   1.15
//   ubi_fd_block0      13.3k  ubi_fd_codes       12.9k   1.03   1.03
//   ubi_fa_headers     12.0k  ubi_fa_codes       10.5k   1.15   1.15
//   ubi_fa_hdr         11.5k  ubi_fa_codes       10.5k   1.09   1.09
//   zimg_page          7.23k  zimg_codes         6.68k   1.08   1.08
//   zimghead_page      6.72k  zimghead_codes     6.67k   1.01   1.01
//   uboot_page         68.3k  uboot_codes        65.6k   1.04   1.01
//   linbbt_page        20.0k  linbbt_codes       16.6k   1.20   1.08
//   imx27_page         4.12k  imx27_codes        2.00k   2.06   1.06
//   imx35_page         94.3k  imx35_codes        82.0k   1.15   1.12
//   imx25_page         35.3k  imx25_codes        33.0k   1.07   1.01
//   gbbm22_page        7.20k  gbbm22_codes       6.93k   1.04   1.04
//   dornone_page       22.7k  dornone_codes      20.8k   1.09   1.00
//   fs_page              281  fs_codes             284   0.99   0.99
//   qlmm_page          25.2k  qlmm_codes         23.3k   1.08   0.99
//   r7200_page         10.3k  r7200_codes        10.3k   1.00   1.00
//   rvn_page           6.84k  rvn_codes          6.63k   1.03   1.03
//   mbbs_bch4_page     10.3k  mbbs_bch4_codes    10.2k   1.01   1.01
//   mixed_page         34.6k  mixed_codes        34.1k   1.02   1.02
//   imx28_dbbt         14.3k  imx28_codes        13.3k   1.08   1.00
//   pocket_page        16.2k  pocket_codes       13.8k   1.18   1.03
//   xsr16_page         7.22k  xsr16_codes        6.89k   1.05   1.05
//   ffx41_page         1.83k  ffx41_codes        1.94k   0.95   0.95
//   ffxmix_page        1.91k  ffx41_codes        1.94k   0.99   0.99
//   ffxmv_page         30.8k  ffxmv_codes        27.7k   1.11   1.04
//   ffx33bcm_page      8.63k  ffx33bcm_codes     8.17k   1.06   1.06
//   ffxtera_page       6.95k  ffxtera_codes      6.57k   1.06   1.06
//   icera_header       7.99k  icera_codes        7.28k   1.10   1.10
//   icera_bitmap       7.42k  icera_codes        7.28k   1.02   1.02
//   icera4_header      10.7k  icera4_codes       9.97k   1.08   1.08
//   icera4_bitmap      10.1k  icera4_codes       9.97k   1.01   1.01
//   drumo_map          2.11k  drumo_codes        2.00k   1.06   1.06
//   orv_page           10.1k  orv_codes          11.1k   0.91   0.91
//   zen_page           6.39k  zen_codes          6.56k   0.97   0.97
//   krz_page           10.6k  krz_codes          10.1k   1.05   1.05
//   pev_page           7.18k  pev_codes          6.89k   1.04   1.04
//   bch7_page          2.81k  bch7_codes         2.74k   1.03   1.03
//   jx_pages           19.6k  jx_codes           17.5k   1.12   1.01
//   jxsoft_pages       12.0k  jxsoft_codes       10.2k   1.17   0.97
//   st_pages           19.6k  st_codes           17.5k   1.12   1.00
//   mp12_pages         19.7k  mp12_codes         16.4k   1.20   1.08
// With the lines left in: ubi_fd_block0 22.5k (1.74), ubi_fa_headers 24.1k (2.30), imx25_page
// 54.8k (1.66), r7200_page 11.0k (1.06), imx28_dbbt 15.4k (1.16). v310_image_page (one image
// page into the sector layout, once for all sockets): 2.10k.
//
// imx27_page is over the budget by this count only through its fill, the one rep stosb the
// page needs; by time (--benchmark_filter='scheme/imx27_(page|codes)$'
// --benchmark_repetitions=15, medians of three runs on a shared machine) 1.03, 1.14 and 1.17.
//
// Before this state, measured as above: the i.MX table pages filled with 0xFF twice (the
// template before the table writer and the writer again): imx27_page 6.25k (3.13, 1.29-1.38 by
// time), imx35_page 96.4k (1.18), imx25_page 37.5k (1.14; 57.0k, 1.73 with its lines);
// r7200_page counted as all of MapBlocks (table pages, partition maps and a search of the
// whole map per socket for the block that lost the table block) 30.8k (2.99; 23.7k, 2.30, once
// the search keeps to the partition that holds the block); pev_page 8.59k (1.246) while
// MakeBBTSBTAndMap, with the swap region's map, was counted and GenBBTPage summed the 1020
// table bytes.
//
// Earlier rounds: pev_page 15.1k before its rules walked the list instead of the blocks and
// its sums took eight bytes a step; qlmm_page 56.2k (2.41) while every pass filled the host's
// whole 256 KiB work space; v310_page 1.31 while it erased whole page buffers before the
// conversion; ZIMG 1.40 and 1.33 while it blanked whole pages before copying into them;
// linbbt_page 1.72 while it logged its code a byte per console call; fs_page 2.0 while it
// copied the whole image page under the map.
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
#include "EccDrumo.h"
#include "EccGen.h"
#include "EccIcera.h"
#include "EccHamming.h"
#include "EccReserveFormats.h"
#include "EccStoredTable.h"
#include "EccRs4Gf10.h"
#include "EccRsCodes.h"
#include "EccShm520.h"
#include "EccMonahans.h"
#include "EccDatalight.h"
#include "BCH.h"
#include "Crc.h"
#include "EccMtk.h"
#include "EccUbi.h"
#include "EccXsr.h"
#include "EccHamming.h"
#include "EccRsCodes.h"
#include "EccChecksum.h"
#include "HostStandIn.h"
#include "LM_Phapi.h"
// The V310 rig's IM image, from the test support's builder.
#include "../tests/support/MtkV310Image.cpp"

namespace {

constexpr size_t kPage = 2112;

// A registered scheme built over p; a bench without it cannot run.
BadBlockMgr* BuildScheme(ULONG id, BadBlockMgr::BB_SCHEME_PARAMS p) {
    BadBlockMgr* m = nullptr;
    BadBlockMgr::BB_QUERY_FUNC q = nullptr;
    if (!BadBlockMgr::GetBBSchemeCallBack(int(id), &q) || !BadBlockMgr::BBSchemeContruct(q, &p, &m)) {
        std::fprintf(stderr, "scheme 0x%x not registered\n", unsigned(id));
        std::exit(2);
    }
    return m;
}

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

    // imageBlocks: the image size the host gives, in blocks (0: the host's own, empty).
    explicit SchemeRig(ULONG id, ULONG blocks = 1024,
                       const std::vector<std::pair<std::string, ULONG>>& extra = {}, ULONG spareWords = 64,
                       ULONG imageBlocks = 0) {
        LM_Phapi::LMRegisterAPI(&host);
        if (imageBlocks) host.JobInfoStrSet(0x12, std::to_string(u64(imageBlocks) * 64 * kPage));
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
        for (const auto& kv : extra)  // and extra MTK keys over these
            if (kv.first.compare(0, 4, "MTK ") == 0) host.SettingSet(kv.first, kv.second);
        m = BuildScheme(id, {blocks, blocks, 64, 20, 2048, spareWords, &host, 8, 0, 0, 0, 0, 0});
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

SchemeRig& Gbbm22() {
    return OneRig<SchemeRig>(0x5f, [] {
        return new SchemeRig(0x5f, 1024,
                             {{"Unlocked area: Start block", 100}, {"RBA area: Start block", 1000},
                              {"RBA area: Number of blocks", 24}, {"UBA area: Start block", 0},
                              {"NumOfPartEntry", 0}, {"EPIAID", 1}, {"EPIASize", 2}});
    });
}
void Gbbm22Codes() {
    TableCodes([](u8* p) {
        for (int q = 0; q < 4; ++q) {
            EccGen3(p + 512 * q, true);
            std::memcpy(p + 2048 + 16 * q + 8, ecc_gen, 3);
        }
    });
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

std::vector<std::pair<std::string, ULONG>> YfrKeys() {
    std::vector<std::pair<std::string, ULONG>> s = {
        {"FMD Version", 0}, {"ECC Version", 1}, {"Feature set", 2}, {"Map Table Offset", 0},
        {"FielSystem Start Block", 0xFFFFFFFFu}, {"Max Partitions", 5}};
    for (int k = 0; k < 5; ++k) {
        const std::string n = "MTK Partition " + std::to_string(k) + " ";
        s.push_back({n + "Start", ULONG(k == 0 ? 0 : 2 * k - 1)});
        s.push_back({n + "Size", ULONG(k == 0 ? 1 : 2)});
        s.push_back({n + "Attribute", 0});
        s.push_back({n + "Max Blks", 0});
    }
    return s;
}
SchemeRig& Yfr() {
    // The scheme refuses an image that ends before its partitions' tables: the host's image
    // fills the device.
    return OneRig<SchemeRig>(0xB2, [] { return new SchemeRig(0xB2, 1024, YfrKeys(), 64, 1024); });
}

void MtkCodes() {
    static std::vector<u8> src = Data(kPage), dst(kPage);
    for (int s = 0; s < 4; ++s) {
        std::memcpy(dst.data(), src.data(), kPage);
        for (int q = 0; q < 4; ++q) GetECCVal(dst.data() + 512 * q, &dst[2048 + 44 + 4 * q]);
        benchmark::DoNotOptimize(dst.data());
    }
}

// The V310 scheme on its own IM image (the test support's default layout): every page in
// sectors; the BRLYT page is rewritten and coded on every socket.
struct V310Rig {
    sim::HostStandIn host;
    BadBlockMgr* m = nullptr;
    std::vector<u8> image = v310test::Build(v310test::Default());
    ImagePageInfo w = {};
    V310Rig() {
        LM_Phapi::LMRegisterAPI(&host);
        host.ImageSet(image);
        m = BuildScheme(0xe8, {1024, 1024, 64, 20, 2048, 64, &host, 8, 0, 0, 0, 0, 0});
        m->Initialize();
        m->NewDevicesNotify();
        m->ReportBadBlock(0x2, 14);
        m->BadBlocksReadNotify();
        w.beg_data_p = image.data();
        w.end_data_p = image.data() + image.size() - 1;
        w.num_sectors = u32(image.size() / (kPage * 64));
    }
    ~V310Rig() {
        m->DeleteObj();
        LM_Phapi::m_BBMgr_p = nullptr;
    }
    UCHAR* Page(ULONG blk, ULONG pg) {
        BadBlockMgr::DATA_MODE_E mode;
        UCHAR* data[4];
        m->PageDataGet(blk, pg, mode, data, w);
        return data[3];
    }
};
V310Rig& V310() {
    return OneRig<V310Rig>(0xe8, [] { return new V310Rig(); });
}
void V310Codes() {
    static std::vector<u8> src = Data(kPage), dst(kPage);
    for (int s = 0; s < 4; ++s) {
        std::memcpy(dst.data(), src.data(), kPage);
        for (int q = 0; q < 4; ++q) make_ecc_512_4bit_v31(dst.data() + 528 * q);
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
        m = BuildScheme(id, {1024, 16, 64, 20, 2048, 64, &host, 8, 0, 0, 0, 0, 0});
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
SchemeRig& DornOne() {
    return OneRig<SchemeRig>(0x27, [] { return new SchemeRig(0x27); });
}
SchemeRig& Fs() {
    return OneRig<SchemeRig>(0xb, [] { return new SchemeRig(0xb); });
}
void DornOneCodes() {
    static const Crc crc(Crc::Params{32, 0x04C11DB7u, false, false, 0xFFFFFFFFu, 0xFFFFFFFFu});
    static std::vector<u8> page(kPage);
    for (int s = 0; s < 4; ++s) {
        std::memset(page.data(), 0xFF, kPage);
        benchmark::DoNotOptimize(crc.Compute(page.data(), 2044));
    }
}
void PageCopies() {
    static std::vector<u8> src = Data(kPage), dst(kPage);
    for (int s = 0; s < 4; ++s) {
        std::memcpy(dst.data(), src.data(), kPage);
        benchmark::DoNotOptimize(dst.data());
    }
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

// ---- fixed-place pages and the RVN boot header (0xED, 0x75, 0x54) ----------------------------

std::vector<std::pair<std::string, ULONG>> PartKeys(const char* prefix, bool attribute) {
    std::vector<std::pair<std::string, ULONG>> s;
    for (int n = 1; n <= 16; ++n) {  // partition 1 blocks 0-99, 90 of them data
        const std::string k = std::string(prefix) + " Partition " + std::to_string(n) + " ";
        s.push_back({k + "Start", n == 1 ? 0 : 0xFFFFFFFFu});
        s.push_back({k + "End", n == 1 ? 99 : 0xFFFFFFFFu});
        s.push_back({k + "Length", n == 1 ? 90 : 0});
        if (attribute) s.push_back({k + "Attribute", 0});
    }
    return s;
}

SchemeRig& Qlmm() {
    return OneRig<SchemeRig>(0xED, [] { return new SchemeRig(0xED, 1024, PartKeys("QMP", true)); });
}
SchemeRig& R7200() {
    return OneRig<SchemeRig>(0x75, [] { return new SchemeRig(0x75, 1024, PartKeys("SMP", false)); });
}

// Per socket two pages, each a copy, its CRC-16 (over a two-entry list, over 2020 status
// bytes) and four QLMM BCH checks.
void QlmmCodes() {
    static std::vector<u8> src = Data(kPage), dst(kPage);
    for (int pg = 0; pg < 8; ++pg) {
        std::memcpy(dst.data(), src.data(), kPage);
        const u32 crcBytes = pg % 2 ? 2020 : 10;
        const u16 crc = Crc16_8005(dst.data(), crcBytes);
        dst[crcBytes] = u8(crc);
        dst[crcBytes + 1] = u8(crc >> 8);
        CalcECC(dst.data(), dst.data() + 2052);
        benchmark::DoNotOptimize(dst.data());
    }
}

void R7200Codes() {
    static std::vector<u8> src = Data(kPage), dst(kPage);
    for (int s = 0; s < 4; ++s) {
        std::memcpy(dst.data(), src.data(), kPage);
        for (int q = 0; q < 4; ++q) CalculateECC(dst.data() + 519 * q + 512, dst.data() + 519 * q, 512);
        CalculateECC(dst.data() + 2076 + 29, dst.data() + 2076, 29);
        benchmark::DoNotOptimize(dst.data());
    }
}

// The header blocks start at block 1000 (1024 blocks less 20 allowed bad, less four); the
// rig's window is moved there and its first page made an RVN header: boot block 10,
// records 5, 10, 20, 9 and a rising run, record 15 on the last block.
SchemeRig& Rvn() {
    return OneRig<SchemeRig>(0x54, [] {
        SchemeRig* x = new SchemeRig(0x54);
        x->w.img_offset_lo = ULONG(1000u * 64u * kPage);
        u8* h = x->image.data();
        auto put = [&](ULONG d, u32 v) {
            const ULONG at = d + d / 512 * 16;
            for (int i = 0; i < 4; ++i) h[at + i] = u8(v >> (8 * i));
        };
        const u8 sig[4] = {0xB1, 0xB1, 0x0D, 0x40};
        std::memcpy(h, sig, 4);
        put(52, 10);
        const u32 rec[16] = {5, 10, 20, 9, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 1023};
        for (ULONG j = 0; j < 16; ++j) {
            put(96 + 48 * j + 4, 1);
            put(96 + 48 * j + 8, rec[j]);
        }
        return x;
    });
}

UCHAR* RvnPage() {
    BadBlockMgr::DATA_MODE_E mode;
    UCHAR* data[4];
    SchemeRig& r = Rvn();
    r.m->PageDataGet(1000, 0, mode, data, r.w);
    return data[3];
}

void RvnCodes() {
    static std::vector<u8> src = Data(kPage), dst(kPage);
    for (int s = 0; s < 4; ++s) {
        std::memcpy(dst.data(), src.data(), kPage);
        for (int c = 0; c < 4; ++c) {
            u8* chunk = dst.data() + 528 * c;
            const ULONG code = ULONG(make_ecc_256word_le(chunk));
            chunk[518] = u8(code);
            chunk[519] = u8(code >> 8);
            chunk[520] = u8(code >> 16);
        }
        benchmark::DoNotOptimize(dst.data());
    }
}

// ---- per-partition rules with table pages (0xF9, 0x9C) -------------------------------------

// A scheme with only its own settings, through Initialize and a bad-block pass, with a
// two-block image window on a chosen block; opCode 13 (verify) keeps 0x9C from exchanging
// its BB-map block.
struct OwnRig {
    sim::HostStandIn host;
    BadBlockMgr* m = nullptr;
    std::vector<u8> image = Data(kPage * 64 * 2);
    ImagePageInfo w = {};

    OwnRig(ULONG id, const std::vector<std::pair<std::string, ULONG>>& settings, ULONG windowBlock,
           const std::vector<u8>& hostImage = {}) {
        LM_Phapi::LMRegisterAPI(&host);
        host.JobOpCodeSet(13);
        if (!hostImage.empty()) host.ImageSet(hostImage);
        for (const auto& kv : settings) host.SettingSet(kv.first, kv.second);
        m = BuildScheme(id, {1024, 1024, 64, 20, 2048, 64, &host, 8, 0, 0, 0, 0, 0});
        m->Initialize();
        m->NewDevicesNotify();
        m->ReportBadBlock(0x1, 3);
        m->ReportBadBlock(0x6, 7);
        m->ReportBadBlock(0xF, 12);
        m->BadBlocksReadNotify();
        w.beg_data_p = image.data();
        w.end_data_p = image.data() + image.size() - 1;
        w.img_offset_lo = ULONG(windowBlock * 64u * kPage);
    }
    ~OwnRig() {
        m->DeleteObj();
        LM_Phapi::m_BBMgr_p = nullptr;
    }
    UCHAR* Page(ULONG blk) {
        BadBlockMgr::DATA_MODE_E mode;
        UCHAR* data[4];
        m->PageDataGet(blk, 0, mode, data, w);
        return data[3];
    }
};

// "ALG_MBBS" partitions 0-2 and 3-6, the table pair at the top of the device.
OwnRig& MbbsBch4() {
    return OneRig<OwnRig>(0xF9, [] {
        return new OwnRig(0xF9,
                    {{"ALG_MBBS: Partition 0 Start", 0}, {"ALG_MBBS: Partition 0 Length", 3},
                     {"ALG_MBBS: Partition 0 Size", 3}, {"ALG_MBBS: Partition 1 Start", 3},
                     {"ALG_MBBS: Partition 1 Length", 2}, {"ALG_MBBS: Partition 1 Size", 4},
                     {"BB-Table location", 1023}, {"BB-Table reserved block number", 4}},
                    1022);
    });
}

// A BB-map partition (style 2) at the top, its table page in page 0 of block 1023.
OwnRig& Mixed() {
    return OneRig<OwnRig>(0x9C, [] {
        return new OwnRig(0x9C,
                    {{"QMP Partition 1 Start", 0}, {"QMP Partition 1 End", 49}, {"QMP Partition 1 Length", 4},
                     {"QMP Partition 2 Start", 974}, {"QMP Partition 2 End", 1023},
                     {"QMP Partition 2 Length", 4}, {"QMP Partition 2 Style", 2}},
                    1023);
    });
}

// Per socket a page copy and four BCH-4 (variant B) sector codes.
void MbbsBch4Codes() {
    static std::vector<u8> src = Data(kPage), dst(kPage);
    for (int s = 0; s < 4; ++s) {
        std::memcpy(dst.data(), src.data(), kPage);
        for (int k = 0; k < 4; ++k) BCH_4bits_m13(dst.data() + 512 * k, dst.data() + 2048 + 8 * k, 512, 8);
        benchmark::DoNotOptimize(dst.data());
    }
}

// Per socket a page copy and four (520, 512) Reed-Solomon sector codes.
void MixedCodes() {
    static const ReedSolomonCode rs;
    static std::vector<u8> src = Data(kPage), dst(kPage);
    for (int s = 0; s < 4; ++s) {
        std::memcpy(dst.data(), src.data(), kPage);
        for (int j = 0; j < 4; ++j) rs.CheckBytes(dst.data() + 528 * j, dst.data() + 528 * j + 518);
        benchmark::DoNotOptimize(dst.data());
    }
}

// ---- i.MX28 DBBT pages (0x119) --------------------------------------------------------------

// Boot area 0-7 (FCB copies 0-3, DBBT copies 4-7), partitions 8-20 and 21-40; the image's
// DBBT page in block 4.
OwnRig& Imx28() {
    return OneRig<OwnRig>(0x119, [] {
        std::vector<std::pair<std::string, ULONG>> s = {{"iMX DBBT Create?", 1}, {"Debug Messages in Eventlog", 0}};
        const ULONG parts[3][3] = {{0, 7, 8}, {8, 20, 4}, {21, 40, 4}};
        for (int n = 1; n <= 16; ++n) {
            const std::string k = "QMP Partition " + std::to_string(n) + " ";
            s.push_back({k + "Start", n <= 3 ? parts[n - 1][0] : 0xFFFFFFFFu});
            s.push_back({k + "End", n <= 3 ? parts[n - 1][1] : 0xFFFFFFFFu});
            s.push_back({k + "Length", n <= 3 ? parts[n - 1][2] : 0});
        }
        std::vector<u8> image = Data(kPage * 64 * 8);
        u8* dbbt = image.data() + 4 * 64 * kPage;
        std::memcpy(dbbt + 14, "DBBT", 4);
        dbbt[18] = 1;
        dbbt[19] = dbbt[20] = dbbt[21] = 0;
        return new OwnRig(0x119, s, 0, image);
    });
}

int OwnPass(OwnRig& r) {
    BadBlockMgr* m = r.m;
    m->NewDevicesNotify();
    m->ReportBadBlock(0x1, 3);
    m->ReportBadBlock(0x6, 7);
    m->ReportBadBlock(0xF, 12);
    return m->BadBlocksReadNotify();
}

// Per socket two pages, each a copy and four BCH-8 chunk codes, the header page also its
// checksum over 508 bytes.
void Imx28Codes() {
    static std::vector<u8> src = Data(kPage), dst(kPage);
    for (int pg = 0; pg < 8; ++pg) {
        std::memcpy(dst.data(), src.data(), kPage);
        if (pg % 2 == 0) ComputeCheckSum_IMX28(dst.data(), dst.data() + 10, 14, 508);
        for (int j = 0; j < 4; ++j) BCH_8bits_m13(dst.data() + 10 + 525 * j, dst.data() + 522 + 525 * j, 512 * j);
        benchmark::DoNotOptimize(dst.data());
    }
}

// PocketMory: one bank, context candidates at 20-23, reserve 24-33.
SchemeRig& Pocket() {
    return OneRig<SchemeRig>(0x6f, [] {
        std::vector<std::pair<std::string, ULONG>> s;
        const ULONG area[7][3] = {{0, 1, 2}, {2, 3, 1}, {4, 9, 4}, {10, 19, 8}, {20, 23, 1}, {24, 33, 10}, {34, 99, 60}};
        for (int n = 1; n <= 7; ++n) {
            const std::string k = "PocketMory " + std::to_string(n) + " ";
            s.push_back({k + "Start", area[n - 1][0]});
            s.push_back({k + "End", area[n - 1][1]});
            s.push_back({k + "Length", area[n - 1][2]});
            s.push_back({k + "Option", 0});
        }
        return new SchemeRig(0x6f, 1024, s);
    });
}
void PocketCodes() {
    TableCodes([](u8* p) {
        for (int q = 0; q < 4; ++q) enc_reg(512, p + 512 * q, p + 2048 + 16 + 8 * q);
        enc_reg(512, p, p + 2048 + 48);
    });
}

// GBBM2 XSR on a 16-bit device of 128 blocks of 8 pages of 1024 + 32 words: UBA 1, RBA 100-127,
// so N = 99 and the LPCB is logical 101.
struct Xsr16Rig {
    sim::HostStandIn host;
    BadBlockMgr* m = nullptr;
    std::vector<u8> image = Data(kPage * 8);
    ImagePageInfo w = {};
    Xsr16Rig() {
        LM_Phapi::LMRegisterAPI(&host);
        host.SettingSet("UBA area: Start block", 1);
        host.SettingSet("Unlocked area: Start block", 20);
        host.SettingSet("RBA area: Start block", 100);
        host.SettingSet("RBA area: Number of blocks", 28);
        host.SettingSet("Partition Table Format start size", 0);
        for (int n = 1; n <= 3; ++n) {
            const std::string k = "Partition " + std::to_string(n) + " ";
            host.SettingSet(k + "ID", ULONG(n));
            host.SettingSet(k + "Attribute", 0);
            host.SettingSet(k + "Start", ULONG(10 * n));
            host.SettingSet(k + "Length", 10);
        }
        BadBlockMgr::BB_SCHEME_PARAMS p = {128, 128, 8, 20, 1024, 32, &host, 16, 0, 0, 0, 0, 0};
        BadBlockMgr::BB_QUERY_FUNC q = nullptr;
        if (!BadBlockMgr::GetBBSchemeCallBack(0x106, &q) || !BadBlockMgr::BBSchemeContruct(q, &p, &m)) std::exit(2);
        m->Initialize();
        m->NewDevicesNotify();
        m->ReportBadBlock(0x2, 5);
        m->BadBlocksReadNotify();
        w.beg_data_p = image.data();
        w.end_data_p = image.data() + image.size() - 1;
        w.img_offset_lo = u32(101 * 8 * kPage);
        w.first_sector = 101;
        w.num_sectors = 1;
    }
    ~Xsr16Rig() {
        m->DeleteObj();
        LM_Phapi::m_BBMgr_p = nullptr;
    }
    UCHAR* Lpcb0() {
        BadBlockMgr::DATA_MODE_E mode;
        UCHAR* data[4];
        m->PageDataGet(101, 0, mode, data, w);
        return data[3];
    }
};
Xsr16Rig& Xsr16() {
    return OneRig<Xsr16Rig>(0x106, [] { return new Xsr16Rig(); });
}
void Xsr16Codes() {
    TableCodes([](u8* p) {
        for (int q = 0; q < 4; ++q) XsrSectorEcc16(p + 512 * q, p + 2048 + 16 * q + 8);
    });
}

SchemeRig& Ffx(ULONG id) {
    return OneRig<SchemeRig>(id, [id] { return new SchemeRig(id, 1024, {{"ECC store from", 32}}); });
}

SchemeRig& FfxMix() {
    return OneRig<SchemeRig>(0xec, [] { return new SchemeRig(0xec, 1024, {{"MON: Number of Reserved blocks", 20}}); });
}

// Per socket (or page) a page copy and `codes` of the given generator over 512-byte chunks.
template <int kKind>
void FfxCodes() {
    static std::vector<u8> src = Data(kPage), dst(kPage);
    const int pages = kKind == 1 ? 8 : 4;
    for (int s = 0; s < pages; ++s) {
        std::memcpy(dst.data(), src.data(), kPage);
        if (kKind == 0) {
            DclEccStore3(DclEccGenerate(dst.data(), 512), dst.data() + 2048 + 12);
        } else if (kKind == 1) {
            for (int j = 0; j < 4; ++j) ECC_Monahans_6BYTE(dst.data() + 512 * j, dst.data() + 2088 + 6 * j, 1);
        } else {
            for (int j = 0; j < (kKind == 2 ? 5 : 4); ++j)
                NANDSwEccStore3(NANDCalcSwEcc(dst.data() + 512 * (j & 3), 512), dst.data() + 2048 + 32 + 3 * (j & 3));
        }
        benchmark::DoNotOptimize(dst.data());
    }
}

// ICERA boot layouts: the four sockets' header pages (PageDataGet of page 0 of header block
// 0: patched header, checksum, slice codes) and bitmap pages (page 1); Drumo: the four
// sockets' map pages of "ADI With Drumo System" (page 0 of the first map copy, logical 1002).
SchemeRig& Icera(ULONG id) {
    return OneRig<SchemeRig>(id, [id] { return new SchemeRig(id); });
}
SchemeRig& Drumo() {
    return OneRig<SchemeRig>(0xA3, [] {
        return new SchemeRig(0xA3, 1024, {{"Drumo Version", 2}, {"BootCode SizeBlock", 4}});
    });
}
// Per socket a page copy, the header checksum and four slice codes (14-bit or 52-bit).
template <bool kFourBit>
void IceraCodes() {
    TableCodes([](u8* p) {
        benchmark::DoNotOptimize(CalculateChecksumI4(p + 4, 56));
        for (int s = 0; s < 4; ++s) {
            if (kFourBit) {
                u32 par[2];
                IceraSliceParity(p + 528 * s, s == 3 ? 520 : 528, par);
                std::memcpy(p + 2056 + 16 * s, par, 8);
            } else {
                const ULONG c = mphalnand_ECCCalculate(p + 528 * s, 528);
                std::memcpy(p + 2056 + 16 * s, &c, 2);
            }
        }
    });
}
// Per socket a page fill, MakeECC and the spare code.
void DrumoCodes() {
    TableCodes([](u8* p) {
        std::memset(p, 0xFF, kPage);
        DrumoMakeECC(p, p + 2048 + 8, 1);
        DrumoSpareGen(p + 2048 + 2, p + 2048 + 11);
    });
}

// Reserved-area schemes with formats of their own.
SchemeRig& Orv() {
    return OneRig<SchemeRig>(0xde, [] {
        return new SchemeRig(0xde, 1024, {{"Orv: Manufactory ID", 0xAD}, {"Orv: Device ID", 0xF1},
                                          {"Orv: Number of Reserved blocks", 20}});
    });
}
SchemeRig& Zen() {
    return OneRig<SchemeRig>(0xae, [] { return new SchemeRig(0xae); });
}
SchemeRig& Krz() {
    return OneRig<SchemeRig>(0x94, [] {
        return new SchemeRig(0x94, 1024, {{"Bad Block Table Size", 8}, {"Bit Mask Table Size", 128}});
    });
}
SchemeRig& Pev() {
    return OneRig<SchemeRig>(0x12c, [] {
        const ULONG rows[5][4] = {{0, 3, 2, 0x4D42}, {4, 9, 4, 0}, {10, 199, 150, 0x534F}, {200, 299, 50, 0x524F},
                                  {300, 339, 20, 0}};
        std::vector<std::pair<std::string, ULONG>> s;
        for (unsigned n = 1; n <= 16; ++n) {
            const std::string k = "PEV Partition " + std::to_string(n) + " ";
            s.push_back({k + "Start", n <= 5 ? rows[n - 1][0] : 0xFFFFFFFFu});
            s.push_back({k + "End", n <= 5 ? rows[n - 1][1] : 0xFFFFFFFFu});
            s.push_back({k + "Size", n <= 5 ? rows[n - 1][2] : 0});
            s.push_back({k + "ID", n <= 5 ? rows[n - 1][3] : 0});
        }
        return new SchemeRig(0x12c, 1024, s);
    });
}
SchemeRig& Bch7() {
    return OneRig<SchemeRig>(0x131, [] { return new SchemeRig(0x131); });
}
void OrvCodes() {
    TableCodes([](u8* p) {
        u8 rev[512];
        for (int k = 0; k < 512; ++k) rev[k] = p[1024 + (k ^ 3)];
        u32 ecc;
        UCHAR crc;
        GenerateECCandCRC_512(rev, &ecc, &crc);
        p[2048 + 33] = crc;
        std::memcpy(p + 2048 + 36, &ecc, 4);
    });
}

// Stored bad-block tables with BCH codes: the rig's nine partitions, their attributes.
std::vector<std::pair<std::string, ULONG>> JxSettings() {
    std::vector<std::pair<std::string, ULONG>> s = {{"Hardware ECC", 0}};
    for (int k = 1; k <= 16; ++k) s.push_back({"QMP Partition " + std::to_string(k) + " Attribute", 0});
    return s;
}
SchemeRig& Jx(ULONG id) {
    return OneRig<SchemeRig>(id, [id] { return new SchemeRig(id, 1024, JxSettings()); });
}
SchemeRig& StBbt() {
    return OneRig<SchemeRig>(0x11d, [] { return new SchemeRig(0x11d); });
}
SchemeRig& Mp12() {
    return OneRig<SchemeRig>(0x12e, [] {
        std::vector<std::pair<std::string, ULONG>> s = {{"MP BBT Totoal Partition:", 5}};
        const ULONG rec[3][3] = {{0, 3, 3}, {3, 400, 390}, {500, 973, 100}};
        for (int k = 0; k < 3; ++k) {
            const std::string n = "MP BBT Partition " + std::to_string(k + 2) + " ";
            s.push_back({n + "Attribute", 0});
            s.push_back({n + "Start", rec[k][0]});
            s.push_back({n + "End", rec[k][1]});
            s.push_back({n + "Length", rec[k][2]});
        }
        return new SchemeRig(0x12e, 1024, s, 128);
    });
}
// Per page a copy and the page's codes: BCH-18 sectors, the software Hamming value of each
// eighth of the main area, or BCH-12 strides (2176-byte pages).
template <int kKind>
void StoredTableCodes(int pages) {
    static std::vector<u8> src = Data(2176), dst(2176);
    const size_t bytes = kKind == 2 ? 2176 : kPage;
    for (int pg = 0; pg < pages; ++pg) {
        std::memcpy(dst.data(), src.data(), bytes);
        if (kKind == 0) {
            for (int q = 0; q < 2; ++q) Ecc_bch_1kIn_Out32Byte(src.data() + 1024 * q, dst.data() + 1024 + 1056 * q);
        } else if (kKind == 1) {
            for (int q = 0; q < 8; ++q) {
                const USHORT v = JxHamming256(dst.data() + 256 * q);
                dst[2048 + 2 * q] = u8(v), dst[2049 + 2 * q] = u8(v >> 8);
            }
        } else {
            for (int q = 0; q < 4; ++q) BCH12_Encode518(dst.data() + 538 * q, dst.data() + 538 * q + 518);
        }
        benchmark::DoNotOptimize(dst.data());
    }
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
    {"v310_page", 4, [] { benchmark::DoNotOptimize(V310().Page(1, 1)); }},
    {"v310_codes", 4, V310Codes},
    {"v310_image_page", 1, [] { benchmark::DoNotOptimize(V310().Page(12, 5)); }},
    {"yfr_space", 4, [] { benchmark::DoNotOptimize(Yfr().PageAt(1, 1)); }},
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
    {"gbbm22_page", 4, [] { benchmark::DoNotOptimize(Gbbm22().PageAt(1002, 0)); }},
    {"gbbm22_codes", 4, Gbbm22Codes},
    {"imx25_page", 4, [] { benchmark::DoNotOptimize(Imx25().TablePage()); }},
    {"imx25_codes", 4, [] { RsCodes(2); }},
    {"dornone_page", 4, [] { benchmark::DoNotOptimize(DornOne().PageAt(0, 15)); }},
    {"dornone_codes", 4, DornOneCodes},
    {"fs_page", 4, [] { benchmark::DoNotOptimize(Fs().Page0()); }},
    {"fs_codes", 4, PageCopies},
    {"qlmm_page", 8, [] { benchmark::DoNotOptimize(TablePass(Qlmm())); }},
    {"qlmm_codes", 8, QlmmCodes},
    {"r7200_page", 4, [] { benchmark::DoNotOptimize(TablePass(R7200())); }},
    {"r7200_codes", 4, R7200Codes},
    {"rvn_page", 4, [] { benchmark::DoNotOptimize(RvnPage()); }},
    {"rvn_codes", 4, RvnCodes},
    {"mbbs_bch4_page", 4, [] { benchmark::DoNotOptimize(MbbsBch4().Page(1023)); }},
    {"mbbs_bch4_codes", 4, MbbsBch4Codes},
    {"mixed_page", 4, [] { benchmark::DoNotOptimize(Mixed().Page(1023)); }},
    {"mixed_codes", 4, MixedCodes},
    {"imx28_dbbt", 8, [] { benchmark::DoNotOptimize(OwnPass(Imx28())); }},
    {"imx28_codes", 8, Imx28Codes},
    {"pocket_page", 4, [] { benchmark::DoNotOptimize(Pocket().PageAt(20, 0)); }},
    {"pocket_codes", 4, PocketCodes},
    {"xsr16_page", 4, [] { benchmark::DoNotOptimize(Xsr16().Lpcb0()); }},
    {"xsr16_codes", 4, Xsr16Codes},
    {"ffx41_page", 4, [] { benchmark::DoNotOptimize(Ffx(0xd2).PageAt(1000, 0)); }},
    {"ffx41_codes", 4, FfxCodes<0>},
    {"ffxmix_page", 4,
     [] {
         SchemeRig& r = FfxMix();
         benchmark::DoNotOptimize(r.PageAt(r.m->NumBlocksProgGet() - 2, 0));
     }},
    {"icera_header", 4, [] { benchmark::DoNotOptimize(Icera(0x98).PageAt(0, 0)); }},
    {"icera_bitmap", 4, [] { benchmark::DoNotOptimize(Icera(0x98).PageAt(0, 1)); }},
    {"icera_codes", 4, IceraCodes<false>},
    {"icera4_header", 4, [] { benchmark::DoNotOptimize(Icera(0xF0).PageAt(0, 0)); }},
    {"icera4_bitmap", 4, [] { benchmark::DoNotOptimize(Icera(0xF0).PageAt(0, 1)); }},
    {"icera4_codes", 4, IceraCodes<true>},
    {"drumo_map", 4, [] { benchmark::DoNotOptimize(Drumo().PageAt(1002, 0)); }},
    {"drumo_codes", 4, DrumoCodes},
    {"ffxmv_page", 8, [] { benchmark::DoNotOptimize(TablePass(Ffx(0x8e))); }},
    {"ffxmv_codes", 8, FfxCodes<1>},
    {"ffx33bcm_page", 4, [] { benchmark::DoNotOptimize(Ffx(0xd0).PageAt(1022, 0)); }},
    {"ffx33bcm_codes", 4, FfxCodes<2>},
    {"ffxtera_page", 4, [] { benchmark::DoNotOptimize(Ffx(0x107).PageAt(1023, 0)); }},
    {"ffxtera_codes", 4, FfxCodes<3>},
    {"orv_page", 4, [] { benchmark::DoNotOptimize(Orv().PageAt(0, 63)); }},
    {"orv_codes", 4, OrvCodes},
    {"zen_page", 4, [] { benchmark::DoNotOptimize(Zen().PageAt(1000, 0)); }},
    {"zen_codes", 4, [] {
         TableCodes([](u8* p) {
             for (int q = 0; q < 4; ++q) ECC_Hamming_3BYTE(p + 512 * q, p + 2048 + 40 + 3 * q, 1);
         });
     }},
    {"krz_page", 4, [] { benchmark::DoNotOptimize(Krz().PageAt(1023, 4)); }},
    {"krz_codes", 4, [] {
         TableCodes([](u8* p) {
             for (int t = 0; t < 8; ++t) {
                 USHORT o, e;
                 KrzChunkCode(p + 256 * t, &o, &e);
                 std::memcpy(p + 2048 + 8 + 4 * t, &o, 2);
                 std::memcpy(p + 2048 + 10 + 4 * t, &e, 2);
             }
         });
     }},
    {"pev_page", 4, [] { benchmark::DoNotOptimize(TablePass(Pev())); }},
    {"pev_codes", 4, [] {
         TableCodes([](u8* p) {
             for (int q = 0; q < 4; ++q) EccGen_S(p + 512 * q, p + 2048 + 2 + 16 * q);
         });
     }},
    {"bch7_page", 4, [] { benchmark::DoNotOptimize(Bch7().PageAt(2, 0)); }},
    {"bch7_codes", 4, [] { TableCodes([](u8* p) { CalculateECC(p + 520, p, 520); }); }},
    {"jx_pages", 16, [] { TablePass(Jx(0x110)); }},
    {"jx_codes", 16, [] { StoredTableCodes<0>(16); }},
    {"jxsoft_pages", 16, [] { TablePass(Jx(0xe3)); }},
    {"jxsoft_codes", 16, [] { StoredTableCodes<1>(16); }},
    {"st_pages", 4, [] { TablePass(StBbt()); }},
    {"st_codes", 4, [] { StoredTableCodes<0>(4); }},
    {"mp12_pages", 4, [] { TablePass(Mp12()); }},
    {"mp12_codes", 4, [] { StoredTableCodes<2>(4); }},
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
