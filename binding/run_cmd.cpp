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

#include "binding/solver.h"
#include "kernels/views.h"

namespace kivran {

namespace {

/* The subcommand indices the instance command passes. */
enum class Subcommand { Continue = 0, Run = 1 };

/* ISTATE of a run abandoned by a failed evaluation; no driver return. */
constexpr int ISTATE_ABANDONED = -99;

/*
 *----------------------------------------------------------------------
 *
 * ThreadSlot --
 *
 *	The calling thread's slot under KEY.  Each slot is a block of one
 *	pointer, null until something is bound there.
 *
 *----------------------------------------------------------------------
 */

void **
ThreadSlot(Tcl_ThreadDataKey *key)
{
    return static_cast<void **>(
	    Tcl_GetThreadData(key, static_cast<int>(sizeof(void *))));
}

/*
 * SlotBinding --
 *
 *	Remembers the four per-thread slots (message object and the three
 *	state blocks) when constructed; Bind puts this run's message object
 *	(holding one reference to it) and the instance's blocks there.  The
 *	destructor puts the remembered contents back and then drops the
 *	message reference, whichever way the run leaves: a run nested in
 *	another solver's model hands the slots back intact, and the top level
 *	of a thread sees them as before.
 */

class SlotBinding {
public:
    SlotBinding()
    {
	Tcl_ThreadDataKey *keys[] = {&OdesolvXerrwd_Key, &Odesolvdls001_Key,
		&Odesolvdlsa01_Key, &Odesolvdlsr01_Key};
	for (int k = 0; k < SLOTS; k++) {
	    where_[k] = ThreadSlot(keys[k]);
	    saved_[k] = *where_[k];
	}
    }

    ~SlotBinding()
    {
	for (int k = 0; k < SLOTS; k++) {
	    *where_[k] = saved_[k];
	}
	if (messages_ != nullptr) {
	    Tcl_DecrRefCount(messages_);
	}
    }

    SlotBinding(const SlotBinding &) = delete;
    SlotBinding &operator=(const SlotBinding &) = delete;

    void Bind(SolverInst *instance, Tcl_Obj *messages)
    {
	messages_ = messages;
	Tcl_IncrRefCount(messages_);
	*where_[MESSAGES] = messages_;
	*where_[INTEGRATOR] = instance->integratorState;
	*where_[SWITCHING] = instance->switchingState;
	*where_[ROOT] = instance->rootState;
    }

    Tcl_Obj *Messages() const { return messages_; }

private:
    enum { MESSAGES, INTEGRATOR, SWITCHING, ROOT, SLOTS };
    void **where_[SLOTS];
    void *saved_[SLOTS];
    Tcl_Obj *messages_ = nullptr;
};

/*
 * RunningMark --
 *
 *	Sets the running bit of the instance for the lifetime of the object:
 *	a model expression that calls run or continue of the same solver is
 *	refused while it is set.
 */

class RunningMark {
public:
    explicit RunningMark(SolverInst *instance) : instance_(instance)
    {
	instance_->flags |= SOLVER_RUNNING;
    }
    ~RunningMark() { instance_->flags &= ~SOLVER_RUNNING; }
    RunningMark(const RunningMark &) = delete;
    RunningMark &operator=(const RunningMark &) = delete;

private:
    SolverInst *instance_;
};

/*
 * ListsInUse --
 *
 *	Publishes the run's private lists to the callbacks through the
 *	instance for the lifetime of the object.
 */

class ListsInUse {
public:
    ListsInUse(SolverInst *instance, RunLists *lists) : instance_(instance)
    {
	instance_->abortJump.lists = lists;
    }
    ~ListsInUse() { instance_->abortJump.lists = nullptr; }
    ListsInUse(const ListsInUse &) = delete;
    ListsInUse &operator=(const ListsInUse &) = delete;

private:
    SolverInst *instance_;
};

/*
 * ArmedAbort --
 *
 *	Marks the instance's resume point active while the driver runs; the
 *	callbacks refuse to run without it.
 */

class ArmedAbort {
public:
    explicit ArmedAbort(SolverInst *instance) : instance_(instance)
    {
	instance_->abortJump.armed = 1;
    }
    ~ArmedAbort() { instance_->abortJump.armed = 0; }
    ArmedAbort(const ArmedAbort &) = delete;
    ArmedAbort &operator=(const ArmedAbort &) = delete;

private:
    SolverInst *instance_;
};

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
	if (instance->istate == ODESOLV_ISTATE_CHANGED) {
	    instance->istate = ODESOLV_ISTATE_CONTINUE;
	} else if (instance->istate != ODESOLV_ISTATE_CONTINUE) {
	    instance->istate = ODESOLV_ISTATE_START;
	}
	return;
    }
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
 *	that cannot be read, a value that is not a number).
 *
 *----------------------------------------------------------------------
 */

