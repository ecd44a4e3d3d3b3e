#!/bin/sh
# bench/run.sh -- builds the project and runs every benchmark of bench/:
# the solver comparison against SUNDIALS CVODE, GSL odeiv2 and Boost.Odeint
# (whichever of them are installed), Tcl-written models against the same
# problems in C++, the Tcl layer against bare Tcl, Kivran against
# tcllib's fixed-step Runge-Kutta, forward sensitivities against CVODES,
# large systems with band and sparse matrices against CVODE, natively and
# from Tcl (raw output only, <build>/results/large_models.md and
# large_tcl.md), and memory.  Writes the
# generated parts of bench/RESULTS.md (between its GENERATED markers; the rest of the file
# is left as it is) and keeps the raw outputs in <build>/results.
#
#   sh bench/run.sh            about 3 to 5 minutes
#
# Environment: KIVRAN_BENCH_BUILD (build folder, default build-bench),
# KIVRAN_BENCH_BUILD_TYPE (default RelWithDebInfo, the project's default),
# KIVRAN_BENCH_CPU (pin the benchmarks to this CPU with taskset).
# The peers are optional: apt-get install libsundials-dev libgsl-dev
# libboost-dev.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
B=${KIVRAN_BENCH_BUILD:-$ROOT/build-bench}
TYPE=${KIVRAN_BENCH_BUILD_TYPE:-RelWithDebInfo}
JOBS=$(nproc 2>/dev/null || echo 4)

echo "building ($TYPE) in $B/main" >&2
cmake -S "$ROOT" -B "$B/main" -DCMAKE_BUILD_TYPE="$TYPE" >/dev/null
cmake --build "$B/main" -j "$JOBS" --target kivran kivran_static >/dev/null

# The comparison program: part of the main build once bench/ adds
# native/, otherwise built on its own against the main build's archive.
if cmake --build "$B/main" -j "$JOBS" --target kivran_solver_bench \
	>/dev/null 2>&1; then
    cmake --build "$B/main" -j "$JOBS" --target kivran_tcl_api_cost \
	kivran_tcl_models kivran_unit_bench kivran_tclpath >/dev/null
    MODELS="$B/main/bench/native/kivran_tcl_models"
    BENCH="$B/main/bench/native/kivran_solver_bench"
    APICOST="$B/main/bench/native/kivran_tcl_api_cost"
else
    cmake -S "$ROOT/bench/native" -B "$B/native" -DCMAKE_BUILD_TYPE="$TYPE" \
	-DKIVRAN_BUILD_DIR="$B/main" >/dev/null
    cmake --build "$B/native" -j "$JOBS" >/dev/null
    BENCH="$B/native/kivran_solver_bench"
    APICOST="$B/native/kivran_tcl_api_cost"
    MODELS=""
fi

PIN=""
if [ -n "${KIVRAN_BENCH_CPU:-}" ] && command -v taskset >/dev/null 2>&1; then
    PIN="taskset -c $KIVRAN_BENCH_CPU"
fi
TCLSH=$(command -v tclsh8.6 || command -v tclsh)
OUT="$B/results"
mkdir -p "$OUT"

echo "checking the analytic Jacobians" >&2
$PIN "$BENCH" --check-jacobians >"$OUT/jacobians.md"
echo "solver comparison" >&2
$PIN "$BENCH" --csv "$OUT/solver_comparison.csv" >"$OUT/solver_comparison.md"
echo "Tcl layer against bare Tcl" >&2
TCLLIBPATH="$B/main" $PIN "$TCLSH" "$ROOT/bench/tcl/overhead.tcl" >"$OUT/overhead.md"
$PIN "$APICOST" "$B/main/libkivran.so" >"$OUT/tcl_api_cost.md"
echo "Tcl models against native C++ and Boost.Odeint" >&2
if [ -n "$MODELS" ]; then
    $PIN "$MODELS" "$B/main/libkivran.so" \
	"$B/main/tests/tclpath/libkivran_tclpath.so" \
	"$ROOT/bench/tcl/models.tcl" 21 >"$OUT/tcl_models.md"
    echo "model evaluation tiers (programs, unit evaluator, machine code)" >&2
    $PIN "$B/main/bench/native/kivran_unit_bench" 50 500 1000 \
	>"$OUT/unit_tiers.md"
else
    echo "(not built: needs the main build's bench/native)" >"$OUT/tcl_models.md"
fi
echo "Kivran against fixed-step Runge-Kutta" >&2
TCLLIBPATH="$B/main" $PIN "$TCLSH" "$ROOT/bench/tcl/rk_compare.tcl" >"$OUT/rk_compare.md"
echo "symbolic Jacobians" >&2
TCLLIBPATH="$B/main" $PIN "$TCLSH" "$ROOT/bench/tcl/symbolic_jacobian.tcl" >"$OUT/symbolic_jacobian.md"
echo "forward sensitivities against CVODES" >&2
SENS="$B/native/kivran_sensitivity_bench"
if cmake --build "$B/main" -j "$JOBS" --target kivran_sensitivity_bench \
	>/dev/null 2>&1; then
    SENS="$B/main/bench/native/kivran_sensitivity_bench"
fi
if [ -x "$SENS" ]; then
    $PIN "$SENS" "$B/main/libkivran.so" \
	"$ROOT/bench/tcl/sensitivity.tcl" 21 >"$OUT/sensitivity.md"
else
    echo "(not built: needs CVODES, libsundials-dev)" >"$OUT/sensitivity.md"
fi
echo "large systems: band and sparse against CVODE (about a minute)" >&2
if cmake --build "$B/main" -j "$JOBS" --target kivran_large_bench \
	>/dev/null 2>&1; then
    $PIN "$B/main/bench/native/kivran_large_bench" >"$OUT/large_models.md"
    echo "large systems from Tcl, against the same runs natively" >&2
    TCLLIBPATH="$B/main" $PIN "$TCLSH" "$ROOT/bench/tcl/large.tcl" \
	-native "$B/main/bench/native/kivran_large_bench" >"$OUT/large_tcl.md"
else
    echo "(not built: needs the main build's bench/native)" >"$OUT/large_models.md"
fi
echo "creation of large solvers with full rows" >&2
TCLLIBPATH="$B/main" $PIN "$TCLSH" "$ROOT/bench/tcl/full_rows.tcl" >"$OUT/full_rows.md"
echo "memory" >&2
TCLLIBPATH="$B/main" $PIN "$TCLSH" "$ROOT/bench/tcl/memory.tcl" >"$OUT/memory.md"

# What the numbers were measured on.
{
    echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "- Command: \`sh bench/run.sh\` (build type $TYPE${PIN:+, $PIN})"
    echo "- CPU: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), $JOBS logical CPUs, load average at start $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "- System: $(uname -sr); $(g++ --version | head -n 1)"
    if command -v dpkg-query >/dev/null 2>&1; then
	for p in libsundials-dev libgsl-dev libboost-dev tcl8.6 tcllib; do
	    v=$(dpkg-query -W -f='${Version}' "$p" 2>/dev/null || echo "not installed")
	    echo "- $p: $v"
	done
    fi
} >"$OUT/machine.md"

"$TCLSH" "$ROOT/bench/tcl/assemble.tcl" "$OUT" "$ROOT/bench/RESULTS.md"
echo "wrote $ROOT/bench/RESULTS.md (raw outputs in $OUT)" >&2
