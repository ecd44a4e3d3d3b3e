/*
 * fuzz_solver.cpp --
 *
 *	Fuzz harness of a solver's run, continue and status: a model of one
 *	to three variables whose derivative, root-function and (sometimes)
 *	Jacobian expressions are drawn from a small grammar, options drawn
 *	from a short list, and then a sequence of operations on the solver
 *	and its variables: run and continue with random output points
 *	(ordinary, behind, huge, not numbers), status, wrong argument counts,
 *	variables set to non-numbers, unset, turned into arrays or guarded by
 *	a failing write trace.
 *
 *	The grammar reaches every way a model can misbehave: expressions that
 *	fail (error, missing variable, division by zero, NaN, break), that
 *	overflow to Inf or grow huge, that fail only at their k-th evaluation
 *	(so failures land at every point of a run), that delete the solver,
 *	the creation command or the whole interpreter, run the solver itself
 *	(refused as recursive), query its status, run a second solver, or
 *	lock and unset the model's variables.
 *
 *	Expectations checked after every operation:
 *	- the outcome is TCL_OK or TCL_ERROR, and an error has a message;
 *	- status, while the solver exists, is a well-formed list whose istate
 *	  is one the layer can produce, and a successful run or continue left
 *	  istate 1, 2 or 3;
 *	- a successful return at the output point (istate 1 or 2) left the
 *	  independent variable equal to that point, and a root stop (3) left
 *	  the roots variable naming existing root functions only.
 *	Each input gets a fresh interpreter, deleted at the end (or by the
 *	model), so the leak checker sees every solver released.
 */

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kivran/odesolv.h"

using kivran_fuzz::ByteReader;
using kivran_fuzz::fail;

namespace {

/* Procedures the model expressions call (all in namespace ::fz). */
const char *const setupScript = R"tcl(
namespace eval ::fz {
    variable n 0
    variable limit 0
    variable solver {}
    variable other {}
}
proc ::fz::tick {} {
    variable n
    variable limit
    incr n
    if {$limit > 0 && $n == $limit} {
	error "evaluation $n failed"
    }
    return 0
}
proc ::fz::killSelf {} {
    catch {rename $::fz::solver {}}
    return 0
}
proc ::fz::killCreator {} {
    catch {rename ::kivran::odesolv {}}
    return 0
}
proc ::fz::recurse {} {
    $::fz::solver continue 1.0
    return 0
}
proc ::fz::status {} {
    llength [$::fz::solver status]
    return 0
}
proc ::fz::nested {} {
    set ::fz::u 1.0
    set ::fz::tau 0.0
    catch {$::fz::other run 0.25}
    return 0
}
proc ::fz::lock {name} {
    trace add variable ::$name write ::fz::refuse
    return 0
}
proc ::fz::refuse {args} {
    error "locked"
}
proc ::fz::unlock {name} {
    trace remove variable ::$name write ::fz::refuse
    return 0
}
proc ::fz::drop {name} {
    unset -nocomplain ::$name
    return 0
}
)tcl";

const char *const variables[] = {"x", "y", "z"};

const char *const numbers[] = {
    "0", "1", "-1", "0.5", "2", "10", "1e3", "1e-3", "1e6", "1e-8",
    "1e300", "-1e300", "1e-300", "4.9e-324", "3"
};

const char *const operators[] = {" + ", " - ", " * ", " / ", " ** "};

const char *const functions[] = {"exp", "sin", "cos", "sqrt", "log", "abs",
	"tanh", "double"};

/*
 * Terms that misbehave; each stands for a number where it evaluates at
 * all.  The ones that name a variable get the first model variable.
 */
