#!/bin/sh
# Installs the Debian packages a build needs, only those that are missing.
#   install-deps.sh host   what the host build and the job runner need
#   install-deps.sh all    also the PowerPC cross compiler, qemu-ppc and the test libraries
set -eu
PKGS="cmake ninja-build g++ libcli11-dev nlohmann-json3-dev"
if [ "${1:-all}" = all ]; then
  PKGS="$PKGS g++-powerpc-linux-gnu qemu-user libgtest-dev libgmock-dev libbenchmark-dev python3"
  # ubinize, for the UBI image schemes' tests against the tool's own volumes.
  PKGS="$PKGS mtd-utils"
fi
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
