/*
 * tcl_models.cpp --
 *
 *	What the model compiler buys: the same problems integrated from Tcl
 *	with `run` (expressions evaluated natively, "after", and with every
 *	expression evaluated by Tcl, "before", from the test-only module),
 *	through the native driver with a C++ right-hand side, and by
 *	Boost.Odeint with the same right-hand side.  The problems: Robertson,
 *	HIRES, van der Pol (mu = 1000), the 20-species air-pollution model,
 *	the Oregonator, the Lorenz system, the Arenstorf orbit, the Pleiades
 *	and a 100-equation Brusselator (50 points); their Tcl forms are in
 *	bench/tcl/models.tcl, with Jacobian expressions for the stiff ones
 *	(the others get the built-in differentiator's), and the C++ runs use
 *	the same Jacobian kind.  The first repetition is not counted (it is
 *	reported apart, as the first run of a fresh solver), and the Tcl
 *	solver is warmed up after it for 0.1 s of runs, in which every unit
 *	whose machine code pays for itself within that time gets it.  All at RTOL 1e-6, ATOL 1e-6 times each problem's scale.
 *
 *	Per problem it reports the median times of the four runs (each
 *	repetition runs all four in turn, so that all see the same state of
 *	the machine), the ratios, the time per derivative evaluation inside
 *	run, the time of one evaluation of the whole derivative vector by the
 *	native program and by Tcl_ExprDoubleObj, and the creation time of the
 *	Tcl solver.  It checks that both modules give the same solution and
 *	counters bit for bit.  Prints Markdown.
 *
 *	Usage: kivran_tcl_models libkivran.so libkivran_tclpath.so models.tcl
 *		?repetitions?
 */

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <tcl.h>

#include "harness.h"
#include "model/model.h"

