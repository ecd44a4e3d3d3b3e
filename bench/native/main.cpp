/*
 * main.cpp --
 *
 *	The solver comparison: every problem of problems.h through our solver
 *	and, in the same process and run, through the peers the build found
 *	(SUNDIALS CVODE, GSL odeiv2), at tolerances 1e-4 .. 1e-10.  For each
 *	problem, solver and tolerance it records the median wall time of
 *	repeated solves, the work counters, and the achieved accuracy as
 *	correct digits against a reference solution computed at a much tighter
 *	tolerance by two different solvers whose agreement is reported.  The
 *	solvers' solves are interleaved, so that all see the same state of the
 *	machine.  It then compares our time (and our f evaluations) with the
 *	fastest peer's at matched achieved accuracy, and prints everything as
 *	Markdown.
 *
 *	Usage: kivran_solver_bench ?--problems name,name? ?--solvers a,b?
 *		?--tols t1,t2,...? ?--quick? ?--csv file? ?--check-jacobians?
 *		?--reference-study? ?--profile runs?
 *
 *	--profile N solves each selected cell N times and reports nothing but
 *	the counters, without reference or timing: a workload for callgrind.
 */

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "problems.h"
#include "workprecision.h"

namespace bench {

CallCounter gCalls;

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::vector<std::string> problems;	/* empty: all */
    std::vector<std::string> solvers;	/* empty: all */
    std::vector<double> tols;		/* empty: 1e-4 .. 1e-10 */
    bool quick = false;			/* fewer tolerances and repeats */
    bool checkJacobians = false;
    bool referenceStudy = false;
    int profileRuns = 0;		/* > 0: just solve, for a profiler */
    std::string csvPath;
};

struct Cell {
    std::string solver;
    double tol = 0.0;
    SolveOutcome outcome;
    double digits = 0.0;
    double seconds = 0.0;	/* median */
    int runs = 0;
};

struct Reference {
    std::vector<double> y;
    std::string how;		/* which solvers, at what tolerance */
    double agreement = 0.0;	/* correct digits of one against the other */
    double oursTight = -1.0;	/* digits of our solver at tol 1e-12 */
};

double
secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/*
 * ------------------------------------------------------------------------
 * Jacobian check: the analytic Jacobian against central differences of the
 * right-hand side, at the initial point and at a perturbed one.
 * ------------------------------------------------------------------------
 */

double
jacobianMismatch(const Problem &p, const std::vector<double> &y)
{
    const int n = p.neq;
    const size_t un = static_cast<size_t>(n);
    std::vector<double> jac(un * un, 0.0);
    p.jac(p.t0, y.data(), JacobianSink{jac.data(), 0, 1, n});
    std::vector<double> yp = y, fPlus(un), fMinus(un);
    double worst = 0.0;
    for (size_t j = 0; j < un; ++j) {
	const double h = 1.0e-6 * std::max(1.0, std::fabs(y[j]));
	yp[j] = y[j] + h;
	p.rhs(p.t0, yp.data(), fPlus.data());
	yp[j] = y[j] - h;
	p.rhs(p.t0, yp.data(), fMinus.data());
	yp[j] = y[j];
	for (size_t i = 0; i < un; ++i) {
	    const double dq = (fPlus[i] - fMinus[i]) / (2.0 * h);
	    const double exact = jac[i + j * un];
	    const double scale = std::max(1.0, std::fabs(exact));
	    worst = std::max(worst, std::fabs(dq - exact) / scale);
	    const long below = static_cast<long>(i) - static_cast<long>(j);
	    if (p.banded && (below > p.ml || -below > p.mu) && dq != 0.0) {
		worst = std::max(worst, 1.0);	/* outside the band */
	    }
	}
    }
    return worst;
}

int
checkJacobians(const std::vector<const Problem *> &problems)
{
    std::printf("| problem | max rel. mismatch at y0 | at perturbed y |\n");
    std::printf("|---|---|---|\n");
    int bad = 0;
    for (const Problem *p : problems) {
	std::vector<double> y = p->y0;
	const double atStart = jacobianMismatch(*p, y);
	for (size_t i = 0; i < y.size(); ++i) {
	    const double size = std::max(1.0e-3, std::fabs(y[i]));
	    y[i] += 0.01 * std::sin(1.0 + static_cast<double>(i)) * size;
	}
	const double perturbed = jacobianMismatch(*p, y);
	std::printf("| %s | %.1e | %.1e |\n", p->name, atStart, perturbed);
	if (atStart > 1.0e-5 || perturbed > 1.0e-5) {
	    ++bad;
	}
    }
    return bad == 0 ? 0 : 1;
}

