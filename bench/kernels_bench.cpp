/*
 * kernels_bench.cpp --
 *
 *	Micro-benchmarks of the numerical kernels: the vector operations on
 *	their unit-stride and strided paths (with a plain element loop for
 *	comparison, which the compiler does not vectorise at -O2), and the
 *	dense and banded factorisations and solves at sizes the integrator
 *	meets.
 */

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "kivran/odesolv.h"

namespace {

// Times the OdesolvD* kernels and OdesolvIdamax with Google Benchmark. A BM_ function takes its
// size from state.range, builds seeded inputs before the timed loop, and makes one kernel call per
// round, so setup stays out of the measurement. Kernels that overwrite their input either have it
// restored each round or use factors that keep the values bounded. The BENCHMARK lines at the end
// choose the sizes, and their argument order must match the state.range indices.
std::vector<double>
randomVector(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(n);
    for (double &x : v) {
	x = dist(gen);
    }
    return v;
}

/* The update written as the simplest loop, kept out of line. */
__attribute__((noinline)) void
plainUpdate(int n, double da, const double *dx, double *dy)
{
    for (int i = 0; i < n; ++i) {
	dy[i] = da * dx[i] + dy[i];
    }
}

void
BM_DaxpyUnit(benchmark::State &state)
{
    int n = static_cast<int>(state.range(0));
    const int one = 1;
    // An element moves by at most 1e-9 per round, so even a million rounds shift it by only about
    // 0.001.
    double da = 1e-9;	/* keeps the values bounded over many rounds */
    const std::vector<double> x = randomVector(static_cast<size_t>(n), 1);
    std::vector<double> y = randomVector(static_cast<size_t>(n), 2);
    for (auto _ : state) {
	OdesolvDaxpy(&n, &da, x.data(), &one, y.data(), &one);
	// Letting the pointer escape and then clobbering memory makes the stores to y count as
	// observable; otherwise the optimiser could drop or merge work across rounds.
	benchmark::DoNotOptimize(y.data());
	benchmark::ClobberMemory();
    }
    // Items are vector elements, not bytes or operations. The iteration count is 64-bit, so the
    // product does not overflow an int.
    state.SetItemsProcessed(state.iterations() * n);
}

void
BM_DaxpyPlainLoop(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const double da = 1e-9;
    // Seeds 1 and 2 match BM_DaxpyUnit, so at equal n both benchmarks update identical data and
    // differ only in the loop.
    const std::vector<double> x = randomVector(static_cast<size_t>(n), 1);
    std::vector<double> y = randomVector(static_cast<size_t>(n), 2);
    for (auto _ : state) {
	plainUpdate(n, da, x.data(), y.data());
	benchmark::DoNotOptimize(y.data());
	benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void
BM_DaxpyStride2(benchmark::State &state)
{
    int n = static_cast<int>(state.range(0));
    const int two = 2;
    double da = 1e-9;
    // Stride 2 needs elements 0, 2, ..., 2(n-1): for n = 64 the last index is 126, inside the 128
    // allocated. The item count stays n, since the skipped elements are not updated.
    const std::vector<double> x = randomVector(2 * static_cast<size_t>(n), 1);
    std::vector<double> y = randomVector(2 * static_cast<size_t>(n), 2);
    for (auto _ : state) {
	OdesolvDaxpy(&n, &da, x.data(), &two, y.data(), &two);
	benchmark::DoNotOptimize(y.data());
	benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void
BM_DcopyUnit(benchmark::State &state)
{
    int n = static_cast<int>(state.range(0));
    const int one = 1;
    const std::vector<double> x = randomVector(static_cast<size_t>(n), 3);
    std::vector<double> y(static_cast<size_t>(n));
    for (auto _ : state) {
	OdesolvDcopy(&n, x.data(), &one, y.data(), &one);
	benchmark::DoNotOptimize(y.data());
	benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void
BM_DdotUnit(benchmark::State &state)
{
    int n = static_cast<int>(state.range(0));
    const int one = 1;
    const std::vector<double> x = randomVector(static_cast<size_t>(n), 4);
    const std::vector<double> y = randomVector(static_cast<size_t>(n), 5);
    for (auto _ : state) {
	// The dot product only reads its vectors, so consuming the returned value is enough to keep
	// the call alive and no memory clobber is needed.
	benchmark::DoNotOptimize(OdesolvDdot(&n, x.data(), &one, y.data(), &one));
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void
BM_DscalUnit(benchmark::State &state)
{
    int n = static_cast<int>(state.range(0));
    const int one = 1;
    double da = 1.0000001;
    double back = 1.0 / da;
    std::vector<double> x = randomVector(static_cast<size_t>(n), 6);
    for (auto _ : state) {
	OdesolvDScal(&n, &da, x.data(), &one);
	// Alternating da with its reciprocal brings x back to nearly its starting values every two
	// rounds. With da alone, x would grow by a factor of about 2.7 in ten million rounds and
	// eventually overflow.
	std::swap(da, back);
	benchmark::DoNotOptimize(x.data());
	benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void
BM_Idamax(benchmark::State &state)
{
    int n = static_cast<int>(state.range(0));
    const int one = 1;
    const std::vector<double> x = randomVector(static_cast<size_t>(n), 7);
    for (auto _ : state) {
	benchmark::DoNotOptimize(OdesolvIdamax(&n, x.data(), &one));
    }
    state.SetItemsProcessed(state.iterations() * n);
}

/* A diagonally weighted random matrix, so that factors stay well scaled. */
std::vector<double>
randomMatrix(int n, unsigned seed)
{
    const size_t size = static_cast<size_t>(n);
    std::vector<double> a = randomVector(size * size, seed);
    for (size_t i = 0; i < size; ++i) {
	// The diagonal lands in about 1 to 3 while other elements stay within -1 to 1. The index is
	// the same in row-major and column-major order.
	a[i * size + i] += 2.0;
    }
    return a;
}

/* Each round copies the matrix back before factoring it (O(N^2) of O(N^3)). */
void
BM_Dgefa(benchmark::State &state)
{
    int n = static_cast<int>(state.range(0));
    const std::vector<double> a0 = randomMatrix(n, 8);
    std::vector<double> a(a0.size());
    std::vector<int> pivots(static_cast<size_t>(n));
    int info = 0;
    for (auto _ : state) {
	// The factors replace the matrix in place, so without this copy the second round would factor
	// the first round's output.
	std::copy(a0.begin(), a0.end(), a.begin());
	OdesolvDgefa(a.data(), &n, &n, pivots.data(), &info);
	benchmark::DoNotOptimize(a.data());
	benchmark::ClobberMemory();
    }
}

void
BM_Dgesl(benchmark::State &state)
{
    int n = static_cast<int>(state.range(0));
    std::vector<double> a = randomMatrix(n, 9);
    std::vector<int> pivots(static_cast<size_t>(n));
    int info = 0;
    const int job = 0;
    // Factoring once before the loop leaves only the solve in the timing. The factors and pivots
    // are reused by every round.
    OdesolvDgefa(a.data(), &n, &n, pivots.data(), &info);
    const std::vector<double> b0 = randomVector(static_cast<size_t>(n), 10);
    std::vector<double> b(b0.size());
    for (auto _ : state) {
	// The solution overwrites b, so each round restores the right-hand side; this O(N) copy is
	// small beside the O(N^2) solve.
	std::copy(b0.begin(), b0.end(), b.begin());
	OdesolvDgesl(a.data(), &n, &n, pivots.data(), b.data(), &job);
	benchmark::DoNotOptimize(b.data());
	benchmark::ClobberMemory();
    }
}

/* Band storage of a random band matrix with a weighted diagonal. */
std::vector<double>
randomBand(int n, int ml, int mu, unsigned seed)
{
    // Each column holds ml + mu + 1 band rows plus ml extra rows on top for fill-in from pivoting.
    // With ml = mu = 2, ld is 7 and m is 5, so the diagonal sits at 0-based row 4 of each column.
    const int ld = 2 * ml + mu + 1;
    const int m = ml + mu + 1;
    const size_t rows = static_cast<size_t>(ld), cols = static_cast<size_t>(n);
    std::vector<double> b = randomVector(rows * cols, seed);
    for (size_t j = 0; j < cols; ++j) {
	b[j * rows + static_cast<size_t>(m - 1)] += 2.0;
    }
    return b;
}

void
BM_Dgbfa(benchmark::State &state)
{
    int n = static_cast<int>(state.range(0));
    int ml = static_cast<int>(state.range(1));
    int mu = static_cast<int>(state.range(2));
    int ld = 2 * ml + mu + 1;
    const std::vector<double> b0 = randomBand(n, ml, mu, 11);
    std::vector<double> b(b0.size());
    std::vector<int> pivots(static_cast<size_t>(n));
    int info = 0;
    for (auto _ : state) {
	// This copy is timed as well: 7,000 doubles for ml = mu = 2 and 31,000 for 10. It weighs more
	// in the narrow case, because factoring work grows roughly with ml * (ml + mu).
	std::copy(b0.begin(), b0.end(), b.begin());
	OdesolvDgbfa(b.data(), &ld, &n, &ml, &mu, pivots.data(), &info);
	benchmark::DoNotOptimize(b.data());
	benchmark::ClobberMemory();
    }
}

void
BM_Dgbsl(benchmark::State &state)
{
    int n = static_cast<int>(state.range(0));
    int ml = static_cast<int>(state.range(1));
    int mu = static_cast<int>(state.range(2));
    int ld = 2 * ml + mu + 1;
    const int job = 0;
    std::vector<double> band = randomBand(n, ml, mu, 12);
    std::vector<int> pivots(static_cast<size_t>(n));
    int info = 0;
    // The solve must get the same ld, ml, mu and pivots as this call, since together they describe
    // how the factors are laid out.
    OdesolvDgbfa(band.data(), &ld, &n, &ml, &mu, pivots.data(), &info);
    const std::vector<double> r0 = randomVector(static_cast<size_t>(n), 13);
    std::vector<double> r(r0.size());
    for (auto _ : state) {
	std::copy(r0.begin(), r0.end(), r.begin());
	OdesolvDgbsl(band.data(), &ld, &n, &ml, &mu, pivots.data(), r.data(), &job);
	benchmark::DoNotOptimize(r.data());
	benchmark::ClobberMemory();
    }
}

}   /* namespace */

// Length 7 is not a multiple of 2 or 4, so it shows the cost of call overhead and leftover
// elements; 16384 doubles take 128 KiB per vector.
BENCHMARK(BM_DaxpyUnit)->Arg(7)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK(BM_DaxpyPlainLoop)->Arg(7)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK(BM_DaxpyStride2)->Arg(64)->Arg(1024);
BENCHMARK(BM_DcopyUnit)->Arg(7)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK(BM_DdotUnit)->Arg(7)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK(BM_DscalUnit)->Arg(7)->Arg(64)->Arg(1024)->Arg(16384);
BENCHMARK(BM_Idamax)->Arg(64)->Arg(1024);
BENCHMARK(BM_Dgefa)->Arg(4)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(BM_Dgesl)->Arg(4)->Arg(16)->Arg(64)->Arg(256);
// Arguments are n, ml, mu in that order, giving band arrays of 7 x 1000 and 31 x 1000.
BENCHMARK(BM_Dgbfa)->Args({1000, 2, 2})->Args({1000, 10, 10});
BENCHMARK(BM_Dgbsl)->Args({1000, 2, 2})->Args({1000, 10, 10});