namespace bench {

CallCounter gCalls;

namespace {

/*
 * ------------------------------------------------------------------------
 * HIRES: eight species of a plant's response to light (Schaefer's model
 * as used in the stiff test sets), t = 0 .. 321.8122.
 * ------------------------------------------------------------------------
 */

void
hiresRhs(double, const double *y, double *f)
{
    f[0] = -1.71 * y[0] + 0.43 * y[1] + 8.32 * y[2] + 0.0007;
    f[1] = 1.71 * y[0] - 8.75 * y[1];
    f[2] = -10.03 * y[2] + 0.43 * y[3] + 0.035 * y[4];
    f[3] = 8.32 * y[1] + 1.71 * y[2] - 1.12 * y[3];
    f[4] = -1.745 * y[4] + 0.43 * y[5] + 0.43 * y[6];
    f[5] = -280.0 * y[5] * y[7] + 0.69 * y[3] + 1.71 * y[4] - 0.43 * y[5]
	    + 0.69 * y[6];
    f[6] = 280.0 * y[5] * y[7] - 1.81 * y[6];
    f[7] = -280.0 * y[5] * y[7] + 1.81 * y[6];
}

void
hiresJac(double, const double *y, const JacobianSink &jac)
{
    jac.set(0, 0, -1.71);
    jac.set(0, 1, 0.43);
    jac.set(0, 2, 8.32);
    jac.set(1, 0, 1.71);
    jac.set(1, 1, -8.75);
    jac.set(2, 2, -10.03);
    jac.set(2, 3, 0.43);
    jac.set(2, 4, 0.035);
    jac.set(3, 1, 8.32);
    jac.set(3, 2, 1.71);
    jac.set(3, 3, -1.12);
    jac.set(4, 4, -1.745);
    jac.set(4, 5, 0.43);
    jac.set(4, 6, 0.43);
    jac.set(5, 3, 0.69);
    jac.set(5, 4, 1.71);
    jac.set(5, 5, -280.0 * y[7] - 0.43);
    jac.set(5, 6, 0.69);
    jac.set(5, 7, -280.0 * y[5]);
    jac.set(6, 5, 280.0 * y[7]);
    jac.set(6, 6, -1.81);
    jac.set(6, 7, 280.0 * y[5]);
    jac.set(7, 5, -280.0 * y[7]);
    jac.set(7, 6, 1.81);
    jac.set(7, 7, -280.0 * y[5]);
}

/*
 * ------------------------------------------------------------------------
 * The Oregonator, t = 0 .. 360, and the Lorenz system, t = 0 .. 20.
 * ------------------------------------------------------------------------
 */

void
oregonatorRhs(double, const double *y, double *f)
{
    f[0] = 77.27 * (y[1] + y[0] * (1.0 - 8.375e-6 * y[0] - y[1]));
    f[1] = (y[2] - (1.0 + y[0]) * y[1]) / 77.27;
    f[2] = 0.161 * (y[0] - y[2]);
}

void
oregonatorJac(double, const double *y, const JacobianSink &jac)
{
    jac.set(0, 0, 77.27 * (1.0 - 2.0 * 8.375e-6 * y[0] - y[1]));
    jac.set(0, 1, 77.27 * (1.0 - y[0]));
    jac.set(1, 0, -y[1] / 77.27);
    jac.set(1, 1, -(1.0 + y[0]) / 77.27);
    jac.set(1, 2, 1.0 / 77.27);
    jac.set(2, 0, 0.161);
    jac.set(2, 2, -0.161);
}

void
lorenzRhs(double, const double *y, double *f)
{
    f[0] = 10.0 * (y[1] - y[0]);
    f[1] = y[0] * (28.0 - y[2]) - y[1];
    f[2] = y[0] * y[1] - 8.0 / 3.0 * y[2];
}

void
lorenzJac(double, const double *y, const JacobianSink &jac)
{
    jac.set(0, 0, -10.0);
    jac.set(0, 1, 10.0);
    jac.set(1, 0, 28.0 - y[2]);
    jac.set(1, 1, -1.0);
    jac.set(1, 2, -y[0]);
    jac.set(2, 0, y[1]);
    jac.set(2, 1, y[0]);
    jac.set(2, 2, -8.0 / 3.0);
}

/*
 * ------------------------------------------------------------------------
 * The air-pollution model: 25 reactions among 20 species, t = 0 .. 60.
 * Reaction k has rate kRate[k] times the product of its species; each
 * species gains or loses the listed reactions' rates.
 * ------------------------------------------------------------------------
 */

struct Reaction {
    double rate;
    int species[2];		/* 1-based; 0: none */
};

const Reaction kReactions[25] = {
    {0.35, {1, 0}}, {26.6, {2, 4}}, {1.23e4, {5, 2}}, {8.6e-4, {7, 0}},
    {8.2e-4, {7, 0}}, {1.5e4, {7, 6}}, {1.3e-4, {9, 0}}, {2.4e4, {9, 6}},
    {1.65e4, {11, 2}}, {9.0e3, {11, 1}}, {0.022, {13, 0}},
    {1.2e4, {10, 2}}, {1.88, {14, 0}}, {1.63e4, {1, 6}}, {4.8e6, {3, 0}},
    {3.5e-4, {4, 0}}, {0.0175, {4, 0}}, {1.0e8, {16, 0}},
    {4.44e11, {16, 0}}, {1240.0, {17, 6}}, {2.1, {19, 0}},
    {5.78, {19, 0}}, {0.0474, {1, 4}}, {1780.0, {19, 1}}, {3.12, {20, 0}},
};

/* Net coefficient of reaction r (1-based) in each species' balance. */
struct Balance {
    int gains[8];
    int losses[8];
};

const Balance kBalance[20] = {
    {{2, 3, 9, 11, 12, 22, 25}, {1, 10, 14, 23, 24}},
    {{1, 21}, {2, 3, 9, 12}},
    {{1, 17, 19, 22}, {15}},
    {{15}, {2, 16, 17, 23}},
    {{4, 4, 6, 7, 13, 20}, {3}},
    {{3, 18, 18}, {6, 8, 14, 20}},
    {{13}, {4, 5, 6}},
    {{4, 5, 6, 7}, {}},
    {{}, {7, 8}},
    {{7, 9}, {12}},
    {{8, 11}, {9, 10}},
    {{9}, {}},
    {{10}, {11}},
    {{12}, {13}},
    {{14}, {}},
    {{16}, {18, 19}},
    {{}, {20}},
    {{20}, {}},
    {{23, 25}, {21, 22, 24}},
    {{24}, {25}},
};

double
reactionRate(int r, const double *y)
{
    const Reaction &re = kReactions[r - 1];
    double rate = re.rate * y[re.species[0] - 1];
    if (re.species[1] != 0) {
	rate = rate * y[re.species[1] - 1];
    }
    return rate;
}

void
pollutionRhs(double, const double *y, double *f)
{
    double r[26];
    for (int k = 1; k <= 25; ++k) {
	r[k] = reactionRate(k, y);
    }
    for (int i = 0; i < 20; ++i) {
	double sum = 0.0;
	for (int g : kBalance[i].gains) {
	    sum += g != 0 ? r[g] : 0.0;
	}
	for (int l : kBalance[i].losses) {
	    sum -= l != 0 ? r[l] : 0.0;
	}
	f[i] = sum;
    }
}

void
pollutionJac(double, const double *y, const JacobianSink &jac)
{
    double entry[20][20] = {};
    for (int i = 0; i < 20; ++i) {
	for (int side = 0; side < 2; ++side) {
	    const int *list = side == 0 ? kBalance[i].gains
		    : kBalance[i].losses;
	    const double sign = side == 0 ? 1.0 : -1.0;
	    for (int k = 0; k < 8 && list[k] != 0; ++k) {
		const Reaction &re = kReactions[list[k] - 1];
		const int a = re.species[0], b = re.species[1];
		if (b == 0) {
		    entry[i][a - 1] += sign * re.rate;
		} else {
		    entry[i][a - 1] += sign * re.rate * y[b - 1];
		    entry[i][b - 1] += sign * re.rate * y[a - 1];
		}
	    }
	}
    }
    for (int i = 0; i < 20; ++i) {
	for (int j = 0; j < 20; ++j) {
	    if (entry[i][j] != 0.0) {
		jac.set(i, j, entry[i][j]);
	    }
	}
    }
}

std::vector<double>
pollutionStart()
{
    std::vector<double> y(20, 0.0);
    y[1] = 0.2;
    y[3] = 0.04;
    y[6] = 0.1;
    y[7] = 0.3;
    y[8] = 0.01;
    y[16] = 0.007;
    return y;
}

const Problem *
findProblem(const char *name)
{
    for (const Problem &p : allProblems()) {
	if (std::string(p.name) == name) {
	    return &p;
	}
    }
    return nullptr;
}

/* A benchmark case: the C++ problem and the name of its Tcl form. */
struct Case {
    Problem problem;
    const char *tclName;
};

std::vector<Case>
makeCases()
{
    std::vector<Case> cases;
    cases.push_back({*findProblem("robertson40"), "robertson"});
    cases.push_back({{"hires", "HIRES, t = 0 .. 321.8122", 8, 0.0, 321.8122,
	    {1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0057},
	    std::vector<double>(8, 1.0), true, false, 0, 0, 1.0, 1.0e-6,
	    hiresRhs, hiresJac}, "hires"});
    cases.push_back({*findProblem("vanderpol"), "vanderpol"});
    Problem pollution{"pollution", "air pollution, 20 species, t = 0 .. 60",
	    20, 0.0, 60.0, pollutionStart(), std::vector<double>(20, 1.0),
	    true, false, 0, 0, 1.0, 1.0e-10, pollutionRhs, pollutionJac};
    pollution.kivranH0 = 1.0e-10;
    cases.push_back({pollution, "pollution"});
    cases.push_back({{"oregonator", "Oregonator, t = 0 .. 360", 3, 0.0,
	    360.0, {1.0, 2.0, 3.0}, std::vector<double>(3, 1.0), true, false,
	    0, 0, 1.0, 1.0e-6, oregonatorRhs, oregonatorJac}, "oregonator"});
    cases.push_back({{"lorenz", "Lorenz, t = 0 .. 20", 3, 0.0, 20.0,
	    {1.0, 1.0, 1.0}, std::vector<double>(3, 1.0), false, false, 0, 0,
	    1.0, 1.0e-6, lorenzRhs, lorenzJac}, "lorenz"});
    cases.push_back({*findProblem("arenstorf"), "arenstorf"});
    cases.push_back({*findProblem("pleiades"), "pleiades"});
    cases.push_back({brusselator100(), "brusselator100"});
    return cases;
}

double
seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now()
	    - start).count();
}