/*
 * ------------------------------------------------------------------------
 * Reference solutions: two different methods at tight tolerances, chosen
 * with --reference-study as the pairs that agree best.  The stiff problems
 * with few equations: GSL's bsimp extrapolation method, checked with
 * CVODE's BDF; the Brusselator, whose stiffness is moderate: GSL's
 * explicit rk8pd, checked with CVODE's band BDF; the non-stiff problems:
 * rk8pd, checked with bsimp.  The agreement of the check with the
 * reference bounds the digits that can be certified; cells beyond it are
 * starred.  Without peers, our own solver at two tight tolerances stands
 * in (not an independent check).
 * ------------------------------------------------------------------------
 */

Reference
computeReference(const Problem &p, Harness *ours)
{
    Reference ref;
    std::unique_ptr<Harness> refSolver;
    std::unique_ptr<Harness> check;
    double refTol = 1.0e-14;
    double checkTol = 1.0e-14;
    if (!p.stiff) {
	refSolver = makeGslHarness(GslMethod::ExplicitRk);
	check = makeGslHarness(GslMethod::Extrapolation);
    } else if (p.banded) {
	/* Explicit rk8pd is held to small steps by stability here, which
	 * makes it accurate far beyond its nominal tolerance. */
	refSolver = makeGslHarness(GslMethod::ExplicitRk);
	refTol = 1.0e-12;
	check = makeCvodeHarness();
    } else {
	refSolver = makeGslHarness(GslMethod::Extrapolation);
	check = makeCvodeHarness();
    }
    if (refSolver && check) {
	SolveOutcome a = refSolver->solve(p, refTol);
	SolveOutcome b = check->solve(p, checkTol);
	if (a.ok && b.ok) {
	    char buf[200];
	    std::snprintf(buf, sizeof buf, "%s (%s) at tol %.0e, checked with "
		    "%s (%s) at %.0e", refSolver->name().c_str(),
		    refSolver->method(p).c_str(), refTol, check->name().c_str(),
		    check->method(p).c_str(), checkTol);
	    ref.y = a.y;
	    ref.how = buf;
	    ref.agreement = correctDigits(relativeError(p, b.y.data(),
		    a.y.data()));
	    if (ours != nullptr) {
		SolveOutcome c = ours->solve(p, 1.0e-12);
		if (c.ok) {
		    ref.oursTight = correctDigits(relativeError(p, c.y.data(),
			    a.y.data()));
		}
	    }
	    return ref;
	}
    }
    if (ours != nullptr) {
	SolveOutcome a = ours->solve(p, 1.0e-13);
	SolveOutcome b = ours->solve(p, 1.0e-12);
	if (a.ok && b.ok) {
	    ref.y = a.y;
	    ref.how = "kivran at tol 1e-13, checked with kivran at 1e-12 "
		      "(no peer available: not independent)";
	    ref.agreement = correctDigits(relativeError(p, b.y.data(),
		    a.y.data()));
	}
    }
    return ref;
}

/*
 * The candidates for reference solutions at several tight tolerances, and
 * the correct digits of each against every other: shows which ones agree,
 * and to how many digits.
 */
int
referenceStudy(const std::vector<const Problem *> &problems)
{
    struct Candidate {
	std::unique_ptr<Harness> solver;
	double tol;
    };
    for (const Problem *p : problems) {
	std::vector<Candidate> list;
	for (double tol : {1.0e-11, 1.0e-12, 1.0e-13, 1.0e-14}) {
	    list.push_back({makeCvodeHarness(), tol});
	    if (!p->banded) {
		list.push_back({makeGslHarness(GslMethod::Extrapolation), tol});
	    }
	    if (!p->stiff || p->banded) {
		list.push_back({makeGslHarness(GslMethod::ExplicitRk), tol});
	    }
	}
	std::vector<std::string> names;
	std::vector<SolveOutcome> results;
	for (Candidate &c : list) {
	    if (!c.solver) {
		continue;
	    }
	    char buf[64];
	    std::snprintf(buf, sizeof buf, "%s %.0e", c.solver->name().c_str(),
		    c.tol);
	    const Clock::time_point start = Clock::now();
	    SolveOutcome out = c.solver->solve(*p, c.tol);
	    std::fprintf(stderr, "%s %s: %s %.2f s nfe %ld\n", p->name, buf,
		    out.ok ? "ok" : out.failure.c_str(), secondsSince(start),
		    out.nfe);
	    if (out.ok) {
		names.push_back(buf);
		results.push_back(out);
	    }
	}
	std::printf("\n%s: correct digits of row against column\n\n|  |",
		p->name);
	for (const std::string &n : names) {
	    std::printf(" %s |", n.c_str());
	}
	std::printf("\n|---|");
	for (size_t k = 0; k < names.size(); ++k) {
	    std::printf("---|");
	}
	std::printf("\n");
	for (size_t r = 0; r < names.size(); ++r) {
	    std::printf("| %s |", names[r].c_str());
	    for (size_t c = 0; c < names.size(); ++c) {
		std::printf(" %.1f |", correctDigits(relativeError(*p,
			results[r].y.data(), results[c].y.data())));
	    }
	    std::printf("\n");
	}
	std::fflush(stdout);
    }
    return 0;
}

