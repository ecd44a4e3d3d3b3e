/*
 * evaluation_mode.cpp --
 *
 *	Whether solvers compile their expressions to native programs, and
 *	how those run.  The module always compiles them, evaluates a
 *	model's derivatives, roots and Jacobian each as one unit with shared
 *	subexpressions, and turns a unit into machine code once it has been
 *	evaluated kGenerateAfter times.  Modules built for the tests only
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

/*
 * Evaluations of a unit before its machine code is made: making it costs
 * about as much as some hundred evaluations by the interpreter, so a unit
 * evaluated fewer times never pays for it.
 */
constexpr long kGenerateAfter = 400;

model::UnitPolicy
EvaluationPolicy()
{
    model::UnitPolicy policy;
#if defined(KIVRAN_ONE_BY_ONE)
    policy.shared = false;
#elif defined(KIVRAN_GENERATE_AT_ONCE)
    policy.generateAfter = 0;
#else
    policy.generateAfter = kGenerateAfter;
#endif
    return policy;
}

}   /* namespace kivran */
