/*
 * solver.h --
 *
 *	Private declarations of the Tcl command layer: the per-interpreter
 *	package record with its shared literal objects, the solver instance
 *	record, and the functions the command files share.
 */

#ifndef KIVRAN_SOLVER_H
#define KIVRAN_SOLVER_H

#include <cstdint>
#include <vector>

#include "binding/messages.h"
#include "kivran/odesolv.h"
#include "model/jacobian.h"
#include "model/model.h"
#include "model/pattern.h"
#include "tclutil/tcl_compat.h"

namespace kivran {

/* Positions of the shared literal objects. */
enum Literal {
    LIT_EMPTY = 0,
    LIT_ATOL_SHAPE = 1,		/* "-atol must specify either ..." */
    LIT_RECURSIVE = 2,		/* "cannot invoke a solver recursively" */
    LIT_HCUR = 3,
    LIT_HU = 4,
    LIT_IMXER = 5,
    LIT_ISTATE = 6,
    LIT_JACOBIAN_SHAPE = 7,	/* "jacobian must have same number ..." */
    LIT_MODEL_PAIRS = 8,	/* "list of variables and derivatives ..." */
    LIT_SYMDIFF_JACOBIAN = 9,	/* "::math::symdiff::jacobian" */
    LIT_MCUR = 10,
    LIT_MUSED = 11,
    LIT_NFE = 12,
    LIT_NGE = 13,
    LIT_NJE = 14,
    LIT_NQCUR = 15,
    LIT_NQU = 16,
    LIT_NST = 17,
    LIT_T = 18,
    LIT_TCUR = 19,
    LIT_TOLSF = 20,
    LIT_TSW = 21,
    LIT_COUNT = 22
};

/* One per interpreter that loaded the package. */
struct ConstantData {
    int refCount;		/* creation command + one per live solver */
    Tcl_Obj **literalObjs;	/* LIT_COUNT shared objects, one ref each */
    int haveSymdiff;		/* the package math::symdiff was found;
				 * without it the built-in differentiator
				 * gives the Jacobians */
};

struct SolverInst;

/*
 * Per-run state of the native evaluation (callbacks.cpp).  The variables
 * are written only where a script can see them: at the first evaluation
 * of a run and the first after any script ran (which also binds names
 * again), before every evaluation by Tcl, and by the write-back at the end
 * of the run; in between, the point of the last derivative or
 * root-function evaluation is kept here.
 */
class NativeRun {
public:
    model::Binding binding;	/* names as bound for this run */
    double lastT = 0.0;		/* the last point */
    std::vector<double> lastY;
    std::vector<double> frame;	/* scratch of the units' evaluation */
    std::vector<double> jacobianValues;	/* the Jacobian unit's values */

    /* Every evaluation as by Tcl alone, for the rest of the run. */
    bool FullTcl() const { return fullTcl_; }
    /* The last point has no Inf or NaN. */
    bool LastFinite() const { return lastFinite_; }
    /* Names bound at the last point and no script ran since. */
    bool BoundAtLastPoint() const
    {
	return !fullTcl_ && !needRebind_ && !varsTouched_;
    }

