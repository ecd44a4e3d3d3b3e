/*
 * callbacks.cpp --
 *
 *	The three routines through which the integrator evaluates a solver's
 *	model: derivatives F, root functions G and the Jacobian JAC.  Before
 *	every derivative and root evaluation the independent variable and the
 *	state are copied into the script's variables (traces fire), then the
 *	stored expressions are evaluated as doubles in the scope that called
 *	run or continue.
 *
 *	The integrator gives the callbacks no failure return.  A failed
 *	evaluation leaves its message as the interpreter result and throws
 *	EvalAbort, which the run procedure that called the driver catches; the
 *	integrator's frames own nothing, so unwinding through them is safe.
 *
 *	The expressions are read from the run's private copies of the lists
 *	(RunLists), never from the script's own list objects: script code run
 *	by an evaluation may change the type of those objects and so free the
 *	element arrays under us.
 *
 *	Native evaluation.  A solver whose expressions were compiled
 *	(model/) evaluates them natively where that gives Tcl's value bit
 *	for bit, and by Tcl everywhere else, so that results, counters,
 *	messages and the variables wherever a script can read them are those
 *	of evaluating everything by Tcl:
 *	  - The variables are written when a script could see them: at the
 *	    first derivative or root evaluation of a run (so that a variable
 *	    that cannot be written fails there, as it would), at the first
 *	    one after any script ran, and, with the last point kept in
 *	    NativeRun, right before any evaluation by Tcl.  The run's
 *	    write-back does the rest.
 *	  - At those first evaluations the names are bound again: built-in
 *	    functions that the caller's namespace resolves to other commands,
 *	    other variables' values, and traces.  A traced state or
 *	    independent variable makes the rest of the run evaluate
 *	    everything by Tcl, so its traces fire at every evaluation.
 *	  - After a Tcl evaluation that may have run script (command
 *	    substitution, a user's function, a traced variable), the rest of
 *	    the callback is evaluated by Tcl, and the next Jacobian too: the
 *	    script may have changed any variable.
 *	  - A native evaluation whose value is not finite is repeated by Tcl,
 *	    which gives its exact value or error.
 */

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <type_traits>
#include <vector>

#include "binding/messages.h"
#include "binding/solver.h"
#include "tclutil/interp_state.h"
#include "tclutil/obj_ref.h"
#include "kivran/views.hpp"

