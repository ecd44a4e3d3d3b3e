/*
 * harness_gsl.cpp --
 *
 *	The GSL odeiv2 peer, through its public driver interface: msbdf (the
 *	variable-order BDF method, dense Jacobian only) for the stiff problems
 *	and rk8pd (explicit Runge-Kutta 8(7)) for the non-stiff ones.  Two
 *	other steppers serve the reference solutions: bsimp (semi-implicit
 *	extrapolation) and rk8pd on a stiff problem.
 *
 *	The error control is the scaled one with a_y = 1, a_dydt = 0 and
 *	scale_abs = atolScale, so that each component's tolerance is
 *	tol*atolScale(i) + tol*|y(i)|, as for the other solvers.
 */

#include "harness.h"

#ifdef KIVRAN_BENCH_HAVE_GSL

#include <algorithm>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_odeiv2.h>

namespace bench {

namespace {

int
gslRhs(double t, const double y[], double f[], void *)
{
    ++gCalls.rhsCalls;
    gCalls.problem->rhs(t, y, f);
    return GSL_SUCCESS;
}

/* dfdy is row-major and not cleared by the library; all problems are
 * autonomous, so df/dt is 0. */
int
gslJac(double t, const double y[], double *dfdy, double dfdt[], void *)
{
    ++gCalls.jacCalls;
    const int n = gCalls.problem->neq;
    std::fill(dfdy, dfdy + static_cast<std::ptrdiff_t>(n) * n, 0.0);
    std::fill(dfdt, dfdt + n, 0.0);
    const JacobianSink sink = {dfdy, 0, n, 1};
    gCalls.problem->jac(t, y, sink);
    return GSL_SUCCESS;
}

class GslHarness : public Harness {
public:
    explicit GslHarness(GslMethod method) : method_(method)
    {
	/* The default handler aborts the process on a failed step. */
	gsl_set_error_handler_off();
    }

    std::string name() const override
    {
	switch (method_) {
	case GslMethod::Standard:
	    return "gsl";
	case GslMethod::Extrapolation:
	    return "gsl-bsimp";
	case GslMethod::ExplicitRk:
	    return "gsl-rk8pd";
	}
	return "gsl";
    }

    std::string method(const Problem &problem) const override
    {
	const gsl_odeiv2_step_type *type = stepper(problem);
	if (type == gsl_odeiv2_step_msbdf) {
	    return "msbdf, dense Jacobian";
	}
	if (type == gsl_odeiv2_step_bsimp) {
	    return "bsimp, dense Jacobian";
	}
	return "rk8pd";
    }

    SolveOutcome solve(const Problem &problem, double tol) override;

private:
    const gsl_odeiv2_step_type *stepper(const Problem &problem) const
    {
	switch (method_) {
	case GslMethod::Standard:
	    return problem.stiff ? gsl_odeiv2_step_msbdf
				 : gsl_odeiv2_step_rk8pd;
	case GslMethod::Extrapolation:
	    return gsl_odeiv2_step_bsimp;
	case GslMethod::ExplicitRk:
	    return gsl_odeiv2_step_rk8pd;
	}
	return gsl_odeiv2_step_rk8pd;
    }

    GslMethod method_;
};

SolveOutcome
GslHarness::solve(const Problem &problem, double tol)
{
    SolveOutcome out;
    gCalls.start(problem);
    gsl_odeiv2_system system = {gslRhs, gslJac,
	    static_cast<size_t>(problem.neq), nullptr};
    gsl_odeiv2_driver *driver = gsl_odeiv2_driver_alloc_scaled_new(&system,
	    stepper(problem), problem.h0Hint, tol, tol, 1.0, 0.0,
	    problem.atolScale.data());
    std::vector<double> y = problem.y0;
    double t = problem.t0;
    const int status = gsl_odeiv2_driver_apply(driver, &t, problem.tEnd,
	    y.data());
    if (status != GSL_SUCCESS) {
	out.failure = std::string("driver_apply: ") + gsl_strerror(status);
    } else {
	out.ok = true;
	out.y = y;
    }
    out.steps = static_cast<long>(driver->e->count);
    out.nfe = gCalls.rhsCalls;
    out.nje = gCalls.jacCalls;
    gsl_odeiv2_driver_free(driver);
    return out;
}

}   /* namespace */

std::unique_ptr<Harness>
makeGslHarness(GslMethod method)
{
    return std::make_unique<GslHarness>(method);
}

}   /* namespace bench */

#else /* !KIVRAN_BENCH_HAVE_GSL */

namespace bench {

std::unique_ptr<Harness>
makeGslHarness(GslMethod)
{
    return nullptr;
}

}   /* namespace bench */

#endif
