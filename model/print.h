/*
 * print.h --
 *
 *	A parsed expression, or a derivative built on one, back to Tcl
 *	expression text that evaluates to the same value: integer constants
 *	as integers, every other constant as the shortest double text that
 *	reads back exactly (with a point or an exponent, so that Tcl reads a
 *	double: "0.5", never "1/2"), parentheses where Tcl's precedence needs
 *	them.
 */

#ifndef KIVRAN_MODEL_PRINT_H
#define KIVRAN_MODEL_PRINT_H

#include <string>

#include "model/expr.h"

namespace kivran {
namespace model {

/*
 * Appends the text of node n of expr to out, naming variables by names.
 * Returns false (out then partly written) when the node cannot be
 * written as text that means the same: a non-finite constant, or a
 * variable name that no "$" or "${...}" reference reads back.
 */
bool PrintExpr(const Expr &expr, std::int32_t n, const NameTable &names,
	std::string &out);

/*
 * Appends the shortest text that reads back as exactly value and reads
 * as a double.  Returns false for Inf and NaN, which have no literal.
 */
bool FormatReal(double value, std::string &out);

}   /* namespace model */
}   /* namespace kivran */

#endif /* KIVRAN_MODEL_PRINT_H */
