#!/bin/sh
# Builds Kivran with AddressSanitizer and UndefinedBehaviorSanitizer in
# ./build-asan (the extension's own storage then comes from the system
# allocator, so that overruns of its arrays are seen) and runs the whole
# test suite there: native suites, Tcl suite, library checks, example and
# the seed corpora of the fuzz harnesses.  Any sanitizer report fails the
# run.  With "thread" as first argument it builds ./build-tsan with
# ThreadSanitizer instead and runs the suites that use threads.
set -eu
cd "$(dirname "$0")/.."
KIND=${1:-address}
case "$KIND" in
address)
    BUILD=build-asan
    SANITIZE=address,undefined
    TESTS=""
    ;;
thread)
    BUILD=build-tsan
    SANITIZE=thread
    # The Tcl suite holds the threaded tests; the native suites are
    # single-threaded but show that the instrumented code runs at all.
    TESTS="-R native_|tcl_suite"
    ;;
*)
    echo "usage: sh scripts/sanitize.sh ?address|thread?" >&2
    exit 2
    ;;
esac
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKIVRAN_SANITIZE="$SANITIZE" -DKIVRAN_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
# shellcheck disable=SC2086
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" $TESTS
