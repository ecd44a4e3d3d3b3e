/*
 * harness_odeint.cpp --
 *
 *	The Boost.Odeint peer (header-only, libboost-dev): rosenbrock4, a
 *	four-stage Rosenbrock method with a dense ublas Jacobian, for the
 *	stiff problems, and runge_kutta_dopri5, the Dormand-Prince 5(4) pair,
 *	for the non-stiff ones, each under odeint's standard step-size
 *	controller through integrate_adaptive.
 *
 *	Odeint's controllers take one absolute and one relative tolerance:
 *	RTOL = tol and ATOL = tol times the smallest atolScale(i), which is
 *	at least as strict as every component's ATOL of the other solvers.
 *	The banded problem is not run: rosenbrock4 factors a dense 1000 x
 *	1000 matrix with ublas at every step.
 */

#include "harness.h"

#ifdef KIVRAN_BENCH_HAVE_ODEINT

#include <algorithm>
#include <exception>

#include <boost/numeric/odeint.hpp>

namespace bench {

namespace {

namespace odeint = boost::numeric::odeint;
using Vector = boost::numeric::ublas::vector<double>;
using Matrix = boost::numeric::ublas::matrix<double>;

struct OdeintRhs {
    void operator()(const Vector &y, Vector &dydt, double t) const
    {
	++gCalls.rhsCalls;
	gCalls.problem->rhs(t, &y[0], &dydt[0]);
    }
};

/* ublas matrices are row-major; all problems are autonomous. */
struct OdeintJac {
    void operator()(const Vector &y, Matrix &jac, double t, Vector &dfdt) const
    {
	++gCalls.jacCalls;
	const int n = gCalls.problem->neq;
	std::fill(jac.data().begin(), jac.data().end(), 0.0);
	std::fill(dfdt.begin(), dfdt.end(), 0.0);
	const JacobianSink sink = {&jac(0, 0), 0, n, 1};
	gCalls.problem->jac(t, &y[0], sink);
    }
};

class OdeintHarness : public Harness {
public:
    std::string name() const override { return "odeint"; }

    std::string method(const Problem &problem) const override
    {
	return problem.stiff ? "rosenbrock4, dense Jacobian"
			     : "runge_kutta_dopri5";
    }

    SolveOutcome solve(const Problem &problem, double tol) override
    {
	SolveOutcome out;
	if (problem.banded) {
	    out.failure = "not run: dense ublas LU of the whole system";
	    return out;
	}
	gCalls.start(problem);
	const double atol = tol * *std::min_element(problem.atolScale.begin(),
		problem.atolScale.end());
	Vector y(static_cast<std::size_t>(problem.neq));
	std::copy(problem.y0.begin(), problem.y0.end(), y.begin());
	try {
	    if (problem.stiff) {
		out.steps = static_cast<long>(odeint::integrate_adaptive(
			odeint::make_controlled(atol, tol,
				odeint::rosenbrock4<double>()),
			std::make_pair(OdeintRhs(), OdeintJac()), y,
			problem.t0, problem.tEnd, problem.h0Hint));
	    } else {
		out.steps = static_cast<long>(odeint::integrate_adaptive(
			odeint::make_controlled(atol, tol,
				odeint::runge_kutta_dopri5<Vector>()),
			OdeintRhs(), y, problem.t0, problem.tEnd,
			problem.h0Hint));
	    }
	    out.ok = true;
	    out.y.assign(y.begin(), y.end());
	} catch (const std::exception &e) {
	    out.failure = e.what();
	}
	out.nfe = gCalls.rhsCalls;
	out.nje = gCalls.jacCalls;
	return out;
    }
};

}   /* namespace */

std::unique_ptr<Harness>
makeOdeintHarness()
{
    return std::make_unique<OdeintHarness>();
}

}   /* namespace bench */

#else /* !KIVRAN_BENCH_HAVE_ODEINT */

namespace bench {

std::unique_ptr<Harness>
makeOdeintHarness()
{
    return nullptr;
}

}   /* namespace bench */

#endif
