// Throughput of the ECC generators, and instructions per encoded byte.
//
// Throughput (bytes per second per code):
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DNANDALG_TESTS=OFF
//   cmake --build build/bench -j4 --target bench_ecc && build/bench/bench_ecc
//
// Instructions per byte: `bench_ecc --count CODE REPS` encodes one sector of CODE REPS
// times inside EccCountRun and prints the bytes encoded; count only that function:
//   valgrind --tool=callgrind --callgrind-out-file=/tmp/cg.out
//            --toggle-collect=EccCountRun build/bench/bench_ecc --count bch13t8 1000
// (one line)
//   callgrind_annotate /tmp/cg.out | head -20     # "PROGRAM TOTALS" Ir / bytes
// CODE is one of the names printed by `bench_ecc --count list`.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BCH.h"
#include "EccBchCore.h"
#include "EccGen.h"
#include "EccRsCore.h"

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
    size_t bytes;  // data bytes per encoded unit
    void (*run)(const u8* data, u8* out);
};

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
    {"hamming", 512, [](const u8* d, u8* o) { EccGen3(d, false); o[0] = ecc_gen[0]; }},
    {"hamming_le", 512, [](const u8* d, u8* o) { make_ecc_512(d); o[0] = ecc_gen[0]; }},
    {"bch13t8", 512, [](const u8* d, u8* o) { Bch13t8().Encode(d, 512, o); }},
    {"bch13t8_msb", 512, [](const u8* d, u8* o) { Bch13t8Msb().Encode(d, 512, o); }},
    {"bch13t8_522", 522, [](const u8* d, u8* o) { Bch13t8().Encode(d, 522, o); }},
    {"bch13t4", 512, [](const u8* d, u8* o) { Bch13t4().Encode(d, 512, o); }},
    {"bch14t18", 1024, [](const u8* d, u8* o) { Bch14t18().Encode(d, 1024, o); }},
    {"bootrom", 2080, [](const u8* d, u8* o) { CalBootRomEcc(d, o); }},
    {"rs10", 512,
     [](const u8* d, u8* o) {
         u16 r[8];
         Rs10().Encode(d, 512, r);
         o[0] = u8(r[0]);
     }},
    // 462 nine-bit symbols from 519 complemented bytes, low bit first; the unpacking
    // is counted with the code.
    {"rs9", 519,
     [](const u8* d, u8* o) {
         u16 sym[462];
         u32 acc = 0, bits = 0, k = 0;
         for (unsigned i = 0; i < 519; ++i) {
             acc |= u32(d[i] ^ 0xFF) << bits;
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
         o[0] = u8(r[0]);
     }},
};

void BM_Ecc(benchmark::State& state, const Codec* c) {
    const std::vector<u8> d = Data(c->bytes);
    u8 out[64];
    c->run(d.data(), out);  // tables built outside the timing
    for (auto _ : state) {
        c->run(d.data(), out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c->bytes));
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
            u8 out[64];
            c.run(d.data(), out);  // build the tables before counting
            EccCountRun(&c, d.data(), out, reps);
            std::printf("%s: %lld units of %zu bytes = %lld bytes\n", c.name, (long long)reps, c.bytes,
                        (long long)(reps * int64_t(c.bytes)));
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
