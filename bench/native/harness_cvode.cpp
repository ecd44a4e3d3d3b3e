/*
 * harness_cvode.cpp --
 *
 *	The SUNDIALS CVODE peer, through its public API: BDF with Newton
 *	iteration and a dense or band direct solver on the analytic Jacobian
 *	for the stiff problems, Adams with fixed-point (functional) iteration
 *	for the non-stiff ones.  Everything but the library context, which is
 *	meant to be made once per program, is created and freed inside each
 *	solve.
 */

#include "harness.h"

#ifdef KIVRAN_BENCH_HAVE_CVODE

#include <cvode/cvode.h>
#include <cvode/cvode_ls.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sunlinsol/sunlinsol_band.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_band.h>
#include <sunmatrix/sunmatrix_dense.h>
#include <sunnonlinsol/sunnonlinsol_fixedpoint.h>

namespace bench {

namespace {

int
cvodeRhs(realtype t, N_Vector y, N_Vector ydot, void *)
{
    ++gCalls.rhsCalls;
    gCalls.problem->rhs(t, N_VGetArrayPointer(y), N_VGetArrayPointer(ydot));
    return 0;
}

/* The library zeroes the matrix before each call. */
int
cvodeDenseJac(realtype t, N_Vector y, N_Vector, SUNMatrix jac, void *,
	N_Vector, N_Vector, N_Vector)
{
    ++gCalls.jacCalls;
    const JacobianSink sink = {SUNDenseMatrix_Data(jac), 0, 1,
	    static_cast<std::ptrdiff_t>(SUNDenseMatrix_Rows(jac))};
    gCalls.problem->jac(t, N_VGetArrayPointer(y), sink);
    return 0;
}

/* Band storage: element (i, j) at data[j*ldim + smu + i - j]. */
int
cvodeBandJac(realtype t, N_Vector y, N_Vector, SUNMatrix jac, void *,
	N_Vector, N_Vector, N_Vector)
{
    ++gCalls.jacCalls;
    const std::ptrdiff_t ldim = SUNBandMatrix_LDim(jac);
    const JacobianSink sink = {SUNBandMatrix_Data(jac),
	    static_cast<std::ptrdiff_t>(
		    SUNBandMatrix_StoredUpperBandwidth(jac)),
	    1, ldim - 1};
    gCalls.problem->jac(t, N_VGetArrayPointer(y), sink);
    return 0;
}

/* Keeps the library's messages off the terminal; the last one is kept. */
void
cvodeQuiet(int, const char *, const char *, char *msg, void *data)
{
    *static_cast<std::string *>(data) = msg;
}

class CvodeHarness : public Harness {
public:
    CvodeHarness() { SUNContext_Create(nullptr, &ctx_); }
    ~CvodeHarness() override { SUNContext_Free(&ctx_); }

    std::string name() const override { return "cvode"; }

    std::string method(const Problem &problem) const override
    {
	if (!problem.stiff) {
	    return "Adams, fixed-point";
	}
	return problem.banded ? "BDF, Newton, band LU"
			      : "BDF, Newton, dense LU";
    }

    SolveOutcome solve(const Problem &problem, double tol) override;

private:
    SUNContext ctx_ = nullptr;
};

SolveOutcome
CvodeHarness::solve(const Problem &problem, double tol)
{
    SolveOutcome out;
    gCalls.start(problem);
    const sunindextype n = problem.neq;
    std::string lastMessage;

    N_Vector y = N_VNew_Serial(n, ctx_);
    N_Vector atol = N_VNew_Serial(n, ctx_);
    double *yData = N_VGetArrayPointer(y);
    double *atolData = N_VGetArrayPointer(atol);
    for (sunindextype i = 0; i < n; ++i) {
	const auto k = static_cast<std::size_t>(i);
	yData[i] = problem.y0[k];
	atolData[i] = tol * problem.atolScale[k];
    }

    void *mem = CVodeCreate(problem.stiff ? CV_BDF : CV_ADAMS, ctx_);
    CVodeSetErrHandlerFn(mem, cvodeQuiet, &lastMessage);
    CVodeInit(mem, cvodeRhs, problem.t0, y);
    CVodeSVtolerances(mem, tol, atol);
    CVodeSetMaxNumSteps(mem, 10000000);

    SUNMatrix matrix = nullptr;
    SUNLinearSolver linear = nullptr;
    SUNNonlinearSolver fixedPoint = nullptr;
    if (problem.stiff) {
	if (problem.banded) {
	    matrix = SUNBandMatrix(n, problem.mu, problem.ml, ctx_);
	    linear = SUNLinSol_Band(y, matrix, ctx_);
	    CVodeSetLinearSolver(mem, linear, matrix);
	    CVodeSetJacFn(mem, cvodeBandJac);
	} else {
	    matrix = SUNDenseMatrix(n, n, ctx_);
	    linear = SUNLinSol_Dense(y, matrix, ctx_);
	    CVodeSetLinearSolver(mem, linear, matrix);
	    CVodeSetJacFn(mem, cvodeDenseJac);
	}
    } else {
	fixedPoint = SUNNonlinSol_FixedPoint(y, 0, ctx_);
	CVodeSetNonlinearSolver(mem, fixedPoint);
    }

    realtype t = problem.t0;
    const int flag = CVode(mem, problem.tEnd, y, &t, CV_NORMAL);
    if (flag < 0) {
	out.failure = "CVode returned " + std::to_string(flag) + ": "
		+ lastMessage;
    } else {
	out.ok = true;
	out.y.assign(yData, yData + n);
    }
    long steps = 0;
    CVodeGetNumSteps(mem, &steps);
    out.steps = steps;
    out.nfe = gCalls.rhsCalls;
    out.nje = gCalls.jacCalls;

    CVodeFree(&mem);
    if (fixedPoint != nullptr) {
	SUNNonlinSolFree(fixedPoint);
    }
    if (linear != nullptr) {
	SUNLinSolFree(linear);
    }
    if (matrix != nullptr) {
	SUNMatDestroy(matrix);
    }
    N_VDestroy(atol);
    N_VDestroy(y);
    return out;
}

}   /* namespace */

std::unique_ptr<Harness>
makeCvodeHarness()
{
    return std::make_unique<CvodeHarness>();
}

}   /* namespace bench */

#else /* !KIVRAN_BENCH_HAVE_CVODE */

namespace bench {

std::unique_ptr<Harness>
makeCvodeHarness()
{
    return nullptr;
}

}   /* namespace bench */

#endif