/*
 * ------------------------------------------------------------------------
 * Timing: one warm-up solve per solver, then repeated solves until about
 * 0.2 s have been spent per solver (at least 5, at most 201 solves); slow
 * cells get 3 solves (warm-up included) or just the warm-up.  The solvers'
 * solves are interleaved round-robin, so that all of them see the same
 * conditions of a shared machine (whose speed can change for seconds at a
 * time).  The median is reported.
 * ------------------------------------------------------------------------
 */

int
plannedRuns(double first, bool quick, bool ok)
{
    if (!ok || first > 2.0) {
	return 0;
    }
    if (first > 0.3) {
	return quick ? 1 : 2;
    }
    const double target = quick ? 0.05 : 0.2;
    const int reps = static_cast<int>(std::ceil(target / std::max(first,
	    1.0e-7)));
    return std::clamp(reps, quick ? 3 : 5, 201);
}

double
median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t m = v.size();
    return m % 2 == 1 ? v[m / 2] : 0.5 * (v[m / 2 - 1] + v[m / 2]);
}

std::vector<Cell>
measureCells(std::vector<std::unique_ptr<Harness>> &solvers, const Problem &p,
	double tol, bool quick)
{
    const size_t count = solvers.size();
    std::vector<Cell> cells(count);
    std::vector<std::vector<double>> times(count);
    std::vector<int> remaining(count, 0);
    for (size_t k = 0; k < count; ++k) {
	cells[k].solver = solvers[k]->name();
	cells[k].tol = tol;
	const Clock::time_point start = Clock::now();
	cells[k].outcome = solvers[k]->solve(p, tol);
	const double first = secondsSince(start);
	remaining[k] = plannedRuns(first, quick, cells[k].outcome.ok);
	if (remaining[k] < 5) {
	    times[k].push_back(first);	/* slow cells keep the warm-up */
	}
    }
    for (bool more = true; more;) {
	more = false;
	for (size_t k = 0; k < count; ++k) {
	    if (remaining[k] == 0) {
		continue;
	    }
	    const Clock::time_point start = Clock::now();
	    solvers[k]->solve(p, tol);
	    times[k].push_back(secondsSince(start));
	    more = --remaining[k] > 0 || more;
	}
    }
    for (size_t k = 0; k < count; ++k) {
	cells[k].seconds = median(times[k]);
	cells[k].runs = static_cast<int>(times[k].size());
    }
    return cells;
}

size_t
solverRank(const std::vector<std::unique_ptr<Harness>> &solvers,
	const std::string &name)
{
    for (size_t k = 0; k < solvers.size(); ++k) {
	if (solvers[k]->name() == name) {
	    return k;
	}
    }
    return solvers.size();
}

std::string
formatSeconds(double s)
{
    char buf[32];
    if (s < 1.0e-3) {
	std::snprintf(buf, sizeof buf, "%.1f us", s * 1.0e6);
    } else if (s < 1.0) {
	std::snprintf(buf, sizeof buf, "%.3g ms", s * 1.0e3);
    } else {
	std::snprintf(buf, sizeof buf, "%.3g s", s);
    }
    return buf;
}

/*
 * ------------------------------------------------------------------------
 * The matched-accuracy comparison of one problem: at every half digit in
 * the range our front shares with some peer's, our time over the fastest
 * peer's time there.
 * ------------------------------------------------------------------------
 */

struct Comparison {
    std::vector<std::pair<double, double>> levels;	/* digits, ratio */
    std::vector<std::string> fastest;			/* peer per level */
    double geoMean = 0.0;
    double worst = 0.0;
    double best = 0.0;
};