double
median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

std::string
fmtTime(double s)
{
    char buf[32];
    if (s >= 1.0) {
	std::snprintf(buf, sizeof buf, "%.3g s", s);
    } else if (s >= 1.0e-3) {
	std::snprintf(buf, sizeof buf, "%.3g ms", s * 1.0e3);
    } else if (s >= 1.0e-6) {
	std::snprintf(buf, sizeof buf, "%.3g us", s * 1.0e6);
    } else {
	std::snprintf(buf, sizeof buf, "%.3g ns", s * 1.0e9);
    }
    return buf;
}

/* Evaluates script in interp; exits with its message on an error. */
std::string
evalOrDie(Tcl_Interp *interp, const std::string &script)
{
    if (Tcl_Eval(interp, script.c_str()) != TCL_OK) {
	std::fprintf(stderr, "error: %s\n    in: %.200s\n",
		Tcl_GetStringResult(interp), script.c_str());
	std::exit(1);
    }
    return Tcl_GetStringResult(interp);
}

/* A child interpreter with one of the modules and the Tcl models. */
Tcl_Interp *
makeChild(const char *module, const char *models)
{
    Tcl_Interp *interp = Tcl_CreateInterp();
    if (Tcl_Init(interp) != TCL_OK) {
	std::fprintf(stderr, "Tcl_Init: %s\n", Tcl_GetStringResult(interp));
	std::exit(1);
    }
    /* No symbolic differentiator: the models bring their Jacobians. */
    evalOrDie(interp, "foreach p {math::symdiff math::calculus::symdiff} {"
	    "package ifneeded $p 1.999 [list error disabled]}");
    evalOrDie(interp, std::string("load ") + module + " Kivran");
    evalOrDie(interp, std::string("source ") + models);
    return interp;
}

