/*
 * robertson_native.cpp --
 *
 *	A native program that calls the Kivran integrator through its
 *	exported interface alone: the Robertson chemical kinetics problem
 *
 *	    y1' = -0.04 y1 + 1e4 y2 y3
 *	    y2' =  0.04 y1 - 1e4 y2 y3 - 3e7 y2^2
 *	    y3' =                        3e7 y2^2,     y(0) = (1, 0, 0),
 *
 *	with two root functions, g1 = y1 - 1e-4 and g2 = y3 - 0.01, from
 *	t = 0 to 4e10 with outputs at 0.4, 4, 40, ...  It prints the
 *	solution at each output and at each root, then the counters, and
 *	checks the solution at t = 40 against reference values (exit status
 *	1 when it is off).
 *
 *	The integrator keeps its state in three blocks that the caller owns
 *	and binds to the thread's slots around the calls; it records its
 *	messages in a Tcl string object.  So the program creates an
 *	interpreter, lets Kivran_Init bind the library to it, and binds the
 *	blocks with kivran::ScopedBinding.
 */

#include <cmath>
#include <cstdio>
#include <vector>

#include <tcl.h>

#include "kivran/odesolv.h"

namespace {

/* f(t, y) of the Robertson problem. */
void
robertson(int *, double *, double *y, double *ydot)
{
    ydot[0] = -0.04 * y[0] + 1.0e4 * y[1] * y[2];
    ydot[2] = 3.0e7 * y[1] * y[1];
    ydot[1] = -ydot[0] - ydot[2];
}

/* Its Jacobian, stored column-major with leading dimension *nrowpd. */
void
robertsonJacobian(int *, double *, double *y, int *, int *, double *pd,
	int *nrowpd)
{
    const int ld = *nrowpd;
    pd[0 + 0 * ld] = -0.04;
    pd[0 + 1 * ld] = 1.0e4 * y[2];
    pd[0 + 2 * ld] = 1.0e4 * y[1];
    pd[1 + 0 * ld] = 0.04;
    pd[1 + 1 * ld] = -1.0e4 * y[2] - 6.0e7 * y[1];
    pd[1 + 2 * ld] = -1.0e4 * y[1];
    pd[2 + 1 * ld] = 6.0e7 * y[1];
}

/* The root functions. */
void
roots(int *, double *, double *y, int *, double *g)
{
    g[0] = y[0] - 1.0e-4;
    g[1] = y[2] - 1.0e-2;
}

}   /* namespace */

int
main(int, char **argv)
{
    Tcl_FindExecutable(argv[0]);
    Tcl_Interp *interp = Tcl_CreateInterp();
    if (Kivran_Init(interp) != TCL_OK) {
	std::fprintf(stderr, "Kivran_Init: %s\n", Tcl_GetStringResult(interp));
	return 1;
    }

    int status = 0;
    {
	/* The three state blocks, zeroed, and the message object. */
	IntegratorState is{};
	SwitchingState ss{};
	RootState rs{};
	Tcl_Obj *messages = Tcl_NewObj();
	Tcl_IncrRefCount(messages);
	kivran::ScopedBinding binding(&is, &ss, &rs, messages);

	int neq = 3, ng = 2;
	std::vector<double> y = {1.0, 0.0, 0.0};
	double t = 0.0, tout = 0.4;
	int itol = 2;
	double rtol = 1.0e-6;
	std::vector<double> atol = {1.0e-8, 1.0e-14, 1.0e-8};
	int itask = ODESOLV_ITASK_NORMAL, istate = ODESOLV_ISTATE_START;
	int iopt = 0, jt = ODESOLV_JT_FULL_USER;
	/* Work arrays long enough for both methods (ML, MU unused here). */
	int ml = 0, mu = 0;
	int lrw = OdesolvLenrw(&neq, &ng, &jt, &ml, &mu);
	int liw = OdesolvLeniw(&neq);
	std::vector<double> rwork(static_cast<std::size_t>(lrw), 0.0);
	std::vector<int> iwork(static_cast<std::size_t>(liw), 0);
	int rootFlags[2] = {0, 0};
	const double reference[3] = {0.715827068719, 9.18553476455e-06,
		0.284163745746};

	for (int out = 0; out < 12 && status == 0;) {
	    OdesolvDlsodar(robertson, &neq, y.data(), &t, &tout, &itol, &rtol,
		    atol.data(), &itask, &istate, &iopt, rwork.data(), &lrw,
		    iwork.data(), &liw, robertsonJacobian, &jt, roots, &ng,
		    rootFlags);
	    switch (istate) {
	    case ODESOLV_ISTATE_CONTINUE:
		std::printf("At t = %12.4e   y = %14.6e %14.6e %14.6e\n", t,
			y[0], y[1], y[2]);
		if (tout == 40.0) {
		    for (int i = 0; i < 3; ++i) {
			if (std::fabs(y[static_cast<std::size_t>(i)]
				    - reference[i])
				> 1.0e-4 * reference[i]) {
			    std::fprintf(stderr, "y%d at t = 40 is off\n",
				    i + 1);
			    status = 1;
			}
		    }
		}
		tout *= 10.0;
		++out;
		break;
	    case ODESOLV_ISTATE_CHANGED:
		std::printf("     Root found at t = %12.4e   flags = %d %d"
			"   y = %14.6e %14.6e %14.6e\n", t, rootFlags[0],
			rootFlags[1], y[0], y[1], y[2]);
		istate = ODESOLV_ISTATE_CONTINUE;
		break;
	    default:
		std::fprintf(stderr, "Error halt: ISTATE = %d\n%s", istate,
			Tcl_GetString(messages));
		status = 1;
		break;
	    }
	}

	std::printf("No. steps = %d   No. f-s = %d   No. J-s = %d   "
		    "No. g-s = %d\n",
		iwork[ODESOLV_IW_NST - 1], iwork[ODESOLV_IW_NFE - 1],
		iwork[ODESOLV_IW_NJE - 1], iwork[ODESOLV_IW_NGE - 1]);
	std::printf("Last method switch at t = %g\n",
		rwork[ODESOLV_RW_TSW - 1]);
	Tcl_DecrRefCount(messages);
    }
    Tcl_DeleteInterp(interp);
    return status;
}
