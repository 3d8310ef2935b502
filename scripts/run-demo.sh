#!/bin/sh
# Builds the host build and runs the main job on the simulated board.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DNANDALG_TESTS=OFF >/dev/null
cmake --build build/demo -j "$(nproc)" >/dev/null
exec build/demo/lmdemo