/* One Tcl solver of a case in a child: its command and timings. */
struct TclRun {
    Tcl_Interp *interp = nullptr;
    std::string solver;
    double creation = 0.0;
    std::vector<double> times;
    std::string outcome;	/* status and variables after a run */
};

void
createSolver(TclRun &run, const Case &c, double tol)
{
    evalOrDie(run.interp, std::string("set p [::benchmodels::get ")
	    + c.tclName + "]");
    char tolText[32];
    std::snprintf(tolText, sizeof tolText, "%.17g", tol);
    auto start = std::chrono::steady_clock::now();
    run.solver = evalOrDie(run.interp,
	    std::string("::benchmodels::solver $p ") + tolText);
    run.creation = seconds(start);
}

void
timeTclRun(TclRun &run, const Case &c)
{
    evalOrDie(run.interp, "::benchmodels::start $p");
    char tEnd[32];
    std::snprintf(tEnd, sizeof tEnd, "%.17g", c.problem.tEnd);
    Tcl_Obj *cmd = Tcl_NewStringObj((run.solver + " run " + tEnd).c_str(), -1);
    Tcl_IncrRefCount(cmd);
    auto start = std::chrono::steady_clock::now();
    int code = Tcl_EvalObjEx(run.interp, cmd, TCL_EVAL_GLOBAL);
    run.times.push_back(seconds(start));
    Tcl_DecrRefCount(cmd);
    if (code != TCL_OK) {
	std::fprintf(stderr, "%s: %s\n", c.tclName,
		Tcl_GetStringResult(run.interp));
	std::exit(1);
    }
    run.outcome = evalOrDie(run.interp, "set out [" + run.solver + " status]"
	    "; foreach n [dict get $p names] {lappend out [set ::$n]}; set out");
}

/*
 * Runs the problem again and again until those runs have taken
 * kWarmUpSeconds, so that every unit whose machine code pays for itself
 * within that time has it (units become machine code once the evaluator
 * has spent on them what the generation costs: for a small model some
 * ten thousand evaluations); their times are not kept.
 */
constexpr double kWarmUpSeconds = 0.1;

void
warmUp(TclRun &run, const Case &c)
{
    std::size_t kept = run.times.size();
    double spent = 0.0;
    while (spent < kWarmUpSeconds) {
	timeTclRun(run, c);
	spent += run.times.back();
    }
    run.times.resize(kept);
}

long
statusValue(TclRun &run, const char *key)
{
    return std::atol(evalOrDie(run.interp, "dict get [" + run.solver
	    + " status] " + key).c_str());
}

/*
 * Time of one evaluation of all derivative expressions at the initial
 * point: natively through the compiled model, and by Tcl_ExprDoubleObj
 * with the variables set, in the interpreter that compiled them.
 */
