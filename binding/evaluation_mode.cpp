/*
 * evaluation_mode.cpp --
 *
 *	Whether solvers compile their expressions to native programs.  The
 *	module always does; a second module, built for the tests only with
 *	KIVRAN_TCL_PATH_ONLY, evaluates every expression by Tcl, so that the
 *	tests can require both to give the same results.
 */

#include "binding/solver.h"

namespace kivran {

bool
NativeEvaluationBuilt()
{
#ifdef KIVRAN_TCL_PATH_ONLY
    return false;
#else
    return true;
#endif
}

}   /* namespace kivran */
