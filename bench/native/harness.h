/*
 * harness.h --
 *
 *	The interface every solver harness of the comparison implements: solve
 *	one problem from t0 to tEnd at one tolerance (RTOL = tol, ATOL(i) =
 *	tol * atolScale(i)), creating and releasing everything the solver
 *	needs inside the call, and report the end point and the work done.
 *
 *	The work counters are counted by the harnesses' own wrappers around
 *	the shared right-hand side and Jacobian (problems.h), the same way for
 *	every solver; steps are what the solver reports.
 */

#ifndef KIVRAN_BENCH_HARNESS_H
#define KIVRAN_BENCH_HARNESS_H

#include <memory>
#include <string>
#include <vector>

#include "problems.h"

namespace bench {

struct SolveOutcome {
    bool ok = false;
    std::string failure;	/* why, when ok is false */
    std::vector<double> y;	/* solution at tEnd */
    long nfe = 0;		/* right-hand side evaluations */
    long nje = 0;		/* Jacobian evaluations */
    long steps = 0;		/* steps, as the solver counts them */
};

class Harness {
public:
    virtual ~Harness() = default;
    /* Short name used in the tables ("kivran", "cvode", "gsl"). */
    virtual std::string name() const = 0;
    /* The method used on this problem, for the report. */
    virtual std::string method(const Problem &problem) const = 0;
    virtual SolveOutcome solve(const Problem &problem, double tol) = 0;
};

/*
 * Counting wrappers' shared state: the problem being solved and the calls
 * made so far.  One solve at a time (the benchmark is single-threaded).
 */
struct CallCounter {
    const Problem *problem = nullptr;
    long rhsCalls = 0;
    long jacCalls = 0;

    void start(const Problem &p)
    {
	problem = &p;
	rhsCalls = 0;
	jacCalls = 0;
    }
};
extern CallCounter gCalls;

/* Our solver; always present. */
std::unique_ptr<Harness> makeKivranHarness();

/* The peers, when the build found them (null otherwise). */
std::unique_ptr<Harness> makeCvodeHarness();

enum class GslMethod {
    Standard,		/* msbdf for stiff problems, rk8pd for non-stiff */
    Extrapolation,	/* bsimp, the semi-implicit extrapolation method */
    ExplicitRk		/* rk8pd whatever the problem */
};
std::unique_ptr<Harness> makeGslHarness(GslMethod method);
std::unique_ptr<Harness> makeOdeintHarness();

/* Sets up what our solver needs in this process (an interpreter, stubs). */
bool initKivranRuntime();

}   /* namespace bench */

#endif /* KIVRAN_BENCH_HARNESS_H */