const char *const specials[] = {
    "[::fz::tick]", "[::fz::tick]", "[::fz::tick]", "[::fz::killSelf]",
    "[::fz::killCreator]", "[::fz::recurse]", "[::fz::status]",
    "[::fz::nested]", "[::fz::lock x]", "[::fz::unlock x]", "[::fz::drop x]",
    "[::fz::drop t]", "[::fz::suicide]", "[error boom]", "$nosuch",
    "[return -code break]", "[string cat NaN]", "(1e308*1e308)", "Inf",
    "-Inf", "(1/0)", "(1.0/0)", "exp(1000)", "1e308", "[expr {rand()}]"
};

/* An expression of the grammar, at most depth levels deep. */
std::string
expression(ByteReader &in, int nvars, int depth)
{
    if (depth <= 0 || in.pick(3) == 0) {
	switch (in.pick(4)) {
	case 0:
	case 1:
	    return std::string("$") + variables[in.pick(nvars + 1) % 3];
	case 2:
	    return "$t";
	default:
	    return in.from(numbers);
	}
    }
    switch (in.pick(8)) {
    case 0:
    case 1:
    case 2:
	return "(" + expression(in, nvars, depth - 1) + in.from(operators)
		+ expression(in, nvars, depth - 1) + ")";
    case 3:
	return std::string(in.from(functions)) + "("
		+ expression(in, nvars, depth - 1) + ")";
    case 4:
	return "-" + expression(in, nvars, depth - 1);
    case 5:
	return "(" + expression(in, nvars, depth - 1) + " > "
		+ expression(in, nvars, depth - 1) + " ? "
		+ expression(in, nvars, depth - 1) + " : "
		+ expression(in, nvars, depth - 1) + ")";
    default:
	return "(" + expression(in, nvars, depth - 1) + " + "
		+ in.from(specials) + ")";
    }
}

const char *const toutWords[] = {
    "0", "0.1", "0.25", "1", "2", "10", "100", "-1", "-10", "1e10",
    "1e300", "1e-160", "Inf", "NaN", "abc", "", "0x10", "4.9e-324"
};

const char *const valueWords[] = {
    "0", "1", "-1", "0.5", "1e300", "1e-300", "abc", "", "NaN", "Inf",
    "1e400", "2", "0x1"
};

/* Command words built from strings. */
int
evalWords(Tcl_Interp *interp, const std::vector<std::string> &words)
{
    std::vector<Tcl_Obj *> objs;
    for (const std::string &w : words) {
	Tcl_Obj *obj = Tcl_NewStringObj(w.data(), static_cast<int>(w.size()));
	Tcl_IncrRefCount(obj);
	objs.push_back(obj);
    }
    int code = Tcl_EvalObjv(interp, static_cast<int>(objs.size()),
	    objs.data(), TCL_EVAL_GLOBAL);
    for (Tcl_Obj *obj : objs) {
	Tcl_DecrRefCount(obj);
    }
    return code;
}

/* ::fz::suicide: deletes the interpreter it runs in, from a model. */
int
SuicideCmd(void *, Tcl_Interp *interp, int, Tcl_Obj *const[])
{
    Tcl_DeleteInterp(interp);
    Tcl_SetObjResult(interp, Tcl_NewIntObj(0));
    return TCL_OK;
}

/* What one input set up. */
struct Case {
    Tcl_Interp *interp;
    std::string solver;		/* command name; empty if creation failed */
    std::string indVar = "t";
    bool hasRootsVar = false;
    int ng = 0;
};

bool
solverExists(const Case &c)
{
    return !c.solver.empty() && !Tcl_InterpDeleted(c.interp)
	    && Tcl_FindCommand(c.interp, c.solver.c_str(), nullptr, 0)
	    != nullptr;
}

/* The interpreter's double value of a variable, or NaN. */
double
doubleVar(Tcl_Interp *interp, const std::string &name)
{
    Tcl_Obj *value = Tcl_GetVar2Ex(interp, name.c_str(), nullptr,
	    TCL_GLOBAL_ONLY);
    double d = std::nan("");
    if (value == nullptr
	    || Tcl_GetDoubleFromObj(nullptr, value, &d) != TCL_OK) {
	return std::nan("");
    }
    return d;
}

