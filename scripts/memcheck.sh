#!/bin/sh
# Runs the native test programs and the Tcl suite of an existing build
# folder (default ./build) under valgrind memcheck.  Fails on any invalid
# access and on any leak that valgrind calls definite or indirect.
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build}
BUILD=$(cd "$BUILD" && pwd)
VG="valgrind --quiet --error-exitcode=99 --leak-check=full \
    --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect \
    --suppressions=$(pwd)/tests/valgrind.supp"
status=0
for prog in "$BUILD"/tests/test_*; do
    [ -x "$prog" ] || continue
    echo "memcheck: $(basename "$prog")"
    # Death tests fork processes that end by design; skip them here.
    $VG "$prog" --gtest_filter='-*DeathTest*' >/dev/null || status=1
done
echo "memcheck: tcl suite"
TCLLIBPATH="$BUILD" KIVRAN_MEMCHECK=1 $VG tclsh tests/tcl/all.tcl -singleproc 1 \
    >"$BUILD/memcheck-tcl.log" 2>&1 || { cat "$BUILD/memcheck-tcl.log"; status=1; }
grep -E "Total|Failed" "$BUILD/memcheck-tcl.log" | tail -2 || true
if [ "$status" -ne 0 ]; then
    echo "memcheck: FAILED"
    exit 1
fi
echo "memcheck: clean"
