/*
 * sensitivity_bench.cpp --
 *
 *	Forward sensitivities of the Robertson kinetics (rate constants
 *	p1 = 0.04, p2 = 1e4, p3 = 3e7; y(0) = (1, 0, 0)) to t = 4e10 through
 *	the output times 0.4, 4, ..., 4e10: Kivran from Tcl, the model
 *	augmented by ::kivran::sensitivity, against SUNDIALS CVODES with
 *	CVodeSensInit1, the simultaneous and the staggered corrector, full
 *	error control, an analytic Jacobian and an analytic sensitivity
 *	right-hand side (J s + df/dp, written out).  rtol 1e-4 and atol
 *	(1e-8, 1e-14, 1e-6), two choices of the sensitivities' tolerances:
 *	equal to their state's, and the state's divided by the parameter's
 *	value (CVODES's estimated tolerances with pbar = p; Kivran given the
 *	same numbers through -atol).  Accuracy is measured against tight
 *	runs (rtol 1e-12) of both, which must agree with each other.
 *
 *	Per configuration: median wall times of the integration and of the
 *	solver's creation and setup over the repetitions (for Kivran also
 *	of the same integration again with the same solver, once its
 *	one-off work is done; each
 *	repetition runs every configuration in turn, so that all see the
 *	same state of the machine), steps, f and sensitivity evaluations,
 *	Jacobians, and the largest relative error of the sensitivities at
 *	t = 4e10 and over all output times, and of the state.  Prints
 *	Markdown.  Single-threaded.
 *
 *	Usage: kivran_sensitivity_bench libkivran.so sensitivity.tcl
 *		?repetitions?
 */

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <cvodes/cvodes.h>
#include <nvector/nvector_serial.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_dense.h>
#include "tclutil/tcl_compat.h"

