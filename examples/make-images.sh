#!/bin/sh
# Makes the examples' images with the project's own generator: mkimage OUT BLOCKS SEED.
set -eu
MKIMAGE=${1:?usage: make-images.sh PATH-TO-mkimage}
cd "$(dirname "$0")"
mkdir -p images
"$MKIMAGE" images/demo-8blocks.bin 8 1
