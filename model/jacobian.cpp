/*
 * jacobian.cpp --
 *
 *	The symbolic Jacobian of a whole model (see jacobian.h): parse each
 *	derivative expression, differentiate it with respect to the state
 *	variables it mentions, check that every function a derivative calls
 *	is the built-in in the caller's namespace, and print the entries.
 */

#include <algorithm>
#include <cmath>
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
 *	Differentiates one parsed expression, the derivative of state row,
 *	and appends to out an entry for each state variable it mentions;
 *	adds the functions the row relies on to *functions.  Returns false
 *	with the failure filled in.
 *
 *----------------------------------------------------------------------
 */

bool
RowOf(Tcl_Interp *interp, Expr &expr, std::int32_t row,
	const NameTable &names,
	const std::unordered_set<std::string> &stateSet,
	std::vector<char> &seen, SparseJacobian *out,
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
	out->Add(row, states[i], Tcl_NewStringObj(text.data(),
		static_cast<Tcl_Size>(text.size())));
    }
    return true;
}

/* Whether a Jacobian word reads as the number +0 (0, 0.0, 0e5 ...). */
bool
LiterallyZero(Tcl_Obj *word)
{
    double value = 1.0;
    return Tcl_GetDoubleFromObj(nullptr, word, &value) == TCL_OK
	    && value == 0.0 && !std::signbit(value);
}

}   /* namespace */

void
ModelNames(Tcl_Size neq, Tcl_Obj *const *elems, const char *indVarName,
	NameTable *names, std::unordered_set<std::string> *stateSet)
{
    std::size_t count = static_cast<std::size_t>(neq);
    names->indVarName = indVarName;
    names->stateNames.reserve(count);
    for (std::size_t i = 0; i < count; i++) {
	names->stateNames.emplace_back(Tcl_GetString(elems[2 * i]));
	stateSet->insert(WithoutGlobalPrefix(names->stateNames.back()));
    }
}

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

SparseJacobian::~SparseJacobian()
{
    for (const JacobianText &entry : entries) {
	Tcl_DecrRefCount(entry.expression);
    }
}

void
SparseJacobian::Add(std::int32_t row, std::int32_t col, Tcl_Obj *expression)
{
    Tcl_IncrRefCount(expression);
    entries.push_back(JacobianText{row, col, expression});
}

bool
BuildSparseJacobian(Tcl_Interp *interp, Tcl_Size neq, Tcl_Obj *const *elems,
	const char *indVarName, SparseJacobian *out, JacobianFailure *failure,
	FuncMask *functions)
{
    FuncMask relied = 0;
    NameTable names;
    std::unordered_set<std::string> stateSet;
    ModelNames(neq, elems, indVarName, &names, &stateSet);
    out->neq = static_cast<std::int32_t>(neq);
    std::vector<char> seen(static_cast<std::size_t>(neq), 0);
    for (Tcl_Size j = 0; j < neq; j++) {
	Tcl_Obj *expression = elems[2 * j + 1];
	Expr expr;
	ParseResult parsed = ParseExpression(interp, expression, names, &expr);
	bool ok = false;
	if (parsed.refusal != Refusal::None) {
	    DescribeRefusal(parsed.refusal, failure);
	} else {
	    ok = RowOf(interp, expr, static_cast<std::int32_t>(j), names,
		    stateSet, seen, out, failure, &relied);
	}
	if (!ok) {
	    failure->expression = expression;
	    for (const JacobianText &entry : out->entries) {
		Tcl_DecrRefCount(entry.expression);
	    }
	    out->entries.clear();
	    return false;
	}
    }
    if (functions != nullptr) {
	*functions = relied;
    }
    return true;
}

void
PatternOfEntries(const SparseJacobian &jacobian, Pattern *out)
{
    std::vector<PatternEntry> entries;
    entries.reserve(jacobian.entries.size());
    for (const JacobianText &entry : jacobian.entries) {
	entries.emplace_back(entry.row, entry.col);
    }
    out->Assign(jacobian.neq, entries);
}