/* What the comparison weighs: wall time, or right-hand side evaluations. */
enum class Cost {
    Time,
    RhsEvals
};

Comparison
compare(const std::vector<Cell> &cells, Cost cost)
{
    std::map<std::string, std::vector<WorkPoint>> points;
    for (const Cell &c : cells) {
	if (c.outcome.ok) {
	    const double work = cost == Cost::Time
		    ? c.seconds : static_cast<double>(c.outcome.nfe);
	    points[c.solver].push_back({c.digits, work});
	}
    }
    Comparison cmp;
    auto oursIt = points.find("kivran");
    if (oursIt == points.end()) {
	return cmp;
    }
    const std::vector<WorkPoint> ours = efficientFront(oursIt->second);
    std::map<std::string, std::vector<WorkPoint>> peers;
    for (auto &entry : points) {
	if (entry.first != "kivran") {
	    peers[entry.first] = efficientFront(entry.second);
	}
    }
    if (ours.empty() || peers.empty()) {
	return cmp;
    }
    double logSum = 0.0;
    /* Levels below one correct digit compare wrong answers: skipped. */
    const double lowest = std::max(1.0, ours.front().digits);
    for (double d = std::ceil(lowest * 2.0) / 2.0; d <= ours.back().digits;
	    d += 0.5) {
	double bestPeer = -1.0;
	std::string who;
	for (auto &peer : peers) {
	    const double t = timeAtDigits(peer.second, d);
	    if (t > 0.0 && (bestPeer < 0.0 || t < bestPeer)) {
		bestPeer = t;
		who = peer.first;
	    }
	}
	if (bestPeer < 0.0) {
	    continue;
	}
	const double ratio = timeAtDigits(ours, d) / bestPeer;
	cmp.levels.push_back({d, ratio});
	cmp.fastest.push_back(who);
	logSum += std::log(ratio);
    }
    if (!cmp.levels.empty()) {
	cmp.geoMean = std::exp(logSum / static_cast<double>(cmp.levels.size()));
	cmp.worst = cmp.levels.front().second;
	cmp.best = cmp.levels.front().second;
	for (auto &level : cmp.levels) {
	    cmp.worst = std::max(cmp.worst, level.second);
	    cmp.best = std::min(cmp.best, level.second);
	}
    }
    return cmp;
}

/*
 * ------------------------------------------------------------------------
 * Driver.
 * ------------------------------------------------------------------------
 */

bool
parseOptions(int argc, char **argv, Options &opt)
{
    for (int i = 1; i < argc; ++i) {
	const std::string arg = argv[i];
	if (arg == "--quick") {
	    opt.quick = true;
	} else if (arg == "--check-jacobians") {
	    opt.checkJacobians = true;
	} else if (arg == "--reference-study") {
	    opt.referenceStudy = true;
	} else if (arg == "--profile" && i + 1 < argc) {
	    opt.profileRuns = std::atoi(argv[++i]);
	} else if (arg == "--problems" && i + 1 < argc) {
	    std::stringstream list(argv[++i]);
	    std::string name;
	    while (std::getline(list, name, ',')) {
		opt.problems.push_back(name);
	    }
	} else if (arg == "--solvers" && i + 1 < argc) {
	    std::stringstream list(argv[++i]);
	    std::string name;
	    while (std::getline(list, name, ',')) {
		opt.solvers.push_back(name);
	    }
	} else if (arg == "--tols" && i + 1 < argc) {
	    std::stringstream list(argv[++i]);
	    std::string value;
	    while (std::getline(list, value, ',')) {
		opt.tols.push_back(std::atof(value.c_str()));
	    }
	} else if (arg == "--csv" && i + 1 < argc) {
	    opt.csvPath = argv[++i];
	} else {
	    std::fprintf(stderr, "usage: %s ?--problems a,b? ?--solvers a,b? "
		    "?--tols t1,t2? ?--quick? ?--csv file? ?--check-jacobians? "
		    "?--reference-study? ?--profile runs?\n", argv[0]);
	    return false;
	}
    }
    return true;
}

std::vector<const Problem *>
selectProblems(const Options &opt)
{
    std::vector<const Problem *> chosen;
    for (const Problem &p : allProblems()) {
	if (opt.problems.empty()
		|| std::find(opt.problems.begin(), opt.problems.end(), p.name)
			!= opt.problems.end()) {
	    chosen.push_back(&p);
	}
    }
    return chosen;
}