/*
 * Status of the solver: a list of 13 to 15 pairs beginning with istate.
 * Returns istate.
 */
int
checkedStatus(const Case &c)
{
    std::vector<std::string> words = {c.solver, "status"};
    if (evalWords(c.interp, words) != TCL_OK) {
	fail("status failed: %s", Tcl_GetStringResult(c.interp));
    }
    Tcl_Obj *report = Tcl_GetObjResult(c.interp);
    Tcl_Size length = 0;
    Tcl_Obj **elems = nullptr;
    if (Tcl_ListObjGetElements(nullptr, report, &length, &elems) != TCL_OK
	    || length < 26 || length > 30 || length % 2 != 0
	    || std::strcmp(Tcl_GetString(elems[0]), "istate") != 0) {
	fail("malformed status: %s", Tcl_GetString(report));
    }
    int istate = 0;
    if (Tcl_GetIntFromObj(nullptr, elems[1], &istate) != TCL_OK) {
	fail("istate not an integer: %s", Tcl_GetString(report));
    }
    bool known = (istate >= 1 && istate <= 3) || (istate <= -1 && istate >= -7)
	    || istate == -99;
    if (!known) {
	fail("istate %d cannot occur", istate);
    }
    return istate;
}

/* The independent variable and x, y, z as doubles (NaN if unreadable). */
std::vector<double>
modelValues(const Case &c)
{
    std::vector<double> values = {doubleVar(c.interp, c.indVar)};
    for (const char *name : variables) {
	values.push_back(doubleVar(c.interp, name));
    }
    return values;
}

bool
sameValues(const std::vector<double> &a, const std::vector<double> &b)
{
    for (std::size_t k = 0; k < a.size(); k++) {
	if (!(a[k] == b[k]) && !(std::isnan(a[k]) && std::isnan(b[k]))) {
	    return false;
	}
    }
    return true;
}

/* run or continue, then the expectations on its outcome. */
void
integrate(Case &c, ByteReader &in, const char *subcommand)
{
    std::string tout = in.from(toutWords);
    const std::vector<double> before = modelValues(c);
    int code = evalWords(c.interp, {c.solver, subcommand, tout});
    std::string message = Tcl_GetStringResult(c.interp);
    if (code != TCL_OK && code != TCL_ERROR) {
	fail("%s returned code %d", subcommand, code);
    }
    if (code == TCL_ERROR && message.empty()) {
	fail("%s failed without a message", subcommand);
    }
    if (!solverExists(c)) {
	return;
    }
    int istate = checkedStatus(c);
    /* A run the integrator refuses leaves the variables as they were. */
    if (code != TCL_OK && istate == ODESOLV_ISTATE_ILLEGAL_INPUT
	    && std::strcmp(subcommand, "run") == 0
	    && !sameValues(before, modelValues(c))) {
	fail("a refused run changed the variables: %s", message.c_str());
    }
    if (code != TCL_OK) {
	return;
    }
    if (istate < 1 || istate > 3) {
	fail("%s succeeded with istate %d", subcommand, istate);
    }
    double target = 0.0;
    if (Tcl_GetDouble(nullptr, tout.c_str(), &target) != TCL_OK) {
	fail("%s succeeded with output point \"%s\"", subcommand,
		tout.c_str());
    }
    double t = doubleVar(c.interp, c.indVar);
    if (istate != 3 && !(t == target)) {
	fail("%s returned at %.17g, not at the output point %.17g",
		subcommand, t, target);
    }
    if (istate == 3 && c.hasRootsVar) {
	Tcl_Obj *roots = Tcl_GetVar2Ex(c.interp, "rv", nullptr,
		TCL_GLOBAL_ONLY);
	Tcl_Size count = 0;
	Tcl_Obj **elems = nullptr;
	if (roots == nullptr
		|| Tcl_ListObjGetElements(nullptr, roots, &count, &elems)
		!= TCL_OK || count == 0) {
	    fail("a root stop named no root function");
	}
	for (Tcl_Size k = 0; k < count; k++) {
	    int index = -1;
	    if (Tcl_GetIntFromObj(nullptr, elems[k], &index) != TCL_OK
		    || index < 0 || index >= c.ng) {
		fail("roots variable names %s of %d functions",
			Tcl_GetString(elems[k]), c.ng);
	    }
	}
    }
}

