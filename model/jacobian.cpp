/*
 * jacobian.cpp --
 *
 *	The symbolic Jacobian of a whole model (see jacobian.h): parse each
 *	derivative expression, differentiate it with respect to the state
 *	variables it mentions, check that every function a derivative calls
 *	is the built-in in the caller's namespace, and print the entries.
 */

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/builtins.h"
#include "model/differentiate.h"
#include "model/expr.h"
#include "model/jacobian.h"
#include "model/print.h"

namespace kivran {
namespace model {
namespace {

/* Text of a structurally zero entry, shared by all of them. */
const char *const zeroEntry = "0.0";

/*
 *----------------------------------------------------------------------
 *
 * EntryText --
 *
 *	The printed derivative.  A constant entry is written as a double
 *	even where it is one of the model's integer constants (d/dx 3*$x is
 *	"3.0"), so that a script computing with the entry gets real
 *	arithmetic.  false when no text means the same.
 *
 *----------------------------------------------------------------------
 */

bool
EntryText(const Expr &expr, std::int32_t n, const NameTable &names,
	std::string &text)
{
    const Node &node = expr.At(n);
    if (node.op == Op::Const) {
	return FormatReal(node.value, text);
    }
    return PrintExpr(expr, n, names, text);
}

/*
 *----------------------------------------------------------------------
 *
 * RowOf --
 *
 *	Differentiates one parsed expression and fills entries (neq slots,
 *	all the shared zero on entry) with new objects for the mentioned
 *	variables; adds the functions the row relies on to *functions.
 *	Returns false with the failure filled in.
 *
 *----------------------------------------------------------------------
 */

bool
RowOf(Tcl_Interp *interp, Expr &expr, const NameTable &names,
	const std::unordered_set<std::string> &stateSet,
	std::vector<char> &seen, std::vector<Tcl_Obj *> &entries,
	JacobianFailure *failure, FuncMask *functions)
{
    if (MayAliasState(expr, stateSet)) {
	RefuseAlias(failure);
	return false;
    }
    std::vector<std::int32_t> states;
    MentionedStates(expr, seen, states);
    PrepareForDifferentiation(expr);

    FuncMask called = CalledFunctions(expr);
    std::vector<std::int32_t> derivatives;
    for (std::int32_t state : states) {
	derivatives.push_back(Differentiate(expr, state, &called));
    }
    if (!AllBuiltIn(interp, called, failure)) {
	return false;
    }
    *functions |= called;

    for (std::size_t i = 0; i < states.size(); i++) {
	std::string text;
	if (!EntryText(expr, derivatives[i], names, text)) {
	    RefuseNoText(failure);
	    return false;
	}
	entries[static_cast<std::size_t>(states[i])] = Tcl_NewStringObj(
		text.data(), static_cast<Tcl_Size>(text.size()));
    }
    return true;
}

/* Releases the rows built so far. */
void
DropRows(std::vector<Tcl_Obj *> &rows)
{
    for (Tcl_Obj *row : rows) {
	Tcl_DecrRefCount(row);
    }
    rows.clear();
}

}   /* namespace */

std::string
WithoutGlobalPrefix(const std::string &name)
{
    std::size_t begin = 0;
    while (begin < name.size() && name[begin] == ':') {
	begin++;
    }
    return name.substr(begin >= 2 ? begin : 0);
}

bool
MayAliasState(const Expr &expr, const std::unordered_set<std::string> &states)
{
    for (const std::string &name : expr.vars) {
	if (states.count(WithoutGlobalPrefix(name)) != 0) {
	    return true;
	}
    }
    return false;
}

void
DescribeRefusal(Refusal refusal, JacobianFailure *failure)
{
    failure->problem = DiffProblem::Refused;
    failure->refusal = refusal;
}

void
MentionedStates(const Expr &expr, std::vector<char> &seen,
	std::vector<std::int32_t> &states)
{
    states.clear();
    for (std::size_t n = 1; n < expr.nodes.size(); n++) {
	const Node &node = expr.nodes[n];
	if (node.op == Op::State && !seen[static_cast<std::size_t>(node.index)]) {
	    seen[static_cast<std::size_t>(node.index)] = 1;
	    states.push_back(node.index);
	}
    }
    std::sort(states.begin(), states.end());
    for (std::int32_t state : states) {
	seen[static_cast<std::size_t>(state)] = 0;
    }
}

/*
 * The derivatives call the model's functions again and some of their
 * own (cos for sin): each must be the built-in of the namespace.
 */
bool
AllBuiltIn(Tcl_Interp *interp, FuncMask called, JacobianFailure *failure)
{
    FuncMask foreign = ForeignFunctions(interp, called);
    if (foreign == 0) {
	return true;
    }
    for (int f = 0; f < static_cast<int>(Func::Count); f++) {
	if (foreign & MaskOf(static_cast<Func>(f))) {
	    failure->function = Builtin(static_cast<Func>(f)).name;
	    break;
	}
    }
    failure->problem = DiffProblem::NotBuiltIn;
    return false;
}

void
RefuseAlias(JacobianFailure *failure)
{
    failure->problem = DiffProblem::Alias;
}

void
RefuseNoText(JacobianFailure *failure)
{
    failure->problem = DiffProblem::NoText;
}

Tcl_Obj *
BuildJacobian(Tcl_Interp *interp, Tcl_Size neq, Tcl_Obj *const *elems,
	const char *indVarName, JacobianFailure *failure, FuncMask *functions)
{
    FuncMask relied = 0;
    std::size_t count = static_cast<std::size_t>(neq);
    NameTable names;
    names.indVarName = indVarName;
    names.stateNames.reserve(count);
    std::unordered_set<std::string> stateSet;
    for (std::size_t i = 0; i < count; i++) {
	names.stateNames.emplace_back(Tcl_GetString(elems[2 * i]));
	stateSet.insert(WithoutGlobalPrefix(names.stateNames.back()));
    }

    Tcl_Obj *zero = Tcl_NewStringObj(zeroEntry, -1);
    Tcl_IncrRefCount(zero);
    std::vector<char> seen(count, 0);
    std::vector<Tcl_Obj *> entries(count, zero);
    std::vector<Tcl_Obj *> rows;
    rows.reserve(count);
    bool ok = true;
    for (std::size_t j = 0; j < count && ok; j++) {
	Tcl_Obj *expression = elems[2 * j + 1];
	Expr expr;
	ParseResult parsed = ParseExpression(interp, expression, names, &expr);
	if (parsed.refusal != Refusal::None) {
	    DescribeRefusal(parsed.refusal, failure);
	    ok = false;
	} else {
	    ok = RowOf(interp, expr, names, stateSet, seen, entries, failure,
		    &relied);
	}
	if (ok) {
	    Tcl_Obj *row = Tcl_NewListObj(neq, entries.data());
	    Tcl_IncrRefCount(row);
	    rows.push_back(row);
	} else {
	    failure->expression = expression;
	}
	/* The row holds its entries now (or they were never used). */
	for (Tcl_Obj *&entry : entries) {
	    if (entry != zero) {
		if (!ok) {
		    Tcl_IncrRefCount(entry);
		    Tcl_DecrRefCount(entry);
		}
		entry = zero;
	    }
	}
    }

    Tcl_Obj *result = nullptr;
    if (ok) {
	result = Tcl_NewListObj(neq, rows.data());
	if (functions != nullptr) {
	    *functions = relied;
	}
    }
    DropRows(rows);
    Tcl_DecrRefCount(zero);
    return result;
}

}   /* namespace model */
}   /* namespace kivran */
