/*
 * trajectory_cmd.cpp --
 *
 *	::kivran::trajectory solver times ?-option value ...?: integrates a
 *	solver through a list of output times and returns the solution at
 *	each as a row {t y1 ... yn}.  It starts as continue would (or as run
 *	would, with -restart) and makes the same driver calls that continue
 *	calls to the same times would (one per output point, and one more
 *	after each root it passes over), so its rows equal theirs and it
 *	leaves the solver, the variables and status as a continue to the last
 *	point reached would.
 *
 *	Two things a script's loop of continue calls cannot do well are done
 *	here.  A return at the solver's step limit per call (MXSTEP) leaves
 *	the driver's state intact, so the trajectory resumes it, within a
 *	budget of steps for the whole trajectory (-maxsteps).  And -tstop
 *	gives the driver a point it never steps past (TCRIT), for a model
 *	defined only up to there or a parameter to change there.
 *
 *	Roots of the solver's root functions do not end the trajectory:
 *	each is recorded for -events, filtered by -direction, and ends the
 *	trajectory only for a function named by -terminal.  -progress calls
 *	a script at the first output point and then at most every
 *	PROGRESS_INTERVAL seconds, so that a Tk program can update a
 *	progress bar and keep its window alive.
 *
 *	Every argument is checked before anything is integrated.  After a
 *	failure the rows reached so far are in the return options (-rows)
 *	and the events in the events variable.
 */

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "binding/messages.h"
#include "binding/solver.h"
#include "integrator/constants.h"
#include "tclutil/interp_state.h"
#include "tclutil/keywords.h"
#include "tclutil/obj_ref.h"
#include "kivran/views.hpp"

