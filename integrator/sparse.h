/*
 * sparse.h --
 *
 *	The sparse pattern record of the Jacobian kinds 6 and 7 and what the
 *	matrix routines do with it.  The record holds the iteration matrix
 *	P = I - H*l0*J in compressed-column form over the caller's pattern
 *	plus every missing diagonal entry, the sparse direct solver's
 *	symbolic analysis of that pattern (made once, with its fill-reducing
 *	ordering), the numeric factors of the last formation, and the column
 *	groups of the difference-quotient Jacobian.  Everything is allocated
 *	when the record is created; a formation then refactors with the
 *	pivot sequence of the last full factorisation and falls back to a
 *	full one when the refactored pivots are poor, which is the only
 *	allocation (the solver's own) on the way.
 */

#ifndef KIVRAN_SPARSE_H
#define KIVRAN_SPARSE_H

#include <klu.h>

#include <vector>

#include "kivran/integrator.h"

struct OdesolvSparse {
    /* ------------------------------------------------------------------
     * Pattern of the iteration matrix: the caller's pattern plus the
     * diagonal, 0-based compressed columns, rows increasing.
     * ------------------------------------------------------------------ */
    int n;			/* number of equations */
    int nnzGiven;		/* entries of the caller's pattern */
    int nnz;			/* entries of the iteration matrix */
    std::vector<int> colPtr;	/* n + 1 column starts */
    std::vector<int> rowInd;	/* nnz row indices */
    std::vector<int> diagPos;	/* n positions of (j, j) in values */
    std::vector<int> givenPos;	/* nnzGiven: where caller's entry k goes */

    /* ------------------------------------------------------------------
     * Values.
     * ------------------------------------------------------------------ */
    std::vector<double> values;	/* nnz: -(H*l0)*J, then P */
    std::vector<double> jacOut;	/* nnzGiven: JAC's output (JT 6) */
    std::vector<double> rowSums;	/* n: scratch of the matrix norm */

    /* ------------------------------------------------------------------
     * Column groups of the difference quotients: no two columns of a
     * group share a row of the pattern.
     * ------------------------------------------------------------------ */
    int groups;
    std::vector<int> groupPtr;	/* groups + 1 starts in groupCols */
    std::vector<int> groupCols;	/* n columns, group by group */

    /* ------------------------------------------------------------------
     * The sparse direct solver.
     * ------------------------------------------------------------------ */
    klu_common common;
    klu_symbolic *symbolic;	/* analysis of the pattern, made once */
    klu_numeric *numeric;	/* factors of the last formation, or null */
    int factors;		/* full factorisations so far */
    int refactors;		/* refactorisations kept so far */
};

namespace kivran {
namespace sparse {

/* The record bound to the calling thread's slot, or null. */
OdesolvSparse *current();

/*
 * Factors the values now in the record.  Returns false when the matrix
 * is singular (or the solver ran out of memory); the factors are then
 * unusable until the next successful call.
 */
bool factor(OdesolvSparse *sp);

/* RHS := the solution of P*x = RHS with the last factors; false on failure. */
bool solve(OdesolvSparse *sp, double *rhs);

/*
 * The norm induced by the weighted max-norm of the matrix in values
 * (before the identity is added): max over i of W(i) * sum over the
 * entries (i, j), in increasing j, of |A(i, j)| / W(j); the same value,
 * bit for bit, as the full norm of the same matrix stored in full.
 */
double weightedNorm(OdesolvSparse *sp, const double *w);

}   /* namespace sparse */
}   /* namespace kivran */

#endif /* KIVRAN_SPARSE_H */
