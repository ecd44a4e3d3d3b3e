/*
 * problems.h --
 *
 *	The standard test problems of the solver comparison.  Each problem
 *	has its right-hand side and its analytic Jacobian written once here;
 *	every solver harness calls exactly these functions, so that the
 *	solvers differ in nothing but their own work.
 *
 *	The Jacobian routines write only the entries that can be non-zero,
 *	through a JacobianSink that maps (row, column) to the caller's
 *	storage: column-major dense, row-major dense, or one of the two band
 *	storages.  The storage must be zeroed before the call.
 */

#ifndef KIVRAN_BENCH_PROBLEMS_H
#define KIVRAN_BENCH_PROBLEMS_H

#include <cstddef>
#include <vector>

namespace bench {

/*
 * Where entry (i, j) of the Jacobian (0-based) goes: base[offset + i*rowStride
 * + j*colStride].  Dense column-major with leading dimension ld is (0, 1, ld);
 * row-major n-by-n is (0, n, 1); a band storage that keeps element (i, j) at
 * row (i - j + d) of column j, with leading dimension ld, is (d, 1, ld - 1).
 */
struct JacobianSink {
    double *base;
    std::ptrdiff_t offset;
    std::ptrdiff_t rowStride;
    std::ptrdiff_t colStride;

    void set(int i, int j, double value) const
    {
	base[offset + i * rowStride + j * colStride] = value;
    }
};

using RhsFn = void (*)(double t, const double *y, double *ydot);
using JacFn = void (*)(double t, const double *y, const JacobianSink &jac);

struct Problem {
    const char *name;		/* short name used in the tables */
    const char *description;	/* one line for the report */
    int neq;
    double t0, tEnd;
    std::vector<double> y0;
    std::vector<double> atolScale; /* ATOL(i) = tolerance * atolScale(i) */
    bool stiff;			/* stiff peers (BDF) or non-stiff (Adams, RK) */
    bool banded;		/* Jacobian banded with ml, mu */
    int ml, mu;
    double errorFloor;		/* |ref(i)| below this counts as this */
    double h0Hint;		/* first step for solvers that need one */
    RhsFn rhs;
    JacFn jac;			/* null: difference quotients (ours only) */
    double kivranH0 = 0.0;	/* our first step, 0 for the driver's own */
};

/* The problems in report order. */
const std::vector<Problem> &allProblems();

/* The Brusselator on 50 points with a dense Jacobian (not in the list). */
Problem brusselator100();

/*
 * Accuracy of y against ref: the largest componentwise relative error, with
 * |ref(i)| floored at problem.errorFloor, and that error as significant
 * correct digits, -log10(error) (capped at 16 for an exact match).
 */
double relativeError(const Problem &problem, const double *y,
	const double *ref);
double correctDigits(double relError);

}   /* namespace bench */

#endif /* KIVRAN_BENCH_PROBLEMS_H */
