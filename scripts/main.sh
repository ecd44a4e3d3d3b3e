#!/bin/sh
# The main job on a fresh machine: install what building needs (not the
# test toolchain: scripts/test-all.sh adds that), build the extension,
# and integrate the Robertson chemical kinetics problem (stiff)
# from Tcl, printing the solution table, the roots found on the way and the
# integrator's counters.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh build
echo "==> main: configuring ./build"
# Without the tests, which need GoogleTest; scripts/test-all.sh turns
# them on again in the same folder.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVRAN_BUILD_TESTS=OFF
echo "==> main: building the extension"
cmake --build build -j "$(nproc)" --target kivran
echo "==> main: tclsh examples/robertson.tcl"
TCLLIBPATH="$(pwd)/build" tclsh examples/robertson.tcl