    /*
     * The transitions.  NewPoint keeps the point (T, Y) of a derivative
     * or root evaluation and says whether the variables must be written
     * and the names bound now (then Bound follows the write); else the
     * variables lag behind it until TakeLag, before Tcl reads them.
     */
    bool NewPoint(double T, const double *Y, int neq);
    void Bound() { needRebind_ = false; }
    bool TakeLag()
    {
	bool lag = dirty_;
	dirty_ = false;
	return lag;
    }
    /* A model variable is traced or aliased: Tcl from now on. */
    void SendToTcl() { fullTcl_ = true; }
    /* Script may have run: write and bind again at the next point. */
    void ScriptRan()
    {
	needRebind_ = true;
	varsTouched_ = true;
    }
    /* The variables were given the current point for a script to see. */
    void VariablesLent()
    {
	dirty_ = false;
	ScriptRan();
    }

private:
    bool fullTcl_ = false;	/* a model variable is traced */
    bool needRebind_ = true;	/* write and bind at the next F or G */
    bool dirty_ = false;	/* the variables lag behind the last point */
    bool varsTouched_ = false;	/* a script ran since the last point */
    bool lastFinite_ = false;
};

/*
 * Private copies of the lists one run evaluates (run_cmd.cpp makes them
 * before the driver call, callbacks.cpp walks them, the destructor drops
 * them on every way out).  A duplicate of a list shares its element
 * objects, and with them the compiled form each expression caches, but its
 * element array is reachable by no script: a trace that turns the script's
 * own list into another type cannot free the array under a callback.  The
 * Jacobian's rows are copied at its first use in the run, where its shape
 * is checked.
 */
struct RunLists {
    Tcl_Obj *model = nullptr;	/* copy of model: name expr name expr ... */
    Tcl_Obj **modelElems = nullptr;	/* its 2 * neq elements */
    Tcl_Obj *roots = nullptr;	/* copy of rootFunctions, or null (NG 0) */
    Tcl_Obj **rootElems = nullptr;	/* its NG elements */
    Tcl_Size rootCount = 0;	/* NG */
    Tcl_Obj *jacobian = nullptr;	/* copy of the row list, at first use */
    Tcl_Obj **jacobianRows = nullptr;	/* its neq row objects */
    Tcl_Obj *rowCopies = nullptr;	/* list of copies of the rows checked */
    int rowsChecked = 0;	/* rows 1..rowsChecked copied and checked */
    NativeRun *native = nullptr;	/* null: every evaluation by Tcl */
    double *firstRoots = nullptr;	/* receives the values of the next
				 * root evaluation, then null again */

    RunLists() = default;
    RunLists(const RunLists &) = delete;
    RunLists &operator=(const RunLists &) = delete;
    ~RunLists();

    /* Copies model and rootFunctions; TCL_ERROR with the list message. */
    int Prepare(SolverInst *instance);
};

/*
 * Marks the resume point of a run: the callbacks abandon a driver call by
 * throwing EvalAbort, which only the run procedure that armed the mark
 * catches.
 */
struct AbortPoint {
    int armed;			/* 1 while a driver call of this solver runs */
    RunLists *lists;		/* the armed run's private lists */
};

struct EvalAbort {};

/*
 *----------------------------------------------------------------------
 *
 * ScopedAssignment --
 *
 *	Gives a variable a value until the object ends, then puts back the
 *	value it had before, whichever way the frame is left.  Made empty, it
 *	assigns nothing until Assign is called (at most once).
 *
 *----------------------------------------------------------------------
 */

template <typename T>
class ScopedAssignment {
public:
    ScopedAssignment() = default;
    ScopedAssignment(T &target, T value) { Assign(target, value); }
    ~ScopedAssignment()
    {
	if (target_ != nullptr) {
	    *target_ = saved_;
	}
    }
    ScopedAssignment(const ScopedAssignment &) = delete;
    ScopedAssignment &operator=(const ScopedAssignment &) = delete;

    void Assign(T &target, T value)
    {
	target_ = &target;
	saved_ = target;
	target = value;
    }

private:
    T *target_ = nullptr;
    T saved_{};
};

/* Where a solver's Jacobian comes from (linalg_cmd.cpp reports it). */
enum class JacobianSource {
    Given,			/* -jacobian */
    BuiltIn,			/* the built-in differentiator: exact */
    Package,			/* the package math::symdiff */
    None			/* none: difference quotients */
};

/* The storage and factorisation of the iteration matrix. */
enum class MatrixKind { Dense, Band, Sparse };

/* What a script asked for (::kivran::linalg); Auto by default. */
enum class MatrixRequest { Auto, Dense, Band, Sparse };

/*
 * The linear algebra of one solver: the pattern of its Jacobian, made at
 * creation, and the Jacobian type and storage chosen from it.  Dense for
 * small systems and unknown patterns (JT 1 or 2, as always), band (JT 4
 * or 5) when the band is narrow, sparse (JT 6 or 7, with the pattern's
 * record) otherwise.
 */
struct LinearAlgebra {
    JacobianSource source = JacobianSource::None;
    model::Pattern pattern;	/* of the Jacobian, from the source */
    /*
     * The expressions of the Jacobian's entries that are not zero, in
     * row-major order: always for the built-in Jacobian (the solver keeps
     * no n x n list), for a Jacobian list whenever the matrix is not
     * dense; otherwise null.
     */
    model::SparseJacobian *entries = nullptr;
    MatrixRequest matrixRequest = MatrixRequest::Auto;
    bool forceDifferences = false;	/* the script asked for them */
    MatrixKind matrix = MatrixKind::Dense;	/* in use */
    int jt = ODESOLV_JT_FULL_DQ;	/* JT of the driver calls */
    int ml = 0, mu = 0;		/* half-bandwidths (band) */
    OdesolvSparse *sparse = nullptr;	/* the pattern's record (sparse) */

