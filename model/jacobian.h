/*
 * jacobian.h --
 *
 *	The symbolic Jacobian of a model: every derivative expression parsed,
 *	differentiated with respect to each state variable it mentions, and
 *	printed as Tcl expression text, in the shape that a solver's Jacobian
 *	takes (a list of neq rows, row j the partial derivatives of the j-th
 *	derivative expression with respect to each state variable in model
 *	order).  Entries for variables an expression does not mention are a
 *	shared "0.0"; the work is proportional to the variables each
 *	expression mentions, not to neq squared.
 */

#ifndef KIVRAN_MODEL_JACOBIAN_H
#define KIVRAN_MODEL_JACOBIAN_H

#include "tclutil/tcl_compat.h"

namespace kivran {
namespace model {

/* Why a model has no symbolic Jacobian. */
struct JacobianFailure {
    Tcl_Obj *expression = nullptr;	/* the expression refused (not held) */
    const char *reason = nullptr;	/* what in it, for the message */
    const char *code = nullptr;	/* last word of the error code */
    const char *function = nullptr;	/* the function concerned, or null */
};

/*
 * Builds the Jacobian of the model whose 2*neq elements (name,
 * expression, ...) are given, with indVarName naming the independent
 * variable; function names resolve in the interpreter's current
 * namespace.  Returns a new list object (no reference held) or null with
 * *failure filled in.  Runs no script and leaves the interpreter result
 * as it was.
 */
Tcl_Obj *BuildJacobian(Tcl_Interp *interp, Tcl_Size neq,
	Tcl_Obj *const *elems, const char *indVarName,
	JacobianFailure *failure);

/*
 * Sets the interpreter result and error code for a failure:
 *	cannot differentiate "expr": reason
 * with the error code {KIVRAN JACOBIAN code}.
 */
void SetJacobianError(Tcl_Interp *interp, const JacobianFailure &failure);

}   /* namespace model */
}   /* namespace kivran */

#endif /* KIVRAN_MODEL_JACOBIAN_H */