namespace kivran {

/*
 * The driver hands the callbacks the NEQ address it was given, which is
 * the address of the instance: neq must be the first field of a
 * standard-layout record for that conversion to be valid.
 */
static_assert(std::is_standard_layout<SolverInst>::value,
	"SolverInst must be standard layout");
static_assert(offsetof(SolverInst, neq) == 0, "neq must be the first field");

namespace {

/*
 *----------------------------------------------------------------------
 *
 * InstanceOf --
 *
 *	Recovers the instance from the NEQ address and checks that a run of
 *	it is in progress: the callbacks are only ever called by the driver
 *	from inside the run procedure, so anything else is a programming
 *	error and stops the process.
 *
 *----------------------------------------------------------------------
 */

SolverInst *
InstanceOf(int *NEQ)
{
    SolverInst *instance = reinterpret_cast<SolverInst *>(NEQ);
    if (!instance->abortJump.armed || instance->abortJump.lists == nullptr) {
	Tcl_Panic("model callback called outside a run of its solver");
    }
    return instance;
}

/*
 *----------------------------------------------------------------------
 *
 * Abandon --
 *
 *	Leaves the driver call: the run procedure catches the exception and
 *	reports the interpreter result as the error of run or continue.
 *
 *----------------------------------------------------------------------
 */

[[noreturn]] void
Abandon()
{
    throw EvalAbort();
}

/*
 *----------------------------------------------------------------------
 *
 * EvalDouble --
 *
 *	Evaluates one stored expression object as a double, reusing the
 *	compiled form the interpreter caches on the object.  Any outcome but
 *	TCL_OK is a failure.  An expression that ends with break, continue or
 *	return leaves no usable message (some interpreter versions report it
 *	as an error with an empty result), so the failure gets a message of
 *	its own there, and the errorCode {KIVRAN NOVALUE}.
 *
 * Results:
 *	TCL_OK with *valuePtr set, or TCL_ERROR with the message as the
 *	interpreter result.
 *
 *----------------------------------------------------------------------
 */

int
EvalDouble(Tcl_Interp *interp, Tcl_Obj *expr, double *valuePtr)
{
    double value = 0.0;
    int code = Tcl_ExprDoubleObj(interp, expr, &value);
    if (code == TCL_OK) {
	*valuePtr = value;
	return TCL_OK;
    }

    Tcl_Size length = 0;
    Tcl_GetStringFromObj(Tcl_GetObjResult(interp), &length);
    if (code != TCL_ERROR || length == 0) {
	SetMessage(interp, Message::NoValue, Tcl_GetString(expr));
	SetErrorCause(interp, ErrorCause::NoValue);
    }
    return TCL_ERROR;
}

/*
 * Which expression of the model an evaluation is of: named in errorInfo
 * when it fails, so that a message such as "can't read ..." among many
 * equations says where it comes from.
 */
struct ExprSite {
    enum class Kind { Derivative, Root, Jacobian };
    Kind kind;
    int index;			/* 1-based: the variable (its derivative or
				 * the Jacobian row), or the root function */
    int col;			/* 1-based Jacobian column, else 0 */
};

/* Longest piece of a root function's text quoted in errorInfo. */
constexpr int SITE_TEXT_LIMIT = 60;

/*
 *----------------------------------------------------------------------
 *
 * AddSiteInfo --
 *
 *	Appends to errorInfo, after a failed evaluation, a line naming the
 *	expression: the derivative of which variable, which root function
 *	(from 0, as -terminal and the events count, with its text), or the
 *	Jacobian entry of which derivative with respect to which variable.
 *	The names come from the run's private model copy.
 *
 *----------------------------------------------------------------------
 */

void
AddSiteInfo(SolverInst *instance, const ExprSite &site)
{
    const RunLists &lists = *instance->abortJump.lists;
    auto name = [&lists](int i) {
	return Tcl_GetString(lists.modelElems[2 * (i - 1)]);
    };
    tclutil::ObjRef line;
    switch (site.kind) {
    case ExprSite::Kind::Derivative:
	line.Reset(MessageObj(Message::InDerivative, {name(site.index)}));
	break;
    case ExprSite::Kind::Root: {
	Tcl_Size length = 0;
	const char *text = Tcl_GetStringFromObj(
		lists.rootElems[site.index - 1], &length);
	const bool cut = Tcl_NumUtfChars(text, length) > SITE_TEXT_LIMIT;
	if (cut) {
	    length = static_cast<Tcl_Size>(
		    Tcl_UtfAtIndex(text, SITE_TEXT_LIMIT) - text);
	}
	tclutil::ObjRef shown(Tcl_NewStringObj(text, length));
	if (cut) {
	    Tcl_AppendToObj(shown.get(), "...", -1);
	}
	tclutil::ObjRef index(Tcl_NewIntObj(site.index - 1));
	line.Reset(MessageObj(Message::InRootFunction,
		{Tcl_GetString(index.get()), Tcl_GetString(shown.get())}));
	break;
    }
    case ExprSite::Kind::Jacobian:
	line.Reset(MessageObj(Message::InJacobianEntry,
		{name(site.index), name(site.col)}));
	break;
    }
    Tcl_AddErrorInfo(instance->interp, Tcl_GetString(line.get()));
}

/*
 * What a failed evaluation does.  The built-in Jacobian is the solver's
 * own convenience, not the script's: an entry that fails where the model
 * is sound (0.0/0.0 in the derivative of hypot at the origin) must not end
 * the run, so it stands as NaN, and the integrator, finding an entry that
 * is not finite, forms that iteration matrix from difference quotients.
 */
enum class OnFailure {
    Abandon,			/* leave the driver call with the error */
    NotANumber			/* clear the result; the value is NaN */
};

/* What a failed entry of the solver's Jacobian does. */
OnFailure
JacobianFailure(const SolverInst *instance)
{
    return instance->linalg->BuiltIn() ? OnFailure::NotANumber
	    : OnFailure::Abandon;
}

/*
 *----------------------------------------------------------------------
 *
 * EvalAt --
 *
 *	Evaluates the expression at SITE by Tcl (EvalDouble); on a failure
 *	names the site in errorInfo and abandons the driver call, or (with
 *	OnFailure::NotANumber) clears the result and gives NaN.
 *
 *----------------------------------------------------------------------
 */

double
EvalAt(SolverInst *instance, Tcl_Obj *expr, const ExprSite &site,
	OnFailure onFailure = OnFailure::Abandon)
{
    double value = 0.0;
    if (EvalDouble(instance->interp, expr, &value) == TCL_OK) {
	return value;
    }
    if (onFailure == OnFailure::Abandon) {
	AddSiteInfo(instance, site);
	Abandon();
    }
    Tcl_ResetResult(instance->interp);
    return std::numeric_limits<double>::quiet_NaN();
}

/*
 *----------------------------------------------------------------------
 *
 * JacobianShapeError --
 *
 *	Sets the shared message for a Jacobian that is not neq by neq, or
 *	keeps the list message of one that is no list of lists, with the
 *	errorCode {KIVRAN JACOBIAN SHAPE}.  Returns TCL_ERROR.
 *
 *----------------------------------------------------------------------
 */

int
JacobianShapeError(SolverInst *instance, bool listMessage = false)
{
    if (!listMessage) {
	Tcl_SetObjResult(instance->interp,
		instance->constantData->literalObjs[LIT_JACOBIAN_SHAPE]);
    }
    return ErrorWithCause(instance->interp, ErrorCause::Jacobian,
	    Tcl_NewStringObj(jacobianShapeWord, -1));
}

/*
 *----------------------------------------------------------------------
 *
 * PrivateCopy --
 *
 *	Makes the list representation of the script's object current (so
 *	that the copy shares its element objects and their compiled
 *	expressions) and returns a duplicate of it holding one reference,
 *	with its elements.  The duplicate is reachable only by the caller.
 *
 * Results:
 *	The copy, or null with the interpreter's list message.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
PrivateCopy(Tcl_Interp *interp, Tcl_Obj *list, Tcl_Size *countPtr,
	Tcl_Obj ***elemsPtr)
{
    Tcl_Size count = 0;
    Tcl_Obj **elems = nullptr;
    if (Tcl_ListObjGetElements(interp, list, &count, &elems) != TCL_OK) {
	return nullptr;
    }
    Tcl_Obj *copy = Tcl_DuplicateObj(list);
    Tcl_IncrRefCount(copy);
    if (Tcl_ListObjGetElements(interp, copy, &count, &elems) != TCL_OK) {
	Tcl_DecrRefCount(copy);
	return nullptr;
    }
    *countPtr = count;
    *elemsPtr = elems;
    return copy;
}

/*
 *----------------------------------------------------------------------
 *
 * JacobianRow --
 *
 *	Returns the expressions of row j (1-based) of the Jacobian.  At the
 *	first use of a row in a run, the row list (at row 1) and then the row
 *	are copied privately and their lengths checked against neq; later
 *	calls of the run take the checked copy.
 *
 * Results:
 *	TCL_OK with *elemsPtr set to neq expression objects, or TCL_ERROR
 *	with the list message or the shape message as the interpreter
 *	result and the errorCode {KIVRAN JACOBIAN SHAPE}.
 *
 *----------------------------------------------------------------------
 */

int
JacobianRow(SolverInst *instance, RunLists &lists, int j, Tcl_Obj ***elemsPtr)
{
    Tcl_Interp *interp = instance->interp;
    Tcl_Size count = 0;

    if (j <= lists.rowsChecked) {
	Tcl_Obj *row = nullptr;
	Tcl_ListObjIndex(nullptr, lists.rowCopies, j - 1, &row);
	return Tcl_ListObjGetElements(nullptr, row, &count, elemsPtr);
    }

    if (lists.jacobian == nullptr) {
	lists.jacobian = PrivateCopy(interp, instance->jacobian, &count,
		&lists.jacobianRows);
	if (lists.jacobian == nullptr) {
	    return JacobianShapeError(instance, true);
	}
	if (count != instance->neq) {
	    return JacobianShapeError(instance);
	}
	lists.rowCopies = Tcl_NewListObj(0, nullptr);
	Tcl_IncrRefCount(lists.rowCopies);
    }

    Tcl_Obj **elems = nullptr;
    Tcl_Obj *row = PrivateCopy(interp, lists.jacobianRows[j - 1], &count,
	    &elems);
    if (row == nullptr) {
	return JacobianShapeError(instance, true);
    }
    if (count != instance->neq) {
	Tcl_DecrRefCount(row);
	return JacobianShapeError(instance);
    }
    Tcl_ListObjAppendElement(nullptr, lists.rowCopies, row);
    Tcl_DecrRefCount(row);	/* rowCopies holds it now */
    lists.rowsChecked = j;
    *elemsPtr = elems;
    return TCL_OK;
}

}   /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * RunLists::Prepare --
 *
 *	Takes the run's private copies of the model list and, when there
 *	are root functions, of the root-function list.  The Jacobian is
 *	copied at its first use (JacobianRow).
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the interpreter's list message.
 *
 *----------------------------------------------------------------------
 */

int
RunLists::Prepare(SolverInst *instance)
{
    Tcl_Size count = 0;
    model = PrivateCopy(instance->interp, instance->model, &count,
	    &modelElems);
    if (model == nullptr) {
	return TCL_ERROR;
    }
    Tcl_Size ng = 0;
    if (Tcl_ListObjLength(instance->interp, instance->rootFunctions, &ng)
	    != TCL_OK) {
	return TCL_ERROR;
    }
    if (ng > 0) {
	roots = PrivateCopy(instance->interp, instance->rootFunctions,
		&rootCount, &rootElems);
	if (roots == nullptr) {
	    return TCL_ERROR;
	}
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * RunLists::~RunLists --
 *
 *	Drops the references to the private copies; the script's own lists
 *	and their elements are untouched.
 *
 *----------------------------------------------------------------------
 */

RunLists::~RunLists()
{
    for (Tcl_Obj *copy : {model, roots, jacobian, rowCopies}) {
	if (copy != nullptr) {
	    Tcl_DecrRefCount(copy);
	}
    }
}

/*
 *----------------------------------------------------------------------
 *
 * NativeRun::NewPoint --
 *
 *	See solver.h: keeps the point and whether it is finite; no script
 *	has run since it.  Returns true when the variables are to be
 *	written and the names bound now, otherwise the variables lag.
 *
 *----------------------------------------------------------------------
 */

bool
NativeRun::NewPoint(double T, const double *Y, int neq)
{
    bool finite = std::isfinite(T);
    for (int i = 0; i < neq; i++) {
	lastY[static_cast<std::size_t>(i)] = Y[i];
	finite = finite && std::isfinite(Y[i]);
    }
    lastT = T;
    lastFinite_ = finite;
    varsTouched_ = false;
    dirty_ = !needRebind_;
    return needRebind_;
}

namespace {

/*
 *----------------------------------------------------------------------
 *
 * WriteModelVariables --
 *
 *	Sets the independent variable to T and each state variable to its
 *	element of Y, in the variable scope current in the interpreter.
 *	Each write goes through the interpreter's variable machinery, so
 *	traces fire and names of array elements such as x(1) work.  The
 *	variable names are those of the run's private model copy.  When
 *	written is not null, it receives the value objects the variables
 *	hold afterwards.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the interpreter's message and the errorCode
 *	{KIVRAN VARIABLE} at the first write that fails (the later variables
 *	are not written).
 *
 *----------------------------------------------------------------------
 */

int
WriteModelVariables(SolverInst *instance, double T, const double *Y,
	std::vector<Tcl_Obj *> *written)
{
    Tcl_Interp *interp = instance->interp;
    Tcl_Obj **elems = instance->abortJump.lists->modelElems;
    CDVec y{Y};

    Tcl_Obj *value = Tcl_ObjSetVar2(interp, instance->indVarName, nullptr,
	    Tcl_NewDoubleObj(T), TCL_LEAVE_ERR_MSG);
    if (value == nullptr) {
	return ErrorWithCause(interp, ErrorCause::Variable);
    }
    if (written != nullptr) {
	written->push_back(value);
    }
    for (int i = 1; i <= instance->neq; i++) {
	value = Tcl_ObjSetVar2(interp, elems[2 * (i - 1)], nullptr,
		Tcl_NewDoubleObj(y(i)), TCL_LEAVE_ERR_MSG);
	if (value == nullptr) {
	    return ErrorWithCause(interp, ErrorCause::Variable);
	}
	if (written != nullptr) {
	    written->push_back(value);
	}
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * Flush --
 *
 *	Writes the last evaluated point into the variables if they do not
 *	hold it yet, before anything by Tcl reads them; abandons the driver
 *	call when a write fails.
 *
 *----------------------------------------------------------------------
 */

void
Flush(SolverInst *instance, NativeRun &run)
{
    if (!run.TakeLag()) {
	return;
    }
    if (WriteModelVariables(instance, run.lastT, run.lastY.data(), nullptr)
	    != TCL_OK) {
	Abandon();
    }
}

/*
 *----------------------------------------------------------------------
 *
 * Rebind --
 *
 *	Binds the names for the native evaluation, right after the
 *	variables were written (written: the value objects they hold, the
 *	independent variable's first).  A state or independent variable
 *	with traces sends the rest of the run to Tcl, and so does one that
 *	no longer holds what was written to it: two of the names are one
 *	variable (a qualified name, an upvar alias), whose expressions read
 *	the value written last, not their own.
 *
 *----------------------------------------------------------------------
 */

void
Rebind(SolverInst *instance, NativeRun &run,
	const std::vector<Tcl_Obj *> &written)
{
    Tcl_Interp *interp = instance->interp;
    Tcl_Obj **elems = instance->abortJump.lists->modelElems;
    auto notOwnValue = [interp](Tcl_Obj *name, Tcl_Obj *value) {
	return model::VariableTraced(interp, name)
		|| Tcl_ObjGetVar2(interp, name, nullptr, 0) != value;
    };
    bool byTcl = false;
    {
	tclutil::SavedInterpState saved(interp);
	byTcl = notOwnValue(instance->indVarName, written[0]);
	for (int i = 0; i < instance->neq && !byTcl; i++) {
	    byTcl = notOwnValue(elems[2 * i],
		    written[static_cast<std::size_t>(i) + 1]);
	}
    }
    if (byTcl) {
	run.SendToTcl();
	return;
    }
    instance->compiled->Bind(interp, written, &run.binding);
}

/*
 *----------------------------------------------------------------------
 *
 * BeginPoint --
 *
 *	Starts a derivative or root evaluation at (T, Y): keeps the point,
 *	and writes the variables and binds the names when this is the first
 *	evaluation of the run or the first after a script ran.
 *
 *----------------------------------------------------------------------
 */

void
BeginPoint(SolverInst *instance, NativeRun &run, double T, const double *Y)
{
    if (!run.NewPoint(T, Y, instance->neq)) {
	return;
    }
    std::vector<Tcl_Obj *> written;
    written.reserve(static_cast<std::size_t>(instance->neq) + 1);
    if (WriteModelVariables(instance, T, Y, &written) != TCL_OK) {
	Abandon();
    }
    run.Bound();
    Rebind(instance, run, written);
}

/*
 *----------------------------------------------------------------------
 *
 * JacobianFunctionsForeign --
 *
 *	Whether a function the built-in Jacobian relies on (the model's own,
 *	whose derivative rules gave the entries, or one the rules brought in,
 *	such as cos for sin) resolves to anything but the built-in where the
 *	run evaluates now.  The entries were derived for the built-ins, so
 *	such a formation must not evaluate them: a user's cosh would run
 *	where the model never calls it, a user's sin would leave cos its
 *	wrong derivative.  Names bound natively tell it while no script ran
 *	since they were bound; otherwise they are resolved again (unseen by
 *	the script).
 *
 *----------------------------------------------------------------------
 */

bool
JacobianFunctionsForeign(SolverInst *instance, const NativeRun *run,
	bool bound)
{
    model::FuncMask relied = instance->jacobianFunctions;
    if (bound && (relied & ~instance->compiled->funcs) == 0) {
	return (run->binding.foreign & relied) != 0;
    }
    return model::ForeignFunctions(instance->interp, relied) != 0;
}

/*
 *----------------------------------------------------------------------
 *
 * EvalByTcl --
 *
 *	Evaluates one expression by Tcl during a native run, the one at
 *	SITE of the model: the variables are brought up to date first.  When
 *	the evaluation may have run script, the names are bound again at the
 *	next point and the variables count as touched.
 *
 * Results:
 *	The value; true in *scriptRan when script may have run.  On a
 *	failure, abandons the driver call or gives NaN (onFailure).
 *
 *----------------------------------------------------------------------
 */

double
EvalByTcl(SolverInst *instance, NativeRun &run, const model::CompiledExpr &e,
	Tcl_Obj *expr, const ExprSite &site, bool *scriptRan,
	OnFailure onFailure)
{
    Flush(instance, run);
    const double value = EvalAt(instance, expr, site, onFailure);
    if (model::CompiledModel::HazardNow(e, run.binding)) {
	run.ScriptRan();
	*scriptRan = true;
    }
    return value;
}

/*
 *----------------------------------------------------------------------
 *
 * EvalCompiled --
 *
 *	One compiled expression at the run's last point: a constant as it
 *	is, natively while no script has run in this evaluation and the
 *	point and names allow it, by Tcl otherwise.  exprObj() gives the
 *	expression's object and is called only for the Tcl evaluation; SITE
 *	says which expression of the model it is.
 *
 *----------------------------------------------------------------------
 */

template <typename ExprObj>
double
EvalCompiled(SolverInst *instance, NativeRun &run,
	const model::CompiledExpr &e, ExprObj exprObj, const ExprSite &site,
	bool *scriptRan, OnFailure onFailure = OnFailure::Abandon)
{
    if (e.kind == model::Kind::Constant) {
	return e.constant;
    }
    double value = 0.0;
    if (!*scriptRan && run.LastFinite()
	    && model::CompiledModel::NativeNow(e, run.binding)
	    && model::Evaluate(e.program, run.lastY.data(), run.lastT,
		    run.binding.values.data(), &value)
		    == model::EvalOutcome::Value) {
	return value;
    }
    return EvalByTcl(instance, run, e, exprObj(), site, scriptRan,
	    onFailure);
}

/* The expressions of one derivative or root evaluation. */
struct ExprList {
    Tcl_Obj **objs;		/* expression k at objs[k * stride] */
    int stride;
    int count;
    const std::vector<model::CompiledExpr> *compiled;	/* or null */
    ExprSite::Kind kind;	/* what expression k + 1 is */
    model::UnitKind unit;	/* the unit of these expressions */
};

/*
 *----------------------------------------------------------------------
 *
 * EvalUnit --
 *
 *	All expressions of a unit at the run's last point, when every one of
 *	them is native now (no script ran in this evaluation, the point is
 *	finite).
 *
 * Results:
 *	True with out[k] set to expression k's value; false when the unit
 *	cannot be used now or some value may not be finite: the caller then
 *	evaluates the expressions one by one, which decides each of them.
 *
 *----------------------------------------------------------------------
 */

bool
EvalUnit(SolverInst *instance, NativeRun &run, model::UnitKind kind,
	double *out)
{
    const model::Unit &unit = instance->compiled->UnitOf(kind);
    return run.binding.unitNow[static_cast<std::size_t>(kind)]
	    && run.LastFinite()
	    && unit.Evaluate(run.lastY.data(), run.lastT,
		    run.binding.values.data(), run.frame.data(), out)
		    == model::Unit::Outcome::Value;
}

/*
 *----------------------------------------------------------------------
 *
 * EvalList --
 *
 *	out[k] = expression k at (T, Y), k = 0..count-1, natively where the
 *	run allows it and by Tcl otherwise; abandons the driver call on a
 *	failure.  Without a native run this is the plain Tcl evaluation:
 *	write the variables, evaluate every expression.
 *
 *----------------------------------------------------------------------
 */

void
EvalList(SolverInst *instance, double T, const double *Y,
	const ExprList &list, double *out)
{
    NativeRun *run = instance->abortJump.lists->native;
    bool byTcl = run == nullptr || run->FullTcl() || list.compiled == nullptr;
    if (byTcl) {
	if (CopyOutModelVariables(instance, T, Y) != TCL_OK) {
	    Abandon();
	}
    } else {
	BeginPoint(instance, *run, T, Y);
	byTcl = run->FullTcl();
    }
    if (byTcl) {
	for (int k = 0; k < list.count; k++) {
	    out[k] = EvalAt(instance, list.objs[k * list.stride],
		    ExprSite{list.kind, k + 1, 0});
	}
	return;
    }

    if (EvalUnit(instance, *run, list.unit, out)) {
	return;
    }
    bool scriptRan = false;
    for (int k = 0; k < list.count; k++) {
	out[k] = EvalCompiled(instance, *run,
		(*list.compiled)[static_cast<std::size_t>(k)],
		[&list, k] { return list.objs[k * list.stride]; },
		ExprSite{list.kind, k + 1, 0}, &scriptRan);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * CheckedRow --
 *
 *	The expressions of row j of the Jacobian, checking (and copying)
 *	the rows before it first, as evaluating the rows in order does.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj **
CheckedRow(SolverInst *instance, RunLists &lists, int j)
{
    Tcl_Obj **row = nullptr;
    for (int r = lists.rowsChecked + 1; r < j; r++) {
	if (JacobianRow(instance, lists, r, &row) != TCL_OK) {
	    Abandon();
	}
    }
    if (JacobianRow(instance, lists, j, &row) != TCL_OK) {
	Abandon();
    }
    return row;
}

/*
 *----------------------------------------------------------------------
 *
 * MatrixTarget --
 *
 *	Where entry (row, col), both from 1, of the Jacobian goes in the
 *	matrix the driver hands JAC: column-major with leading dimension
 *	lead (dense), band storage, entry (i, j) in row i - j + MU + 1 of
 *	column j (band), or the values of the pattern's entries in its
 *	compressed-column order (sparse; found by a binary search in the
 *	column).  Entries outside the band or the pattern are structurally
 *	zero and are not stored.
 *
 *----------------------------------------------------------------------
 */

struct MatrixTarget {
    MatrixKind kind;
    double *base;
    int lead;
    int ml, mu;
    const model::Pattern *pattern;

    void Set(int row, int col, double value) const
    {
	switch (kind) {
	case MatrixKind::Dense:
	    base[Offset(col - 1) * Offset(lead) + Offset(row - 1)] = value;
	    return;
	case MatrixKind::Band:
	    if (row - col <= ml && col - row <= mu) {
		base[Offset(col - 1) * Offset(lead) + Offset(row - col + mu)]
			= value;
	    }
	    return;
	case MatrixKind::Sparse: {
	    std::int32_t at = pattern->Find(row - 1, col - 1);
	    if (at >= 0) {
		base[Offset(at)] = value;
	    }
	    return;
	}
	}
    }

    /* A NaN where the driver looks first: this formation is void. */
    void Poison() const
    {
	const double nan = std::numeric_limits<double>::quiet_NaN();
	if (kind != MatrixKind::Sparse) {
	    Set(1, 1, nan);
	} else if (!pattern->rows.empty()) {
	    base[0] = nan;
	}
    }

    static std::size_t Offset(int k) { return static_cast<std::size_t>(k); }
};

/*
 *----------------------------------------------------------------------
 *
 * JacobianByTcl --
 *
 *	Every Jacobian entry evaluated by Tcl, in row order, reading the
 *	variables as they stand: every entry of a Jacobian list, or the
 *	entries of the (sparse) built-in Jacobian.  A failed entry of the
 *	built-in Jacobian ends the formation with that entry NaN.
 *
 *----------------------------------------------------------------------
 */

void
JacobianByTcl(SolverInst *instance, RunLists &lists, const MatrixTarget &jac)
{
    const model::SparseJacobian *entries = instance->linalg->entries;
    if (entries != nullptr) {
	for (const model::JacobianText &entry : entries->entries) {
	    double value = EvalAt(instance, entry.expression,
		    ExprSite{ExprSite::Kind::Jacobian, entry.row + 1,
		    entry.col + 1}, JacobianFailure(instance));
	    jac.Set(entry.row + 1, entry.col + 1, value);
	    if (std::isnan(value)) {
		return;		/* a failed entry of the built-in Jacobian */
	    }
	}
	return;
    }
    for (int j = 1; j <= instance->neq; j++) {
	Tcl_Obj **row = nullptr;
	if (JacobianRow(instance, lists, j, &row) != TCL_OK) {
	    Abandon();
	}
	for (int i = 1; i <= instance->neq; i++) {
	    double value = EvalAt(instance, row[i - 1],
		    ExprSite{ExprSite::Kind::Jacobian, j, i},
		    JacobianFailure(instance));
	    jac.Set(j, i, value);
	    if (std::isnan(value)) {
		return;		/* a failed entry of the built-in Jacobian */
	    }
	}
    }
}

}   /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * CopyOutModelVariables --
 *
 *	Sets the independent variable to T and each state variable to its
 *	element of Y (see WriteModelVariables).
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the interpreter's message at the first
 *	write that fails (the later variables are not written).
 *
 *----------------------------------------------------------------------
 */

int
CopyOutModelVariables(SolverInst *instance, double T, const double *Y)
{
    return WriteModelVariables(instance, T, Y, nullptr);
}

/*
 *----------------------------------------------------------------------
 *
 * SolverInstEvalDeriv --
 *
 *	F: YDOT(i) = the derivative expression of variable i at (T, Y),
 *	i = 1..neq.  Returns only when every entry has been written;
 *	otherwise abandons the driver call.
 *
 *----------------------------------------------------------------------
 */

void
SolverInstEvalDeriv(int *NEQ, double *T, double *Y, double *YDOT)
{
    SolverInst *instance = InstanceOf(NEQ);
    const model::CompiledModel *compiled = instance->compiled;
    ExprList list{instance->abortJump.lists->modelElems + 1, 2,
	    instance->neq, compiled != nullptr ? &compiled->derivs : nullptr,
	    ExprSite::Kind::Derivative, model::UnitKind::Derivatives};
    EvalList(instance, *T, Y, list, YDOT);
}

/*
 *----------------------------------------------------------------------
 *
 * SolverInstEvalRoots --
 *
 *	G: GVALS(k) = root function k at (T, Y), k = 1..NG, NG being the
 *	length of the root-function list (the NG argument is not read).
 *	Returns only when every entry has been written; otherwise abandons
 *	the driver call.  A caller of the run that asked for the values
 *	(RunLists::firstRoots) gets a copy of them once.
 *
 *----------------------------------------------------------------------
 */

void
SolverInstEvalRoots(int *NEQ, double *T, double *Y, int * /*NG*/,
	double *GVALS)
{
    SolverInst *instance = InstanceOf(NEQ);
    RunLists &lists = *instance->abortJump.lists;
    const model::CompiledModel *compiled = instance->compiled;
    bool matches = compiled != nullptr
	    && compiled->roots.size() == static_cast<std::size_t>(lists.rootCount);
    ExprList list{lists.rootElems, 1, static_cast<int>(lists.rootCount),
	    matches ? &compiled->roots : nullptr, ExprSite::Kind::Root,
	    model::UnitKind::Roots};
    EvalList(instance, *T, Y, list, GVALS);
    if (lists.firstRoots != nullptr) {
	std::copy(GVALS, GVALS + list.count, lists.firstRoots);
	lists.firstRoots = nullptr;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * SolverInstEvalJacobian --
 *
 *	JAC: the partial derivative of YDOT(j) with respect to Y(i) into
 *	JACOUT, which the driver has filled with zeros: column-major with
 *	leading dimension JACLEAD for a dense matrix (JT 1), band storage
 *	with half-bandwidths ML and MU for a band matrix (JT 4), the values
 *	of the pattern's entries for a sparse one (JT 6).
 *
 *	The script's variables are not written here: the integrator forms
 *	the Jacobian right after a derivative evaluation at the same T and
 *	Y, so they already hold that point (natively: the point kept from
 *	that evaluation).
 *
 *	The shape of a Jacobian list is checked at the first use of each row in the run; a
 *	failing row stops the evaluation before any later row.  A compiled
 *	Jacobian has the right shape: only its entries are written, constants
 *	without evaluation, into the matrix the driver has zeroed.
 *	The first failed entry of the built-in Jacobian ends the formation
 *	with that entry NaN (both ways alike, in row order), and the
 *	integrator forms this matrix from difference quotients; so does a
 *	formation where a function the built-in Jacobian relies on is not
 *	the built-in, before any entry is evaluated.
 *
 *----------------------------------------------------------------------
 */

void
SolverInstEvalJacobian(int *NEQ, double * /*T*/, double * /*Y*/,
	int *ML, int *MU, double *JACOUT, int *JACLEAD)
{
    SolverInst *instance = InstanceOf(NEQ);
    RunLists &lists = *instance->abortJump.lists;
    NativeRun *run = lists.native;
    const model::CompiledModel *compiled = instance->compiled;
    const model::SparseJacobian *entries = instance->linalg->entries;
    MatrixTarget jac{instance->linalg->matrix, JACOUT, *JACLEAD, *ML, *MU,
	    &instance->linalg->pattern};
    bool bound = run != nullptr && run->BoundAtLastPoint()
	    && compiled->jacobianCompiled;

    if (instance->linalg->BuiltIn()
	    && JacobianFunctionsForeign(instance, run, bound)) {
	jac.Poison();
	return;
    }
    if (!bound) {
	if (run != nullptr) {
	    Flush(instance, *run);
	}
	JacobianByTcl(instance, lists, jac);
	if (run != nullptr) {
	    run->ScriptRan();
	}
	return;
    }

    /* The driver has zeroed the matrix: only the entries are written. */
    double *values = run->jacobianValues.data();
    if (EvalUnit(instance, *run, model::UnitKind::Jacobian, values)) {
	for (const model::JacobianEntry &entry : compiled->jacobian) {
	    jac.Set(entry.row, entry.col, *values++);
	}
	return;
    }
    bool scriptRan = false;
    for (const model::JacobianEntry &entry : compiled->jacobian) {
	double value = EvalCompiled(instance, *run, entry.expr,
		[instance, &lists, &entry, entries] {
		    if (entry.source >= 0) {
			return entries->entries[static_cast<std::size_t>(
				entry.source)].expression;
		    }
		    return CheckedRow(instance, lists, entry.row)[entry.col - 1];
		}, ExprSite{ExprSite::Kind::Jacobian, entry.row, entry.col},
		&scriptRan, JacobianFailure(instance));
	jac.Set(entry.row, entry.col, value);
	if (std::isnan(value)) {
	    return;		/* a failed entry of the built-in Jacobian */
	}
    }
}

}   /* namespace kivran */
