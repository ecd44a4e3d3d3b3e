/*
 * run_cmd.cpp --
 *
 *	The subcommands run and continue of a solver: read the output point
 *	and the script's variables, bind the integrator's per-thread slots to
 *	this solver's state blocks and to a fresh message object, call the
 *	driver once, then write the solution back into the variables, report
 *	the roots found and return the recorded messages.
 *
 *	A model expression may run another solver; that run saves and
 *	restores the slots around its own driver call, so this call finds
 *	them as it left them.  Running the same solver from inside its own
 *	model is refused.  A failed evaluation abandons the driver call by an
 *	exception (see callbacks.cpp), caught here; every resource of the call
 *	is held by an object of this frame, so every way out releases it.
 */

#include <cstddef>

#include "binding/solver.h"
#include "kivran/views.hpp"

namespace kivran {
namespace {

/*
 *----------------------------------------------------------------------
 *
 * AdjustIstate --
 *
 *	Sets the stored ISTATE for the subcommand: run always starts a new
 *	problem (1); continue resumes after a return at a root (3 -> 2) or
 *	at the output point (2 stays) and starts afresh after anything else
 *	(1, a driver failure, or an abandoned run).
 *
 *----------------------------------------------------------------------
 */

void
AdjustIstate(SolverInst *instance, Subcommand subcommand)
{
    switch (subcommand) {
    case Subcommand::Run:
	instance->istate = ODESOLV_ISTATE_START;
	return;
    case Subcommand::Continue:
	AdjustIstateForContinue(instance);
	return;
    case Subcommand::Status:
	break;
    }
    Tcl_Panic("SolverInstRunCmd called for subcommand %d",
	    static_cast<int>(subcommand));
}

/*
 *----------------------------------------------------------------------
 *
 * ReadDoubleVar --
 *
 *	Reads the variable named by NAME as a double.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the interpreter's message (a variable
 *	that cannot be read, a value that is not a number) and the errorCode
 *	{KIVRAN VARIABLE name}.
 *
 *----------------------------------------------------------------------
 */

int
ReadDoubleVar(Tcl_Interp *interp, Tcl_Obj *name, double *valuePtr)
{
    Tcl_Obj *value = Tcl_ObjGetVar2(interp, name, nullptr, TCL_LEAVE_ERR_MSG);
    if (value == nullptr
	    || Tcl_GetDoubleFromObj(interp, value, valuePtr) != TCL_OK) {
	return ErrorWithCause(interp, ErrorCause::Variable, name);
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ReadState --
 *
 *	Reads the independent variable into *T and every state variable
 *	into the instance's y, in model order, taking the names from the
 *	run's private model copy.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the interpreter's message at the first
 *	variable that fails.
 *
 *----------------------------------------------------------------------
 */

int
ReadState(SolverInst *instance, const RunLists &lists, double *T)
{
    if (ReadDoubleVar(instance->interp, instance->indVarName, T) != TCL_OK) {
	return TCL_ERROR;
    }
    DVec y{instance->y};
    for (int i = 1; i <= instance->neq; i++) {
	if (ReadDoubleVar(instance->interp, lists.modelElems[2 * (i - 1)],
		&y(i)) != TCL_OK) {
	    return TCL_ERROR;
	}
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CallDriver --
 *
 *	Calls the driver once for the instance, with normal output at TOUT
 *	(ITASK 1), or, with TCRIT, normal output without ever stepping past
 *	*TCRIT (ITASK 4, TCRIT in RWORK(1)), and the optional inputs the
 *	creation command stored (IOPT 1).  JT is the one the linear algebra
 *	chose (linalg_cmd.cpp).
 *
 * Results:
 *	true when a callback abandoned the call (a model evaluation
 *	failed; its message is the interpreter result), false when the
 *	driver returned.  T, y, ISTATE, RWORK, IWORK and ROOTFLAGS hold the
 *	driver's outputs after a return.
 *
 *----------------------------------------------------------------------
 */

bool
CallDriver(SolverInst *instance, double *T, double *TOUT, int *NG,
	const double *TCRIT)
{
    int itask = ODESOLV_ITASK_NORMAL;
    if (TCRIT != nullptr) {
	itask = ODESOLV_ITASK_NORMAL_TCRIT;
	DVec rwork{instance->rwork};
	rwork(ODESOLV_RW_TCRIT) = *TCRIT;
    }
    int iopt = 1;
    int jt = instance->linalg->jt;

    /* The resume point is active while the driver runs. */
    ScopedAssignment<int> armed(instance->abortJump.armed, 1);
    try {
	OdesolvDlsodar(SolverInstEvalDeriv, &instance->neq, instance->y, T,
		TOUT, &instance->itol, &instance->rtol, instance->atol, &itask,
		&instance->istate, &iopt, instance->rwork, &instance->lrw,
		instance->iwork, &instance->liw, SolverInstEvalJacobian, &jt,
		SolverInstEvalRoots, NG, instance->rootFlags);
    } catch (const EvalAbort &) {
	return true;
    }
    return false;
}

/*
 *----------------------------------------------------------------------
 *
 * SetRootsVariable --
 *
 *	Sets the roots variable to the list of 0-based indices, in
 *	increasing order, of the root functions whose ROOTFLAGS entry is
 *	not 0.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the interpreter's message and the errorCode
 *	{KIVRAN VARIABLE name}.
 *
 *----------------------------------------------------------------------
 */

int
SetRootsVariable(SolverInst *instance, int ng)
{
    Tcl_Obj *found = Tcl_NewObj();
    CIVec rootFlags{instance->rootFlags};
    for (int k = 1; k <= ng; k++) {
	if (rootFlags(k) != 0) {
	    Tcl_ListObjAppendElement(nullptr, found, Tcl_NewIntObj(k - 1));
	}
    }
    /* The variable takes the list; a failed write frees it. */
    if (Tcl_ObjSetVar2(instance->interp, instance->rootsVarName, nullptr,
	    found, TCL_LEAVE_ERR_MSG) == nullptr) {
	return ErrorWithCause(instance->interp, ErrorCause::Variable,
		instance->rootsVarName);
    }
    return TCL_OK;
}

}   /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * AdjustIstateForContinue --
 *
 *	Resumes after a return at a root (3 -> 2) or at the output point (2
 *	stays) and starts afresh after anything else (1, a driver failure,
 *	or an abandoned run).
 *
 *----------------------------------------------------------------------
 */

void
AdjustIstateForContinue(SolverInst *instance)
{
    if (instance->istate == ODESOLV_ISTATE_CHANGED) {
	instance->istate = ODESOLV_ISTATE_CONTINUE;
    } else if (instance->istate != ODESOLV_ISTATE_CONTINUE) {
	instance->istate = ODESOLV_ISTATE_START;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * SolverUse::~SolverUse --
 *
 *	Drops the messages of the latest driver call (which survive only as
 *	the interpreter result, if they became it); the members then
 *	withdraw the lists from the callbacks and clear the running bit when
 *	this use set it.
 *
 *----------------------------------------------------------------------
 */

SolverUse::~SolverUse()
{
    if (messages_ != nullptr) {
	Tcl_DecrRefCount(messages_);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * SolverUse::Enter --
 *
 *	Refuses the use when the solver is already in use further up the
 *	stack (a model expression, or a script a trajectory calls, using its
 *	own solver); otherwise sets the running bit until this object ends.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with "cannot invoke a solver recursively" and
 *	the errorCode {KIVRAN RECURSIVE}; the running bit then belongs to
 *	the outer use and stays set.
 *
 *----------------------------------------------------------------------
 */

int
SolverUse::Enter(Tcl_Interp *interp)
{
    if (instance_->flags & SOLVER_RUNNING) {
	Tcl_SetObjResult(interp,
		instance_->constantData->literalObjs[LIT_RECURSIVE]);
	return ErrorWithCause(interp, ErrorCause::Recursive);
    }
    running_.Assign(instance_->flags, instance_->flags | SOLVER_RUNNING);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * SolverUse::Prepare --
 *
 *	Takes the private copies of the model lists, before any variable is
 *	read (a read trace may already run script that changes the lists'
 *	type), with the state of native evaluation when the model was
 *	compiled, publishes them to the callbacks, and reads the independent
 *	variable into *T and the state variables into y.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the interpreter's message.
 *
 *----------------------------------------------------------------------
 */

int
SolverUse::Prepare(double *T)
{
    if (lists_.Prepare(instance_) != TCL_OK) {
	return ErrorWithCause(instance_->interp, ErrorCause::Value);
    }
    if (instance_->compiled != nullptr) {
	native_.lastY.assign(static_cast<std::size_t>(instance_->neq), 0.0);
	native_.frame.assign(instance_->compiled->FrameSize(), 0.0);
	native_.jacobianValues.assign(instance_->compiled->UnitOf(
		model::UnitKind::Jacobian).Size(), 0.0);
	lists_.native = &native_;
    }
    published_.Assign(instance_->abortJump.lists, &lists_);
    return ReadState(instance_, lists_, T);
}

/*
 *----------------------------------------------------------------------
 *
 * SolverUse::Drive --
 *
 *	One driver call for the solver: binds the per-thread slots to its
 *	state blocks and to a fresh message object (kept as Messages until
 *	the next call), calls the driver with output at TOUT from the stored
 *	ISTATE, never stepping past *TCRIT when TCRIT is given, and restores
 *	the slots.
 *
 * Results:
 *	Returned, with T, y, ISTATE, RWORK, IWORK and ROOTFLAGS holding the
 *	driver's outputs; or Abandoned when a model evaluation failed: its
 *	message is the interpreter result and ISTATE is -99.
 *
 *----------------------------------------------------------------------
 */

DriveOutcome
SolverUse::Drive(double *T, double TOUT, const double *TCRIT)
{
    if (messages_ != nullptr) {
	Tcl_DecrRefCount(messages_);
    }

    /*
     * Of the returns with ISTATE -3 only the refusal of too much accuracy
     * at the start writes TOLSF: a changed value tells it from the others.
     */
    DVec rwork{instance_->rwork};
    const double tolsfBefore = rwork(ODESOLV_RW_TOLSF);

    /*
     * The binding puts back what the slots held, so a run nested in
     * another solver's model hands them back intact, and the top level of
     * a thread sees them as before.
     */
    ScopedBinding slots(instance_->integratorState,
	    instance_->switchingState, instance_->rootState, Tcl_NewObj(),
	    instance_->linalg->sparse);
    int ng = RootCount();
    const bool abandoned = CallDriver(instance_, T, &TOUT, &ng, TCRIT);
    /* Unshared while the recorder appends; kept beyond the binding. */
    messages_ = slots.messages();
    Tcl_IncrRefCount(messages_);
    if (abandoned) {
	instance_->istate = ISTATE_ABANDONED;
	return DriveOutcome::Abandoned;
    }
    accuracyAtStart_ = instance_->istate == ODESOLV_ISTATE_ILLEGAL_INPUT
	    && rwork(ODESOLV_RW_TOLSF) != tolsfBefore;
    return DriveOutcome::Returned;
}

/*
 *----------------------------------------------------------------------
 *
 * SolverUse::WriteBack --
 *
 *	After a driver return, also a failed one, writes T and y into the
 *	script's variables and, when the solver has one, the indices of the
 *	root functions flagged into the roots variable.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the interpreter's message and the errorCode
 *	{KIVRAN VARIABLE name} at the first variable that cannot be set.
 *
 *----------------------------------------------------------------------
 */

int
SolverUse::WriteBack(double T)
{
    if (CopyOutModelVariables(instance_, T, instance_->y) != TCL_OK) {
	return ErrorWithCause(instance_->interp, ErrorCause::Variable);
    }
    if (instance_->rootsVarName != nullptr) {
	return SetRootsVariable(instance_, RootCount());
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * SolverUse::LendVariables --
 *
 *	Before a script runs between two driver calls: writes T and y into
 *	the script's variables, so that the script sees the point reached,
 *	and has the next evaluation write them and bind the names afresh, as
 *	the script may change any variable.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the interpreter's message and the errorCode
 *	{KIVRAN VARIABLE} when a variable cannot be set.
 *
 *----------------------------------------------------------------------
 */

int
SolverUse::LendVariables(double T)
{
    if (lists_.native != nullptr) {
	native_.VariablesLent();
    }
    if (CopyOutModelVariables(instance_, T, instance_->y) != TCL_OK) {
	return ErrorWithCause(instance_->interp, ErrorCause::Variable);
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * SolverUse::Report --
 *
 *	Makes the messages of the latest driver call the interpreter result.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with the errorCode naming the cause when the
 *	driver failed (ISTATE below 0).
 *
 *----------------------------------------------------------------------
 */

int
SolverUse::Report()
{
    Tcl_SetObjResult(instance_->interp, messages_);
    if (instance_->istate >= 0) {
	return TCL_OK;
    }
    SetDriverErrorCode(instance_->interp, instance_->istate, accuracyAtStart_);
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * SolverInstRunCmd --
 *
 *	Carries out "solver run indVarValue" and "solver continue
 *	indVarValue": integrates the model from the current point to
 *	indVarValue, or to the first root of a root function on the way.
 *
 * Results:
 *	TCL_OK with the integrator's recorded messages (often empty) as the
 *	result; TCL_ERROR with the recorded messages when the driver failed
 *	(ISTATE below 0), with the failed evaluation's message when a model
 *	expression failed (ISTATE becomes -99), or with the interpreter's
 *	message for a bad argument or a variable that cannot be read or
 *	written; "cannot invoke a solver recursively" from inside the
 *	solver's own run.  Every error but a failed evaluation (which keeps
 *	the evaluation's errorCode) sets an errorCode {KIVRAN cause ...}.
 *
 * Side effects:
 *	Sets the stored ISTATE first (see AdjustIstate), then writes the
 *	independent variable and the state variables (after every driver
 *	return, also a failed one) and the roots variable.  Model
 *	evaluations write the variables too, and run arbitrary script.
 *
 *----------------------------------------------------------------------
 */

int
SolverInstRunCmd(SolverInst *instance, Tcl_Interp *interp,
	Subcommand subcommand, int objc, Tcl_Obj *const objv[])
{
    AdjustIstate(instance, subcommand);

    SolverUse use(instance);
    if (use.Enter(interp) != TCL_OK) {
	return TCL_ERROR;
    }

    if (objc != 3) {
	Tcl_WrongNumArgs(interp, 2, objv, "indVarValue");
	return ErrorWithCause(interp, ErrorCause::Usage);
    }
    double tout = 0.0;
    if (Tcl_GetDoubleFromObj(interp, objv[2], &tout) != TCL_OK) {
	return ErrorWithCause(interp, ErrorCause::Value);
    }

    double t = 0.0;
    if (use.Prepare(&t) != TCL_OK) {
	return TCL_ERROR;
    }
    if (use.Drive(&t, tout) == DriveOutcome::Abandoned) {
	/* The result holds the failed evaluation's message and code. */
	return TCL_ERROR;
    }
    /* Also after a driver failure: the variables show where it stopped. */
    if (use.WriteBack(t) != TCL_OK) {
	return TCL_ERROR;
    }
    return use.Report();
}

}   /* namespace kivran */
