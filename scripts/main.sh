#!/bin/sh
# The main job on a fresh machine: install what is needed, build the
# extension, and integrate the Robertson chemical kinetics problem (stiff)
# from Tcl, printing the solution table, the roots found on the way and the
# integrator's counters.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
echo "==> main: configuring ./build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "==> main: building the extension"
cmake --build build -j "$(nproc)" --target kivran
echo "==> main: tclsh examples/robertson.tcl"
TCLLIBPATH="$(pwd)/build" tclsh examples/robertson.tcl
