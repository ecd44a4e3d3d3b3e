#!/bin/sh
# The main job on a fresh machine: install what is needed, build the
# extension, and integrate the Robertson chemical kinetics problem (stiff)
# from Tcl, printing the solution table, the roots found on the way and the
# integrator's counters.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target kivran >/dev/null
TCLLIBPATH="$(pwd)/build" tclsh examples/robertson.tcl
