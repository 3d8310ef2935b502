// Throughput of the ECC generators, and instructions per 2112-byte page: each entry
// encodes what one page of 2048 + 64 bytes needs of its code (four sectors, or the
// page's one unit where the code covers a page).
//
// Throughput (bytes per second per code):
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DNANDALG_TESTS=OFF
//   cmake --build build/bench -j4 --target bench_ecc && build/bench/bench_ecc
//
// Instructions per page: `bench_ecc --count CODE REPS` encodes REPS pages of CODE inside
// EccCountRun and prints the pages encoded; count only that function:
//   valgrind --tool=callgrind --callgrind-out-file=/tmp/cg.out
//            --toggle-collect=EccCountRun build/bench/bench_ecc --count bch13t8 1000
// (one line)
//   callgrind_annotate /tmp/cg.out | head -20     # "PROGRAM TOTALS" Ir / REPS
// CODE is one of the names printed by `bench_ecc --count list`.
// On the target (qemu-ppc), the BCH-8 encoder is counted by bench/count_bch.cpp.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BCH.h"
#include "EccBchCodes.h"
#include "EccBchCore.h"
#include "EccChecksum.h"
#include "EccGen.h"
#include "EccHamming.h"
#include "EccMtk.h"
#include "EccRsCodes.h"
#include "EccRsCore.h"
#include "SectorLayout.h"

