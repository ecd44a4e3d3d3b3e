/*
 * sensitivity.cpp --
 *
 *	The forward sensitivity equations of a model (see sensitivity.h):
 *	check the request, parse and differentiate every derivative
 *	expression with respect to the state variables and the parameters it
 *	mentions, and print, for each parameter and state variable, the sum
 *	of the Jacobian's entries times the sensitivities plus df/dp.
 */

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/differentiate.h"
#include "model/expr.h"
#include "model/print.h"
#include "model/sensitivity.h"

namespace kivran {
namespace model {
namespace {

/* Fills in a problem with the name concerned and, maybe, another. */
bool
Fail(SensitivityFailure *failure, SensitivityProblem problem,
	const std::string &name, const std::string &other = std::string())
{
    failure->problem = problem;
    failure->name = name;
    failure->other = other;
    return false;
}

/* The name of the sensitivity of state variable y to parameter p. */
std::string
ElementName(const std::string &arrayName, const std::string &y,
	const std::string &p)
{
    return arrayName + "(" + y + "," + p + ")";
}

/* True when name is the array arrayName or one of its elements. */
bool
InArray(const std::string &name, const std::string &arrayName)
{
    std::string bare = WithoutGlobalPrefix(name);
    std::string array = WithoutGlobalPrefix(arrayName);
    return bare == array || (bare.size() > array.size() + 1
	    && bare.compare(0, array.size(), array) == 0
	    && bare[array.size()] == '(');
}

/* What the request and the parsed model say about each parameter. */
struct Request {
    NameTable names;		/* the model's state variables */
    std::vector<std::string> parameters;
    /* Per parameter: its state variable (initial value), or -1. */
    std::vector<std::int32_t> stateOf;
    std::string arrayName;
};

/*
 *----------------------------------------------------------------------
 *
 * CheckRequest --
 *
 *	The checks that need the parsed model but no derivative: repeated
 *	parameters, an array name that is one of the model's variables,
 *	and every parameter a state variable or a variable the model reads
 *	under that name only.  Fills request.stateOf.  false with *failure
 *	filled in.
 *
 *----------------------------------------------------------------------
 */

bool
CheckRequest(Request &request, const std::vector<Expr> &exprs,
	SensitivityFailure *failure)
{
    const NameTable &names = request.names;
    std::unordered_set<std::string> given;
    for (const std::string &p : request.parameters) {
	if (!given.insert(p).second) {
	    return Fail(failure, SensitivityProblem::Repeated, p);
	}
    }

    std::unordered_set<std::string> read;
    for (const Expr &expr : exprs) {
	read.insert(expr.vars.begin(), expr.vars.end());
    }
    std::vector<std::string> modelNames = names.stateNames;
    modelNames.push_back(names.indVarName);
    modelNames.insert(modelNames.end(), read.begin(), read.end());
    for (const std::string &name : modelNames) {
	if (InArray(name, request.arrayName)) {
	    return Fail(failure, SensitivityProblem::ArrayClash,
		    request.arrayName, name);
	}
    }

    request.stateOf.assign(request.parameters.size(), -1);
    for (std::size_t q = 0; q < request.parameters.size(); q++) {
	const std::string &p = request.parameters[q];
	request.stateOf[q] = names.StateIndex(p);
	if (request.stateOf[q] >= 0) {
	    continue;
	}
	if (p == names.indVarName) {
	    return Fail(failure, SensitivityProblem::IndependentVariable, p);
	}
	/* $::k at global level is $k: its part of df/dk would be lost */
	for (const std::string &name : read) {
	    if (name != p && WithoutGlobalPrefix(name) == WithoutGlobalPrefix(p)) {
		return Fail(failure, SensitivityProblem::Alias, p, name);
	    }
	}
	if (read.count(p) == 0) {
	    return Fail(failure, SensitivityProblem::Unused, p);
	}
    }
    return true;
}

/* A new state-variable leaf for position index of the printing names. */
std::int32_t
StateLeaf(Expr &expr, std::int32_t index, ValueType type)
{
    Node node;
    node.op = Op::State;
    node.index = index;
    node.type = type;
    return expr.Add(node, nullptr, 0);
}

/*
 *----------------------------------------------------------------------
 *
 * MarkParameters --
 *
 *	Makes every reading of a parameter in expr a state-variable leaf at
 *	position neq + q (q the parameter's place in the request), so that
 *	the differentiator takes df/dp as it takes df/dy.  The leaf keeps
 *	the type of a variable that may hold an integer, so the derivatives
 *	stay right for integer parameters.  Call after
 *	PrepareForDifferentiation, which would type it as a double.
 *
 *----------------------------------------------------------------------
 */

void
MarkParameters(Expr &expr, const Request &request)
{
    std::int32_t neq = static_cast<std::int32_t>(request.names.stateNames.size());
    std::unordered_map<std::string, std::int32_t> position;
    for (std::size_t q = 0; q < request.parameters.size(); q++) {
	if (request.stateOf[q] < 0) {
	    position[request.parameters[q]] = neq + static_cast<std::int32_t>(q);
	}
    }
    for (std::size_t n = 1; n < expr.nodes.size(); n++) {
	Node &node = expr.nodes[n];
	if (node.op != Op::Var) {
	    continue;
	}
	auto found = position.find(expr.vars[Pos(node.index)]);
	if (found != position.end()) {
	    node.op = Op::State;
	    node.index = found->second;
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * SensitivityRows --
 *
 *	The right-hand sides of the sensitivities of state variable j (the
 *	model's expression expr) to every parameter: appends one text per
 *	parameter to texts.  printNames holds the state variables, then the
 *	parameters, then the sensitivities (parameter-major).  false with
 *	failure's refusal reason set.
 *
 *----------------------------------------------------------------------
 */

bool
SensitivityRows(Tcl_Interp *interp, Expr &expr, const Request &request,
	const NameTable &printNames, std::vector<std::string> &texts,
	JacobianFailure *refusal)
{
    std::int32_t neq = static_cast<std::int32_t>(request.names.stateNames.size());
    std::int32_t np = static_cast<std::int32_t>(request.parameters.size());
    PrepareForDifferentiation(expr);
    MarkParameters(expr, request);

    std::vector<char> seen(Pos(neq + np), 0);
    std::vector<std::int32_t> mentioned;
    MentionedStates(expr, seen, mentioned);

    /* The Jacobian's entries of this row, and the states they belong to. */
    FuncMask called = CalledFunctions(expr);
    std::vector<std::int32_t> states;
    std::vector<std::int32_t> entries;
    for (std::int32_t k : mentioned) {
	if (k < neq) {
	    states.push_back(k);
	    entries.push_back(Differentiate(expr, k, &called));
	}
    }

    std::vector<std::int32_t> terms(states.size());
    for (std::int32_t q = 0; q < np; q++) {
	for (std::size_t i = 0; i < states.size(); i++) {
	    terms[i] = StateLeaf(expr, neq + np + q * neq + states[i],
		    ValueType::Double);
	}
	std::int32_t forcing = 0;
	std::int32_t position = neq + q;
	if (request.stateOf[Pos(q)] < 0 && std::binary_search(
		mentioned.begin(), mentioned.end(), position)) {
	    forcing = Differentiate(expr, position, &called);
	}
	std::int32_t root = LinearCombination(expr, entries.data(),
		terms.data(), static_cast<int>(terms.size()), forcing);
	std::string text;
	if (!PrintExpr(expr, root, printNames, text)) {
	    RefuseNoText(refusal);
	    return false;
	}
	texts.push_back(std::move(text));
    }
    return AllBuiltIn(interp, called, refusal);
}

/*
 *----------------------------------------------------------------------
 *
 * ParseModel --
 *
 *	Parses every derivative expression for differentiation.  false
 *	with the refusal (and the expression refused) set.
 *
 *----------------------------------------------------------------------
 */

bool
ParseModel(Tcl_Interp *interp, Tcl_Size neq, Tcl_Obj *const *elems,
	const NameTable &names, const std::unordered_set<std::string> &stateSet,
	std::vector<Expr> &exprs, SensitivityFailure *failure)
{
    exprs.resize(static_cast<std::size_t>(neq));
    for (std::size_t j = 0; j < exprs.size(); j++) {
	Tcl_Obj *expression = elems[2 * j + 1];
	ParseResult parsed = ParseExpression(interp, expression, names,
		&exprs[j]);
	JacobianFailure &refusal = failure->refusal;
	if (parsed.refusal != Refusal::None) {
	    DescribeRefusal(parsed.refusal, &refusal);
	} else if (MayAliasState(exprs[j], stateSet)) {
	    RefuseAlias(&refusal);
	} else {
	    continue;
	}
	refusal.expression = expression;
	failure->problem = SensitivityProblem::Differentiation;
	return false;
    }
    return true;
}

}   /* namespace */

Tcl_Obj *
BuildSensitivities(Tcl_Interp *interp, Tcl_Size neq, Tcl_Obj *const *elems,
	const char *indVarName, const std::vector<std::string> &parameters,
	const std::string &arrayName, SensitivityFailure *failure)
{
    Request request;
    std::unordered_set<std::string> stateSet;
    ModelNames(neq, elems, indVarName, &request.names, &stateSet);
    request.parameters = parameters;
    request.arrayName = arrayName;

    std::vector<Expr> exprs;
    if (!ParseModel(interp, neq, elems, request.names, stateSet, exprs,
	    failure)
	    || !CheckRequest(request, exprs, failure)) {
	return nullptr;
    }

    NameTable printNames = request.names;
    const std::vector<std::string> &states = request.names.stateNames;
    printNames.stateNames.insert(printNames.stateNames.end(),
	    parameters.begin(), parameters.end());
    for (const std::string &p : parameters) {
	for (const std::string &y : states) {
	    printNames.stateNames.push_back(ElementName(arrayName, y, p));
	}
    }

    /* texts[j * np + q]: the sensitivity of state j to parameter q */
    std::vector<std::string> texts;
    texts.reserve(states.size() * parameters.size());
    for (std::size_t j = 0; j < exprs.size(); j++) {
	if (!SensitivityRows(interp, exprs[j], request, printNames, texts,
		&failure->refusal)) {
	    failure->refusal.expression = elems[2 * j + 1];
	    failure->problem = SensitivityProblem::Differentiation;
	    return nullptr;
	}
    }

    Tcl_Obj *result = Tcl_NewListObj(2 * neq, elems);
    std::size_t neqs = states.size();
    for (std::size_t q = 0; q < parameters.size(); q++) {
	for (std::size_t j = 0; j < neqs; j++) {
	    const std::string &name = printNames.stateNames[
		    neqs + parameters.size() + q * neqs + j];
	    const std::string &text = texts[j * parameters.size() + q];
	    Tcl_ListObjAppendElement(nullptr, result, Tcl_NewStringObj(
		    name.data(), static_cast<Tcl_Size>(name.size())));
	    Tcl_ListObjAppendElement(nullptr, result, Tcl_NewStringObj(
		    text.data(), static_cast<Tcl_Size>(text.size())));
	}
    }
    return result;
}

}   /* namespace model */
}   /* namespace kivran */
