/*
 * sparse.cpp --
 *
 *	The sparse pattern record (sparse.h): its creation from the caller's
 *	compressed-column pattern, the column groups of the difference
 *	quotients, the sparse direct solver's analysis, factorisation and
 *	solve, and the weighted matrix norm over the pattern.
 *
 *	The solver is SuiteSparse KLU: its symbolic analysis (block
 *	triangular form, then a fill-reducing ordering of each block) is
 *	made once per pattern, so the order in which a model lists its
 *	unknowns does not matter.  Later Jacobians are refactored with the
 *	pivot sequence of the last full factorisation, which costs no
 *	allocation and no pivot search; when the refactored pivots are poor
 *	(the ratio of the smallest to the largest pivot magnitude, KLU's
 *	cheap condition estimate, falls below kRefactorPivotFloor) or a pivot
 *	is zero, the matrix is factored again with a fresh pivot search.
 */

#include "integrator/sparse.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <new>

#include "integrator/weighted_max.h"
#include "kivran/scoped_binding.hpp"

namespace {

/*
 * Smallest ratio of the smallest to the largest pivot magnitude that a
 * refactorisation may leave; below it the old pivot order has become
 * poor for the new values and a full factorisation chooses again.  About
 * the unit roundoff to the power 2/3: well above the roundoff level,
 * far below the ratios of a well-conditioned iteration matrix.
 */
constexpr double kRefactorPivotFloor = 2.2e-11;

/*
 * A pattern as given: COLPTR(0) = 0, non-decreasing up to COLPTR(N) =
 * NNZ, and within each column rows in 0 .. N-1, strictly increasing.
 */
bool
patternIsValid(int n, int nnz, const int *colPtr, const int *rowInd)
{
    if (colPtr == nullptr || colPtr[0] != 0 || colPtr[n] != nnz
	    || (nnz > 0 && rowInd == nullptr)) {
	return false;
    }
    for (int j = 0; j < n; ++j) {
	if (colPtr[j + 1] < colPtr[j] || colPtr[j + 1] > nnz) {
	    return false;
	}
	int previous = -1;
	for (int p = colPtr[j]; p < colPtr[j + 1]; ++p) {
	    const int i = rowInd[p];
	    if (i <= previous || i >= n) {
		return false;
	    }
	    previous = i;
	}
    }
    return true;
}

/*
 * The iteration matrix's pattern: the given one with the diagonal entry
 * inserted, in row order, into each column that lacks it.  Records where
 * each given entry and each diagonal entry went.
 */
void
buildIterationPattern(OdesolvSparse &sp, const int *colPtr,
	const int *rowInd)
{
    const int n = sp.n;
    int missing = 0;
    for (int j = 0; j < n; ++j) {
	bool found = false;
	for (int p = colPtr[j]; p < colPtr[j + 1]; ++p) {
	    found = found || rowInd[p] == j;
	}
	missing += found ? 0 : 1;
    }
    sp.nnz = sp.nnzGiven + missing;
    sp.colPtr.assign(static_cast<std::size_t>(n) + 1, 0);
    sp.rowInd.assign(static_cast<std::size_t>(sp.nnz), 0);
    sp.diagPos.assign(static_cast<std::size_t>(n), 0);
    sp.givenPos.assign(static_cast<std::size_t>(sp.nnzGiven), 0);
    int *outPtr = sp.colPtr.data(), *outRow = sp.rowInd.data();
    int *diag = sp.diagPos.data(), *given = sp.givenPos.data();

    int q = 0;
    for (int j = 0; j < n; ++j) {
	outPtr[j] = q;
	bool placed = false;
	for (int p = colPtr[j]; p < colPtr[j + 1]; ++p) {
	    const int i = rowInd[p];
	    if (!placed && i > j) {
		diag[j] = q;
		outRow[q++] = j;
		placed = true;
	    }
	    if (i == j) {
		diag[j] = q;
		placed = true;
	    }
	    given[p] = q;
	    outRow[q++] = i;
	}
	if (!placed) {
	    diag[j] = q;
	    outRow[q++] = j;
	}
    }
    outPtr[n] = q;
}

/*
 * Column groups by greedy colouring of the column intersection graph:
 * columns in increasing order, each given the lowest group that holds no
 * column sharing a row with it.  Columns of one group can be perturbed
 * together in one evaluation of f, since each row of f then depends on
 * at most one perturbed column.  A tridiagonal pattern gives 3 groups.
 */
void
groupColumns(OdesolvSparse &sp)
{
    const int n = sp.n, nnz = sp.nnz;
    const auto un = static_cast<std::size_t>(n);
    const int *colPtr = sp.colPtr.data(), *rowInd = sp.rowInd.data();

    /* Rows as lists of columns (the transpose of the pattern). */
    std::vector<int> rowPtrStore(un + 1, 0), rowColsStore(static_cast<std::size_t>(nnz));
    std::vector<int> fillStore(un), colourStore(un, -1), forbiddenStore(un, -1);
    int *rowPtr = rowPtrStore.data(), *rowCols = rowColsStore.data();
    int *fill = fillStore.data(), *colour = colourStore.data();
    int *forbidden = forbiddenStore.data();
    for (int p = 0; p < nnz; ++p) {
	++rowPtr[rowInd[p] + 1];
    }
    for (int i = 0; i < n; ++i) {
	rowPtr[i + 1] += rowPtr[i];
	fill[i] = rowPtr[i];
    }
    for (int j = 0; j < n; ++j) {
	for (int p = colPtr[j]; p < colPtr[j + 1]; ++p) {
	    rowCols[fill[rowInd[p]]++] = j;
	}
    }

    /*
     * A full row (one that may read any unknown, or an unknown pattern)
     * meets every column, so each column is a group of its own: what the
     * greedy colouring below finds too, but that costs the square of the
     * row's length for every such row.
     */
    bool fullRow = false;
    for (int i = 0; i < n && !fullRow; ++i) {
	fullRow = rowPtr[i + 1] - rowPtr[i] == n;
    }

    int groups = 0;
    if (fullRow) {
	for (int j = 0; j < n; ++j) {
	    colour[j] = j;
	}
	groups = n;
    } else {
	/* forbidden[g] == j: group g holds a column that meets column j. */
	for (int j = 0; j < n; ++j) {
	    for (int p = colPtr[j]; p < colPtr[j + 1]; ++p) {
		const int i = rowInd[p];
		for (int r = rowPtr[i]; r < rowPtr[i + 1]; ++r) {
		    const int g = colour[rowCols[r]];
		    if (g >= 0) {
			forbidden[g] = j;
		    }
		}
	    }
	    int g = 0;
	    while (forbidden[g] == j) {
		++g;
	    }
	    colour[j] = g;
	    groups = (g + 1 > groups) ? g + 1 : groups;
	}
    }

    /* Columns listed group by group, increasing within each group. */
    sp.groups = groups;
    sp.groupPtr.assign(static_cast<std::size_t>(groups) + 1, 0);
    sp.groupCols.assign(un, 0);
    int *groupPtr = sp.groupPtr.data(), *groupCols = sp.groupCols.data();
    for (int j = 0; j < n; ++j) {
	++groupPtr[colour[j] + 1];
    }
    for (int g = 0; g < groups; ++g) {
	groupPtr[g + 1] += groupPtr[g];
	fill[g] = groupPtr[g];
    }
    for (int j = 0; j < n; ++j) {
	groupCols[fill[colour[j]]++] = j;
    }
}

void
releaseRecord(OdesolvSparse *sp)
{
    if (sp->numeric != nullptr) {
	klu_free_numeric(&sp->numeric, &sp->common);
    }
    if (sp->symbolic != nullptr) {
	klu_free_symbolic(&sp->symbolic, &sp->common);
    }
    delete sp;
}

}   /* namespace */