namespace {

std::vector<u8> Data(size_t n) {
    std::vector<u8> v(n);
    u32 s = 0x12345678;
    for (auto& b : v) {
        s = s * 1103515245u + 12345u;
        b = u8(s >> 23);
    }
    return v;
}

struct Codec {
    const char* name;
    size_t bytes;  // data bytes one page's encoding reads
    void (*run)(const u8* data, u8* out);  // one page
};

// Four units of B bytes, one after the other, as the sectors of a page.
#define FOUR(B, CALL)                                                                        \
    [](const u8* d, u8* o) {                                                                 \
        for (unsigned s = 0; s < 4; ++s) {                                                   \
            const u8* p = d + (B) * s;                                                       \
            (void)p;                                                                         \
            CALL;                                                                            \
        }                                                                                    \
    }

const BchEncoder& Bch13t8() {
    static const BchEncoder e(0x201B, 8, 522, BchEncoder::LSB_FIRST);
    return e;
}
const BchEncoder& Bch13t8Msb() {
    static const BchEncoder e(0x201B, 8, 522, BchEncoder::MSB_FIRST);
    return e;
}
const BchEncoder& Bch13t4() {
    static const BchEncoder e(0x2E91, 4, 512, BchEncoder::MSB_FIRST);
    return e;
}
const BchEncoder& Bch14t18() {
    static const BchEncoder e(0x402B, 18, 1024, BchEncoder::LSB_FIRST);
    return e;
}
const RsEncoder& Rs10() {
    static const RsEncoder e(0x409, 8, 1, 512);
    return e;
}
const RsEncoder& Rs9() {
    static const RsEncoder e(0x211, 8, 1, 462);
    return e;
}

const Codec kCodecs[] = {
    // The cores and the boot-ROM code.
    {"hamming", 2048, FOUR(512, (EccGen3(p, false), o[s] = ecc_gen[0]))},
    {"hamming_le", 2048, FOUR(512, (make_ecc_512(p), o[s] = ecc_gen[0]))},
    {"bch13t8", 2048, FOUR(512, Bch13t8().Encode(p, 512, o + 13 * s))},
    {"bch13t8_msb", 2048, FOUR(512, Bch13t8Msb().Encode(p, 512, o + 13 * s))},
    {"bch13t8_522", 4 * 522, FOUR(522, Bch13t8().Encode(p, 522, o + 13 * s))},
    {"bch13t4", 2048, FOUR(512, Bch13t4().Encode(p, 512, o + 7 * s))},
    {"bch14t18", 2048,
     [](const u8* d, u8* o) {
         Bch14t18().Encode(d, 1024, o);
         Bch14t18().Encode(d + 1024, 1024, o + 32);
     }},
    {"bootrom", 2080, [](const u8* d, u8* o) { CalBootRomEcc(d, o); }},
    {"rs10", 2048,
     FOUR(512, ([&] {
              u16 r[8];
              Rs10().Encode(p, 512, r);
              o[s] = u8(r[0]);
          }()))},
    // 462 nine-bit symbols from 519 complemented bytes, low bit first; the unpacking
    // is counted with the code.
    {"rs9", 4 * 519,
     FOUR(519, ([&] {
              u16 sym[462];
              u32 acc = 0, bits = 0, k = 0;
              for (unsigned i = 0; i < 519; ++i) {
                  acc |= u32(p[i] ^ 0xFF) << bits;
                  bits += 8;
                  if (bits >= 9) {
                      sym[k++] = u16(acc & 0x1FF);
                      acc >>= 9;
                      bits -= 9;
                  }
              }
              sym[k] = u16(acc);
              u16 r[8];
              Rs9().Encode(sym, 462, r);
              o[s] = u8(r[0]);
          }()))},
    // The named codes of the scheme layouts.
    {"ComputeECC_V1", 2048, FOUR(512, ComputeECC_V1(d, o + 4 * s, int(512 * s)))},
    {"Compute512_Xil", 2048, FOUR(512, Compute512_Xil(d, o + 3 * s, int(512 * s)))},
    {"Compute512_MPC8313", 2048, FOUR(512, Compute512_MPC8313(d, o + 3 * s, int(512 * s)))},
    {"make_ecc_512byte+3byte", 2112,
     FOUR(528, (o[s] = u8(make_ecc_512byte(p)), o[4 + s] = u8(make_ecc_3byte(p + 512))))},
    {"stm_ecc_gen_reversed", 2048, FOUR(512, stm_ecc_gen_reversed(p, o + 3 * s))},
    {"make_ecc_256word_le", 4 * 528, FOUR(528, o[s] = u8(make_ecc_256word_le(p)))},
    {"BCH_8bits_m13", 2112,
     FOUR(525, BCH_8bits_m13(d + 10 + 525 * s, o + 13 * s, int(512 * s)))},
    {"CalcECC", 2048, [](const u8* d, u8* o) { CalcECC(d, o); }},
    {"ECC_Skip_MX51_14BYTE", 4 * 538, FOUR(538, ECC_Skip_MX51_14BYTE(p, o + 14 * s))},
    {"ECC_Skip_iMX51_8BYTE", 4 * 520, FOUR(520, ECC_Skip_iMX51_8BYTE(p, o + 8 * s))},
    {"BCH_4bits_m13", 2048, FOUR(512, BCH_4bits_m13(p, o + 8 * s, 512, 8))},
    {"CalculateECC", 2112,
     [](const u8* d, u8* o) {
         for (unsigned s = 0; s < 4; ++s) CalculateECC(o + 7 * s, d + 519 * s, 512);
         CalculateECC(o + 28, d + 2076, 29);
     }},
    {"make_ecc_512_4bit_v31", 2112,
     [](const u8* d, u8* o) {
         static u8 page[2112];
         for (unsigned s = 0; s < 4; ++s) {
             std::memcpy(page + 528 * s, d + 528 * s, 520);
             make_ecc_512_4bit_v31(page + 528 * s);
         }
         o[0] = page[520];
     }},
    {"calc_ecc", 2112, FOUR(528, calc_ecc(p, o + 16 * s))},
    {"ReedSolomonCode", 2048,
     FOUR(512, ([&] {
              static const ReedSolomonCode rs;
              rs.CheckBytes(p, o + 10 * s);
          }()))},
    {"SetSpareAreaValues", 2112,
     [](const u8* d, u8* o) {
         static const MtkSpareLayout l = MtkSpareLayoutByWords(2048, 64);
         std::memcpy(o, d + 2048, 64);
         SetSpareAreaValues(d, o, false, 0, l);
     }},
    {"SetSpareAreaValues_Ver2", 2112,
     [](const u8* d, u8* o) {
         static const MtkSpareLayout l = MtkSpareLayoutByWords(2048, 64);
         std::memcpy(o, d + 2048, 64);
         SetSpareAreaValues_Ver2(d, o, true, 0, l);
     }},
    {"Hamming13_8", 512, [](const u8* d, u8* o) {
         for (unsigned i = 0; i < 512; ++i) o[i & 63] = Hamming13_8(d[i]);
     }},
    {"crc32word", 2048, [](const u8* d, u8* o) {
         u32 w[512];
         std::memcpy(w, d, sizeof w);
         o[0] = u8(crc32word(w, sizeof w));
     }},
    {"CalcCRC", 2020, [](const u8* d, u8* o) { o[0] = u8(CalcCRC(d, 2020)); }},
    {"ConvertFormat", 2112, [](const u8* d, u8* o) {
         static u8 page[2112];
         ConvertFormat(page, d, 2048, 64);
         o[0] = page[600];
     }},
};

void BM_Ecc(benchmark::State& state, const Codec* c) {
    const std::vector<u8> d = Data(c->bytes);
    u8 out[128];
    c->run(d.data(), out);  // tables built outside the timing
    for (auto _ : state) {
        c->run(d.data(), out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));  // pages
}

const int kRegistered = [] {
    for (const Codec& c : kCodecs) benchmark::RegisterBenchmark((std::string("ecc/") + c.name).c_str(), BM_Ecc, &c);
    return 0;
}();

}  // namespace

extern "C" __attribute__((noinline)) void EccCountRun(const Codec* c, const u8* data, u8* out, int64_t reps) {
    for (int64_t i = 0; i < reps; ++i) {
        c->run(data, out);
        benchmark::DoNotOptimize(out);
    }
}

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--count") == 0) {
        const char* name = argc >= 3 ? argv[2] : "list";
        const int64_t reps = argc >= 4 ? std::atoll(argv[3]) : 1000;
        for (const Codec& c : kCodecs) {
            if (std::strcmp(c.name, name) != 0) continue;
            const std::vector<u8> d = Data(c.bytes);
            u8 out[128];
            c.run(d.data(), out);  // build the tables before counting
            EccCountRun(&c, d.data(), out, reps);
            std::printf("%s: %lld pages of 2112 bytes (%zu bytes encoded each)\n", c.name, (long long)reps,
                        c.bytes);
            return 0;
        }
        for (const Codec& c : kCodecs) std::printf("%s\n", c.name);
        return std::strcmp(name, "list") == 0 ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
