/*
 * linalg_cmd.cpp --
 *
 *	The linear algebra of a solver: the pattern of its Jacobian, found
 *	once at creation from where the Jacobian comes from, the choice of
 *	dense, band or sparse storage made from it (and the work arrays and
 *	the sparse pattern's record made for that choice), and
 *	::kivran::linalg, which reports the choice, how each expression is
 *	evaluated, and lets a script force a storage or difference
 *	quotients.
 */

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "binding/alloc.h"
#include "binding/messages.h"
#include "binding/solver.h"
#include "integrator/layout.h"
#include "kivran/views.hpp"
#include "tclutil/keywords.h"
#include "tclutil/obj_ref.h"

namespace kivran {
namespace {

/*
 * Systems with fewer equations than this always use the dense matrix, as
 * solvers made from Tcl always did, so that their results stay exactly
 * what they were: up to about 40 equations a dense factorisation costs
 * no more than the evaluations around it, and at 80 band or sparse ones
 * gain 1.7 times (bench/RESULTS.md, the crossover tables).
 */
constexpr int kDenseBelow = 128;

/*
 * A pattern with more than 1/kDenseFill of the n*n entries is dense
 * enough for the dense matrix.
 */
constexpr int kDenseFill = 4;

/*
 * Band storage while ML + MU is at most this: up to there band and
 * sparse factorisations cost about the same (band slightly ahead below
 * 24); beyond it the sparse one wins, by 1.5x at 48 and more after.
 */
constexpr int kBandWidest = 48;

using tclutil::Keyword;

/* The options of ::kivran::linalg. */
enum class LinalgOption { Jacobian, Matrix };
constexpr Keyword<LinalgOption> linalgOptions[] = {
    {"-jacobian", LinalgOption::Jacobian},
    {"-matrix", LinalgOption::Matrix},
    {nullptr, LinalgOption::Matrix}
};
static_assert(tclutil::KeywordsInOrder(linalgOptions), "option table");

/* The values of -matrix. */
constexpr Keyword<MatrixRequest> matrixWords[] = {
    {"auto", MatrixRequest::Auto},
    {"dense", MatrixRequest::Dense},
    {"band", MatrixRequest::Band},
    {"sparse", MatrixRequest::Sparse},
    {nullptr, MatrixRequest::Sparse}
};
static_assert(tclutil::KeywordsInOrder(matrixWords), "matrix table");

/* The values of -jacobian: automatic, or difference quotients. */
enum class JacobianRequest { Auto, Differences };
constexpr Keyword<JacobianRequest> jacobianWords[] = {
    {"auto", JacobianRequest::Auto},
    {"differences", JacobianRequest::Differences},
    {nullptr, JacobianRequest::Differences}
};
static_assert(tclutil::KeywordsInOrder(jacobianWords), "jacobian table");

const char *const linalgUsage = "solver ?-jacobian auto|differences?"
	" ?-matrix auto|dense|band|sparse?";

/* Whether the solver has a Jacobian to evaluate (JT 1 or 4). */
bool
HasJacobian(const SolverInst *instance)
{
    const LinearAlgebra &la = *instance->linalg;
    switch (la.source) {
    case JacobianSource::Given:
    case JacobianSource::Package:
	return instance->jacobian != nullptr;
    case JacobianSource::BuiltIn:
	return la.entries != nullptr;
    case JacobianSource::None:
	return false;
    }
    return false;
}

/* The storage the pattern calls for. */
MatrixKind
AutomaticMatrix(const LinearAlgebra &la, int neq)
{
    const model::Pattern &p = la.pattern;
    std::int64_t n = neq;
    if (neq < kDenseBelow || !p.known || p.Nonzeros() * kDenseFill > n * n) {
	return MatrixKind::Dense;
    }
    if (p.ml + p.mu <= kBandWidest) {
	return MatrixKind::Band;
    }
    return MatrixKind::Sparse;
}

/* The storage in use for a request. */
MatrixKind
RequestedMatrix(const LinearAlgebra &la, MatrixRequest request, int neq)
{
    switch (request) {
    case MatrixRequest::Auto:
	return AutomaticMatrix(la, neq);
    case MatrixRequest::Dense:
	return MatrixKind::Dense;
    case MatrixRequest::Band:
	return MatrixKind::Band;
    case MatrixRequest::Sparse:
	return MatrixKind::Sparse;
    }
    return MatrixKind::Dense;
}

/* The driver's JT for a storage, with a Jacobian or by differences. */
int
JacobianType(MatrixKind matrix, bool exact)
{
    switch (matrix) {
    case MatrixKind::Dense:
	return exact ? ODESOLV_JT_FULL_USER : ODESOLV_JT_FULL_DQ;
    case MatrixKind::Band:
	return exact ? ODESOLV_JT_BAND_USER : ODESOLV_JT_BAND_DQ;
    case MatrixKind::Sparse:
	return exact ? ODESOLV_JT_SPARSE_USER : ODESOLV_JT_SPARSE_DQ;
    }
    return ODESOLV_JT_FULL_DQ;
}

/*
 * A new record of the pattern for the sparse matrix (listing every entry
 * when the pattern is unknown), or null when it cannot be made.
 */
OdesolvSparse *
SparseRecord(model::Pattern &pattern)
{
    if (!pattern.ListAllEntries()) {
	return nullptr;
    }
    int neq = pattern.neq;
    int nnz = static_cast<int>(pattern.rows.size());
    OdesolvSparse *record = nullptr;
    if (OdesolvSparseCreate(&neq, &nnz, pattern.colStart.data(),
	    pattern.rows.data(), &record) != ODESOLV_SPARSE_OK) {
	return nullptr;
    }
    return record;
}

}   /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * SetAllocationError --
 *
 *	The message of a solver whose arrays cannot be had: too long for
 *	the driver's 32-bit lengths or refused by the allocator.  Returns
 *	TCL_ERROR.
 *
 *----------------------------------------------------------------------
 */

int
SetAllocationError(Tcl_Interp *interp, std::int64_t neq)
{
    char count[32];
    std::snprintf(count, sizeof(count), "%lld", static_cast<long long>(neq));
    SetMessage(interp, Message::WorkArrays, count);
    return ErrorWithCause(interp, ErrorCause::Memory);
}

/*
 *----------------------------------------------------------------------
 *
 * FindPattern --
 *
 *	The pattern of the solver's Jacobian from its source: the built-in
 *	Jacobian's entries, a Jacobian list's entries that are not
 *	literally zero, or (no Jacobian, or the package not asked yet) the
 *	state variables each derivative expression reads.  Runs no script.
 *
 *----------------------------------------------------------------------
 */

void
FindPattern(Tcl_Interp *interp, SolverInst *instance)
{
    LinearAlgebra &la = *instance->linalg;
    if (la.entries != nullptr) {
	model::PatternOfEntries(*la.entries, &la.pattern);
	return;
    }
    if (instance->jacobian != nullptr) {
	model::PatternOfRows(instance->jacobian, instance->neq, &la.pattern);
	return;
    }
    Tcl_Size count = 0;
    Tcl_Obj **elems = nullptr;
    if (Tcl_ListObjGetElements(nullptr, instance->model, &count, &elems)
	    != TCL_OK) {
	la.pattern.SetUnknown(instance->neq);
	return;
    }
    model::PatternOfReads(interp, count / 2, elems,
	    Tcl_GetString(instance->indVarName), &la.pattern);
}

/*
 *----------------------------------------------------------------------
 *
 * ChooseLinearAlgebra --
 *
 *	Sets the Jacobian type and half-bandwidths from the pattern and
 *	the script's requests, and sizes RWORK and IWORK for them: new
 *	arrays when the lengths change, with the optional inputs carried
 *	over.  IWORK(1) and IWORK(2) get ML and MU.  On failure (arrays too
 *	long or not to be had) the solver is unchanged and the result is
 *	the allocation message.
 *
 *----------------------------------------------------------------------
 */

int
ChooseLinearAlgebra(Tcl_Interp *interp, SolverInst *instance)
{
    LinearAlgebra &la = *instance->linalg;
    const int neq = instance->neq;
    MatrixKind matrix = RequestedMatrix(la, la.matrixRequest, neq);
    int ml = 0, mu = 0;
    if (matrix == MatrixKind::Band) {
	ml = la.pattern.ml;
	mu = la.pattern.mu;
    }
    int jt = JacobianType(matrix, HasJacobian(instance)
	    && !la.forceDifferences);

    Tcl_Size ng = 0;
    Tcl_ListObjLength(nullptr, instance->rootFunctions, &ng);
    constexpr std::int64_t intMax = std::numeric_limits<int>::max();
    std::int64_t lrw = defaultRworkLength(neq, ng, jt, ml, mu);
    std::int64_t liw = solverIworkLength(neq);
    if (lrw > intMax || liw > intMax) {
	return SetAllocationError(interp, neq);
    }
    if (instance->iwork == nullptr) {	/* at creation: its length is fixed */
	instance->iwork = AttemptZeroedArray<int>(liw);
	if (instance->iwork == nullptr) {
	    return SetAllocationError(interp, neq);
	}
	instance->liw = static_cast<int>(liw);
    }
    OdesolvSparse *made = nullptr;
    if (matrix == MatrixKind::Sparse && la.sparse == nullptr) {
	made = SparseRecord(la.pattern);
	if (made == nullptr) {
	    return SetAllocationError(interp, neq);
	}
    }
    if (instance->rwork == nullptr || lrw != instance->lrw) {
	double *rwork = AttemptZeroedArray<double>(lrw);
	if (rwork == nullptr) {
	    OdesolvSparseFree(&made);
	    return SetAllocationError(interp, neq);
	}
	if (instance->rwork != nullptr) {
	    std::memcpy(rwork, instance->rwork,
		    kOptionalSlots * sizeof(double));
	    FreeBytes(instance->rwork);
	}
	instance->rwork = rwork;
	instance->lrw = static_cast<int>(lrw);
    }
    if (made != nullptr) {
	la.sparse = made;
    } else if (matrix != MatrixKind::Sparse) {
	OdesolvSparseFree(&la.sparse);	/* no longer needed */
    }
    la.matrix = matrix;
    la.jt = jt;
    la.ml = ml;
    la.mu = mu;
    IVec iwork{instance->iwork};
    iwork(ODESOLV_IW_ML) = ml;
    iwork(ODESOLV_IW_MU) = mu;
    return TCL_OK;
}

namespace {

/* How one compiled expression is evaluated, in words. */
Tcl_Obj *
EvaluationWords(const model::CompiledExpr &e)
{
    switch (e.kind) {
    case model::Kind::Constant:
	return Tcl_NewStringObj("constant", -1);
    case model::Kind::Native:
	return Tcl_NewStringObj("native", -1);
    case model::Kind::Tcl:
	break;
    }
    Tcl_Obj *words = Tcl_NewStringObj("by Tcl: ", -1);
    if (e.refusal == model::Refusal::None) {
	Tcl_AppendToObj(words, "needs more evaluation stack than the native"
		" evaluator has", -1);
    } else {
	Tcl_AppendToObj(words, RefusalReason(e.refusal), -1);
    }
    return words;
}

/*
 * The evaluation of each derivative expression (a dict: state variable,
 * words) and of each root function (a list).
 */
void
AppendEvaluation(Tcl_Obj *result, const SolverInst *instance)
{
    const model::CompiledModel *compiled = instance->compiled;
    Tcl_Size count = 0;
    Tcl_Obj **elems = nullptr;
    Tcl_ListObjGetElements(nullptr, instance->model, &count, &elems);
    Tcl_Obj *derivs = Tcl_NewListObj(0, nullptr);
    tclutil::ObjRef byTclHold(Tcl_NewStringObj("by Tcl: this build"
	    " evaluates every expression by Tcl", -1));
    Tcl_Obj *byTcl = byTclHold.get();
    for (Tcl_Size i = 0; i < count / 2; i++) {
	Tcl_ListObjAppendElement(nullptr, derivs, elems[2 * i]);
	Tcl_ListObjAppendElement(nullptr, derivs, compiled != nullptr
		? EvaluationWords(compiled->derivs[static_cast<std::size_t>(i)])
		: byTcl);
    }
    Tcl_Obj *roots = Tcl_NewListObj(0, nullptr);
    Tcl_Size ng = 0;
    Tcl_ListObjLength(nullptr, instance->rootFunctions, &ng);
    for (Tcl_Size k = 0; k < ng; k++) {
	bool have = compiled != nullptr
		&& static_cast<std::size_t>(k) < compiled->roots.size();
	Tcl_ListObjAppendElement(nullptr, roots, have
		? EvaluationWords(compiled->roots[static_cast<std::size_t>(k)])
		: byTcl);
    }
    Tcl_ListObjAppendElement(nullptr, result,
	    Tcl_NewStringObj("derivatives", -1));
    Tcl_ListObjAppendElement(nullptr, result, derivs);
    Tcl_ListObjAppendElement(nullptr, result,
	    Tcl_NewStringObj("roots", -1));
    Tcl_ListObjAppendElement(nullptr, result, roots);
}

/* The word for the Jacobian in use. */
const char *
JacobianWord(const SolverInst *instance)
{
    const LinearAlgebra &la = *instance->linalg;
    if (la.jt == ODESOLV_JT_FULL_DQ) {
	return "differences";
    }
    if (la.jt == ODESOLV_JT_BAND_DQ || la.jt == ODESOLV_JT_SPARSE_DQ) {
	return "grouped-differences";
    }
    switch (la.source) {
    case JacobianSource::Given:
	return "given";
    case JacobianSource::BuiltIn:
	return "built-in";
    case JacobianSource::Package:
	return "package";
    case JacobianSource::None:
	break;
    }
    return "differences";
}

/* The report: jacobian, matrix (with ml, mu or nonzeros), evaluation. */
Tcl_Obj *
Report(const SolverInst *instance)
{
    const LinearAlgebra &la = *instance->linalg;
    Tcl_Obj *result = Tcl_NewListObj(0, nullptr);
    auto add = [result](const char *key, Tcl_Obj *value) {
	Tcl_ListObjAppendElement(nullptr, result, Tcl_NewStringObj(key, -1));
	Tcl_ListObjAppendElement(nullptr, result, value);
    };
    add("jacobian", Tcl_NewStringObj(JacobianWord(instance), -1));
    switch (la.matrix) {
    case MatrixKind::Dense:
	add("matrix", Tcl_NewStringObj("dense", -1));
	break;
    case MatrixKind::Band:
	add("matrix", Tcl_NewStringObj("band", -1));
	add("ml", Tcl_NewIntObj(la.ml));
	add("mu", Tcl_NewIntObj(la.mu));
	break;
    case MatrixKind::Sparse:
	add("matrix", Tcl_NewStringObj("sparse", -1));
	if (la.jt == ODESOLV_JT_SPARSE_DQ) {
	    int info[ODESOLV_SPINFO_COUNT] = {};
	    OdesolvSparseQuery(&la.sparse, info);
	    add("groups", Tcl_NewIntObj(info[ODESOLV_SPINFO_GROUPS - 1]));
	}
	break;
    }
    add("nonzeros", Tcl_NewWideIntObj(la.pattern.Nonzeros()));
    AppendEvaluation(result, instance);
    return result;
}

}   /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * LinalgObjCmd --
 *
 *	::kivran::linalg solver ?-jacobian auto|differences?
 *	?-matrix auto|dense|band|sparse?.  With options, first checks all of them,
 *	then applies them: the matrix storage (auto: chosen from the
 *	pattern) and whether Jacobians come from difference quotients
 *	whatever the solver has (auto: its Jacobian if it has one).  A change
 *	makes the next run or continue start a new problem.  Returns the
 *	report (see the manual page) or TCL_ERROR with a message and a
 *	KIVRAN errorCode, the solver unchanged.
 *
 *----------------------------------------------------------------------
 */

int
LinalgObjCmd(void * /*clientData*/, Tcl_Interp *interp, int objc,
	Tcl_Obj *const objv[])
{
    if (objc < 2 || objc % 2 != 0) {
	Tcl_WrongNumArgs(interp, 1, objv, linalgUsage);
	return ErrorWithCause(interp, ErrorCause::Usage);
    }
    SolverInst *instance = FindSolver(interp, objv[1]);
    if (instance == nullptr) {
	return TCL_ERROR;
    }
    LinearAlgebra &la = *instance->linalg;
    MatrixRequest request = la.matrixRequest;
    bool differences = la.forceDifferences;
    for (int i = 2; i < objc; i += 2) {
	LinalgOption option = LinalgOption::Matrix;
	if (tclutil::GetKeyword(interp, objv[i], linalgOptions, "option",
		&option) != TCL_OK) {
	    return ErrorWithCause(interp, ErrorCause::Option);
	}
	JacobianRequest jacobian = JacobianRequest::Auto;
	switch (option) {
	case LinalgOption::Jacobian:
	    if (tclutil::GetKeyword(interp, objv[i + 1], jacobianWords,
		    "jacobian", &jacobian) != TCL_OK) {
		return ErrorWithCause(interp, ErrorCause::Value);
	    }
	    differences = jacobian == JacobianRequest::Differences;
	    break;
	case LinalgOption::Matrix:
	    if (tclutil::GetKeyword(interp, objv[i + 1], matrixWords,
		    "matrix", &request) != TCL_OK) {
		return ErrorWithCause(interp, ErrorCause::Value);
	    }
	    break;
	}
    }
    if (request != la.matrixRequest || differences != la.forceDifferences) {
	if (instance->flags & SOLVER_RUNNING) {
	    Tcl_SetObjResult(interp, instance->constantData->literalObjs[
		    LIT_RECURSIVE]);
	    return ErrorWithCause(interp, ErrorCause::Recursive);
	}
	MatrixRequest oldRequest = la.matrixRequest;
	bool oldDifferences = la.forceDifferences;
	la.matrixRequest = request;
	la.forceDifferences = differences;
	if (ChooseLinearAlgebra(interp, instance) != TCL_OK) {
	    la.matrixRequest = oldRequest;
	    la.forceDifferences = oldDifferences;
	    return TCL_ERROR;
	}
	instance->istate = ODESOLV_ISTATE_START;
    }
    Tcl_SetObjResult(interp, Report(instance));
    return TCL_OK;
}

}   /* namespace kivran */