/* Options of the creation command, drawn from short lists. */
void
addOptions(ByteReader &in, Case &c, int nvars, std::vector<std::string> &w)
{
    static const char *const rtols[] = {"1e-3", "1e-6", "1e-10", "0", "-1",
	    "1e-30"};
    static const char *const atols[] = {"1e-6", "0", "-1e-6", "1e-300"};
    static const char *const steps[] = {"0", "1", "5", "50", "-5"};
    static const char *const sizes[] = {"0", "0.01", "1e-9", "-1", "10",
	    "1e-300"};
    static const char *const orders[] = {"0", "1", "2", "5", "13", "-1"};
    static const char *const flags[] = {"0", "1", "2"};

    int count = in.pick(6);
    for (int k = 0; k < count; k++) {
	switch (in.pick(10)) {
	case 0:
	    w.insert(w.end(), {"-rtol", in.from(rtols)});
	    break;
	case 1: {
	    std::string list;
	    int n = in.pick(2) ? 1 : nvars;
	    for (int i = 0; i < n; i++) {
		list += std::string(in.from(atols)) + " ";
	    }
	    w.insert(w.end(), {"-atol", list});
	    break;
	}
	case 2:
	    w.insert(w.end(), {"-mxstep", in.from(steps)});
	    break;
	case 3:
	    w.insert(w.end(), {"-h0", in.from(sizes)});
	    break;
	case 4:
	    w.insert(w.end(), {"-hmax", in.from(sizes)});
	    break;
	case 5:
	    w.insert(w.end(), {"-hmin", in.from(sizes)});
	    break;
	case 6:
	    w.insert(w.end(), {in.pick(2) ? "-mxordn" : "-mxords",
		    in.from(orders)});
	    break;
	case 7:
	    w.insert(w.end(), {in.pick(2) ? "-ixpr" : "-mxhnil",
		    in.from(flags)});
	    break;
	case 8:
	    c.indVar = "s";
	    w.insert(w.end(), {"-indvar", "s"});
	    break;
	default:
	    c.hasRootsVar = true;
	    w.insert(w.end(), {"-roots", "rv"});
	    break;
	}
    }
}

/* Builds and creates the solver; false when creation failed. */
bool
createSolver(Case &c, ByteReader &in)
{
    int nvars = 1 + in.pick(3);
    std::vector<std::string> words = {"::kivran::odesolv"};
    addOptions(in, c, nvars, words);

    if (in.pick(3) == 0) {
	std::string roots;
	c.ng = 1 + in.pick(2);
	for (int k = 0; k < c.ng; k++) {
	    roots += "{" + expression(in, nvars, 2) + "} ";
	}
	words.insert(words.end(), {"-findroots", roots});
    }
    if (in.pick(4) == 0) {
	/* Usually square, sometimes not. */
	int rows = in.pick(4) ? nvars : 1 + in.pick(3);
	std::string jac;
	for (int j = 0; j < rows; j++) {
	    int cols = in.pick(4) ? nvars : 1 + in.pick(3);
	    jac += "{";
	    for (int i = 0; i < cols; i++) {
		jac += "{" + expression(in, nvars, 1) + "} ";
	    }
	    jac += "} ";
	}
	words.insert(words.end(), {"-jacobian", jac});
    }
    words.push_back("--");
    for (int i = 0; i < nvars; i++) {
	words.push_back(variables[i]);
	words.push_back(expression(in, nvars, 3));
    }

    if (evalWords(c.interp, words) != TCL_OK) {
	return false;
    }
    c.solver = Tcl_GetStringResult(c.interp);
    Tcl_SetVar2(c.interp, "::fz::solver", nullptr, c.solver.c_str(), 0);

    /* Initial values. */
    for (int i = 0; i < 3; i++) {
	Tcl_SetVar2(c.interp, variables[i], nullptr, in.pick(4) ? "1.0" : "0.5",
		TCL_GLOBAL_ONLY);
    }
    Tcl_SetVar2(c.interp, c.indVar.c_str(), nullptr, "0.0", TCL_GLOBAL_ONLY);
    return true;
}

