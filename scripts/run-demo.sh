#!/bin/sh
# Builds the host build and runs the first example job on the simulated board.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh host
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DNANDALG_TESTS=OFF >/dev/null
cmake --build build/demo -j "$(nproc)" --target nandjob mkimage >/dev/null
examples/make-images.sh "$PWD/build/demo/mkimage"
exec build/demo/tools/nandjob/nandjob run examples/skip-four-sockets.json --out build/demo/skip-four-sockets
