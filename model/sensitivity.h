/*
 * sensitivity.h --
 *
 *	The forward sensitivity equations of a model, as model text.  For a
 *	parameter p (a variable the model reads that is no state variable)
 *	the sensitivities s_p = dy/dp obey s_p' = J s_p + df/dp, s_p(0) = 0;
 *	for a state variable's initial value the same equation holds without
 *	the df/dp term and with s(0) the unit vector.  Both J and df/dp come
 *	exact from the differentiator, so the augmented model is a plain
 *	model that a solver integrates with the state, under the same error
 *	control.
 *
 *	The augmented unknowns follow the model's: for each parameter in the
 *	order given, each state variable in model order, named
 *	arrayName(y,p).  Their Jacobian is block lower triangular: the
 *	model's J on the diagonal of every block row, the derivatives of
 *	J s_p + df/dp with respect to the state in the first block column.
 */

#ifndef KIVRAN_MODEL_SENSITIVITY_H
#define KIVRAN_MODEL_SENSITIVITY_H

#include <string>
#include <vector>

#include "model/jacobian.h"
#include "tclutil/tcl_compat.h"

namespace kivran {
namespace model {

/*
 * What is wrong with a sensitivity request (None: nothing); the command
 * layer words the message and error code of each (binding/messages.h).
 */
enum class SensitivityProblem {
    None,
    Repeated,		/* a parameter named twice */
    Unused,		/* neither a state variable nor read by the model */
    IndependentVariable,	/* the independent variable named */
    Alias,		/* the model reads the parameter under another name */
    ArrayClash,		/* the array name is a variable of the model */
    Differentiation	/* the differentiator refuses an expression */
};

/* Why a model has no sensitivity equations. */
struct SensitivityFailure {
    SensitivityProblem problem = SensitivityProblem::None;
    std::string name;		/* the parameter or variable concerned */
    std::string other;		/* Alias: the name the model reads */
    JacobianFailure refusal;	/* Differentiation: the refusal */
};

/*
 * Builds the augmented model of the model whose 2*neq elements (name,
 * expression, ...) are given: those elements first, then one pair
 * {arrayName(y,p) expression} for each parameter and state variable.
 * indVarName names the independent variable; function names resolve in
 * the interpreter's current namespace.  Returns a new list object (no
 * reference held) or null with *failure filled in.  Runs no script, sets
 * no variable and leaves the interpreter result as it was.
 */
Tcl_Obj *BuildSensitivities(Tcl_Interp *interp, Tcl_Size neq,
	Tcl_Obj *const *elems, const char *indVarName,
	const std::vector<std::string> &parameters,
	const std::string &arrayName, SensitivityFailure *failure);

}   /* namespace model */
}   /* namespace kivran */

#endif /* KIVRAN_MODEL_SENSITIVITY_H */