namespace kivran {
namespace sparse {

OdesolvSparse *
current()
{
    return static_cast<OdesolvSparse *>(*threadSlot(&OdesolvSparse_Key));
}

bool
factor(OdesolvSparse *sp)
{
    int *ap = sp->colPtr.data();
    int *ai = sp->rowInd.data();
    double *ax = sp->values.data();
    if (sp->numeric != nullptr) {
	if (klu_refactor(ap, ai, ax, sp->symbolic, sp->numeric, &sp->common)
		&& klu_rcond(sp->symbolic, sp->numeric, &sp->common)
		&& sp->common.rcond >= kRefactorPivotFloor) {
	    ++sp->refactors;
	    return true;
	}
	klu_free_numeric(&sp->numeric, &sp->common);
    }
    sp->numeric = klu_factor(ap, ai, ax, sp->symbolic, &sp->common);
    if (sp->numeric != nullptr && sp->common.status != KLU_OK) {
	klu_free_numeric(&sp->numeric, &sp->common);
    }
    if (sp->numeric == nullptr) {
	return false;
    }
    ++sp->factors;
    return true;
}

bool
solve(OdesolvSparse *sp, double *rhs)
{
    if (sp->numeric == nullptr) {
	return false;
    }
    return klu_solve(sp->symbolic, sp->numeric, sp->n, 1, rhs, &sp->common)
	    != 0;
}

double
weightedNorm(OdesolvSparse *sp, const double *w)
{
    double *sums = sp->rowSums.data();
    const int n = sp->n;
    for (int i = 0; i < n; ++i) {
	sums[i] = 0.0;
    }
    const int *colPtr = sp->colPtr.data();
    const int *rowInd = sp->rowInd.data();
    const double *a = sp->values.data();
    for (int j = 0; j < n; ++j) {
	const double wj = w[j];
	for (int p = colPtr[j]; p < colPtr[j + 1]; ++p) {
	    sums[rowInd[p]] += std::fabs(a[p]) / wj;
	}
    }
    double result = 0.0;
    for (int i = 0; i < n; ++i) {
	if (!foldMax(result, sums[i] * w[i])) {
	    break;
	}
    }
    return result;
}

}   /* namespace sparse */
}   /* namespace kivran */

