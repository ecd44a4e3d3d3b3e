/*
 * driver_harness.h --
 *
 *	Test harness for the driver: a model record whose first field is the
 *	number of equations (so that its address serves as NEQ and every
 *	callback finds its parameters and counters through it), a set of
 *	model right-hand sides, Jacobians and root functions, and a Driver
 *	object holding bound state blocks, the work arrays sized by the
 *	closed-form lengths, and the arguments of one problem.
 */

#ifndef KIVRAN_TEST_DRIVER_HARNESS_H
#define KIVRAN_TEST_DRIVER_HARNESS_H

#include <initializer_list>
#include <string>
#include <vector>

#include "support/tcl_env.h"

namespace driver_test {

/*
 * What the callbacks see.  neq must stay the first field: the driver
 * passes its address unchanged to F, JAC and G.
 */
struct Model {
    int neq;
    double p[6];		/* parameters of the right-hand side */
    double rootLevel;		/* level of the root functions */
    int gFunctions;		/* number of root functions G fills */
    long fCalls;		/* every call of F */
    long jacFCalls;		/* calls of F made to form a Jacobian */
    long gCalls;
    long jacCalls;
    double firstStepT;		/* T of the second F call: T0 + H0 */
    double maxFT;		/* largest T seen by F */
    int throwAfter;		/* F throws after that many calls (0: never) */
    const double *rwork;	/* to tell Jacobian calls of F from others */
    const IntegratorState *is;
};

/* Thrown by F when Model::throwAfter is reached. */
struct CallbackAbort {};

/* Right-hand sides.  Each counts its calls in the model. */
void fDecay(int *neq, double *t, double *y, double *ydot);	/* y' = p0*y */
void fDecayBreaks(int *neq, double *t, double *y, double *ydot);
					/* as fDecay; p2 (NaN/Inf) beyond p1 */
void fStiffCos(int *neq, double *t, double *y, double *ydot);
				/* y' = p0*(y - cos t) - sin t: y = cos t */
void fOscillator(int *neq, double *t, double *y, double *ydot);
void fRobertson(int *neq, double *t, double *y, double *ydot);
void fVanDerPol(int *neq, double *t, double *y, double *ydot);
			/* y1'' - mu (1 - y1^2) y1' + y1 = 0, mu = p0 */
void fBrusselator(int *neq, double *t, double *y, double *ydot);
void fConstant(int *neq, double *t, double *y, double *ydot);	/* y' = p0 */
void fInfinite(int *neq, double *t, double *y, double *ydot);	/* y' = Inf */
void fJump(int *neq, double *t, double *y, double *ydot);
			/* y' = 0, but y(p2)' = p0 from t = p1 on (0-based p2) */

/* Jacobians: full for JT 1, band (ML = MU = 2) for JT 4. */
void jacRobertson(int *neq, double *t, double *y, int *ml, int *mu,
	double *pd, int *nrowpd);
void jacVanDerPol(int *neq, double *t, double *y, int *ml, int *mu,
	double *pd, int *nrowpd);
void jacStiffCos(int *neq, double *t, double *y, int *ml, int *mu,
	double *pd, int *nrowpd);
void jacBrusselator(int *neq, double *t, double *y, int *ml, int *mu,
	double *pd, int *nrowpd);

/* Root functions: g_i = y(i) - rootLevel, zero, or t - rootLevel;
 * gAbove: 1 while y(i) > rootLevel, else 0 (zero reached, then kept). */
void gLevel(int *neq, double *t, double *y, int *ng, double *gout);
void gAbove(int *neq, double *t, double *y, int *ng, double *gout);
void gZero(int *neq, double *t, double *y, int *ng, double *gout);
void gTime(int *neq, double *t, double *y, int *ng, double *gout);
void gFirstComponent(int *neq, double *t, double *y, int *ng, double *gout);

/* The interpreter's text form of a double, as the recorder writes it. */
std::string tclDouble(double v);

/* The recorder's value line for the given integer and real values. */
std::string valueLine(std::initializer_list<long> ints,
	std::initializer_list<double> reals);

/* RWORK and IWORK lengths for both methods (closed forms). */
int fullRworkLength(int neq, int ng);
int bandRworkLength(int neq, int ng, int ml, int mu);

/* Filler of the RWORK positions beyond LRW, to see writes past the end. */
constexpr double kSentinel = -12345.678;
constexpr int kPadding = 32;

class Driver {
public:
    Driver(OdesolvDerivProc *f, int neq, int jt = 2, int ng = 0,
	    OdesolvRootProc *g = nullptr);
    Driver(const Driver &) = delete;
    Driver &operator=(const Driver &) = delete;

    /* Resizes RWORK (with a padding of sentinels) and IWORK. */
    void setLengths(int lrwNew, int liwNew);
    /* One driver call with the current arguments. */
    void call();

    double rw(int pos) const { return rwork[index(pos)]; }
    int iw(int pos) const { return iwork[index(pos)]; }
    void setRw(int pos, double v) { rwork[index(pos)] = v; }
    void setIw(int pos, int v) { iwork[index(pos)] = v; }
    /* The vector index of the 1-based position POS of a work array. */
    static std::size_t index(int pos)
    {
	return static_cast<std::size_t>(pos - 1);
    }
    /* Column 1 of the Nordsieck array, component i. */
    double nordsieck(int i, int j = 1) const;
    bool paddingIntact() const;

    std::string messages() const { return blocks.messages(); }
    void clearMessages() { blocks.clearMessages(); }

    kivran_test::BoundBlocks blocks;
    Model model{};
    std::vector<double> y, rtol, atol, rwork;
    std::vector<int> iwork, rootFlags;
    double t = 0.0, tout = 1.0;
    int itol = 1, itask = 1, istate = 1, iopt = 0, lrw = 0, liw = 0;
    int jt, ng;
    OdesolvDerivProc *f;
    OdesolvJacProc *jac = nullptr;
    OdesolvRootProc *g;
};

}   /* namespace driver_test */

#endif