void
PatternOfReads(Tcl_Interp *interp, Tcl_Size neq, Tcl_Obj *const *elems,
	const char *indVarName, Pattern *out)
{
    std::size_t count = static_cast<std::size_t>(neq);
    NameTable names;
    std::unordered_set<std::string> stateSet;
    ModelNames(neq, elems, indVarName, &names, &stateSet);
    std::vector<char> seen(count, 0);
    std::vector<std::int32_t> states;
    std::vector<PatternEntry> entries;
    std::vector<std::int32_t> fullRows;
    for (std::size_t j = 0; j < count; j++) {
	Expr expr;
	ParseResult parsed = ParseExpression(interp, elems[2 * j + 1], names,
		&expr);
	if (!parsed.complete || parsed.scriptHazard
		|| MayAliasState(expr, stateSet)) {
	    /*
	     * A row that may read anything is only noted here: its n
	     * entries are listed once the model is known not to have so
	     * many such rows that all is unknown, so a large model of
	     * such rows costs its size, not a quarter of n squared.
	     */
	    fullRows.push_back(static_cast<std::int32_t>(j));
	    if (fullRows.size() * 4 > count) {
		out->SetUnknown(static_cast<std::int32_t>(neq));
		return;
	    }
	    continue;
	}
	MentionedStates(expr, seen, states);
	for (std::int32_t state : states) {
	    entries.emplace_back(static_cast<std::int32_t>(j), state);
	}
    }
    for (std::int32_t row : fullRows) {
	for (std::size_t i = 0; i < count; i++) {
	    entries.emplace_back(row, static_cast<std::int32_t>(i));
	}
    }
    out->Assign(static_cast<std::int32_t>(neq), entries);
}

void
PatternOfRows(Tcl_Obj *rows, Tcl_Size neq, Pattern *out)
{
    Tcl_Size rowCount = 0;
    Tcl_Obj **rowObjs = nullptr;
    if (Tcl_ListObjGetElements(nullptr, rows, &rowCount, &rowObjs) != TCL_OK
	    || rowCount != neq) {
	out->SetUnknown(static_cast<std::int32_t>(neq));
	return;
    }
    /* Held: reading a row as a list must not free the row array. */
    std::vector<Tcl_Obj *> held(rowObjs, rowObjs + rowCount);
    for (Tcl_Obj *row : held) {
	Tcl_IncrRefCount(row);
    }
    std::vector<PatternEntry> entries;
    bool ok = true;
    for (std::size_t j = 0; j < held.size() && ok; j++) {
	Tcl_Size count = 0;
	Tcl_Obj **elems = nullptr;
	ok = Tcl_ListObjGetElements(nullptr, held[j], &count, &elems) == TCL_OK
		&& count == neq;
	for (Tcl_Size i = 0; ok && i < count; i++) {
	    if (!LiterallyZero(elems[i])) {
		entries.emplace_back(static_cast<std::int32_t>(j),
			static_cast<std::int32_t>(i));
	    }
	}
    }
    for (Tcl_Obj *row : held) {
	Tcl_DecrRefCount(row);
    }
    if (ok) {
	out->Assign(static_cast<std::int32_t>(neq), entries);
    } else {
	out->SetUnknown(static_cast<std::int32_t>(neq));
    }
}

Tcl_Obj *
BuildJacobian(Tcl_Interp *interp, Tcl_Size neq, Tcl_Obj *const *elems,
	const char *indVarName, JacobianFailure *failure, FuncMask *functions)
{
    SparseJacobian sparse;
    if (!BuildSparseJacobian(interp, neq, elems, indVarName, &sparse,
	    failure, functions)) {
	return nullptr;
    }
    Tcl_Obj *zero = Tcl_NewStringObj(zeroEntry, -1);
    Tcl_IncrRefCount(zero);
    std::vector<Tcl_Obj *> entries(static_cast<std::size_t>(neq), zero);
    Tcl_Obj *result = Tcl_NewListObj(0, nullptr);
    std::size_t next = 0;
    for (std::int32_t j = 0; j < sparse.neq; j++) {
	std::size_t first = next;
	for (; next < sparse.entries.size() && sparse.entries[next].row == j;
		next++) {
	    entries[static_cast<std::size_t>(sparse.entries[next].col)]
		    = sparse.entries[next].expression;
	}
	Tcl_ListObjAppendElement(nullptr, result,
		Tcl_NewListObj(neq, entries.data()));
	for (std::size_t k = first; k < next; k++) {
	    entries[static_cast<std::size_t>(sparse.entries[k].col)] = zero;
	}
    }
    Tcl_DecrRefCount(zero);
    return result;
}

}   /* namespace model */
}   /* namespace kivran */
