#!/bin/sh
# A short fuzzing session: builds the libFuzzer harnesses with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer in ./build-fuzz, then
# fuzzes each harness for SECONDS seconds (default 60), starting from the
# seed corpus in fuzz/corpus/<harness> (copied, so the seeds stay as they
# are).  Inputs that crash, hang or leak are written to
# build-fuzz/findings/<harness>/ and make the script fail; the inputs that
# reached new code are in build-fuzz/corpus/<harness>/.
#
#   sh fuzz/run.sh [SECONDS [HARNESS...]]
#
# Harnesses: create (the creation command), solver (run, continue and
# status with random model expressions), driver (the native driver with
# random arguments).  A long run (hours) belongs on the benchmark machine,
# for example: sh fuzz/run.sh 3600.  To keep a finding as a regression
# seed, copy it into fuzz/corpus/<harness>/ with a name that says what it
# found; ctest replays every seed in all builds.
set -eu
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
[ $# -gt 0 ] && shift
HARNESSES=${*:-create solver driver}
BUILD=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKIVRAN_FUZZ=ON -DKIVRAN_BUILD_TESTS=OFF -DKIVRAN_BUILD_BENCH=OFF >/dev/null
for h in $HARNESSES; do
    cmake --build "$BUILD" -j "$(nproc)" --target "fuzz_$h" >/dev/null
done

status=0
for h in $HARNESSES; do
    corpus="$BUILD/corpus/$h"
    findings="$BUILD/findings/$h"
    mkdir -p "$corpus" "$findings"
    cp fuzz/corpus/"$h"/* "$corpus"/
    log="$BUILD/fuzz_$h.log"
    echo "fuzz $h: $SECONDS_EACH s"
    # Leaks are checked after every input; a single input may take at most
    # 10 s and the process 4 GB.
    if "$BUILD/fuzz/fuzz_$h" -max_total_time="$SECONDS_EACH" -timeout=10 \
	    -rss_limit_mb=4096 -detect_leaks=1 -print_final_stats=1 \
	    -artifact_prefix="$findings/" "$corpus" >"$log" 2>&1; then
	runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
	echo "fuzz $h: $runs inputs, nothing found ($(ls "$corpus" | wc -l) in corpus)"
    else
	status=1
	echo "fuzz $h: FOUND something, see $log and $findings/"
	grep -E "ERROR|expectation broken|runtime error" "$log" | head -5
    fi
done
exit $status