namespace {

constexpr int kNeq = 3;
constexpr int kNp = 3;
constexpr int kWidth = kNeq * (1 + kNp);	/* state, then dy/dp per p */
constexpr int kOutputs = 12;			/* 0.4 .. 4e10 */
constexpr double kParameters[kNp] = {0.04, 1.0e4, 3.0e7};

/* One row per output time: y1 y2 y3, then dy/dp1, dy/dp2, dy/dp3. */
using Row = std::array<double, kWidth>;
using Rows = std::vector<Row>;

/* Tolerances of one run. */
struct Tolerances {
    double rtol;
    std::array<double, kNeq> atol;
    bool scaled;		/* sensitivities' atol divided by p */
};

constexpr Tolerances kLoose = {1.0e-4, {1.0e-8, 1.0e-14, 1.0e-6}, false};
constexpr Tolerances kTight = {1.0e-12, {1.0e-16, 1.0e-22, 1.0e-14}, false};

/* What one run gives. */
struct Outcome {
    double microseconds = 0.0;	/* the integration through all times */
    double createMicroseconds = 0.0;	/* creating and setting up the solver */
    double repeatMicroseconds = -1.0;	/* Kivran: the same run again */
    long steps = 0, fEvals = 0, sensEvals = 0, jacobians = 0;
    Rows rows;
};

std::vector<double>
OutputTimes()
{
    std::vector<double> times;
    double t = 0.4;
    for (int i = 0; i < kOutputs; i++, t *= 10.0) {
	times.push_back(t);
    }
    return times;
}

double
Now()
{
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::micro>(
	    Clock::now().time_since_epoch()).count();
}

/*
 * ------------------------------------------------------------------------
 * CVODES
 * ------------------------------------------------------------------------
 */

int
RobertsonF(sunrealtype, N_Vector y, N_Vector ydot, void *)
{
    const double *u = N_VGetArrayPointer(y);
    double *f = N_VGetArrayPointer(ydot);
    const double *p = kParameters;
    f[0] = -p[0] * u[0] + p[1] * u[1] * u[2];
    f[2] = p[2] * u[1] * u[1];
    f[1] = -f[0] - f[2];
    return 0;
}

int
RobertsonJac(sunrealtype, N_Vector y, N_Vector, SUNMatrix jac, void *,
	N_Vector, N_Vector, N_Vector)
{
    const double *u = N_VGetArrayPointer(y);
    const double *p = kParameters;
    double j01 = p[1] * u[2], j02 = p[1] * u[1], j11 = 2.0 * p[2] * u[1];
    SM_ELEMENT_D(jac, 0, 0) = -p[0];
    SM_ELEMENT_D(jac, 0, 1) = j01;
    SM_ELEMENT_D(jac, 0, 2) = j02;
    SM_ELEMENT_D(jac, 1, 0) = p[0];
    SM_ELEMENT_D(jac, 1, 1) = -j01 - j11;
    SM_ELEMENT_D(jac, 1, 2) = -j02;
    SM_ELEMENT_D(jac, 2, 1) = j11;
    return 0;
}

/*
 * s' = J s + df/dp_is, written out, the sums in the order of the example
 * that CVODES ships (J s first, y2' as -y1' - y3', then df/dp), so that
 * its published counters are met exactly.
 */
int
RobertsonSens(int, sunrealtype, N_Vector y, N_Vector, int is, N_Vector yS,
	N_Vector ySdot, void *, N_Vector, N_Vector)
{
    const double *u = N_VGetArrayPointer(y);
    const double *s = N_VGetArrayPointer(yS);
    double *d = N_VGetArrayPointer(ySdot);
    const double *p = kParameters;
    double d0 = -p[0] * s[0] + p[1] * u[2] * s[1] + p[1] * u[1] * s[2];
    double d2 = 2.0 * p[2] * u[1] * s[1];
    double d1 = -d0 - d2;
    switch (is) {
    case 0:
	d0 += -u[0];
	d1 += u[0];
	break;
    case 1:
	d0 += u[1] * u[2];
	d1 += -u[1] * u[2];
	break;
    default:
	d1 += -u[1] * u[1];
	d2 += u[1] * u[1];
	break;
    }
    d[0] = d0;
    d[1] = d1;
    d[2] = d2;
    return 0;
}

bool
Check(int flag, const char *what)
{
    if (flag < 0) {
	std::fprintf(stderr, "CVODES: %s failed (%d)\n", what, flag);
	return false;
    }
    return true;
}

Outcome
RunCvodes(int method, const Tolerances &tol)
{
    Outcome out;
    std::vector<double> times = OutputTimes();
    double start = Now();
    SUNContext ctx = nullptr;
    SUNContext_Create(nullptr, &ctx);
    N_Vector y = N_VNew_Serial(kNeq, ctx);
    N_Vector atol = N_VNew_Serial(kNeq, ctx);
    double *yv = N_VGetArrayPointer(y);
    yv[0] = 1.0;
    yv[1] = 0.0;
    yv[2] = 0.0;
    for (int i = 0; i < kNeq; i++) {
	N_VGetArrayPointer(atol)[i] = tol.atol[static_cast<std::size_t>(i)];
    }
    void *mem = CVodeCreate(CV_BDF, ctx);
    SUNMatrix a = SUNDenseMatrix(kNeq, kNeq, ctx);
    SUNLinearSolver ls = SUNLinSol_Dense(y, a, ctx);
    N_Vector *yS = N_VCloneVectorArray(kNp, y);
    N_Vector *atolS = N_VCloneVectorArray(kNp, y);
    for (int q = 0; q < kNp; q++) {
	N_VConst(0.0, yS[q]);
	for (int i = 0; i < kNeq; i++) {
	    N_VGetArrayPointer(atolS[q])[i] = N_VGetArrayPointer(atol)[i];
	}
    }
    double pbar[kNp] = {kParameters[0], kParameters[1], kParameters[2]};
    bool ok = Check(CVodeInit(mem, RobertsonF, 0.0, y), "CVodeInit")
	    && Check(CVodeSVtolerances(mem, tol.rtol, atol), "CVodeSVtolerances")
	    && Check(CVodeSetLinearSolver(mem, ls, a), "CVodeSetLinearSolver")
	    && Check(CVodeSetJacFn(mem, RobertsonJac), "CVodeSetJacFn")
	    && Check(CVodeSetMaxNumSteps(mem, 1000000), "CVodeSetMaxNumSteps")
	    && Check(CVodeSensInit1(mem, kNp, method, RobertsonSens, yS),
		    "CVodeSensInit1")
	    && Check(tol.scaled ? CVodeSensEEtolerances(mem)
		    : CVodeSensSVtolerances(mem, tol.rtol, atolS),
		    "sensitivity tolerances")
	    && Check(CVodeSetSensErrCon(mem, SUNTRUE), "CVodeSetSensErrCon")
	    && Check(CVodeSetSensParams(mem, nullptr, pbar, nullptr),
		    "CVodeSetSensParams");
    double created = Now();
    for (std::size_t k = 0; ok && k < times.size(); k++) {
	double t = 0.0;
	ok = Check(CVode(mem, times[k], y, &t, CV_NORMAL), "CVode")
		&& Check(CVodeGetSens(mem, &t, yS), "CVodeGetSens");
	Row row{};
	for (int i = 0; i < kNeq; i++) {
	    row[static_cast<std::size_t>(i)] = yv[i];
	    for (int q = 0; q < kNp; q++) {
		row[static_cast<std::size_t>(kNeq * (1 + q) + i)]
			= N_VGetArrayPointer(yS[q])[i];
	    }
	}
	out.rows.push_back(row);
    }
    long nst = 0, nfe = 0, nfse = 0, nje = 0;
    CVodeGetNumSteps(mem, &nst);
    CVodeGetNumRhsEvals(mem, &nfe);
    CVodeGetSensNumRhsEvals(mem, &nfse);
    CVodeGetNumJacEvals(mem, &nje);
    out.microseconds = Now() - created;
    out.createMicroseconds = created - start;
    N_VDestroyVectorArray(yS, kNp);
    N_VDestroyVectorArray(atolS, kNp);
    CVodeFree(&mem);
    SUNLinSolFree(ls);
    SUNMatDestroy(a);
    N_VDestroy(atol);
    N_VDestroy(y);
    SUNContext_Free(&ctx);
    out.steps = nst;
    out.fEvals = nfe;
    out.sensEvals = nfse;
    out.jacobians = nje;
    if (!ok) {
	out.rows.clear();
    }
    return out;
}

/*
 * ------------------------------------------------------------------------
 * Kivran, from Tcl
 * ------------------------------------------------------------------------
 */

std::string
TclList(const double *values, std::size_t count)
{
    std::string text;
    char buffer[32];
    for (std::size_t i = 0; i < count; i++) {
	std::snprintf(buffer, sizeof(buffer), "%.17g ", values[i]);
	text += buffer;
    }
    return text;
}

/* A number from dict key of the result object; 0 when it is missing. */
long
DictLong(Tcl_Interp *interp, Tcl_Obj *dict, const char *key)
{
    Tcl_Obj *value = nullptr;
    Tcl_Obj *keyObj = Tcl_NewStringObj(key, -1);
    Tcl_IncrRefCount(keyObj);
    long number = 0;
    if (Tcl_DictObjGet(interp, dict, keyObj, &value) == TCL_OK && value) {
	Tcl_GetLongFromObj(interp, value, &number);
    }
    Tcl_DecrRefCount(keyObj);
    return number;
}

Outcome
RunKivran(Tcl_Interp *interp, const Tolerances &tol)
{
    Outcome out;
    std::vector<double> times = OutputTimes();
    std::string sensAtol;
    for (int q = 0; q < kNp; q++) {
	std::array<double, kNeq> a = tol.atol;
	for (double &v : a) {
	    v = tol.scaled ? v / kParameters[q] : v;
	}
	sensAtol += "{" + TclList(a.data(), a.size()) + "} ";
    }
    char rtol[32];
    std::snprintf(rtol, sizeof(rtol), "%.17g", tol.rtol);
    std::string script = std::string("sensbench::run ") + rtol + " {"
	    + TclList(tol.atol.data(), tol.atol.size()) + "} {" + sensAtol
	    + "} {" + TclList(times.data(), times.size()) + "}";
    if (Tcl_EvalEx(interp, script.c_str(), -1, TCL_EVAL_GLOBAL) != TCL_OK) {
	std::fprintf(stderr, "Kivran: %s\n", Tcl_GetStringResult(interp));
	return out;
    }
    Tcl_Obj *result = Tcl_GetObjResult(interp);
    Tcl_IncrRefCount(result);
    out.createMicroseconds = static_cast<double>(DictLong(interp, result, "create"));
    out.microseconds = static_cast<double>(DictLong(interp, result, "run"));
    out.repeatMicroseconds = static_cast<double>(DictLong(interp, result,
	    "repeat"));
    out.steps = DictLong(interp, result, "nst");
    out.fEvals = DictLong(interp, result, "nfe");
    out.sensEvals = out.fEvals;	/* every evaluation includes them */
    out.jacobians = DictLong(interp, result, "nje");
    Tcl_Obj *rowsObj = nullptr;
    Tcl_Obj *key = Tcl_NewStringObj("rows", -1);
    Tcl_IncrRefCount(key);
    Tcl_DictObjGet(interp, result, key, &rowsObj);
    Tcl_Size nrows = 0;
    Tcl_Obj **rowObjs = nullptr;
    if (rowsObj != nullptr
	    && Tcl_ListObjGetElements(interp, rowsObj, &nrows, &rowObjs) == TCL_OK) {
	for (Tcl_Size r = 0; r < nrows; r++) {
	    Tcl_Size n = 0;
	    Tcl_Obj **cells = nullptr;
	    Tcl_ListObjGetElements(interp, rowObjs[r], &n, &cells);
	    Row row{};
	    for (Tcl_Size c = 0; c < n && c < kWidth; c++) {
		Tcl_GetDoubleFromObj(interp, cells[c], &row[static_cast<std::size_t>(c)]);
	    }
	    out.rows.push_back(row);
	}
    }
    Tcl_DecrRefCount(key);
    Tcl_DecrRefCount(result);
    return out;
}

/*
 * ------------------------------------------------------------------------
 * Accuracy and the report
 * ------------------------------------------------------------------------
 */

/* Largest relative error of columns [first, last) over rows [from, to). */
double
MaxRelError(const Rows &rows, const Rows &ref, int first, int last,
	std::size_t from, std::size_t to)
{
    double worst = 0.0;
    if (rows.size() != ref.size()) {
	return INFINITY;
    }
    for (std::size_t r = from; r < to; r++) {
	for (int c = first; c < last; c++) {
	    std::size_t k = static_cast<std::size_t>(c);
	    double e = std::fabs(rows[r][k] - ref[r][k]) / std::fabs(ref[r][k]);
	    worst = std::max(worst, e);
	}
    }
    return worst;
}

double
Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

struct Config {
    const char *solver;
    const char *sensTolerances;
    bool kivran;
    int method;
    bool scaled;
};

}   /* namespace */