    /*
     * The Jacobian is the built-in differentiator's: an entry that fails
     * at a point makes that formation one of difference quotients.
     */
    bool BuiltIn() const { return source == JacobianSource::BuiltIn; }

    LinearAlgebra() = default;
    LinearAlgebra(const LinearAlgebra &) = delete;
    LinearAlgebra &operator=(const LinearAlgebra &) = delete;
    ~LinearAlgebra()
    {
	delete entries;
	OdesolvSparseFree(&sparse);
    }
};

/* Bit of SolverInst::flags. */
constexpr int SOLVER_RUNNING = 1;

/* ISTATE of a run abandoned by a failed evaluation; no driver return. */
constexpr int ISTATE_ABANDONED = -99;

/* One solver.  neq must stay the first field: its address is NEQ. */
struct SolverInst {
    int neq;			/* number of state variables */
    Tcl_Interp *interp;		/* where the instance lives and evaluates */
    ConstantData *constantData;	/* the package record (one reference) */
    Tcl_Obj *model;		/* name expr name expr ... */
    Tcl_Obj *jacobian;		/* neq rows of neq expressions, or null */
    Tcl_Obj *indVarName;	/* independent variable */
    Tcl_Obj *rootFunctions;	/* list of root-function expressions */
    Tcl_Obj *rootsVarName;	/* receives indices of roots found, or null */
    double *y;			/* state vector of the driver */
    int istate;			/* the driver's ISTATE between calls */
    double *rwork;		/* RWORK */
    int lrw;			/* its length */
    int *iwork;			/* IWORK */
    int liw;			/* its length */
    int *rootFlags;		/* ROOTFLAGS, one per root function */
    double rtol;		/* RTOL */
    int itol;			/* 1 scalar ATOL, 2 one per variable */
    double *atol;		/* ATOL, 1 or neq elements */
    int flags;			/* SOLVER_RUNNING */
    AbortPoint abortJump;	/* resume point of failed evaluations */
    IntegratorState *integratorState;
    SwitchingState *switchingState;
    RootState *rootState;
    model::CompiledModel *compiled;	/* native forms, or null */
    LinearAlgebra *linalg;	/* Jacobian source, pattern and matrix */
    model::FuncMask jacobianFunctions;	/* built-in Jacobian: the functions
				 * it relies on; a formation where one is not
				 * the built-in uses difference quotients */
};

/* Package record (package.cpp). */
void DeleteConstantData(ConstantData *constantData);
const char *LiteralText(Literal position);

/* Creation command (odesolv_cmd.cpp). */
/* Where a model list names a state variable again, or -1. */
Tcl_Size RepeatedStateName(Tcl_Size count, Tcl_Obj *const words[]);
/* The message with name, errorCode {KIVRAN NAME name}; TCL_ERROR. */
enum class Message : std::uint8_t;
int NameClash(Tcl_Interp *interp, Message message, const char *name);
int OdesolvObjCmd(void *clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
void OdesolvDeleteObjCmd(void *clientData);

/* ::kivran::jacobian and the built-in Jacobian (jacobian_cmd.cpp). */
int JacobianObjCmd(void *clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
model::SparseJacobian *BuiltInJacobian(Tcl_Interp *interp,
	Tcl_Obj *modelObj, Tcl_Obj *indVarName, model::FuncMask *functions);

/* Linear algebra and ::kivran::linalg (linalg_cmd.cpp). */
int SetAllocationError(Tcl_Interp *interp, std::int64_t neq);
void FindPattern(Tcl_Interp *interp, SolverInst *instance);
int ChooseLinearAlgebra(Tcl_Interp *interp, SolverInst *instance);
int LinalgObjCmd(void *clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);

/* ::kivran::sensitivity (sensitivity_cmd.cpp). */
int SensitivityObjCmd(void *clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);

/* Instance command (instance_cmd.cpp). */
int SolverInstCmd(void *clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);
void SolverInstDeleteCmd(void *clientData);
void SolverInstDelete(char *instance);

/* Subcommands of a solver's command, in the order of its name table. */
enum class Subcommand { Continue, Run, Status };

/* run and continue (run_cmd.cpp). */
int SolverInstRunCmd(SolverInst *instance, Tcl_Interp *interp,
	Subcommand subcommand, int objc, Tcl_Obj *const objv[]);

/*
 *----------------------------------------------------------------------
 *
 * SolverUse --
 *
 *	One command's use of a solver, from Enter to the end of the object:
 *	the running bit (which refuses a nested use of the same solver), the
 *	private lists published to the callbacks, and the messages of the
 *	latest driver call.  Drive makes one driver call; run and continue
 *	make one, a trajectory one per output point and root (run_cmd.cpp).
 *
 *----------------------------------------------------------------------
 */

enum class DriveOutcome {
    Returned,			/* the driver returned; see istate */
    Abandoned			/* a model evaluation failed; istate -99 */
};

class SolverUse {
public:
    explicit SolverUse(SolverInst *instance) : instance_(instance) {}
    ~SolverUse();
    SolverUse(const SolverUse &) = delete;
    SolverUse &operator=(const SolverUse &) = delete;

    /* Recursion check, then the running bit; TCL_ERROR with the message. */
    int Enter(Tcl_Interp *interp);
    /* Private lists, then *T and y from the script's variables. */
    int Prepare(double *T);
    /* One driver call with normal output at TOUT, not past *TCRIT. */
    DriveOutcome Drive(double *T, double TOUT, const double *TCRIT = nullptr);
    /* Variables and roots variable after a driver return. */
    int WriteBack(double T);
    /* Messages of the latest call as result; TCL_ERROR after a failure. */
    int Report();
    /* T and y into the variables before a script runs between calls. */
    int LendVariables(double T);

    /*
     * The next root evaluation also writes its NG values to values (which
     * must stay valid until then); FirstRootsPending tells whether it is
     * still to come.
     */
    void CatchFirstRoots(double *values) { lists_.firstRoots = values; }
    bool FirstRootsPending() const { return lists_.firstRoots != nullptr; }

    int RootCount() const { return static_cast<int>(lists_.rootCount); }
    Tcl_Obj *Messages() const { return messages_; }

private:
    SolverInst *instance_;
    RunLists lists_;
    NativeRun native_;		/* native evaluation, with a compiled model */
    Tcl_Obj *messages_ = nullptr;	/* of the latest Drive, one ref */
    bool accuracyAtStart_ = false;	/* its ISTATE -3 refused accuracy */
    /* Declared after lists_, so withdrawn before the lists go. */
    ScopedAssignment<int> running_;	/* the running bit, once entered */
    ScopedAssignment<RunLists *> published_;	/* lists_ as run lists */
};

/* The ISTATE adjustment of continue: resume after 2 or 3, else start. */
void AdjustIstateForContinue(SolverInst *instance);

/* Trajectory command (trajectory_cmd.cpp). */
SolverInst *FindSolver(Tcl_Interp *interp, Tcl_Obj *name);
int TrajectoryObjCmd(void *clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[]);

/* Model callbacks (callbacks.cpp). */
void SolverInstEvalDeriv(int *NEQ, double *T, double *Y, double *YDOT);
void SolverInstEvalRoots(int *NEQ, double *T, double *Y, int *NG,
	double *GVALS);
void SolverInstEvalJacobian(int *NEQ, double *T, double *Y, int *ML, int *MU,
	double *JACOUT, int *JACLEAD);
int CopyOutModelVariables(SolverInst *instance, double T, const double *Y);

/* Whether this build evaluates natively (evaluation_mode.cpp). */
bool NativeEvaluationBuilt();

/* How this build evaluates the natively compiled expressions. */
model::UnitPolicy EvaluationPolicy();

}   /* namespace kivran */

#endif /* KIVRAN_SOLVER_H */
