/*
 * odesolv_cmd.cpp --
 *
 *	::kivran::odesolv, the command that makes solvers.  It reads the
 *	options and the model (variable names paired with derivative
 *	expressions), finds a symbolic Jacobian unless one is given (from
 *	the package math::symdiff when it exists, else from the built-in
 *	differentiator), sizes and allocates everything the integrator will
 *	need, and registers the new solver's command, whose name is the
 *	result.
 *	Also the deletion callback of the command itself.
 */

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_set>

#include "binding/alloc.h"
#include "binding/messages.h"
#include "binding/solver.h"
#include "integrator/layout.h"
#include "kivran/views.hpp"
#include "tclutil/keywords.h"

namespace kivran {
namespace {

/* The options, in table order; "--" ends them. */
enum class Option {
    Atol, FindRoots, H0, Hmax, Hmin, IndVar, Ixpr, Jacobian, Mxhnil,
    Mxordn, Mxords, Mxstep, Roots, Rtol, EndOfOptions
};

constexpr tclutil::Keyword<Option> options[] = {
    {"-atol", Option::Atol}, {"-findroots", Option::FindRoots},
    {"-h0", Option::H0}, {"-hmax", Option::Hmax}, {"-hmin", Option::Hmin},
    {"-indvar", Option::IndVar}, {"-ixpr", Option::Ixpr},
    {"-jacobian", Option::Jacobian}, {"-mxhnil", Option::Mxhnil},
    {"-mxordn", Option::Mxordn}, {"-mxords", Option::Mxords},
    {"-mxstep", Option::Mxstep}, {"-roots", Option::Roots},
    {"-rtol", Option::Rtol}, {"--", Option::EndOfOptions}, {nullptr, {}}
};
static_assert(tclutil::KeywordsInOrder(options),
	"options in the order of Option");

const char *const usageText = "?-flag value?... ?--? ?varName varValue?...";

constexpr double kDefaultTolerance = 1.0e-5;

/* Option values that go into the work arrays once they exist. */
struct WorkOptions {
    double h0 = 0.0, hmax = 0.0, hmin = 0.0;
    int ixpr = 0, mxstep = 0, mxhnil = 0, mxordn = 0, mxords = 0;
};

/* What the option and model words decided, before anything is sized. */
struct CreationPlan {
    WorkOptions work;
    Tcl_Size atolCount = 1;	/* elements of the last -atol */
    bool jacobianGiven = false;	/* -jacobian present: no symbolic one */
    std::int64_t neq = 0;	/* pairs in the model */
    Tcl_Size ng = 0;		/* root functions */
};

/*
 *----------------------------------------------------------------------
 *
 * AllocRecord --
 *
 *	Storage for one record of a fixed small size, filled with zeros
 *	(the allocator does not return on failure).
 *
 *----------------------------------------------------------------------
 */

template <typename T>
T *
AllocRecord()
{
    void *block = AllocBytes(sizeof(T));
    std::memset(block, 0, sizeof(T));
    return static_cast<T *>(block);
}

/*
 *----------------------------------------------------------------------
 *
 * ReplaceObj --
 *
 *	Stores value in a field that holds one reference: the new value is
 *	held first, then the previous one (if any) released.
 *
 *----------------------------------------------------------------------
 */

void
ReplaceObj(Tcl_Obj **field, Tcl_Obj *value)
{
    Tcl_IncrRefCount(value);
    if (*field != nullptr) {
	Tcl_DecrRefCount(*field);
    }
    *field = value;
}

/*
 *----------------------------------------------------------------------
 *
 * NewInstance --
 *
 *	A solver record with the defaults of a new solver.  It takes over the
 *	creation command's hold on the package record, so that releasing a
 *	half-built instance gives that hold back.
 *
 *----------------------------------------------------------------------
 */

SolverInst *
NewInstance(Tcl_Interp *interp, ConstantData *constantData)
{
    SolverInst *instance = AllocRecord<SolverInst>();
    instance->interp = interp;
    instance->constantData = constantData;
    instance->istate = ODESOLV_ISTATE_START;
    instance->rtol = kDefaultTolerance;
    instance->itol = 1;
    instance->atol = AllocRecord<double>();
    instance->atol[0] = kDefaultTolerance;
    ReplaceObj(&instance->indVarName, constantData->literalObjs[LIT_T]);
    ReplaceObj(&instance->rootFunctions, constantData->literalObjs[LIT_EMPTY]);
    return instance;
}

/*
 *----------------------------------------------------------------------
 *
 * Discard --
 *
 *	Releases a solver that never got its command, with everything it
 *	holds so far, including the hold on the package record.  Returns
 *	TCL_ERROR, the code of every failed creation.
 *
 *----------------------------------------------------------------------
 */

int
Discard(SolverInst *instance)
{
    SolverInstDelete(reinterpret_cast<char *>(instance));
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 *
 * ReadAtol --
 *
 *	Replaces ATOL by the elements of value, each read as a double.  On a
 *	malformed list or element the previous array stays and the
 *	interpreter's message is the result.
 *
 *----------------------------------------------------------------------
 */

int
ReadAtol(Tcl_Interp *interp, SolverInst *instance, CreationPlan &plan,
	Tcl_Obj *value)
{
    Tcl_Size count;
    Tcl_Obj **elements;
    if (Tcl_ListObjGetElements(interp, value, &count, &elements) != TCL_OK) {
	return TCL_ERROR;
    }
    std::size_t slots = count > 0 ? static_cast<std::size_t>(count) : 1;
    double *atol = static_cast<double *>(AllocBytes(slots * sizeof(double)));
    for (Tcl_Size k = 0; k < count; k++) {
	if (Tcl_GetDoubleFromObj(interp, elements[k], &atol[k]) != TCL_OK) {
	    FreeBytes(atol);
	    return TCL_ERROR;
	}
    }
    FreeBytes(instance->atol);
    instance->atol = atol;
    plan.atolCount = count;
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ApplyOption --
 *
 *	Applies one option to its value word.  Returns TCL_ERROR with the
 *	interpreter's conversion or list message when the value is not valid.
 *
 *----------------------------------------------------------------------
 */

int
ApplyOption(Tcl_Interp *interp, SolverInst *instance, CreationPlan &plan,
	Option option, Tcl_Obj *value)
{
    WorkOptions &work = plan.work;
    switch (option) {
    case Option::Atol:
	return ReadAtol(interp, instance, plan, value);
    case Option::FindRoots:
	ReplaceObj(&instance->rootFunctions, value);
	return TCL_OK;
    case Option::H0:
	return Tcl_GetDoubleFromObj(interp, value, &work.h0);
    case Option::Hmax:
	return Tcl_GetDoubleFromObj(interp, value, &work.hmax);
    case Option::Hmin:
	return Tcl_GetDoubleFromObj(interp, value, &work.hmin);
    case Option::IndVar:
	ReplaceObj(&instance->indVarName, value);
	return TCL_OK;
    case Option::Ixpr:
	return Tcl_GetIntFromObj(interp, value, &work.ixpr);
    case Option::Jacobian:
	ReplaceObj(&instance->jacobian, value);
	plan.jacobianGiven = true;
	return TCL_OK;
    case Option::Mxhnil:
	return Tcl_GetIntFromObj(interp, value, &work.mxhnil);
    case Option::Mxordn:
	return Tcl_GetIntFromObj(interp, value, &work.mxordn);
    case Option::Mxords:
	return Tcl_GetIntFromObj(interp, value, &work.mxords);
    case Option::Mxstep:
	return Tcl_GetIntFromObj(interp, value, &work.mxstep);
    case Option::Roots:
	ReplaceObj(&instance->rootsVarName, value);
	return TCL_OK;
    case Option::Rtol:
	return Tcl_GetDoubleFromObj(interp, value, &instance->rtol);
    case Option::EndOfOptions:
	return TCL_OK;		/* consumes no value; handled by the caller */
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ParseOptions --
 *
 *	Reads the options from objv[1] on.  Every option word begins with
 *	"-", so the first word that does not is the start of the model and
 *	is not looked up at all; a word that begins with "-" and matches no
 *	option (or several) fails with the lookup's message.  "--" ends the
 *	options without a value.  An option in the last position has no
 *	value: the usage error, and nothing past the last word is read.
 *	On success *modelStart is the index of the first model word.
 *
 *----------------------------------------------------------------------
 */

int
ParseOptions(Tcl_Interp *interp, SolverInst *instance, CreationPlan &plan,
	int objc, Tcl_Obj *const objv[], int *modelStart)
{
    int i = 1;
    while (i < objc) {
	if (Tcl_GetString(objv[i])[0] != '-') {
	    break;
	}
	Option option = Option::EndOfOptions;
	if (tclutil::GetKeyword(interp, objv[i], options, "option", &option)
		!= TCL_OK) {
	    return ErrorWithCause(interp, ErrorCause::Option);
	}
	if (option == Option::EndOfOptions) {
	    i++;
	    break;
	}
	if (i + 1 >= objc) {
	    Tcl_WrongNumArgs(interp, 1, objv, usageText);
	    return ErrorWithCause(interp, ErrorCause::Usage);
	}
	if (ApplyOption(interp, instance, plan, option, objv[i + 1])
		!= TCL_OK) {
	    return ErrorWithCause(interp, ErrorCause::Value);
	}
	i += 2;
    }
    *modelStart = i;
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ReadModel --
 *
 *	Takes the model from the words objv[start..objc-1]: one word is the
 *	whole model as a list of pairs; an even number of words, at least
 *	two, are the pairs themselves.  Sets model (one reference) and the
 *	planned number of equations.  Nothing inside the model is checked.
 *
 *----------------------------------------------------------------------
 */

int
ReadModel(Tcl_Interp *interp, SolverInst *instance, CreationPlan &plan,
	int start, int objc, Tcl_Obj *const objv[])
{
    int remaining = objc - start;
    Tcl_Obj *model;
    Tcl_Size length;

    if (remaining == 1) {
	model = objv[start];
	if (Tcl_ListObjLength(interp, model, &length) != TCL_OK) {
	    return ErrorWithCause(interp, ErrorCause::Model);
	}
	if (length == 0 || length % 2 != 0) {
	    Tcl_SetObjResult(interp,
		    instance->constantData->literalObjs[LIT_MODEL_PAIRS]);
	    return ErrorWithCause(interp, ErrorCause::Model);
	}
    } else if (remaining <= 0 || remaining % 2 != 0) {
	Tcl_WrongNumArgs(interp, 1, objv, usageText);
	return ErrorWithCause(interp, ErrorCause::Usage);
    } else {
	length = remaining;
	model = Tcl_NewListObj(remaining, objv + start);
    }
    ReplaceObj(&instance->model, model);
    plan.neq = static_cast<std::int64_t>(length / 2);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ChooseToleranceKind --
 *
 *	ITOL 1 for one ATOL value (whatever the number of equations), 2 for
 *	one per variable; any other count fails with the ATOL message.
 *
 *----------------------------------------------------------------------
 */

int
ChooseToleranceKind(Tcl_Interp *interp, SolverInst *instance,
	const CreationPlan &plan)
{
    if (plan.atolCount == 1) {
	instance->itol = 1;
    } else if (static_cast<std::int64_t>(plan.atolCount) == plan.neq) {
	instance->itol = 2;
    } else {
	Tcl_SetObjResult(interp,
		instance->constantData->literalObjs[LIT_ATOL_SHAPE]);
	return ErrorWithCause(interp, ErrorCause::Value);
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CheckNames --
 *
 *	The state variables, the independent variable and the roots variable
 *	must be distinct variables: a run writes each of them with a value
 *	of its own, so a name given twice would have one value overwrite the
 *	other (and the roots list would end up in the state).  Names are
 *	compared as written.  Fails with a message naming the variable.
 *
 *----------------------------------------------------------------------
 */

int
CheckNames(Tcl_Interp *interp, const SolverInst *instance)
{
    Tcl_Size count;
    Tcl_Obj **words;
    if (Tcl_ListObjGetElements(interp, instance->model, &count, &words)
	    != TCL_OK) {
	return ErrorWithCause(interp, ErrorCause::Model);
    }
    const char *indVar = Tcl_GetString(instance->indVarName);
    const char *rootsVar = (instance->rootsVarName != nullptr)
	    ? Tcl_GetString(instance->rootsVarName) : nullptr;
    const Tcl_Size twice = RepeatedStateName(count, words);
    int code = TCL_OK;
    for (Tcl_Size k = 0; k < count && code == TCL_OK; k += 2) {
	const char *name = Tcl_GetString(words[k]);
	if (k == twice) {
	    code = NameClash(interp, Message::StateNamedTwice, name);
	} else if (std::strcmp(name, indVar) == 0) {
	    code = NameClash(interp, Message::IndVarIsState, name);
	} else if (rootsVar != nullptr && std::strcmp(name, rootsVar) == 0) {
	    code = NameClash(interp, Message::RootsVarIsState, name);
	}
    }
    if (code == TCL_OK && rootsVar != nullptr
	    && std::strcmp(rootsVar, indVar) == 0) {
	code = NameClash(interp, Message::RootsVarIsIndVar, rootsVar);
    }
    return code;
}

/*
 *----------------------------------------------------------------------
 *
 * AskSymbolicJacobian --
 *
 *	Evaluates the differentiator's jacobian command with the model list.
 *	Its result becomes the solver's Jacobian; a failure is not an error:
 *	the result is cleared and the solver goes without one (difference
 *	quotients).  Both words are held during the call, since the script
 *	may do anything, including deleting ::kivran::odesolv.
 *
 *----------------------------------------------------------------------
 */

void
AskSymbolicJacobian(Tcl_Interp *interp, SolverInst *instance)
{
    Tcl_Obj *words[2] = {
	instance->constantData->literalObjs[LIT_SYMDIFF_JACOBIAN],
	instance->model
    };
    Tcl_IncrRefCount(words[0]);
    Tcl_IncrRefCount(words[1]);
    if (Tcl_EvalObjv(interp, 2, words, 0) == TCL_OK) {
	ReplaceObj(&instance->jacobian, Tcl_GetObjResult(interp));
    } else {
	Tcl_ResetResult(interp);
    }
    Tcl_DecrRefCount(words[0]);
    Tcl_DecrRefCount(words[1]);
}

/*
 *----------------------------------------------------------------------
 *
 * AllocateWorkArrays --
 *
 *	Allocates Y, ROOTFLAGS and the three state blocks, all zeroed, has
 *	RWORK and IWORK sized for the linear algebra chosen from the
 *	Jacobian's pattern (ChooseLinearAlgebra), and stores the optional
 *	inputs.  RWORK is sized for the larger of the two methods' needs so
 *	that a method switch never finds it short.  When a length does not
 *	fit the driver's 32-bit length arguments, or the allocator cannot
 *	provide an array, the creation fails with a message naming the
 *	number of equations (arrays already obtained are released with the
 *	instance).
 *
 *----------------------------------------------------------------------
 */

int
AllocateWorkArrays(Tcl_Interp *interp, SolverInst *instance,
	const CreationPlan &plan)
{
    std::int64_t ng = static_cast<std::int64_t>(plan.ng);
    if (ng > std::numeric_limits<int>::max()) {
	return SetAllocationError(interp, plan.neq);
    }
    instance->y = AttemptZeroedArray<double>(plan.neq);
    instance->rootFlags = AttemptZeroedArray<int>(ng);
    if (instance->y == nullptr || instance->rootFlags == nullptr
	    || ChooseLinearAlgebra(interp, instance) != TCL_OK) {
	return SetAllocationError(interp, plan.neq);
    }

    instance->integratorState = AllocRecord<IntegratorState>();
    instance->switchingState = AllocRecord<SwitchingState>();
    instance->rootState = AllocRecord<RootState>();

    DVec rwork{instance->rwork};
    IVec iwork{instance->iwork};
    const WorkOptions &work = plan.work;
    rwork(ODESOLV_RW_H0) = work.h0;
    rwork(ODESOLV_RW_HMAX) = work.hmax;
    rwork(ODESOLV_RW_HMIN) = work.hmin;
    iwork(ODESOLV_IW_IXPR) = work.ixpr;
    iwork(ODESOLV_IW_MXSTEP) = work.mxstep;
    iwork(ODESOLV_IW_MXHNIL) = work.mxhnil;
    iwork(ODESOLV_IW_MXORDN) = work.mxordn;
    iwork(ODESOLV_IW_MXORDS) = work.mxords;
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * FindJacobian --
 *
 *	Where the new solver's Jacobian comes from, for a solver created
 *	without -jacobian and without the package math::symdiff: the
 *	built-in differentiator, kept sparse, or (when it refuses an
 *	expression) none, for difference quotients.  Runs no script; its
 *	cost is proportional to the model's size plus the entries.
 *
 *----------------------------------------------------------------------
 */

void
FindJacobian(Tcl_Interp *interp, SolverInst *instance)
{
    LinearAlgebra &la = *instance->linalg;
    la.entries = BuiltInJacobian(interp, instance->model,
	    instance->indVarName, &instance->jacobianFunctions);
    la.source = la.entries != nullptr ? JacobianSource::BuiltIn
	    : JacobianSource::None;
}

/*
 *----------------------------------------------------------------------
 *
 * RegisterInstance --
 *
 *	Creates the command ::kivran::solver<address> for a finished
 *	instance and makes its name the result.  The command is refused only
 *	by an interpreter that is being deleted (the differentiator's script
 *	may have done that); the instance is then released here and the
 *	creation fails.
 *
 *----------------------------------------------------------------------
 */

int
RegisterInstance(Tcl_Interp *interp, SolverInst *instance)
{
    /* The prefix, "0x" and two hex digits per byte, with room to spare. */
    char name[sizeof("::kivran::solver") + 2 * sizeof(void *) + 16];
    std::snprintf(name, sizeof(name), "::kivran::solver%p",
	    static_cast<void *>(instance));
    if (Tcl_CreateObjCommand(interp, name, SolverInstCmd, instance,
	    SolverInstDeleteCmd) == nullptr) {
	Tcl_ResetResult(interp);	/* may still hold the Jacobian */
	return Discard(instance);
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(name, -1));
    return TCL_OK;
}

}   /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * NameClash --
 *
 *	Makes the message with name the result, with the errorCode
 *	{KIVRAN NAME name}, and returns TCL_ERROR.
 *
 *----------------------------------------------------------------------
 */

int
NameClash(Tcl_Interp *interp, Message message, const char *name)
{
    SetMessage(interp, message, name);
    return ErrorWithCause(interp, ErrorCause::Name,
	    Tcl_NewStringObj(name, -1));
}

/*
 *----------------------------------------------------------------------
 *
 * RepeatedStateName --
 *
 *	The position in a model list (name-expression pairs) of the first
 *	name that an earlier pair gave already, or -1.  Names are compared
 *	as written.  A state variable named twice has no one value nor one
 *	column of the Jacobian, so every command taking a model refuses it.
 *
 *----------------------------------------------------------------------
 */

Tcl_Size
RepeatedStateName(Tcl_Size count, Tcl_Obj *const words[])
{
    std::unordered_set<std::string> seen;
    for (Tcl_Size k = 0; k < count; k += 2) {
	if (!seen.insert(Tcl_GetString(words[k])).second) {
	    return k;
	}
    }
    return -1;
}

/*
 *----------------------------------------------------------------------
 *
 * OdesolvObjCmd --
 *
 *	::kivran::odesolv ?-flag value?... ?--? name expr ?name expr?...,
 *	or the pairs as one list word.  Returns TCL_OK with the new solver's
 *	command name as the result, or TCL_ERROR with a message; a failed
 *	creation leaves no command and nothing allocated.
 *
 *	The package record is held for the whole command, because the
 *	symbolic-Jacobian request runs arbitrary script that may delete
 *	::kivran::odesolv; the new solver keeps that hold as its own.
 *
 *----------------------------------------------------------------------
 */

int
OdesolvObjCmd(void *clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    ConstantData *constantData = static_cast<ConstantData *>(clientData);
    constantData->refCount++;
    SolverInst *instance = NewInstance(interp, constantData);
    CreationPlan plan;

    int modelStart = 1;
    if (ParseOptions(interp, instance, plan, objc, objv, &modelStart)
	    != TCL_OK
	    || ReadModel(interp, instance, plan, modelStart, objc, objv)
	    != TCL_OK
	    || ChooseToleranceKind(interp, instance, plan) != TCL_OK
	    || CheckNames(interp, instance) != TCL_OK) {
	return Discard(instance);
    }

    if (Tcl_ListObjLength(interp, instance->rootFunctions, &plan.ng)
	    != TCL_OK) {
	SetErrorCause(interp, ErrorCause::Value);
	return Discard(instance);
    }
    if (plan.neq > std::numeric_limits<int>::max()) {
	SetAllocationError(interp, plan.neq);
	return Discard(instance);
    }
    instance->neq = static_cast<int>(plan.neq);
    instance->linalg = new LinearAlgebra;
    LinearAlgebra &la = *instance->linalg;

    /*
     * The pattern and the arrays come before the package's Jacobian,
     * whose cost grows with the square of the model's size: a model that
     * cannot be built is refused without asking for it.  Until it
     * answers, the pattern is that of the variables each expression
     * reads.
     */
    bool askPackage = !plan.jacobianGiven && constantData->haveSymdiff;
    if (plan.jacobianGiven) {
	la.source = JacobianSource::Given;
    } else if (askPackage) {
	la.source = JacobianSource::Package;
    } else {
	FindJacobian(interp, instance);
    }
    FindPattern(interp, instance);
    if (AllocateWorkArrays(interp, instance, plan) != TCL_OK) {
	return Discard(instance);
    }
    if (askPackage) {
	AskSymbolicJacobian(interp, instance);
	if (instance->jacobian == nullptr) {
	    la.source = JacobianSource::None;
	}
	FindPattern(interp, instance);
	if (ChooseLinearAlgebra(interp, instance) != TCL_OK) {
	    return Discard(instance);
	}
    }
    if (NativeEvaluationBuilt()) {
	instance->compiled = model::CompiledModel::Compile(interp,
		instance->model, instance->indVarName, instance->rootFunctions,
		instance->jacobian, la.entries, EvaluationPolicy());
    }
    return RegisterInstance(interp, instance);
}

/*
 *----------------------------------------------------------------------
 *
 * OdesolvDeleteObjCmd --
 *
 *	Deletion callback of ::kivran::odesolv: gives back the command's
 *	hold on the package record, releasing the record with the last hold.
 *
 *----------------------------------------------------------------------
 */

void
OdesolvDeleteObjCmd(void *clientData)
{
    ConstantData *constantData = static_cast<ConstantData *>(clientData);
    if (--constantData->refCount == 0) {
	DeleteConstantData(constantData);
    }
}

}   /* namespace kivran */
