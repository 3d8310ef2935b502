#!/bin/sh
# Installs what is missing, builds both builds from nothing and runs both test suites.
set -eu
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}

./scripts/install-deps.sh all

rm -rf build/host build/ppc build/direct build/fuzz
# Host build: x86-64 with AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S . -B build/host -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNANDALG_SANITIZE=ON
cmake --build build/host -j "$JOBS"
# Target-style build: 32-bit big-endian PowerPC, static, tests under qemu-ppc.
cmake -S . -B build/ppc -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/powerpc-linux-gnu.cmake
cmake --build build/ppc -j "$JOBS"
# Real-board bus: the module must still compile.
cmake -S . -B build/direct -G Ninja -DNANDALG_BUS=DIRECT -DNANDALG_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE=cmake/powerpc-linux-gnu.cmake
cmake --build build/direct -j "$JOBS"

status=0
(cd build/host && ctest --output-on-failure -j "$JOBS") || status=1
(cd build/ppc && ctest --output-on-failure -j "$JOBS") || status=1

# Short fuzzing runs (libFuzzer needs clang): the job-file decoder, then each scheme family's
# image decoders for FUZZ_SECONDS each.
if command -v clang++ >/dev/null 2>&1; then
  rm -rf build/fuzz
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNANDALG_SANITIZE=ON -DNANDALG_FUZZ=ON -DNANDALG_TESTS=OFF
  cmake --build build/fuzz -j "$JOBS" --target fuzz_all
  mkdir -p build/fuzz/corpus
  cp examples/*.json build/fuzz/corpus/
  # New inputs go to the corpora and findings to artifacts, all under build/fuzz.
  mkdir -p build/fuzz/artifacts
  build/fuzz/tools/nandjob/fuzz_jobfile -max_total_time=15 -artifact_prefix=build/fuzz/artifacts/ \
    build/fuzz/corpus || status=1
  for f in build/fuzz/fuzz_scheme_*; do
    [ -x "$f" ] || continue
    mkdir -p "build/fuzz/corpus-$(basename "$f")"
    "$f" -max_total_time="${FUZZ_SECONDS:-5}" -artifact_prefix=build/fuzz/artifacts/ \
      "build/fuzz/corpus-$(basename "$f")" || status=1
  done
else
  echo "clang++ not found: fuzzing run skipped"
fi
exit $status