namespace kivran {
namespace {

/* Options, in table order. */
enum class TrajectoryOption {
    Direction, Events, Maxsteps, Progress, Restart, Terminal, Tstop
};

constexpr tclutil::Keyword<TrajectoryOption> optionNames[] = {
    {"-direction", TrajectoryOption::Direction},
    {"-events", TrajectoryOption::Events},
    {"-maxsteps", TrajectoryOption::Maxsteps},
    {"-progress", TrajectoryOption::Progress},
    {"-restart", TrajectoryOption::Restart},
    {"-terminal", TrajectoryOption::Terminal},
    {"-tstop", TrajectoryOption::Tstop},
    {nullptr, {}}
};
static_assert(tclutil::KeywordsInOrder(optionNames),
	"options in the order of TrajectoryOption");

/* The one option that is a flag: no value word follows it. */
constexpr TrajectoryOption FLAG_OPTION = TrajectoryOption::Restart;

/*
 * Steps a trajectory may take in all when -maxsteps is not given: the
 * solver's step limit per call for each output time, so that a trajectory
 * that continue calls to the same times would finish still does, and at
 * least MIN_DEFAULT_MAXSTEPS, few enough that a problem the integrator
 * cannot get on with ends in minutes rather than never.
 */
constexpr long long MIN_DEFAULT_MAXSTEPS = 1000000;

/* Shortest time between two calls of the -progress script, in seconds. */
constexpr double PROGRESS_INTERVAL = 0.2;

/* Key of the return options under which a failure leaves the rows. */
const char *const rowsOption = "-rows";

/* Keys of an event record, in the order the record lists them. */
const char *const eventKeys[] = {"t", "root", "direction", "state"};

/* Values of -direction: falls only, both, rises only. */
constexpr int DIRECTION_FALL = -1;
constexpr int DIRECTION_ANY = 0;
constexpr int DIRECTION_RISE = 1;

/*
 *----------------------------------------------------------------------
 *
 * TrajectoryArgs --
 *
 *	The checked arguments of one trajectory.
 *
 *----------------------------------------------------------------------
 */

struct TrajectoryArgs {
    SolverInst *instance = nullptr;
    std::vector<double> times;
    Tcl_Obj *eventsVar = nullptr;	/* not held: a word of the command */
    std::vector<int> direction;		/* per root function, -1, 0 or 1 */
    std::vector<char> terminal;		/* per root function, 1 terminal */
    tclutil::ObjRef progress;		/* private copy of the prefix */
    long long maxSteps = 0;		/* steps in all, over every call;
					 * 0 until the default is known */
    bool restart = false;		/* start afresh from the variables */
    bool haveTstop = false;		/* never step past tstop */
    double tstop = 0.0;
};

/* Why the loop of output points ended. */
enum class Stop {
    Done,			/* every output point reached */
    Terminal,			/* at a root of a terminal function */
    Break,			/* the progress script returned break */
    ProgressError,		/* the progress script failed, or the
				 * variables could not be lent to it */
    DriverFailed,		/* the driver returned ISTATE below 0 */
    Budget,			/* -maxsteps steps taken in all */
    Abandoned			/* a model evaluation failed */
};

/*
 *----------------------------------------------------------------------
 *
 * ValueError --
 *
 *	Sets the message with WORD's string (when given) as the result,
 *	with the errorCode {KIVRAN VALUE}.  Returns TCL_ERROR.
 *
 *----------------------------------------------------------------------
 */

int
ValueError(Tcl_Interp *interp, Message message, Tcl_Obj *word = nullptr)
{
    SetMessage(interp, message,
	    word != nullptr ? Tcl_GetString(word) : nullptr);
    return ErrorWithCause(interp, ErrorCause::Value);
}

/*
 * A time the trajectory is to reach (what names it: "output time" or
 * "-tstop") must be finite: the integrator would refuse an infinite one
 * only once it is called, with the solver's problem ended, and an error
 * in the arguments must change nothing.
 */
int
CheckFinite(Tcl_Interp *interp, const char *what, Tcl_Obj *word, double value)
{
    if (std::isfinite(value)) {
	return TCL_OK;
    }
    Tcl_SetObjResult(interp,
	    MessageObj(Message::NotFinite, {what, Tcl_GetString(word)}));
    return ErrorWithCause(interp, ErrorCause::Value);
}

/* Longest chain of aliases followed to a solver's command. */
constexpr int kMaxAliasHops = 16;

/*
 *----------------------------------------------------------------------
 *
 * AliasTarget --
 *
 *	The command that the alias named by name (made by interp alias in
 *	this interpreter, with no words added) stands for, as the target's
 *	name; null when name is no such alias.  The interpreter keeps its
 *	aliases under the names they were made with, so the name is tried as
 *	written, then as the command's full name with and without the
 *	leading "::".
 *
 *----------------------------------------------------------------------
 */

const char *
AliasTarget(Tcl_Interp *interp, const char *name)
{
    Tcl_Command token = Tcl_FindCommand(interp, name, nullptr, 0);
    if (token == nullptr) {
	return nullptr;
    }
    tclutil::SavedInterpState saved(interp);	/* a failed lookup sets one */
    Tcl_Obj *full = Tcl_NewObj();
    Tcl_IncrRefCount(full);
    Tcl_GetCommandFullName(interp, token, full);
    const char *fullName = Tcl_GetString(full);
    const char *target = nullptr;
    for (const char *candidate : {name, fullName, fullName + 2}) {
	Tcl_Interp *targetInterp = nullptr;
	const char *targetName = nullptr;
	Tcl_Size objc = 0;
	Tcl_Obj **objv = nullptr;
	if (Tcl_GetAliasObj(interp, candidate, &targetInterp, &targetName,
		&objc, &objv) == TCL_OK) {
	    if (targetInterp == interp && objc == 0) {
		target = targetName;
	    }
	    break;
	}
    }
    Tcl_DecrRefCount(full);
    return target;
}

/*
 *----------------------------------------------------------------------
 *
 * StepLimit --
 *
 *	The solver's step limit per driver call: its -mxstep, or the
 *	driver's default for 0 (a negative one the driver refuses).
 *
 *----------------------------------------------------------------------
 */

int
StepLimit(const SolverInst *instance)
{
    CIVec iwork{instance->iwork};
    const int stored = iwork(ODESOLV_IW_MXSTEP);
    return stored == 0 ? kDefaultMxstep : stored;
}

}   /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * FindSolver --
 *
 *	The instance of the solver command named by NAME, or by the command
 *	an alias of that name stands for (run through the alias reaches the
 *	same solver, so the trajectory does too).
 *
 * Results:
 *	The instance, or null with an error naming the word.
 *
 *----------------------------------------------------------------------
 */

SolverInst *
FindSolver(Tcl_Interp *interp, Tcl_Obj *name)
{
    const char *command = Tcl_GetString(name);
    for (int hop = 0; hop <= kMaxAliasHops && command != nullptr; hop++) {
	Tcl_CmdInfo info;
	if (Tcl_GetCommandInfo(interp, command, &info) != 0
		&& info.objProc == SolverInstCmd) {
	    return static_cast<SolverInst *>(info.objClientData);
	}
	command = AliasTarget(interp, command);
    }
    ValueError(interp, Message::NotASolver, name);
    return nullptr;
}

namespace {

/*
 *----------------------------------------------------------------------
 *
 * ParseTimes --
 *
 *	Reads the output times: a non-empty list of numbers, strictly
 *	increasing or strictly decreasing.
 *
 *----------------------------------------------------------------------
 */

int
ParseTimes(Tcl_Interp *interp, Tcl_Obj *list, std::vector<double> *times)
{
    Tcl_Size count = 0;
    Tcl_Obj **elems = nullptr;
    if (Tcl_ListObjGetElements(interp, list, &count, &elems) != TCL_OK) {
	return ErrorWithCause(interp, ErrorCause::Value);
    }
    if (count == 0) {
	return ValueError(interp, Message::NoOutputTimes);
    }
    times->assign(static_cast<size_t>(count), 0.0);
    for (size_t i = 0; i < times->size(); i++) {
	if (Tcl_GetDoubleFromObj(interp, elems[i], &(*times)[i]) != TCL_OK) {
	    return ErrorWithCause(interp, ErrorCause::Value);
	}
	if (CheckFinite(interp, "output time", elems[i], (*times)[i])
		!= TCL_OK) {
	    return TCL_ERROR;
	}
    }
    const double sense = count > 1 ? (*times)[1] - (*times)[0] : 1.0;
    for (size_t i = 1; i < times->size(); i++) {
	/* Written so that a NaN fails too. */
	if (!(((*times)[i] - (*times)[i - 1]) * sense > 0.0)) {
	    return ValueError(interp, Message::TimesNotMonotonic);
	}
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ParseDirection --
 *
 *	Reads -direction: one of -1, 0 or 1 per root function.
 *
 *----------------------------------------------------------------------
 */

int
ParseDirection(Tcl_Interp *interp, Tcl_Obj *list, int ng,
	std::vector<int> *direction)
{
    Tcl_Size count = 0;
    Tcl_Obj **elems = nullptr;
    if (Tcl_ListObjGetElements(nullptr, list, &count, &elems) != TCL_OK
	    || count != ng) {
	return ValueError(interp, Message::BadDirection, list);
    }
    for (Tcl_Size k = 0; k < count; k++) {
	int value = 0;
	if (Tcl_GetIntFromObj(nullptr, elems[k], &value) != TCL_OK
		|| value < DIRECTION_FALL || value > DIRECTION_RISE) {
	    return ValueError(interp, Message::BadDirection, list);
	}
	(*direction)[static_cast<size_t>(k)] = value;
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ParseTerminal --
 *
 *	Reads -terminal: indices, from 0, of root functions.
 *
 *----------------------------------------------------------------------
 */

int
ParseTerminal(Tcl_Interp *interp, Tcl_Obj *list, int ng,
	std::vector<char> *terminal)
{
    Tcl_Size count = 0;
    Tcl_Obj **elems = nullptr;
    if (Tcl_ListObjGetElements(interp, list, &count, &elems) != TCL_OK) {
	return ErrorWithCause(interp, ErrorCause::Value);
    }
    for (Tcl_Size i = 0; i < count; i++) {
	int k = 0;
	if (Tcl_GetIntFromObj(nullptr, elems[i], &k) != TCL_OK || k < 0
		|| k >= ng) {
	    return ValueError(interp, Message::BadTerminalIndex, elems[i]);
	}
	(*terminal)[static_cast<size_t>(k)] = 1;
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ParseMaxsteps --
 *
 *	Reads -maxsteps: a positive number of steps.
 *
 *----------------------------------------------------------------------
 */

int
ParseMaxsteps(Tcl_Interp *interp, Tcl_Obj *value, long long *maxSteps)
{
    Tcl_WideInt count = 0;
    if (Tcl_GetWideIntFromObj(nullptr, value, &count) != TCL_OK
	    || count < 1) {
	return ValueError(interp, Message::BadMaxsteps, value);
    }
    *maxSteps = count;
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * CheckEventsVar --
 *
 *	The events variable must be another variable than those the
 *	trajectory writes with values of their own (the state, the
 *	independent variable, the roots variable), as ::kivran::odesolv
 *	requires of those among themselves: written last, the events list
 *	would replace the solution, or be replaced by the roots list.
 *	Names are compared as written.
 *
 *----------------------------------------------------------------------
 */

int
CheckEventsVar(Tcl_Interp *interp, const TrajectoryArgs &args)
{
    if (args.eventsVar == nullptr) {
	return TCL_OK;
    }
    const char *name = Tcl_GetString(args.eventsVar);
    const SolverInst *instance = args.instance;
    Tcl_Size count = 0;
    Tcl_Obj **words = nullptr;
    if (Tcl_ListObjGetElements(nullptr, instance->model, &count, &words)
	    == TCL_OK) {
	for (Tcl_Size k = 0; k < count; k += 2) {
	    if (std::strcmp(Tcl_GetString(words[k]), name) == 0) {
		return NameClash(interp, Message::EventsVarIsState, name);
	    }
	}
    }
    if (std::strcmp(Tcl_GetString(instance->indVarName), name) == 0) {
	return NameClash(interp, Message::EventsVarIsIndVar, name);
    }
    if (instance->rootsVarName != nullptr
	    && std::strcmp(Tcl_GetString(instance->rootsVarName), name) == 0) {
	return NameClash(interp, Message::EventsVarIsRootsVar, name);
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * ParseArgs --
 *
 *	Checks every argument of "::kivran::trajectory solver times
 *	?-option value ...?" and fills ARGS.  Nothing is changed.
 *
 * Results:
 *	TCL_OK, or TCL_ERROR with a message and a KIVRAN errorCode.
 *
 *----------------------------------------------------------------------
 */

int
ParseArgs(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
	TrajectoryArgs *args)
{
    if (objc < 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "solver times ?-option value ...?");
	return ErrorWithCause(interp, ErrorCause::Usage);
    }
    args->instance = FindSolver(interp, objv[1]);
    if (args->instance == nullptr
	    || ParseTimes(interp, objv[2], &args->times) != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_Size ngCount = 0;
    if (Tcl_ListObjLength(interp, args->instance->rootFunctions, &ngCount)
	    != TCL_OK) {
	return ErrorWithCause(interp, ErrorCause::Value);
    }
    const int ng = static_cast<int>(ngCount);
    args->direction.assign(static_cast<size_t>(ng), DIRECTION_ANY);	/* DIRECTION_ANY */
    args->terminal.assign(static_cast<size_t>(ng), 0);

    for (int i = 3; i < objc; i++) {
	TrajectoryOption option = TrajectoryOption::Direction;
	if (tclutil::GetKeyword(interp, objv[i], optionNames, "option",
		&option) != TCL_OK) {
	    return ErrorWithCause(interp, ErrorCause::Option);
	}
	const bool takesValue = option != FLAG_OPTION;
	if (takesValue && i + 1 == objc) {
	    SetMessage(interp, Message::MissingValue,
		    tclutil::KeywordName(optionNames, option));
	    return ErrorWithCause(interp, ErrorCause::Option);
	}
	Tcl_Obj *value = takesValue ? objv[++i] : nullptr;
	int code = TCL_OK;
	switch (option) {
	case TrajectoryOption::Direction:
	    code = ParseDirection(interp, value, ng, &args->direction);
	    break;
	case TrajectoryOption::Events:
	    args->eventsVar = value;
	    break;
	case TrajectoryOption::Progress: {
	    Tcl_Size words = 0;
	    if (Tcl_ListObjLength(interp, value, &words) != TCL_OK) {
		return ErrorWithCause(interp, ErrorCause::Value);
	    }
	    args->progress.Reset(words > 0 ? Tcl_DuplicateObj(value) : nullptr);
	    break;
	}
	case TrajectoryOption::Terminal:
	    std::fill(args->terminal.begin(), args->terminal.end(), 0);
	    code = ParseTerminal(interp, value, ng, &args->terminal);
	    break;
	case TrajectoryOption::Maxsteps:
	    code = ParseMaxsteps(interp, value, &args->maxSteps);
	    break;
	case TrajectoryOption::Restart:
	    args->restart = true;
	    break;
	case TrajectoryOption::Tstop:
	    if (Tcl_GetDoubleFromObj(interp, value, &args->tstop) != TCL_OK) {
		return ErrorWithCause(interp, ErrorCause::Value);
	    }
	    code = CheckFinite(interp,
		    tclutil::KeywordName(optionNames, TrajectoryOption::Tstop),
		    value, args->tstop);
	    args->haveTstop = true;
	    break;
	}
	if (code != TCL_OK) {
	    return code;
	}
    }
    return CheckEventsVar(interp, *args);
}

/*
 *----------------------------------------------------------------------
 *
 * Trajectory --
 *
 *	The state of one trajectory while it runs: the rows and events
 *	reached, and what is needed to tell the direction of a root.
 *
 *	The driver flags the functions with a root but not the direction of
 *	the crossing.  It reports a root where the sign has already changed,
 *	so the sign of g there (GLEFT, which the root search leaves holding
 *	g at the point returned) is the sign after the crossing.  Where g is
 *	exactly 0 the crossing goes away from the last nonzero sign seen
 *	before: at an earlier return, or at the initial point of a new
 *	problem, where the integrator's first evaluation of g is taken (the
 *	callbacks copy it out).  With none known (g was 0 there too) it
 *	counts as a rise.
 *
 *----------------------------------------------------------------------
 */

class Trajectory {
public:
    Trajectory(const TrajectoryArgs &args, SolverUse &use)
	: args_(args), use_(use), instance_(args.instance),
	  ng_(use.RootCount()), lastSign_(static_cast<size_t>(ng_)),
	  startRoots_(static_cast<size_t>(ng_)),
	  row_(static_cast<size_t>(instance_->neq) + 1)
    {
	rows_ = Tcl_NewListObj(0, nullptr);
	Tcl_IncrRefCount(rows_);
	events_ = Tcl_NewListObj(0, nullptr);
	Tcl_IncrRefCount(events_);
	for (int k = 0; k < KEYS; k++) {
	    keys_[k] = Tcl_NewStringObj(eventKeys[k], -1);
	    Tcl_IncrRefCount(keys_[k]);
	}
    }

    ~Trajectory()
    {
	use_.CatchFirstRoots(nullptr);	/* startRoots_ goes now */
	Tcl_DecrRefCount(rows_);
	Tcl_DecrRefCount(events_);
	for (Tcl_Obj *key : keys_) {
	    Tcl_DecrRefCount(key);
	}
    }

    Trajectory(const Trajectory &) = delete;
    Trajectory &operator=(const Trajectory &) = delete;

    Stop Run(double *T);
    int Finish(Stop stop, double T);

private:
    enum { KEYS = 4 };

    double RootValue(int k) const;
    void NoteSign(int k, double g);
    void NoteSigns();
    void NoteSignsAtStart();
    Tcl_Obj *StateList() const;
    DriveOutcome Drive(double *T, double tout);
    bool TakeRoots(double T, Tcl_Obj *state);
    void AddRow(double T, Tcl_Obj *state);
    Stop CallProgress(double T);
    int SetEventsVariable(int flags);
    void BudgetError(double T);
    int FailWithRows();

    const TrajectoryArgs &args_;
    SolverUse &use_;
    SolverInst *instance_;
    int ng_;
    std::vector<int> lastSign_;	/* last nonzero sign of each g, or 0 */
    std::vector<double> startRoots_;	/* g at the start of a new problem */
    bool startPending_ = false;	/* startRoots_ still to be noted */
    std::vector<Tcl_Obj *> row_;	/* elements of the row being built */
    Tcl_Obj *rows_;
    Tcl_Obj *events_;
    Tcl_Obj *keys_[KEYS];
    double start_ = 0.0;	/* independent variable at the start */
    long long stepsUsed_ = 0;	/* steps of every driver call so far */
    double tout_ = 0.0;		/* output time of the latest call */
    Tcl_Time lastProgress_ = {0, 0};	/* long ago: the first point calls */
};

/*
 *----------------------------------------------------------------------
 *
 * Trajectory::RootValue --
 *
 *	g of root function k (from 0) at the point of the last return.
 *
 *----------------------------------------------------------------------
 */

double
Trajectory::RootValue(int k) const
{
    CDVec rwork{instance_->rwork};
    return rwork(instance_->rootState->OFFGLEFT + k);
}

/*
 *----------------------------------------------------------------------
 *
 * Trajectory::NoteSign --
 *
 *	Remembers the sign of g of root function k unless g is 0 (or NaN).
 *
 *----------------------------------------------------------------------
 */

void
Trajectory::NoteSign(int k, double g)
{
    if (g > 0.0) {
	lastSign_[static_cast<size_t>(k)] = DIRECTION_RISE;
    } else if (g < 0.0) {
	lastSign_[static_cast<size_t>(k)] = DIRECTION_FALL;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * Trajectory::NoteSigns --
 *
 *	Remembers the sign of every g that is not 0 at the last return.
 *
 *----------------------------------------------------------------------
 */

void
Trajectory::NoteSigns()
{
    for (int k = 0; k < ng_; k++) {
	NoteSign(k, RootValue(k));
    }
}

/*
 *----------------------------------------------------------------------
 *
 * Trajectory::NoteSignsAtStart --
 *
 *	After a driver call of a new problem: remembers the signs of g at
 *	the initial point, from the integrator's first evaluation of the
 *	root functions (made there, with the state as doubles), once it has
 *	happened.  A call that returned at once evaluated none yet.
 *
 *----------------------------------------------------------------------
 */

void
Trajectory::NoteSignsAtStart()
{
    if (!startPending_ || use_.FirstRootsPending()) {
	return;
    }
    startPending_ = false;
    for (int k = 0; k < ng_; k++) {
	NoteSign(k, startRoots_[static_cast<size_t>(k)]);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * Trajectory::StateList --
 *
 *	A new list of the state values of the last return, holding one
 *	reference.
 *
 *----------------------------------------------------------------------
 */

Tcl_Obj *
Trajectory::StateList() const
{
    CDVec y{instance_->y};
    Tcl_Obj *state = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(state);
    for (int i = 1; i <= instance_->neq; i++) {
	Tcl_ListObjAppendElement(nullptr, state, Tcl_NewDoubleObj(y(i)));
    }
    return state;
}

/*
 *----------------------------------------------------------------------
 *
 * Trajectory::Drive --
 *
 *	One driver call to TOUT (never past -tstop when given), its steps
 *	capped at what is left of the -maxsteps budget, then counted.
 *
 *	The cap goes where the driver reads its step limit: IWORK(6) at the
 *	start of a problem, the integrator's MXSTEP when it goes on with
 *	one.  Afterwards both hold the solver's own limit again, so a later
 *	continue steps as it would have.  A cap of 0 (the budget used up
 *	at an output point) returns at once with ISTATE -1.
 *
 *----------------------------------------------------------------------
 */

DriveOutcome
Trajectory::Drive(double *T, double tout)
{
    IVec iwork{instance_->iwork};
    IntegratorState *is = instance_->integratorState;
    const bool fresh = instance_->istate == ODESOLV_ISTATE_START;
    const int ownLimit = StepLimit(instance_);
    const long long left = args_.maxSteps - stepsUsed_;
    const int nstBefore = fresh ? 0 : iwork(ODESOLV_IW_NST);
    const double *tcrit = args_.haveTstop ? &args_.tstop : nullptr;
    tout_ = tout;

    DriveOutcome outcome = DriveOutcome::Returned;
    if (ownLimit < 0 || left >= ownLimit) {
	/* No cap (a negative limit the driver refuses as it is). */
	outcome = use_.Drive(T, tout, tcrit);
    } else if (fresh) {
	{
	    ScopedAssignment<int> cap(iwork(ODESOLV_IW_MXSTEP),
		    static_cast<int>(left));
	    outcome = use_.Drive(T, tout, tcrit);
	}
	is->MXSTEP = ownLimit;
    } else {
	ScopedAssignment<int> cap(is->MXSTEP, static_cast<int>(left));
	outcome = use_.Drive(T, tout, tcrit);
    }

    /* Steps were taken, and counted in IWORK, on these returns only. */
    if (outcome == DriveOutcome::Returned
	    && (instance_->istate == ODESOLV_ISTATE_CONTINUE
		|| instance_->istate == ODESOLV_ISTATE_CHANGED
		|| instance_->istate == ODESOLV_ISTATE_EXCESS_WORK)) {
	stepsUsed_ += static_cast<unsigned int>(iwork(ODESOLV_IW_NST))
		- static_cast<unsigned int>(nstBefore);
    }
    return outcome;
}

/*
 *----------------------------------------------------------------------
 *
 * Trajectory::TakeRoots --
 *
 *	After a return at a root: records an event, with STATE, for each
 *	flagged function whose crossing passes its -direction filter.
 *	Returns true when one of them is terminal.
 *
 *----------------------------------------------------------------------
 */

bool
Trajectory::TakeRoots(double T, Tcl_Obj *state)
{
    CIVec rootFlags{instance_->rootFlags};
    bool terminal = false;

    for (int k = 0; k < ng_; k++) {
	if (rootFlags(k + 1) == 0) {
	    continue;
	}
	const size_t kk = static_cast<size_t>(k);
	const double g = RootValue(k);
	const int crossing = g > 0.0 ? DIRECTION_RISE
		: g < 0.0 ? DIRECTION_FALL
		: lastSign_[kk] == DIRECTION_RISE ? DIRECTION_FALL
		: DIRECTION_RISE;
	const int wanted = args_.direction[kk];
	if (wanted != DIRECTION_ANY && wanted != crossing) {
	    continue;
	}
	terminal = terminal || args_.terminal[kk] != 0;
	if (args_.eventsVar != nullptr) {
	    Tcl_Obj *record[2 * KEYS] = {
		keys_[0], Tcl_NewDoubleObj(T), keys_[1], Tcl_NewIntObj(k),
		keys_[2], Tcl_NewIntObj(crossing), keys_[3], state
	    };
	    Tcl_ListObjAppendElement(nullptr, events_,
		    Tcl_NewListObj(2 * KEYS, record));
	}
    }
    NoteSigns();
    return terminal;
}

/*
 *----------------------------------------------------------------------
 *
 * Trajectory::AddRow --
 *
 *	Appends the row {T y1 ... yn} of the last return, made of the
 *	elements of STATE when given, else of new objects.
 *
 *----------------------------------------------------------------------
 */

void
Trajectory::AddRow(double T, Tcl_Obj *state)
{
    row_[0] = Tcl_NewDoubleObj(T);
    if (state != nullptr) {
	Tcl_Size count = 0;
	Tcl_Obj **elems = nullptr;
	Tcl_ListObjGetElements(nullptr, state, &count, &elems);
	std::copy(elems, elems + count, row_.begin() + 1);
    } else {
	CDVec y{instance_->y};
	for (int i = 1; i <= instance_->neq; i++) {
	    row_[static_cast<size_t>(i)] = Tcl_NewDoubleObj(y(i));
	}
    }
    Tcl_ListObjAppendElement(nullptr, rows_,
	    Tcl_NewListObj(instance_->neq + 1, row_.data()));
}

/*
 *----------------------------------------------------------------------
 *
 * Trajectory::CallProgress --
 *
 *	Calls the -progress script with T and the fraction of the time span
 *	done: at the first output point, then when PROGRESS_INTERVAL has
 *	passed since its last call.  The variables hold the point reached
 *	while it runs.  Returns Break or ProgressError (its message and code in
 *	the interpreter) to stop, Done to go on.
 *
 *----------------------------------------------------------------------
 */

Stop
Trajectory::CallProgress(double T)
{
    Tcl_Time now;
    Tcl_GetTime(&now);
    const double elapsed = static_cast<double>(now.sec - lastProgress_.sec)
	    + 1e-6 * static_cast<double>(now.usec - lastProgress_.usec);
    if (elapsed < PROGRESS_INTERVAL) {
	return Stop::Done;
    }
    lastProgress_ = now;

    if (use_.LendVariables(T) != TCL_OK) {
	return Stop::ProgressError;
    }
    const double span = args_.times.back() - start_;
    const double fraction = span == 0.0 ? 1.0 : (T - start_) / span;
    Tcl_Obj *command = Tcl_DuplicateObj(args_.progress.get());
    Tcl_IncrRefCount(command);
    Tcl_ListObjAppendElement(nullptr, command, Tcl_NewDoubleObj(T));
    Tcl_ListObjAppendElement(nullptr, command, Tcl_NewDoubleObj(fraction));
    /*
     * A run or continue of the solver from the script is refused, but
     * only after it has set ISTATE as for its own start: put it back.
     */
    const int istate = instance_->istate;
    const int code = Tcl_EvalObjEx(instance_->interp, command, 0);
    instance_->istate = istate;
    Tcl_DecrRefCount(command);
    switch (code) {
    case TCL_BREAK:
	return Stop::Break;
    case TCL_ERROR:
	return Stop::ProgressError;
    default:
	Tcl_ResetResult(instance_->interp);
	return Stop::Done;
    }
}

/*
 *----------------------------------------------------------------------
 *
 * Trajectory::Run --
 *
 *	The loop of driver calls, from the point *T read from the script
 *	(a new problem with -restart): before each call ISTATE is adjusted
 *	as by continue; a return at the output point adds a row and moves on
 *	to the next time, a return at a root records its events and either
 *	ends the trajectory (terminal) or calls the driver again for the
 *	same time, and so does a return at the step limit of one call while
 *	the budget lasts.
 *
 * Results:
 *	Why it stopped; *T is the driver's last output T (or unchanged when
 *	a model evaluation failed).
 *
 *----------------------------------------------------------------------
 */

Stop
Trajectory::Run(double *T)
{
    start_ = *T;
    if (args_.restart) {
	instance_->istate = ODESOLV_ISTATE_START;
    } else {
	AdjustIstateForContinue(instance_);
    }
    if (instance_->istate == ODESOLV_ISTATE_CONTINUE) {
	/* GLEFT holds g where the integration is now. */
	NoteSigns();
    } else if (ng_ > 0) {
	startPending_ = true;
	use_.CatchFirstRoots(startRoots_.data());
    }

    size_t next = 0;
    while (next < args_.times.size()) {
	AdjustIstateForContinue(instance_);
	if (Drive(T, args_.times[next]) == DriveOutcome::Abandoned) {
	    return Stop::Abandoned;
	}
	NoteSignsAtStart();
	if (instance_->istate == ODESOLV_ISTATE_EXCESS_WORK) {
	    if (stepsUsed_ >= args_.maxSteps) {
		return Stop::Budget;
	    }
	    /*
	     * The step limit of one call: the driver returned at the point
	     * reached with its state intact, so go on with the problem.
	     */
	    instance_->istate = ODESOLV_ISTATE_CONTINUE;
	    NoteSigns();
	    if (args_.progress.get() != nullptr) {
		Stop stop = CallProgress(*T);
		if (stop != Stop::Done) {
		    return stop;
		}
	    }
	    continue;
	}
	if (instance_->istate < 0) {
	    return Stop::DriverFailed;
	}
	if (instance_->istate == ODESOLV_ISTATE_CHANGED) {
	    /* Events and a terminal row share the state's objects. */
	    Tcl_Obj *state = StateList();
	    const bool terminal = TakeRoots(*T, state);
	    if (terminal) {
		AddRow(*T, state);
	    }
	    Tcl_DecrRefCount(state);
	    if (terminal) {
		return Stop::Terminal;
	    }
	    continue;
	}
	AddRow(*T, nullptr);
	/* A return at once (TOUT equal to T, ISTATE 1) evaluated no g. */
	if (ng_ > 0 && instance_->istate == ODESOLV_ISTATE_CONTINUE) {
	    NoteSigns();
	}
	next++;
	if (args_.progress.get() != nullptr) {
	    Stop stop = CallProgress(*T);
	    if (stop != Stop::Done) {
		return stop;
	    }
	}
    }
    return Stop::Done;
}

/*
 *----------------------------------------------------------------------
 *
 * Trajectory::SetEventsVariable --
 *
 *	Sets the events variable, when there is one, to the records so far.
 *	FLAGS is TCL_LEAVE_ERR_MSG, or 0 while an error is being returned.
 *
 *----------------------------------------------------------------------
 */

int
Trajectory::SetEventsVariable(int flags)
{
    if (args_.eventsVar == nullptr) {
	return TCL_OK;
    }
    if (Tcl_ObjSetVar2(instance_->interp, args_.eventsVar, nullptr, events_,
	    flags) == nullptr) {
	if (flags != 0) {
	    SetErrorCause(instance_->interp, ErrorCause::Variable,
		    args_.eventsVar);
	}
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 *
 * Trajectory::BudgetError --
 *
 *	Sets the error for a trajectory that took its -maxsteps steps at T
 *	before reaching the output time of its latest call.
 *
 *----------------------------------------------------------------------
 */

void
Trajectory::BudgetError(double T)
{
    Tcl_Interp *interp = instance_->interp;
    tclutil::ObjRef steps(Tcl_NewWideIntObj(args_.maxSteps));
    tclutil::ObjRef reached(Tcl_NewDoubleObj(T));
    tclutil::ObjRef tout(Tcl_NewDoubleObj(tout_));
    Tcl_SetObjResult(interp, MessageObj(Message::StepBudget,
	    {Tcl_GetString(steps.get()), Tcl_GetString(reached.get()),
		Tcl_GetString(tout.get())}));
    SetErrorCause(interp, ErrorCause::Budget);
}

/*
 *----------------------------------------------------------------------
 *
 * Trajectory::FailWithRows --
 *
 *	Completes an error return: the events variable gets the events so
 *	far and the return options the rows so far under -rows; message,
 *	errorCode and errorInfo stay as the failure left them.
 *
 *----------------------------------------------------------------------
 */

int
Trajectory::FailWithRows()
{
    Tcl_Interp *interp = instance_->interp;
    {
	tclutil::SavedInterpState failure(interp, TCL_ERROR);
	SetEventsVariable(0);
    }

    /*
     * Only the code, the errorCode and the rows.  Setting them starts
     * errorInfo afresh from the message, so what the failure had added
     * after its message (the expression a failed evaluation names, the
     * lines of a failed -progress script) is added again; errorInfo then
     * grows as for any other error.
     */
    Tcl_Obj *all = Tcl_GetReturnOptions(interp, TCL_ERROR);
    Tcl_IncrRefCount(all);
    Tcl_Obj *options = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(options);
    Tcl_Obj *info = nullptr;
    for (const char *name : {"-code", "-level", "-errorcode", "-errorinfo"}) {
	Tcl_Obj *key = Tcl_NewStringObj(name, -1);
	Tcl_IncrRefCount(key);
	Tcl_Obj *value = nullptr;
	Tcl_DictObjGet(nullptr, all, key, &value);
	if (value != nullptr && std::strcmp(name, "-errorinfo") == 0) {
	    info = value;
	    Tcl_IncrRefCount(info);
	} else if (value != nullptr) {
	    Tcl_ListObjAppendElement(nullptr, options, key);
	    Tcl_ListObjAppendElement(nullptr, options, value);
	}
	Tcl_DecrRefCount(key);
    }
    Tcl_DecrRefCount(all);
    Tcl_ListObjAppendElement(nullptr, options,
	    Tcl_NewStringObj(rowsOption, -1));
    Tcl_ListObjAppendElement(nullptr, options, rows_);
    int code = Tcl_SetReturnOptions(interp, options);
    Tcl_DecrRefCount(options);
    if (info != nullptr) {
	Tcl_Size messageLength = 0;
	Tcl_Size infoLength = 0;
	const char *message = Tcl_GetStringFromObj(Tcl_GetObjResult(interp),
		&messageLength);
	const char *text = Tcl_GetStringFromObj(info, &infoLength);
	if (infoLength > messageLength && std::strncmp(text, message,
		static_cast<std::size_t>(messageLength)) == 0) {
	    Tcl_AddErrorInfo(interp, text + messageLength);
	}
	Tcl_DecrRefCount(info);
    }
    return code;
}

/*
 *----------------------------------------------------------------------
 *
 * Trajectory::Finish --
 *
 *	Leaves the solver and the variables as a continue to the last point
 *	reached would (variables and roots variable written after every
 *	driver return, not after a failed evaluation), sets the events
 *	variable and the result.
 *
 * Results:
 *	TCL_OK with the rows; TCL_ERROR with the failure's message and code,
 *	the rows in the return options.
 *
 *----------------------------------------------------------------------
 */

int
Trajectory::Finish(Stop stop, double T)
{
    Tcl_Interp *interp = instance_->interp;
    switch (stop) {
    case Stop::Abandoned:
	return FailWithRows();
    case Stop::ProgressError: {
	{
	    tclutil::SavedInterpState failure(interp, TCL_ERROR);
	    use_.WriteBack(T);
	}
	return FailWithRows();
    }
    case Stop::DriverFailed:
	/* The messages of the failed call become the error. */
	if (use_.WriteBack(T) == TCL_OK) {
	    use_.Report();
	}
	return FailWithRows();
    case Stop::Budget:
	if (use_.WriteBack(T) == TCL_OK) {
	    BudgetError(T);
	}
	return FailWithRows();
    case Stop::Done:
    case Stop::Terminal:
    case Stop::Break:
	break;
    }
    if (use_.WriteBack(T) != TCL_OK
	    || SetEventsVariable(TCL_LEAVE_ERR_MSG) != TCL_OK) {
	return FailWithRows();
    }
    Tcl_SetObjResult(interp, rows_);
    return TCL_OK;
}

}   /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * TrajectoryObjCmd --
 *
 *	"::kivran::trajectory solver times ?-option value ...?".
 *
 * Results:
 *	TCL_OK with one row {t y1 ... yn} per output time reached (the last
 *	row is the root when a terminal root ended it); TCL_ERROR with the
 *	message and errorCode of the failure, the rows reached in the
 *	return option -rows.
 *
 * Side effects:
 *	Integrates the solver, writes its variables, roots variable and
 *	events variable, and runs the -progress script.
 *
 *----------------------------------------------------------------------
 */

int
TrajectoryObjCmd(void * /*clientData*/, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    TrajectoryArgs args;
    if (ParseArgs(interp, objc, objv, &args) != TCL_OK) {
	return TCL_ERROR;
    }
    /* A script the trajectory runs may delete the solver's command. */
    tclutil::Preserved preserved(args.instance);

    SolverUse use(args.instance);
    double t = 0.0;
    if (use.Enter(interp) != TCL_OK || use.Prepare(&t) != TCL_OK) {
	return TCL_ERROR;
    }
    /* The times must lead away from the current point, or start there. */
    const std::vector<double> &times = args.times;
    if (times.size() > 1 && (times[0] - t) * (times[1] - times[0]) < 0.0) {
	return ValueError(interp, Message::TimesBehind);
    }
    /* ... and stay on this side of -tstop. */
    if (args.haveTstop) {
	double sense = times.back() - t;
	if (sense == 0.0 && times.size() > 1) {
	    sense = times[1] - times[0];
	}
	if ((args.tstop - times.back()) * sense < 0.0) {
	    return ValueError(interp, Message::PastTstop);
	}
    }
    if (args.maxSteps == 0) {
	args.maxSteps = std::max(MIN_DEFAULT_MAXSTEPS,
		static_cast<long long>(std::max(StepLimit(args.instance), 0))
		* static_cast<long long>(times.size()));
    }

    Trajectory trajectory(args, use);
    const Stop stop = trajectory.Run(&t);
    return trajectory.Finish(stop, t);
}

}   /* namespace kivran */