int
main(int argc, char **argv)
{
    if (argc < 3) {
	std::fprintf(stderr, "usage: %s libkivran.so sensitivity.tcl"
		" ?repetitions?\n", argv[0]);
	return 2;
    }
    int repetitions = argc > 3 ? std::atoi(argv[3]) : 21;
    Tcl_FindExecutable(argv[0]);
    Tcl_Interp *interp = Tcl_CreateInterp();
    std::string setup = std::string("load {") + argv[1] + "} Kivran; source {"
	    + argv[2] + "}";
    if (Tcl_Init(interp) != TCL_OK
	    || Tcl_EvalEx(interp, setup.c_str(), -1, TCL_EVAL_GLOBAL) != TCL_OK) {
	std::fprintf(stderr, "%s\n", Tcl_GetStringResult(interp));
	return 1;
    }

    /* The reference: tight runs of both, which must agree. */
    Outcome refCvodes = RunCvodes(CV_SIMULTANEOUS, kTight);
    Outcome refKivran = RunKivran(interp, kTight);
    const Rows &ref = refCvodes.rows;
    double refAgreement = MaxRelError(refKivran.rows, ref, 0, kWidth, 0,
	    static_cast<std::size_t>(kOutputs));

    const Config configs[] = {
	{"Kivran (Tcl)", "equal to the state's", true, 0, false},
	{"CVODES simultaneous", "equal to the state's", false, CV_SIMULTANEOUS, false},
	{"CVODES staggered", "equal to the state's", false, CV_STAGGERED, false},
	{"Kivran (Tcl)", "state's / p", true, 0, true},
	{"CVODES simultaneous", "state's / p", false, CV_SIMULTANEOUS, true},
	{"CVODES staggered", "state's / p", false, CV_STAGGERED, true},
    };
    constexpr std::size_t kConfigs = sizeof(configs) / sizeof(configs[0]);
    std::vector<std::vector<double>> times(kConfigs);
    std::vector<std::vector<double>> creates(kConfigs);
    std::vector<std::vector<double>> repeats(kConfigs);
    std::vector<Outcome> last(kConfigs);
    for (int rep = 0; rep < repetitions; rep++) {
	for (std::size_t c = 0; c < kConfigs; c++) {
	    Tolerances tol = kLoose;
	    tol.scaled = configs[c].scaled;
	    last[c] = configs[c].kivran ? RunKivran(interp, tol)
		    : RunCvodes(configs[c].method, tol);
	    times[c].push_back(last[c].microseconds);
	    creates[c].push_back(last[c].createMicroseconds);
	    repeats[c].push_back(last[c].repeatMicroseconds);
	}
    }

    std::printf("Robertson with sensitivities to p1, p2, p3, t = 0 .. 4e10"
	    " (12 output times), rtol 1e-4, atol (1e-8, 1e-14, 1e-6); median of"
	    " %d repetitions.  Errors are the largest relative error against"
	    " the tight reference (rtol 1e-12, atol (1e-16, 1e-22, 1e-14));"
	    " CVODES's and Kivran's tight runs agree to %.1e.\n\n",
	    repetitions, refAgreement);
    std::printf("| solver | sensitivity atol | time (us) | creation (us)"
	    " | same solver again (us)"
	    " | steps | f evals | sensitivity evals | Jacobians"
	    " | dy/dp error at 4e10 | dy/dp error, all times | y error, all times |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::size_t endRow = static_cast<std::size_t>(kOutputs);
    for (std::size_t c = 0; c < kConfigs; c++) {
	const Outcome &o = last[c];
	double atEnd = MaxRelError(o.rows, ref, kNeq, kWidth, endRow - 1, endRow);
	double allSens = MaxRelError(o.rows, ref, kNeq, kWidth, 0, endRow);
	double allState = MaxRelError(o.rows, ref, 0, kNeq, 0, endRow);
	char again[32] = "-";
	if (configs[c].kivran) {
	    std::snprintf(again, sizeof(again), "%.0f", Median(repeats[c]));
	}
	std::printf("| %s | %s | %.0f | %.0f | %s | %ld | %ld | %ld%s | %ld"
		" | %.2e | %.2e | %.2e |\n", configs[c].solver,
		configs[c].sensTolerances, Median(times[c]), Median(creates[c]),
		again, o.steps, o.fEvals, o.sensEvals,
		configs[c].kivran ? " (with f)" : "", o.jacobians, atEnd,
		allSens, allState);
    }
    std::printf("\nTight reference at t = 4e10 (CVODES): dy/dp1 = (%.5e, %.5e,"
	    " %.5e), dy/dp2 = (%.5e, %.5e, %.5e), dy/dp3 = (%.5e, %.5e, %.5e)\n",
	    ref.back()[3], ref.back()[4], ref.back()[5], ref.back()[6],
	    ref.back()[7], ref.back()[8], ref.back()[9], ref.back()[10],
	    ref.back()[11]);
    Tcl_DeleteInterp(interp);
    return 0;
}
