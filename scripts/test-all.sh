#!/bin/sh
# Installs what is missing, builds both builds from nothing and runs both test suites.
set -eu
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}

PKGS="cmake ninja-build g++ g++-powerpc-linux-gnu qemu-user libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev python3"
MISSING=""
for p in $PKGS; do
  dpkg -s "$p" >/dev/null 2>&1 || MISSING="$MISSING $p"
done
if [ -n "$MISSING" ]; then
  echo "installing:$MISSING"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends $MISSING
fi

rm -rf build/host build/ppc build/direct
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
exit $status
