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
 */

#include <cstddef>
#include <initializer_list>
#include <type_traits>

#include "binding/solver.h"
#include "kernels/views.h"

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
 *	its own there.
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
	Tcl_Obj *message = Tcl_NewStringObj("expression \"", -1);
	Tcl_AppendObjToObj(message, expr);
	Tcl_AppendToObj(message, "\" produced no value: break, continue, "
		"return or an empty error inside it", -1);
	Tcl_SetObjResult(interp, message);
    }
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * JacobianShapeError --
 *
 *	Sets the shared message for a Jacobian that is not neq by neq.
 *
 *----------------------------------------------------------------------
 */

void
JacobianShapeError(SolverInst *instance)
{
    Tcl_SetObjResult(instance->interp,
	    instance->constantData->literalObjs[LIT_JACOBIAN_SHAPE]);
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
 *	result.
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
	    return TCL_ERROR;
	}
	if (count != instance->neq) {
	    JacobianShapeError(instance);
	    return TCL_ERROR;
	}
	lists.rowCopies = Tcl_NewListObj(0, nullptr);
	Tcl_IncrRefCount(lists.rowCopies);
    }

    Tcl_Obj **elems = nullptr;
    Tcl_Obj *row = PrivateCopy(interp, lists.jacobianRows[j - 1], &count,
	    &elems);
    if (row == nullptr) {
	return TCL_ERROR;
    }
    if (count != instance->neq) {
	Tcl_DecrRefCount(row);
	JacobianShapeError(instance);
	return TCL_ERROR;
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
 * CopyOutModelVariables --
 *
 *	Sets the independent variable to T and each state variable to its
 *	element of Y, in the variable scope current in the interpreter.
 *	Each write goes through the interpreter's variable machinery, so
 *	traces fire and names of array elements such as x(1) work.  The
 *	variable names are those of the run's private model copy.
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
    Tcl_Interp *interp = instance->interp;
    Tcl_Obj **elems = instance->abortJump.lists->modelElems;
    CDVec y{Y};

    if (Tcl_ObjSetVar2(interp, instance->indVarName, nullptr,
	    Tcl_NewDoubleObj(T), TCL_LEAVE_ERR_MSG) == nullptr) {
	return TCL_ERROR;
    }
    for (int i = 1; i <= instance->neq; i++) {
	if (Tcl_ObjSetVar2(interp, elems[2 * (i - 1)], nullptr,
		Tcl_NewDoubleObj(y(i)), TCL_LEAVE_ERR_MSG) == nullptr) {
	    return TCL_ERROR;
	}
    }
    return TCL_OK;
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
    Tcl_Obj **elems = instance->abortJump.lists->modelElems;
    DVec ydot{YDOT};

    if (CopyOutModelVariables(instance, *T, Y) != TCL_OK) {
	Abandon();
    }
    for (int i = 1; i <= instance->neq; i++) {
	double value = 0.0;
	if (EvalDouble(instance->interp, elems[2 * i - 1], &value) != TCL_OK) {
	    Abandon();
	}
	ydot(i) = value;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * SolverInstEvalRoots --
 *
 *	G: GVALS(k) = root function k at (T, Y), k = 1..NG, NG being the
 *	length of the root-function list (the NG argument is not read).
 *	Returns only when every entry has been written; otherwise abandons
 *	the driver call.
 *
 *----------------------------------------------------------------------
 */

void
SolverInstEvalRoots(int *NEQ, double *T, double *Y, int * /*NG*/,
	double *GVALS)
{
    SolverInst *instance = InstanceOf(NEQ);
    const RunLists &lists = *instance->abortJump.lists;
    DVec gvals{GVALS};

    if (CopyOutModelVariables(instance, *T, Y) != TCL_OK) {
	Abandon();
    }
    for (int k = 1; k <= lists.rootCount; k++) {
	double value = 0.0;
	if (EvalDouble(instance->interp, lists.rootElems[k - 1], &value)
		!= TCL_OK) {
	    Abandon();
	}
	gvals(k) = value;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * SolverInstEvalJacobian --
 *
 *	JAC: JACOUT(j, i) = element i of row j of the Jacobian, the partial
 *	derivative of YDOT(j) with respect to Y(i); JACOUT is column-major
 *	with leading dimension JACLEAD.  ML and MU are not read: this layer
 *	asks only for full Jacobians.
 *
 *	The script's variables are not written here: the integrator forms
 *	the Jacobian right after a derivative evaluation at the same T and
 *	Y, so they already hold that point.
 *
 *	The shape is checked at the first use of each row in the run; a
 *	failing row stops the evaluation before any later row.
 *
 *----------------------------------------------------------------------
 */

void
SolverInstEvalJacobian(int *NEQ, double * /*T*/, double * /*Y*/,
	int * /*ML*/, int * /*MU*/, double *JACOUT, int *JACLEAD)
{
    SolverInst *instance = InstanceOf(NEQ);
    RunLists &lists = *instance->abortJump.lists;
    DMat jac{JACOUT, *JACLEAD};

    for (int j = 1; j <= instance->neq; j++) {
	Tcl_Obj **row = nullptr;
	if (JacobianRow(instance, lists, j, &row) != TCL_OK) {
	    Abandon();
	}
	for (int i = 1; i <= instance->neq; i++) {
	    double value = 0.0;
	    if (EvalDouble(instance->interp, row[i - 1], &value) != TCL_OK) {
		Abandon();
	    }
	    jac(j, i) = value;
	}
    }
}

}   /* namespace kivran */