int
ReadDoubleVar(Tcl_Interp *interp, Tcl_Obj *name, double *valuePtr)
{
    Tcl_Obj *value = Tcl_ObjGetVar2(interp, name, nullptr, TCL_LEAVE_ERR_MSG);
    if (value == nullptr) {
	return TCL_ERROR;
    }
    return Tcl_GetDoubleFromObj(interp, value, valuePtr);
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
 *	(ITASK 1) and the optional inputs the creation command stored
 *	(IOPT 1).  JT is 1 when the instance has Jacobian expressions, 2 for
 *	difference quotients.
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
CallDriver(SolverInst *instance, double *T, double *TOUT, int *NG)
{
    int itask = ODESOLV_ITASK_NORMAL;
    int iopt = 1;
    int jt = instance->jacobian != nullptr ? ODESOLV_JT_FULL_USER
	    : ODESOLV_JT_FULL_DQ;

    ArmedAbort armed(instance);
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
 *	TCL_OK, or TCL_ERROR with the interpreter's message.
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
	return TCL_ERROR;
    }
    return TCL_OK;
}

}   /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * SolverInstRunCmd --
 *
 *	Carries out "solver run indVarValue" (subcommand 1) and "solver
 *	continue indVarValue" (subcommand 0): integrates the model from the
 *	current point to indVarValue, or to the first root of a root
 *	function on the way.
 *
 * Results:
 *	TCL_OK with the integrator's recorded messages (often empty) as the
 *	result; TCL_ERROR with the recorded messages when the driver failed
 *	(ISTATE below 0), with the failed evaluation's message when a model
 *	expression failed (ISTATE becomes -99), or with the interpreter's
 *	message for a bad argument or a variable that cannot be read or
 *	written; "cannot invoke a solver recursively" from inside the
 *	solver's own run.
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
SolverInstRunCmd(SolverInst *instance, Tcl_Interp *interp, int subcommand,
	int objc, Tcl_Obj *const objv[])
{
    if (subcommand != static_cast<int>(Subcommand::Continue)
	    && subcommand != static_cast<int>(Subcommand::Run)) {
	Tcl_Panic("SolverInstRunCmd called for subcommand %d", subcommand);
    }
    AdjustIstate(instance, static_cast<Subcommand>(subcommand));

    SlotBinding slots;

    /* The running bit belongs to the outer call: leave it set. */
    if (instance->flags & SOLVER_RUNNING) {
	Tcl_SetObjResult(interp,
		instance->constantData->literalObjs[LIT_RECURSIVE]);
	return TCL_ERROR;
    }
    RunningMark running(instance);

    if (objc != 3) {
	Tcl_WrongNumArgs(interp, 2, objv, "indVarValue");
	return TCL_ERROR;
    }
    double tout = 0.0;
    if (Tcl_GetDoubleFromObj(interp, objv[2], &tout) != TCL_OK) {
	return TCL_ERROR;
    }

    /*
     * Private copies of the model lists before any variable is read: a
     * read trace may already run script that changes the lists' type.
     */
    RunLists lists;
    if (lists.Prepare(instance) != TCL_OK) {
	return TCL_ERROR;
    }
    NativeRun native;
    if (instance->compiled != nullptr) {
	native.lastY.assign(static_cast<std::size_t>(instance->neq), 0.0);
	lists.native = &native;
    }
    ListsInUse inUse(instance, &lists);

    double t = 0.0;
    if (ReadState(instance, lists, &t) != TCL_OK) {
	return TCL_ERROR;
    }
    int ng = static_cast<int>(lists.rootCount);

    slots.Bind(instance, Tcl_NewObj());

    int code = TCL_OK;
    if (CallDriver(instance, &t, &tout, &ng)) {
	/* The result holds the failed evaluation's message. */
	instance->istate = ISTATE_ABANDONED;
	code = TCL_ERROR;
    } else {
	/* Also after a driver failure: the variables show where it stopped. */
	code = CopyOutModelVariables(instance, t, instance->y);
    }

    if (code == TCL_OK && instance->rootsVarName != nullptr) {
	code = SetRootsVariable(instance, ng);
    }
    if (code == TCL_OK) {
	Tcl_SetObjResult(interp, slots.Messages());
	if (instance->istate < 0) {
	    code = TCL_ERROR;
	}
    }
    return code;
}

}   /* namespace kivran */
