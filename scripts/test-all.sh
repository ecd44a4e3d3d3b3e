#!/bin/sh
# Builds Kivran in ./build and runs every test: the native suites
# (GoogleTest), the Tcl suite (tcltest), the library checks, the compiled
# example, and then the whole suite again under valgrind memcheck.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)"
sh scripts/memcheck.sh build