void
printCells(const Problem &p, const std::vector<Cell> &cells,
	const std::vector<std::unique_ptr<Harness>> &solvers,
	const Reference &ref)
{
    std::printf("\n### %s: %s\n\n", p.name, p.description);
    std::printf("Reference: %s; agreement %.1f digits", ref.how.c_str(),
	    ref.agreement);
    if (ref.oursTight >= 0.0) {
	std::printf(" (kivran at 1e-12: %.1f digits)", ref.oursTight);
    }
    std::printf(".  ");
    if (p.neq <= 4) {
	std::printf("Reference values:");
	for (double v : ref.y) {
	    std::printf(" %.15g", v);
	}
	std::printf(".  ");
    }
    std::printf("Methods: ");
    for (size_t k = 0; k < solvers.size(); ++k) {
	std::printf("%s%s %s", k ? "; " : "", solvers[k]->name().c_str(),
		solvers[k]->method(p).c_str());
    }
    std::printf(".\n\n");
    std::printf("| solver | tol | digits | time (median) | runs | f evals | "
		"Jacobians | steps |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const Cell &c : cells) {
	if (!c.outcome.ok) {
	    std::printf("| %s | %.0e | failed: %s | %s | 1 | %ld | %ld | "
		    "%ld |\n",
		    c.solver.c_str(), c.tol, c.outcome.failure.c_str(),
		    formatSeconds(c.seconds).c_str(), c.outcome.nfe,
		    c.outcome.nje, c.outcome.steps);
	    continue;
	}
	std::printf("| %s | %.0e | %.2f%s | %s | %d | %ld | %ld | %ld |\n",
		c.solver.c_str(), c.tol, c.digits,
		c.digits > ref.agreement - 0.5 ? "*" : "",
		formatSeconds(c.seconds).c_str(), c.runs, c.outcome.nfe,
		c.outcome.nje, c.outcome.steps);
    }
}

void
printComparison(const Comparison &time, const Comparison &evals)
{
    if (time.levels.empty()) {
	std::printf("\nNo accuracy range shared with a peer.\n");
	return;
    }
    std::printf("\nAt matched achieved accuracy: our time over the fastest "
		"peer's, and our f evaluations over the fewest any peer needs "
		"(peers' fronts interpolated in log(work); below a peer's "
		"range, "
		"its cheapest run):\n\n"
		"| digits | time ratio | fastest peer | f-eval ratio | "
		"peer with fewest f evals |\n|---|---|---|---|---|\n");
    for (size_t k = 0; k < time.levels.size(); ++k) {
	std::printf("| %.1f | %.2f | %s |", time.levels[k].first,
		time.levels[k].second, time.fastest[k].c_str());
	if (k < evals.levels.size()) {
	    std::printf(" %.2f | %s |\n", evals.levels[k].second,
		    evals.fastest[k].c_str());
	} else {
	    std::printf(" - | - |\n");
	}
    }
    std::printf("\nTime ratio: geometric mean %.2f, range %.2f .. %.2f.  "
		"F-eval ratio: geometric mean %.2f, range %.2f .. %.2f.\n",
	    time.geoMean, time.best, time.worst, evals.geoMean, evals.best,
	    evals.worst);
}