/*
 *----------------------------------------------------------------------
 *
 * OdesolvSparseCreate --
 *
 *	Makes the sparse pattern record for NEQ equations from the NNZ
 *	entries of the Jacobian's pattern in 0-based compressed columns
 *	(COLPTR: NEQ + 1 starts, ROWIND: rows strictly increasing within a
 *	column).  Adds the missing diagonal entries, groups the columns,
 *	and has the sparse solver analyse the pattern.  *SPARSE := the new
 *	record, or null on failure.
 *
 *	Returns ODESOLV_SPARSE_OK, or ODESOLV_SPARSE_BAD_SIZE (NEQ < 1, NNZ
 *	< 0, or the matrix too large for 32-bit positions),
 *	ODESOLV_SPARSE_BAD_PATTERN, ODESOLV_SPARSE_NO_MEMORY,
 *	ODESOLV_SPARSE_ANALYSIS.
 *
 *----------------------------------------------------------------------
 */

int
OdesolvSparseCreate(const int *NEQ, const int *NNZ, const int *COLPTR,
	const int *ROWIND, OdesolvSparse **SPARSE)
{
    *SPARSE = nullptr;
    const int n = *NEQ, nnz = *NNZ;
    if (n < 1 || nnz < 0
	    || static_cast<std::int64_t>(nnz) + n > INT_MAX) {
	return ODESOLV_SPARSE_BAD_SIZE;
    }
    if (!patternIsValid(n, nnz, COLPTR, ROWIND)) {
	return ODESOLV_SPARSE_BAD_PATTERN;
    }

    OdesolvSparse *sp = new (std::nothrow) OdesolvSparse();
    if (sp == nullptr) {
	return ODESOLV_SPARSE_NO_MEMORY;
    }
    sp->n = n;
    sp->nnzGiven = nnz;
    sp->symbolic = nullptr;
    sp->numeric = nullptr;
    klu_defaults(&sp->common);
    try {
	buildIterationPattern(*sp, COLPTR, ROWIND);
	groupColumns(*sp);
	sp->values.assign(static_cast<std::size_t>(sp->nnz), 0.0);
	sp->jacOut.assign(static_cast<std::size_t>(nnz), 0.0);
	sp->rowSums.assign(static_cast<std::size_t>(n), 0.0);
    } catch (const std::bad_alloc &) {
	releaseRecord(sp);
	return ODESOLV_SPARSE_NO_MEMORY;
    }
    sp->symbolic = klu_analyze(n, sp->colPtr.data(), sp->rowInd.data(),
	    &sp->common);
    if (sp->symbolic == nullptr) {
	const bool memory = sp->common.status == KLU_OUT_OF_MEMORY;
	releaseRecord(sp);
	return memory ? ODESOLV_SPARSE_NO_MEMORY : ODESOLV_SPARSE_ANALYSIS;
    }
    *SPARSE = sp;
    return ODESOLV_SPARSE_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * OdesolvSparseFree --
 *
 *	Releases the record *SPARSE (nothing when null) and sets *SPARSE to
 *	null.  It must not be bound to any thread's slot any more.  Returns
 *	0.
 *
 *----------------------------------------------------------------------
 */

int
OdesolvSparseFree(OdesolvSparse **SPARSE)
{
    if (*SPARSE != nullptr) {
	releaseRecord(*SPARSE);
	*SPARSE = nullptr;
    }
    return 0;
}

/*
 *----------------------------------------------------------------------
 *
 * OdesolvSparseQuery --
 *
 *	INFO(1 .. ODESOLV_SPINFO_COUNT) := the facts of the record *SPARSE
 *	at the positions ODESOLV_SPINFO_*: equations, entries of the given
 *	pattern and of the iteration matrix, column groups, full
 *	factorisations and refactorisations so far, and the entries of the
 *	last factors (0 before the first).  Returns 0, or 1 (INFO untouched)
 *	for a null record.
 *
 *----------------------------------------------------------------------
 */

int
OdesolvSparseQuery(OdesolvSparse *const *SPARSE, int *INFO)
{
    const OdesolvSparse *sp = *SPARSE;
    if (sp == nullptr) {
	return 1;
    }
    int lunz = 0;
    if (sp->numeric != nullptr) {
	lunz = sp->numeric->lnz + sp->numeric->unz - sp->n
		+ sp->numeric->nzoff;
    }
    INFO[ODESOLV_SPINFO_NEQ - 1] = sp->n;
    INFO[ODESOLV_SPINFO_NNZ - 1] = sp->nnzGiven;
    INFO[ODESOLV_SPINFO_NNZITER - 1] = sp->nnz;
    INFO[ODESOLV_SPINFO_GROUPS - 1] = sp->groups;
    INFO[ODESOLV_SPINFO_FACTORS - 1] = sp->factors;
    INFO[ODESOLV_SPINFO_REFACTORS - 1] = sp->refactors;
    INFO[ODESOLV_SPINFO_LUNZ - 1] = lunz;
    return 0;
}