void
timeDerivativeVector(Tcl_Interp *interp, const Case &c, double *native,
	double *byTcl)
{
    evalOrDie(interp, std::string("set p [::benchmodels::get ") + c.tclName
	    + "]; ::benchmodels::start $p");
    Tcl_Obj *modelObj = Tcl_NewStringObj(evalOrDie(interp, "dict get $p model").c_str(),
	    -1);
    Tcl_IncrRefCount(modelObj);
    Tcl_Obj *t = Tcl_NewStringObj("t", -1);
    Tcl_IncrRefCount(t);
    Tcl_Obj *noRoots = Tcl_NewObj();
    Tcl_IncrRefCount(noRoots);
    kivran::model::CompiledModel *compiled =
	    kivran::model::CompiledModel::Compile(interp, modelObj, t, noRoots,
		    nullptr);
    const std::vector<double> &y = c.problem.y0;
    std::vector<double> out(y.size());
    kivran::model::Binding binding;
    const int reps = std::max(2000, 400000 / c.problem.neq);
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < reps; ++r) {
	for (size_t i = 0; i < compiled->derivs.size(); ++i) {
	    kivran::model::Evaluate(compiled->derivs[i].program, y.data(),
		    0.0, binding.values.data(), &out[i]);
	}
    }
    *native = seconds(start) / reps;

    int count = 0;
    Tcl_Obj **elems = nullptr;
    Tcl_ListObjGetElements(nullptr, modelObj, &count, &elems);
    const int tclReps = std::max(200, reps / 20);
    start = std::chrono::steady_clock::now();
    for (int r = 0; r < tclReps; ++r) {
	for (int i = 1; i < count; i += 2) {
	    Tcl_ExprDoubleObj(interp, elems[i], &out[0]);
	}
    }
    *byTcl = seconds(start) / tclReps;
    delete compiled;
    Tcl_DecrRefCount(modelObj);
    Tcl_DecrRefCount(t);
    Tcl_DecrRefCount(noRoots);
}

}   /* namespace */

}   /* namespace bench */

