#!/bin/sh
# Installs what is missing (scripts/install-deps.sh), builds Kivran in
# ./build and runs every test: the native suites (GoogleTest), the Tcl
# suite (tcltest), the library checks, the compiled examples and the
# document's snippets, and then the whole suite again under valgrind
# memcheck.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
echo "==> test-all: configuring ./build"
# (The tests explicitly on: scripts/main.sh may have configured the
# folder without them.)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVRAN_BUILD_TESTS=ON
echo "==> test-all: building"
cmake --build build -j "$(nproc)"
echo "==> test-all: running the tests"
ctest --test-dir build --output-on-failure -j "$(nproc)"
echo "==> test-all: running the tests under valgrind memcheck"
sh scripts/memcheck.sh build
