/*
 * harness_kivran.cpp --
 *
 *	Our solver, called the way a native program calls it: an interpreter
 *	of this process provides the per-thread slots, a fresh set of zeroed
 *	state blocks is bound with kivran::ScopedBinding for each solve, the
 *	work arrays are sized from the documented length formulas, and
 *	OdesolvDlsodar runs with ITASK 1 to tEnd, with the analytic Jacobian
 *	in full (JT 1) or band (JT 4) storage.  The non-stiff problems get the
 *	same arguments: the driver starts with Adams and switches by itself.
 */

#include "harness.h"

#include <algorithm>

#include <tcl.h>

#include "kivran/odesolv.h"

namespace bench {

bool initKivranStubs(Tcl_Interp *interp);	/* stubs_init.cpp */

namespace {

Tcl_Interp *gInterp = nullptr;

void
kivranRhs(int *, double *t, double *y, double *ydot)
{
    ++gCalls.rhsCalls;
    gCalls.problem->rhs(*t, y, ydot);
}

/*
 * The driver zeroes JACOUT first.  Full storage: (i, j) at i + j*JACLEAD;
 * band storage: (i, j) at row i - j + MU of column j, leading dimension
 * JACLEAD (all 0-based here).
 */
void
kivranJac(int *, double *t, double *y, int *, int *mu, double *jacOut,
	int *jacLead)
{
    ++gCalls.jacCalls;
    const std::ptrdiff_t ld = *jacLead;
    JacobianSink sink = {jacOut, 0, 1, ld};
    if (gCalls.problem->banded) {
	sink = {jacOut, *mu, 1, ld - 1};
    }
    gCalls.problem->jac(*t, y, sink);
}

/* Never called: the problems have no root functions (NG = 0). */
void
kivranNoRoots(int *, double *, double *, int *, double *)
{
}

class KivranHarness : public Harness {
public:
    std::string name() const override { return "kivran"; }

    std::string method(const Problem &problem) const override
    {
	return problem.banded ? "Adams/BDF switching, band Jacobian (JT 4)"
			      : "Adams/BDF switching, full Jacobian (JT 1)";
    }

    SolveOutcome solve(const Problem &problem, double tol) override;
};

SolveOutcome
KivranHarness::solve(const Problem &problem, double tol)
{
    SolveOutcome out;
    gCalls.start(problem);
    int neq = problem.neq;
    const long n = neq;

    /* Lengths for both methods: Adams needs 20 + 16n; BDF 22 + 9n plus the
     * matrix, n*n full or (2*ML + MU + 1)*n band. */
    long bdf = 22 + 9 * n + n * n;
    if (problem.banded) {
	bdf = 22 + (2L * problem.ml + problem.mu + 10) * n;
    }
    int lrw = static_cast<int>(std::max(20 + 16 * n, bdf));
    int liw = static_cast<int>(20 + n);
    std::vector<double> rwork(static_cast<std::size_t>(lrw), 0.0);
    std::vector<int> iwork(static_cast<std::size_t>(liw), 0);
    iwork[ODESOLV_IW_MXSTEP - 1] = 10000000;
    int jt = problem.jac != nullptr ? ODESOLV_JT_FULL_USER
	    : ODESOLV_JT_FULL_DQ;
    rwork[ODESOLV_RW_H0 - 1] = problem.kivranH0;
    if (problem.banded) {
	jt = ODESOLV_JT_BAND_USER;
	iwork[ODESOLV_IW_ML - 1] = problem.ml;
	iwork[ODESOLV_IW_MU - 1] = problem.mu;
    }

    std::vector<double> y = problem.y0;
    std::vector<double> atol(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < atol.size(); ++i) {
	atol[i] = tol * problem.atolScale[i];
    }
    double rtol = tol;
    double t = problem.t0;
    double tout = problem.tEnd;
    int itol = 2;
    int itask = ODESOLV_ITASK_NORMAL;
    int istate = ODESOLV_ISTATE_START;
    int iopt = 1;
    int ng = 0;
    int rootFlags = 0;

    IntegratorState is{};
    SwitchingState ss{};
    RootState rs{};
    kivran::ScopedBinding binding(&is, &ss, &rs);
    OdesolvDlsodar(kivranRhs, &neq, y.data(), &t, &tout, &itol, &rtol,
	    atol.data(), &itask, &istate, &iopt, rwork.data(), &lrw,
	    iwork.data(), &liw, kivranJac, &jt, kivranNoRoots, &ng,
	    &rootFlags);
    if (istate != ODESOLV_ISTATE_CONTINUE) {
	out.failure = "ISTATE " + std::to_string(istate) + ": "
		+ binding.messageText();
    } else {
	out.ok = true;
	out.y = y;
    }
    out.steps = iwork[ODESOLV_IW_NST - 1];
    out.nfe = gCalls.rhsCalls;
    out.nje = gCalls.jacCalls;
    return out;
}

}   /* namespace */

/*
 * The driver finds its state through the Tcl library's thread data, so the
 * process needs an interpreter, and the static archive's stubs table must
 * be bound to it.
 */
bool
initKivranRuntime()
{
    if (gInterp != nullptr) {
	return true;
    }
    Tcl_FindExecutable(nullptr);
    gInterp = Tcl_CreateInterp();
    return initKivranStubs(gInterp);
}

std::unique_ptr<Harness>
makeKivranHarness()
{
    return std::make_unique<KivranHarness>();
}

}   /* namespace bench */