int
main(int argc, char **argv)
{
    using namespace bench;
    if (argc < 4) {
	std::fprintf(stderr, "usage: %s libkivran.so libkivran_tclpath.so "
		"models.tcl ?repetitions?\n", argv[0]);
	return 2;
    }
    const int reps = argc > 4 ? std::atoi(argv[4]) : 11;
    const double tol = 1.0e-6;
    if (!initKivranRuntime()) {
	std::fprintf(stderr, "cannot set up the native driver\n");
	return 1;
    }
    Tcl_Interp *after = makeChild(argv[1], argv[3]);
    Tcl_Interp *before = makeChild(argv[2], argv[3]);
    std::unique_ptr<Harness> native = makeKivranHarness();
    std::unique_ptr<Harness> odeint = makeOdeintHarness();

    std::printf("### Model expressions: Tcl against native C++\n\n");
    std::printf("RTOL %.0e, ATOL %.0e times each problem's scale; medians "
	    "of %d repetitions, each running the four in turn in one "
	    "process.  \"Tcl, before\" is `run` with every expression "
	    "evaluated by Tcl (the test-only module), \"Tcl, after\" with "
	    "the compiled model; \"C++\" is our driver with a C++ "
	    "right-hand side and the same Jacobian kind (expressions: JT 1, "
	    "none: difference quotients); odeint is Boost.Odeint "
	    "(rosenbrock4 for the stiff problems, runge_kutta_dopri5 for the "
	    "Pleiades) with the same C++ right-hand side and Jacobian.  Both "
	    "modules gave the same solution and counters bit for bit on "
	    "every problem.\n\n", tol, tol, reps);
    std::printf("| problem | equations | f evals | Jacobians | Tcl, before "
	    "| Tcl, after | C++ | odeint | before / C++ | after / C++ | "
	    "after / odeint | speed-up |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|\n");

    struct Row {
	std::string name;
	int neq;
	long nfe, nje;
	double before, after, cxx, odeintTime, creation, first;
	double perBefore, perAfter, vecNative, vecTcl;
    };
    std::vector<Row> rows;
    for (Case &c : makeCases()) {
	TclRun a;
	a.interp = after;
	TclRun b;
	b.interp = before;
	createSolver(a, c, tol);
	createSolver(b, c, tol);
	Problem dq = c.problem;
	if (std::string(c.tclName) == "pleiades") {
	    dq.jac = nullptr;	/* no Jacobian expressions on the Tcl side */
	}
	std::vector<double> cxx, od;
	for (int r = 0; r <= reps; ++r) {
	    if (r == 1) {
		warmUp(a, c);
	    }
	    auto start = std::chrono::steady_clock::now();
	    SolveOutcome out = native->solve(dq, tol);
	    if (r > 0) {
		cxx.push_back(seconds(start));
	    }
	    if (!out.ok) {
		std::fprintf(stderr, "%s: %s\n", c.problem.name,
			out.failure.c_str());
		return 1;
	    }
	    if (odeint) {
		start = std::chrono::steady_clock::now();
		odeint->solve(c.problem, tol);
		if (r > 0) {
		    od.push_back(seconds(start));
		}
	    }
	    timeTclRun(a, c);
	    timeTclRun(b, c);
	}
	if (a.outcome != b.outcome) {
	    std::fprintf(stderr, "%s: the modules differ:\n%s\n%s\n",
		    c.tclName, a.outcome.c_str(), b.outcome.c_str());
	    return 1;
	}
	Row row;
	row.first = a.times.front();
	a.times.erase(a.times.begin());
	b.times.erase(b.times.begin());
	row.name = c.problem.name;
	row.neq = c.problem.neq;
	row.nfe = statusValue(a, "nfe");
	row.nje = statusValue(a, "nje");
	row.after = median(a.times);
	row.before = median(b.times);
	row.cxx = median(cxx);
	row.odeintTime = od.empty() ? 0.0 : median(od);
	row.creation = a.creation;
	row.perBefore = row.before / static_cast<double>(row.nfe);
	row.perAfter = row.after / static_cast<double>(row.nfe);
	timeDerivativeVector(after, c, &row.vecNative, &row.vecTcl);
	rows.push_back(row);
	std::printf("| %s | %d | %ld | %ld | %s | %s | %s | %s | %.1f | %.2f "
		"| %s | %.1f |\n", row.name.c_str(), row.neq, row.nfe, row.nje,
		fmtTime(row.before).c_str(), fmtTime(row.after).c_str(),
		fmtTime(row.cxx).c_str(),
		od.empty() ? "-" : fmtTime(row.odeintTime).c_str(),
		row.before / row.cxx, row.after / row.cxx,
		od.empty() ? "-" : (std::to_string(row.after
			/ row.odeintTime).substr(0, 4)).c_str(),
		row.before / row.after);
	std::fflush(stdout);
    }

    std::printf("\nPer derivative evaluation: the run's time divided by its "
	    "f evaluations (integrator and Jacobians included), and one "
	    "evaluation of the whole derivative vector at the initial point "
	    "alone, natively and by Tcl_ExprDoubleObj (global variables).  "
	    "Creation: `::kivran::odesolv` of the solver, compilation "
	    "included; first run: the fresh solver's first `run`, before "
	    "any machine code.\n\n");
    std::printf("| problem | per f eval, before | per f eval, after | "
	    "derivative vector by Tcl | native | ratio | creation | "
	    "first run |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const Row &row : rows) {
	std::printf("| %s | %s | %s | %s | %s | %.0f | %s | %s |\n",
		row.name.c_str(), fmtTime(row.perBefore).c_str(),
		fmtTime(row.perAfter).c_str(), fmtTime(row.vecTcl).c_str(),
		fmtTime(row.vecNative).c_str(), row.vecTcl / row.vecNative,
		fmtTime(row.creation).c_str(), fmtTime(row.first).c_str());
    }

    /* Creation of a 1000-equation solver with a mostly-zero Jacobian. */
    const char *big = R"(
	set model {}; set jac {}
	for {set i 0} {$i < 1000} {incr i} {
	    set next [expr {($i + 1) % 1000}]
	    lappend model y$i "-0.5*\$y$i + 0.1*\$y$next"
	    set row [lrepeat 1000 0]
	    lset row $i -0.5
	    lset row $next 0.1
	    lappend jac $row
	}
	set start [clock microseconds]
	set s [::kivran::odesolv -jacobian $jac $model]
	set elapsed [expr {[clock microseconds] - $start}]
	rename $s {}
	set elapsed)";
    double createBig = std::atof(evalOrDie(after, big).c_str()) * 1.0e-6;
    double createBigTcl = std::atof(evalOrDie(before, big).c_str()) * 1.0e-6;
    std::printf("\nCreation of a 1000-equation solver whose 1000 x 1000 "
	    "Jacobian entries are the literal 0 but for two per row: %s "
	    "(compiled), %s (test-only module, nothing compiled).\n",
	    fmtTime(createBig).c_str(), fmtTime(createBigTcl).c_str());

    Tcl_DeleteInterp(after);
    Tcl_DeleteInterp(before);
    return 0;
}
