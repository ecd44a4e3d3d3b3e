/*
 * evaluation_mode.cpp --
 *
 *	Whether solvers compile their expressions to native programs, and
 *	how those run.  The module always compiles them, evaluates a
 *	model's derivatives, roots and Jacobian each as one unit with shared
 *	subexpressions, and turns a unit into machine code once its
 *	interpretation has taken as long as generating the code is expected
 *	to (model/unit.h).  Modules built for the tests only
 *	pin one way each, so that the tests can require all to give the same
 *	results: KIVRAN_TCL_PATH_ONLY evaluates every expression by Tcl,
 *	KIVRAN_ONE_BY_ONE runs each expression's own program (no units), and
 *	KIVRAN_GENERATE_AT_ONCE makes the machine code at the first
 *	evaluation.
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

model::UnitPolicy
EvaluationPolicy()
{
    model::UnitPolicy policy;
#if defined(KIVRAN_ONE_BY_ONE)
    policy.shared = false;
#elif defined(KIVRAN_GENERATE_AT_ONCE)
    policy.tiering = model::Tiering::AtOnce;
#else
    policy.tiering = model::Tiering::WhenPaid;
#endif
    return policy;
}

}   /* namespace kivran */
