/*
 * differentiate.h --
 *
 *	Exact partial derivatives of parsed model expressions.  Every
 *	operator and built-in function of the parsed form has its rule:
 *	comparisons and logic are piecewise constant (derivative 0), ?: is
 *	differentiated by its branches, abs, min and max by the argument they
 *	pick, ceil and floor are piecewise constant.  The derivative is built
 *	as new nodes of the same Expr, sharing the model's subexpressions (the
 *	u and v of u'v + uv'), through folding constructors that fold
 *	constants in real arithmetic, drop structural zeros and ones and keep
 *	every division the derivative introduces a real one.
 *
 *	A constant of the model keeps its Tcl type (an integer stays one, so
 *	the printed derivative computes with it as the model did); a constant
 *	that differentiation produces is a real number, d/dx ($x/2) = 0.5.
 */

#ifndef KIVRAN_MODEL_DIFFERENTIATE_H
#define KIVRAN_MODEL_DIFFERENTIATE_H

#include <cstdint>

#include "model/builtins.h"
#include "model/expr.h"

namespace kivran {
namespace model {

/*
 * Types the nodes of a freshly parsed expression for differentiation:
 * the parser types other variables as doubles, but a derivative must
 * stay right when they hold integers (d/dx $k*$x/$m is $k/$m, which
 * would be integer division), so they are typed as possibly integers
 * here.  Call once before Differentiate.
 */
void PrepareForDifferentiation(Expr &expr);

/*
 * Appends to expr the nodes of the partial derivative of the expression
 * at expr.root with respect to state variable `state` (0-based), and
 * returns the node of that derivative.  Every function the derivative
 * calls that the model did not call at the same place (cos for sin, sqrt
 * for asin, ...) is added to *introduced, so that the caller can check
 * that the caller's namespace resolves it to the built-in.
 */
std::int32_t Differentiate(Expr &expr, std::int32_t state,
	FuncMask *introduced);

/*
 * Appends to expr the folded sum of coefficients[i] * terms[i] for i <
 * count, plus extra (0 for none), built by the same folding constructors
 * as derivatives: zero products are left out, unit coefficients drop
 * and negative ones become subtractions.  Returns the node of the sum.
 */
std::int32_t LinearCombination(Expr &expr, const std::int32_t *coefficients,
	const std::int32_t *terms, int count, std::int32_t extra);

/* True when node n is a constant whose value is 0. */
bool IsZeroNode(const Expr &expr, std::int32_t n);

}   /* namespace model */
}   /* namespace kivran */

#endif /* KIVRAN_MODEL_DIFFERENTIATE_H */