int
run(int argc, char **argv)
{
    Options opt;
    if (!parseOptions(argc, argv, opt)) {
	return 2;
    }
    const std::vector<const Problem *> problems = selectProblems(opt);
    if (opt.checkJacobians) {
	return checkJacobians(problems);
    }
    if (opt.referenceStudy) {
	return referenceStudy(problems);
    }

    std::vector<std::unique_ptr<Harness>> solvers;
    Harness *ours = nullptr;
#ifdef KIVRAN_BENCH_HAVE_KIVRAN
    if (!initKivranRuntime()) {
	std::fprintf(stderr, "cannot bind the Tcl stubs\n");
	return 1;
    }
    solvers.push_back(makeKivranHarness());
    ours = solvers.back().get();
#endif
    if (std::unique_ptr<Harness> h = makeCvodeHarness()) {
	solvers.push_back(std::move(h));
    }
    if (std::unique_ptr<Harness> h = makeGslHarness(GslMethod::Standard)) {
	solvers.push_back(std::move(h));
    }
    if (std::unique_ptr<Harness> h = makeOdeintHarness()) {
	solvers.push_back(std::move(h));
    }

    if (!opt.solvers.empty()) {
	std::vector<std::unique_ptr<Harness>> kept;
	for (auto &s : solvers) {
	    if (std::find(opt.solvers.begin(), opt.solvers.end(), s->name())
		    != opt.solvers.end()) {
		kept.push_back(std::move(s));
	    }
	}
	solvers = std::move(kept);
    }

    std::vector<double> tols = opt.tols;
    if (tols.empty()) {
	for (int e = 4; e <= 10; e += opt.quick ? 2 : 1) {
	    tols.push_back(std::pow(10.0, -e));
	}
    }

    if (opt.profileRuns > 0) {
	for (const Problem *p : problems) {
	    for (auto &solver : solvers) {
		for (double tol : tols) {
		    SolveOutcome out;
		    for (int k = 0; k < opt.profileRuns; ++k) {
			out = solver->solve(*p, tol);
		    }
		    std::printf("%s %s %.0e: %s nfe %ld nje %ld steps %ld\n",
			    p->name, solver->name().c_str(), tol,
			    out.ok ? "ok" : out.failure.c_str(), out.nfe,
			    out.nje, out.steps);
		}
	    }
	}
	return 0;
    }

    FILE *csv = nullptr;
    if (!opt.csvPath.empty()) {
	csv = std::fopen(opt.csvPath.c_str(), "w");
	if (csv != nullptr) {
	    std::fprintf(csv, "problem,solver,tol,ok,digits,seconds,runs,nfe,"
			      "nje,steps\n");
	}
    }

    std::vector<std::pair<const Problem *, Comparison>> summary;
    std::vector<double> refAgreement;
    std::vector<Comparison> evalSummary;
    const Clock::time_point allStart = Clock::now();
    for (const Problem *p : problems) {
	const Reference ref = computeReference(*p, ours);
	if (ref.y.empty()) {
	    std::printf("\n### %s: no reference solution\n", p->name);
	    continue;
	}
	std::vector<Cell> cells;
	for (double tol : tols) {
	    for (Cell &c : measureCells(solvers, *p, tol, opt.quick)) {
		if (c.outcome.ok) {
		    c.digits = correctDigits(relativeError(*p,
			    c.outcome.y.data(), ref.y.data()));
		}
		cells.push_back(c);
	    }
	}
	/* Grouped by solver for the table, tolerances in order. */
	std::stable_sort(cells.begin(), cells.end(),
		[&solvers](const Cell &a, const Cell &b) {
		    return solverRank(solvers, a.solver)
			    < solverRank(solvers, b.solver);
		});
	for (const Cell &c : cells) {
	    if (csv != nullptr) {
		std::fprintf(csv, "%s,%s,%.0e,%d,%.3f,%.6e,%d,%ld,%ld,%ld\n",
			p->name, c.solver.c_str(), c.tol, c.outcome.ok ? 1 : 0,
			c.digits, c.seconds, c.runs, c.outcome.nfe,
			c.outcome.nje, c.outcome.steps);
	    }
	}
	printCells(*p, cells, solvers, ref);
	const Comparison cmp = compare(cells, Cost::Time);
	const Comparison evals = compare(cells, Cost::RhsEvals);
	printComparison(cmp, evals);
	summary.push_back({p, cmp});
	evalSummary.push_back(evals);
	refAgreement.push_back(ref.agreement);
	std::fflush(stdout);
    }
    if (csv != nullptr) {
	std::fclose(csv);
    }

    std::printf("\n### Matched-accuracy summary\n\n");
    std::printf("| problem | equations | digits compared | our time / fastest "
		"peer (geo. mean) | range | our f evals / fewest of a peer "
		"(geo. mean) | range | reference agreement |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (size_t k = 0; k < summary.size(); ++k) {
	const Comparison &cmp = summary[k].second;
	const Comparison &ev = evalSummary[k];
	if (cmp.levels.empty()) {
	    std::printf("| %s | %d | none | - | - | - | - | %.1f |\n",
		    summary[k].first->name, summary[k].first->neq,
		    refAgreement[k]);
	    continue;
	}
	std::printf("| %s | %d | %.1f .. %.1f | %.2f | %.2f .. %.2f | %.2f | "
		    "%.2f .. %.2f | %.1f |\n",
		summary[k].first->name, summary[k].first->neq,
		cmp.levels.front().first, cmp.levels.back().first, cmp.geoMean,
		cmp.best, cmp.worst, ev.geoMean, ev.best, ev.worst,
		refAgreement[k]);
    }
    std::printf("\nTotal benchmark time %.1f s.\n", secondsSince(allStart));
    return 0;
}

}   /* namespace */

}   /* namespace bench */

int
main(int argc, char **argv)
{
    return bench::run(argc, argv);
}