/* One operation of the sequence. */
void
operate(Case &c, ByteReader &in)
{
    static const char *const names[] = {"x", "y", "z", "t", "s", "rv"};
    switch (in.pick(14)) {
    case 0:
    case 1:
	Tcl_SetVar2(c.interp, in.from(names), nullptr, in.from(valueWords),
		TCL_GLOBAL_ONLY);
	return;
    case 2:
	Tcl_UnsetVar2(c.interp, in.from(names), nullptr, TCL_GLOBAL_ONLY);
	return;
    case 3: {
	/* A scalar turned into an array: it can no longer be set. */
	const char *name = in.from(names);
	Tcl_UnsetVar2(c.interp, name, nullptr, TCL_GLOBAL_ONLY);
	Tcl_SetVar2(c.interp, name, "1", "1.0", TCL_GLOBAL_ONLY);
	return;
    }
    case 4:
	evalWords(c.interp, {"::fz::lock", in.from(names)});
	return;
    case 5:
	evalWords(c.interp, {"::fz::unlock", in.from(names)});
	return;
    case 6: {
	/* Arm a failure at the k-th tick from now. */
	std::string k = std::to_string(1 + in.pick(64));
	evalWords(c.interp, {"set", "::fz::n", "0"});
	evalWords(c.interp, {"set", "::fz::limit", k});
	return;
    }
    case 7: {
	static const std::vector<std::string> bad[] = {
	    {"run"}, {"run", "1", "2"}, {}, {"st"}, {"status", "x"},
	    {"bogus"}, {"continue"}, {"r", "0.5"}, {"c", "1"}
	};
	std::vector<std::string> words = {c.solver};
	const std::vector<std::string> &tail = in.from(bad);
	words.insert(words.end(), tail.begin(), tail.end());
	int code = evalWords(c.interp, words);
	if (code == TCL_ERROR && *Tcl_GetStringResult(c.interp) == '\0') {
	    fail("a usage error without a message");
	}
	return;
    }
    case 8:
	checkedStatus(c);
	return;
    case 9:
	evalWords(c.interp, {"rename", c.solver, ""});
	return;
    case 10:
    case 11:
	integrate(c, in, "run");
	return;
    default:
	integrate(c, in, "continue");
	return;
    }
}

}   /* namespace */

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ByteReader in(data, size);
    Case c;
    c.interp = kivran_fuzz::newKivranInterp(false);
    Tcl_Preserve(c.interp);
    kivran_fuzz::mustEval(c.interp, setupScript);
    Tcl_CreateObjCommand(c.interp, "::fz::suicide", SuicideCmd, nullptr,
	    nullptr);
    /* The second solver that models may run from inside. */
    kivran_fuzz::mustEval(c.interp,
	    "set ::fz::other [::kivran::odesolv -indvar ::fz::tau "
	    "::fz::u {-$::fz::u}]");

    if (createSolver(c, in)) {
	int operations = 1 + in.pick(10);
	for (int k = 0; k < operations && solverExists(c); k++) {
	    operate(c, in);
	}
    }
    if (!Tcl_InterpDeleted(c.interp)) {
	Tcl_DeleteInterp(c.interp);
    }
    Tcl_Release(c.interp);
    return 0;
}
