/*
 * fuzz_driver.cpp --
 *
 *	Fuzz harness of the native driver OdesolvDlsodar: random ISTATE,
 *	ITASK, IOPT, ITOL, JT, ML, MU, NG, NEQ, array lengths (exact, one
 *	short, long enough for the current method only, tiny, generous) and
 *	optional inputs, on small linear and nonlinear problems that may turn
 *	stiff, with derivatives that return NaN, Inf or huge values, or leave
 *	by an exception, from some evaluation on.  A first call is followed
 *	by continuation calls that pass the returned ISTATE back (or a
 *	negative one unchanged), change inputs with ISTATE 3, or start again.
 *
 *	Every array is its own allocation of exactly the length the driver is
 *	told (RWORK, IWORK, Y, RTOL, ATOL as ITOL says, ROOTFLAGS, and the
 *	state blocks at their specified sizes), so that the address checker
 *	sees any access outside what the caller provided.
 *
 *	Some inputs put the problem counters close to 2^31 after the first
 *	call, so that the continuation passes the point where they wrap.
 *
 *	Expectations checked after every call that returns:
 *	- ISTATE is one the driver can return (or the negative ISTATE passed
 *	  in, unchanged), and every negative return has recorded a message;
 *	- ISTATE 1 only for a first call with TOUT equal to T;
 *	- ITASK 1 returning 2 leaves T equal to TOUT;
 *	- a root return (3) flags at least one root function;
 *	- a call takes at most MXSTEP steps, counted modulo 2^32;
 *	- after a successful BDF step the iteration matrix is at most
 *	  MAXSTEPSJAC steps old, counted modulo 2^32.
 */

#include <climits>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "fuzz_support.h"
#include "kivran/odesolv.h"

using kivran_fuzz::ByteReader;
using kivran_fuzz::fail;

namespace {

/* Thrown by a callback to abandon the driver call. */
struct Abandon {};

enum class Fault { None, NaN, Inf, Huge, Throw };

/* The problem the callbacks compute; one per input. */
struct Problem {
    double a[6][6];		/* linear part of f */
    double quad;		/* coefficient of y1*y2 coupling */
    double shift[4];		/* root functions g_k = y_k - shift_k */
    bool rootOnTime;		/* g_1 = t - shift_1 instead */
    bool badJacobian;		/* JAC returns something else */
    Fault fault = Fault::None;
    long faultAt = 0;		/* evaluation count at which to fault */
    long evaluations = 0;
};

thread_local Problem *problem = nullptr;

double
faulty(double value)
{
    Problem &p = *problem;
    p.evaluations++;
    if (p.fault == Fault::None || p.evaluations < p.faultAt) {
	return value;
    }
    switch (p.fault) {
    case Fault::None:
	break;
    case Fault::NaN:
	return std::numeric_limits<double>::quiet_NaN();
    case Fault::Inf:
	return std::numeric_limits<double>::infinity();
    case Fault::Huge:
	return value * 1e300;
    case Fault::Throw:
	throw Abandon();
    }
    return value;
}

void
deriv(int *NEQ, double *T, double *Y, double *YDOT)
{
    int n = *NEQ;
    if (n < 1 || n > 6) {
	fail("F called with NEQ %d", n);
    }
    for (int i = 0; i < n; i++) {
	double s = 0.0;
	for (int j = 0; j < n; j++) {
	    s += problem->a[i][j] * Y[j];
	}
	if (n >= 2 && i < 2) {
	    s += (i == 0 ? -1.0 : 1.0) * problem->quad * Y[0] * Y[1];
	}
	YDOT[i] = faulty(s + 0.0 * *T);
    }
}

void
jacobian(int *NEQ, double *T, double *Y, int *ML, int *MU, double *JACOUT,
	int *JACLEAD)
{
    int n = *NEQ;
    int ml = *ML, mu = *MU, ld = *JACLEAD;
    bool band = ml != 0 || mu != 0 || ld != n;
    if (n < 1 || n > 6 || ld < 1 || ml < 0 || mu < 0) {
	fail("JAC called with NEQ %d ML %d MU %d JACLEAD %d", n, ml, mu, ld);
    }
    (void)T;
    for (int j = 0; j < n; j++) {
	for (int i = 0; i < n; i++) {
	    if (band && (i - j > ml || j - i > mu)) {
		continue;
	    }
	    double d = problem->a[i][j];
	    if (n >= 2 && i < 2 && (j == 0 || j == 1)) {
		double other = j == 0 ? Y[1] : Y[0];
		d += (i == 0 ? -1.0 : 1.0) * problem->quad * other;
	    }
	    if (problem->badJacobian) {
		d = -d + 1.0;
	    }
	    int row = band ? i - j + mu : i;
	    if (row < 0 || row >= ld) {
		fail("JAC element (%d, %d) outside JACLEAD %d", i + 1, j + 1, ld);
	    }
	    JACOUT[row + static_cast<long>(j) * ld] = faulty(d);
	}
    }
}

void
roots(int *NEQ, double *T, double *Y, int *NG, double *GVALS)
{
    int n = *NEQ, ng = *NG;
    if (n < 1 || n > 6 || ng < 1 || ng > 4) {
	fail("G called with NEQ %d NG %d", n, ng);
    }
    for (int k = 0; k < ng; k++) {
	double v = (k == 0 && problem->rootOnTime) ? *T : Y[k % n];
	GVALS[k] = faulty(v - problem->shift[k]);
    }
    if (std::getenv("KIVRAN_FUZZ_TRACE") != nullptr) {
	std::fprintf(stderr, "  G(%.17g) = %.17g%s\n", *T, GVALS[0],
		ng > 1 ? " ..." : "");
    }
}

/* An array of exactly count elements (at least one), zero-filled. */
template <typename T>
T *
exactArray(long count)
{
    std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 1;
    T *a = static_cast<T *>(std::calloc(n, sizeof(T)));
    if (a == nullptr) {
	fail("cannot allocate %zu elements", n);
    }
    return a;
}

/* A block of exactly its specified size. */
template <typename T>
T *
exactBlock(int size)
{
    return static_cast<T *>(std::calloc(1, static_cast<std::size_t>(size)));
}

/* Arrays whose length the driver is told. */
struct Arrays {
    double *rwork = nullptr;
    int lrw = 0;
    int *iwork = nullptr;
    int liw = 0;
    int *rootFlags = nullptr;
    int ngAlloc = 0;
    double *rtol = nullptr;
    double *atol = nullptr;

    ~Arrays()
    {
	std::free(rwork);
	std::free(iwork);
	std::free(rootFlags);
	std::free(rtol);
	std::free(atol);
    }

    /* Gives RWORK the length lrw, keeping the common prefix. */
    void resizeRwork(int length)
    {
	double *fresh = exactArray<double>(length);
	if (rwork != nullptr) {
	    std::memcpy(fresh, rwork, sizeof(double)
		    * static_cast<std::size_t>(std::max(1, std::min(lrw, length))));
	}
	std::free(rwork);
	rwork = fresh;
	lrw = length;
    }

    void resizeIwork(int length)
    {
	int *fresh = exactArray<int>(length);
	if (iwork != nullptr) {
	    std::memcpy(fresh, iwork, sizeof(int)
		    * static_cast<std::size_t>(std::max(1, std::min(liw, length))));
	}
	std::free(iwork);
	iwork = fresh;
	liw = length;
    }
};

/* The driver's arguments that are scalars. */
struct Scalars {
    int neq = 1;
    double t = 0.0;
    double tout = 1.0;
    int itol = 1;
    int itask = 1;
    int istate = 1;
    int iopt = 0;
    int jt = 2;
    int ng = 0;
};

/* The largest NEQ any call of this input may pass (Y's length). */
constexpr int kMaxNeq = 6;

const double toutSteps[] = {1.0, 10.0, 0.1, 1e-3, 0.0, -1.0, 1e-300, 1e300,
	100.0, 4.0, -1e-3, 1e6};

/* RWORK and IWORK lengths near the ones a problem needs. */
void
chooseLengths(ByteReader &in, const Scalars &s, Arrays &arr)
{
    int n = std::max(1, std::min(s.neq, kMaxNeq));
    int ng = std::max(0, std::min(s.ng, 4));
    int ml = arr.iwork != nullptr && arr.liw >= 2 ? arr.iwork[0] : 0;
    int mu = arr.iwork != nullptr && arr.liw >= 2 ? arr.iwork[1] : 0;
    ml = std::max(0, std::min(ml, n));
    mu = std::max(0, std::min(mu, n));
    long yhStart = 21 + 3L * ng;
    long iterMatrix = (s.jt == 4 || s.jt == 5) ? (2L * ml + mu + 1) * n + 2
	    : static_cast<long>(n) * n + 2;
    long lastAdams = yhStart + 13L * n - 1;
    long lastBdf = yhStart + 6L * n + iterMatrix - 1;
    long both = std::max(lastAdams, lastBdf) + 3L * n;
    long adamsOnly = lastAdams + 3L * n;

    long lrw = both;
    switch (in.pick(8)) {
    case 0: lrw = both - 1; break;
    case 1: lrw = adamsOnly; break;
    case 2: lrw = adamsOnly - 1; break;
    case 3: lrw = in.pick(24); break;
    case 4: lrw = both + in.pick(64); break;
    default: break;
    }
    long liw = 20 + n;
    switch (in.pick(8)) {
    case 0: liw = 20; break;
    case 1: liw = 19 + n; break;
    case 2: liw = in.pick(24); break;
    case 3: liw = 20 + n + in.pick(8); break;
    default: break;
    }
    arr.resizeRwork(static_cast<int>(lrw));
    arr.resizeIwork(static_cast<int>(liw));
}

/* RTOL and ATOL as ITOL says, of the current NEQ. */
void
chooseTolerances(ByteReader &in, const Scalars &s, Arrays &arr)
{
    static const double rtols[] = {1e-6, 1e-3, 1e-9, 0.0, -1e-6, 1e-20,
	    1e-12};
    static const double atols[] = {1e-8, 1e-6, 0.0, -1e-8, 1e-300, 1.0};
    int n = std::max(1, std::min(s.neq, kMaxNeq));
    bool rtolArray = s.itol == 3 || s.itol == 4;
    bool atolArray = s.itol == 2 || s.itol == 4;
    std::free(arr.rtol);
    std::free(arr.atol);
    arr.rtol = exactArray<double>(rtolArray ? n : 1);
    arr.atol = exactArray<double>(atolArray ? n : 1);
    for (int i = 0; i < (rtolArray ? n : 1); i++) {
	arr.rtol[i] = in.pick(4) ? 1e-6 : in.from(rtols);
    }
    for (int i = 0; i < (atolArray ? n : 1); i++) {
	arr.atol[i] = in.pick(4) ? 1e-8 : in.from(atols);
    }
}

void
chooseRoots(ByteReader &in, Scalars &s, Arrays &arr)
{
    static const int counts[] = {0, 0, 1, 2, 3, -1};
    s.ng = in.from(counts);
    std::free(arr.rootFlags);
    arr.ngAlloc = std::max(s.ng, 1);
    arr.rootFlags = exactArray<int>(arr.ngAlloc);
}

/* Optional inputs in RWORK(1..7) and IWORK(1..9), where they fit. */
void
chooseOptionalInputs(ByteReader &in, const Scalars &s, Arrays &arr)
{
    static const double h0s[] = {0.0, 1e-3, -1e-3, 1e10, 1e-300, 0.5};
    static const double hmaxs[] = {0.0, 0.1, -1.0, 1e-10, 1e300};
    static const double hmins[] = {0.0, 1e-3, -1.0, 1.0, 1e-300};
    static const int ixprs[] = {0, 1, 2, -1};
    static const int mxsteps[] = {0, 1, 10, -1, 2, 1000};
    static const int mxhnils[] = {0, 1, -1, 3};
    static const int mxordns[] = {0, 1, 5, 12, 20, -1};
    static const int mxordss[] = {0, 1, 3, 5, 9, -1};
    static const int bands[] = {0, 1, 2, -1, 5, 6};

    auto rw = [&](int pos, double v) {
	if (pos <= arr.lrw) {
	    arr.rwork[pos - 1] = v;
	}
    };
    auto iw = [&](int pos, int v) {
	if (pos <= arr.liw) {
	    arr.iwork[pos - 1] = v;
	}
    };
    rw(ODESOLV_RW_TCRIT, s.t + (in.pick(2) ? 2.0 : in.from(toutSteps)));
    rw(ODESOLV_RW_H0, in.from(h0s));
    rw(ODESOLV_RW_HMAX, in.from(hmaxs));
    rw(ODESOLV_RW_HMIN, in.pick(2) ? 0.0 : in.from(hmins));
    int n = std::max(1, s.neq);
    int ml = in.from(bands), mu = in.from(bands);
    iw(ODESOLV_IW_ML, ml == 5 ? n - 1 : ml == 6 ? n : ml);
    iw(ODESOLV_IW_MU, mu == 5 ? n - 1 : mu == 6 ? n : mu);
    iw(ODESOLV_IW_IXPR, in.from(ixprs));
    iw(ODESOLV_IW_MXSTEP, in.from(mxsteps));
    iw(ODESOLV_IW_MXHNIL, in.from(mxhnils));
    iw(ODESOLV_IW_MXORDN, in.from(mxordns));
    iw(ODESOLV_IW_MXORDS, in.from(mxordss));
}

void
chooseProblem(ByteReader &in, Problem &p)
{
    static const double entries[] = {0.0, -1.0, 1.0, -1e4, -1e6, 0.5, -0.04,
	    3e7, -10.0, 2.0};
    for (auto &row : p.a) {
	for (double &e : row) {
	    e = in.pick(3) ? 0.0 : in.from(entries);
	}
    }
    for (int i = 0; i < 6; i++) {
	p.a[i][i] = in.from(entries);
    }
    static const double quads[] = {0.0, 0.0, 1.0, 1e4, -1.0};
    p.quad = in.from(quads);
    static const double shifts[] = {0.5, 0.9, 0.0, -0.5, 1.0, 2.0};
    for (double &sh : p.shift) {
	sh = in.from(shifts);
    }
    p.rootOnTime = in.pick(2) == 0;
    p.badJacobian = in.pick(8) == 0;
    if (in.pick(4) == 0) {
	static const Fault faults[] = {Fault::NaN, Fault::Inf, Fault::Huge,
		Fault::Throw};
	p.fault = in.from(faults);
	p.faultAt = 1 + in.pick(200);
    }
}

/* Puts the problem counters just below 2^31 (the wrap test). */
void
nearWrap(ByteReader &in, IntegratorState *is, RootState *rs)
{
    int nst = INT_MAX - in.pick(40);
    int age = in.pick(20);
    is->NST = nst;
    is->NSTCALLSTART = nst;
    is->NSTLASTJAC = nst - age;
    is->NFE = INT_MAX - in.pick(200);
    is->NJE = INT_MAX - in.pick(4);
    rs->NGE = INT_MAX - in.pick(200);
    if (in.pick(2) == 0) {
	/* Already wrapped once: the counters are negative. */
	is->NST = INT_MIN + in.pick(40);
	is->NSTCALLSTART = is->NST;
	is->NSTLASTJAC = static_cast<int>(
		static_cast<unsigned>(is->NST) - static_cast<unsigned>(age));
    }
}

bool
istateKnown(int istate)
{
    return (istate >= 1 && istate <= 3) || (istate <= -1 && istate >= -7);
}

/*
 * The message a call must be refused with, decided from its arguments
 * alone by the order in which the driver checks them, or null when the
 * arguments pass these checks (or depend on state, as for ISTATE 2 and
 * 3).  ml and mu are what IWORK(1) and IWORK(2) hold (0 beyond LIW).
 */
const char *
expectedRefusal(const Scalars &in, int ml, int mu)
{
    if (in.istate < 1 || in.istate > 3) {
	return "DLSODAR-  ISTATE(=I1) illegal.";
    }
    if (in.itask < 1 || in.itask > 5) {
	return "DLSODAR-  ITASK (=I1) illegal.";
    }
    if (in.istate != 1 || in.tout == in.t) {
	return nullptr;
    }
    if (in.neq < 1) {
	return "DLSODAR-  NEQ (=I1) .lt. 1";
    }
    if (in.itol < 1 || in.itol > 4) {
	return "DLSODAR-  ITOL (=I1) illegal.";
    }
    if (in.iopt < 0 || in.iopt > 1) {
	return "DLSODAR-  IOPT (=I1) illegal.";
    }
    if (in.jt != 1 && in.jt != 2 && in.jt != 4 && in.jt != 5) {
	return "DLSODAR-  JT (=I1) illegal.";
    }
    if (in.jt == 4 || in.jt == 5) {
	if (ml < 0 || ml >= in.neq) {
	    return "DLSODAR-  ML (=I1) illegal: .lt.0 or .ge.NEQ (=I2)";
	}
	if (mu < 0 || mu >= in.neq) {
	    return "DLSODAR-  MU (=I1) illegal: .lt.0 or .ge.NEQ (=I2)";
	}
    }
    if (in.ng < 0) {
	return "DLSODAR-  NG (=I1) .lt. 0";
    }
    return nullptr;
}

/* One driver call with the expectations on its outcome. */
bool
callDriver(Scalars &s, Arrays &arr, double *y, IntegratorState *is,
	SwitchingState *ss, RootState *rs, kivran::ScopedBinding &binding)
{
    Scalars in = s;
    unsigned nstBefore = static_cast<unsigned>(is->NST);
    const char *refusal = expectedRefusal(in, arr.liw >= 1 ? arr.iwork[0] : 0,
	    arr.liw >= 2 ? arr.iwork[1] : 0);
    binding.clearMessages();
    try {
	OdesolvDlsodar(deriv, &s.neq, y, &s.t, &s.tout, &s.itol, arr.rtol,
		arr.atol, &s.itask, &s.istate, &s.iopt, arr.rwork, &arr.lrw,
		arr.iwork, &arr.liw, jacobian, &s.jt, roots, &s.ng,
		arr.rootFlags);
    } catch (const Abandon &) {
	return false;
    }
    std::string messages = binding.messageText();
    if (std::getenv("KIVRAN_FUZZ_TRACE") != nullptr) {
	std::fprintf(stderr, "call: ISTATE %d->%d ITASK %d NEQ %d T %.17g "
		"TOUT %.17g ITOL %d IOPT %d JT %d NG %d LRW %d LIW %d NST %d "
		"MUSED %d\n%s", in.istate, s.istate, s.itask, s.neq, s.t,
		s.tout, s.itol, s.iopt, s.jt, s.ng, arr.lrw, arr.liw, is->NST,
		ss->MUSED, messages.c_str());
    }

    bool passedBack = in.istate < 0 && s.istate == in.istate;
    if (!istateKnown(s.istate) && !passedBack) {
	fail("ISTATE %d returned for ISTATE %d", s.istate, in.istate);
    }
    if (s.istate < 0 && messages.empty()) {
	fail("ISTATE %d returned without a message", s.istate);
    }
    if (!messages.empty() && messages.rfind("DLSODAR-", 0) != 0
	    && messages.rfind("DINTDY-", 0) != 0) {
	fail("a message not of the integrator: %s", messages.c_str());
    }
    if (refusal != nullptr) {
	int refusedAs = in.istate < 0 ? in.istate : ODESOLV_ISTATE_ILLEGAL_INPUT;
	if (s.istate != refusedAs || messages.rfind(refusal, 0) != 0) {
	    fail("ISTATE %d and \"%s\" for input that must be refused with "
		    "\"%s\"", s.istate, messages.c_str(), refusal);
	}
    }
    if (s.istate == 1 && !(in.istate == 1 && in.tout == in.t)) {
	fail("ISTATE 1 returned for ISTATE %d, T %.17g, TOUT %.17g",
		in.istate, in.t, in.tout);
    }
    if (s.istate == 2 && s.itask == 1 && !(s.t == s.tout)) {
	fail("ITASK 1 returned at T %.17g, not at TOUT %.17g", s.t, s.tout);
    }
    /* A root function that gives NaN during the root location can end
     * the search with no function flagged (NaN has no sign); only finite
     * values must give a flagged root. */
    bool finiteSoFar = problem->fault == Fault::None
	    || problem->fault == Fault::Throw
	    || problem->evaluations < problem->faultAt;
    if (s.istate == 3 && finiteSoFar) {
	bool flagged = false;
	for (int k = 0; k < s.ng && k < arr.ngAlloc; k++) {
	    flagged = flagged || arr.rootFlags[k] != 0;
	}
	if (!flagged) {
	    fail("a root return flags no root function");
	}
    }
    bool stepped = (in.istate >= 1 && in.istate <= 3)
	    && (s.istate >= 2 || (s.istate <= -1 && s.istate != -3));
    if (stepped) {
	unsigned start = in.istate == 1 ? 0u : nstBefore;
	unsigned taken = static_cast<unsigned>(is->NST) - start;
	if (taken > static_cast<unsigned>(is->MXSTEP)) {
	    fail("%u steps in one call, MXSTEP %d", taken, is->MXSTEP);
	}
	unsigned age = static_cast<unsigned>(is->NST)
		- static_cast<unsigned>(is->NSTLASTJAC);
	if (ss->MUSED == 2 && (s.istate == 2 || s.istate == 3)
		&& age > static_cast<unsigned>(is->MAXSTEPSJAC)) {
	    fail("iteration matrix %u steps old after a BDF step (NST %d, "
		    "NSTLASTJAC %d)", age, is->NST, is->NSTLASTJAC);
	}
    }
    (void)rs;
    return true;
}

void
runInput(ByteReader &in)
{
    Problem p;
    chooseProblem(in, p);
    problem = &p;
    if (std::getenv("KIVRAN_FUZZ_TRACE") != nullptr) {
	std::fprintf(stderr, "problem: fault %d at %ld, quad %g, shifts %g %g "
		"%g, root on t %d, bad Jacobian %d\n",
		static_cast<int>(p.fault), p.faultAt, p.quad, p.shift[0],
		p.shift[1], p.shift[2], p.rootOnTime, p.badJacobian);
    }

    static const int neqs[] = {1, 2, 3, 3, 4, 6, 0, -1};
    Scalars s;
    s.neq = in.from(neqs);

    IntegratorState *is = exactBlock<IntegratorState>(ODESOLV_DLS001_SIZE);
    SwitchingState *ss = exactBlock<SwitchingState>(ODESOLV_DLSA01_SIZE);
    RootState *rs = exactBlock<RootState>(ODESOLV_DLSR01_SIZE);
    /* Y as long as the first call says; later calls never pass more. */
    double *y = exactArray<double>(std::max(s.neq, 1));
    {
	kivran::ScopedBinding binding(is, ss, rs);
	Arrays arr;

	static const int itols[] = {1, 1, 2, 3, 4, 0, 5};
	static const int itasks[] = {1, 1, 1, 2, 3, 4, 5, 0, 6};
	static const int jts[] = {2, 2, 1, 1, 4, 5, 3, 0};
	static const int istates[] = {1, 1, 1, 1, 1, 1, 0, 2, 3, -1};
	static const int iopts[] = {0, 1, 1, 2};
	static const double starts[] = {0.0, 0.0, 1.0, -1.0, 1e10, 1e300};
	static const double values[] = {1.0, 0.0, -1.0, 1e-3, 1e300, 0.5};

	s.itol = in.from(itols);
	s.itask = in.from(itasks);
	s.jt = in.from(jts);
	s.istate = in.from(istates);
	s.iopt = in.from(iopts);
	s.t = in.from(starts);
	s.tout = s.t + in.from(toutSteps);
	for (int i = 0; i < std::max(s.neq, 1); i++) {
	    y[i] = in.pick(3) ? 1.0 : in.from(values);
	}
	chooseRoots(in, s, arr);
	/* Optional inputs first (the lengths depend on ML and MU), then the
	 * arrays are cut to the chosen lengths, keeping what fits. */
	arr.resizeRwork(20);
	arr.resizeIwork(20);
	chooseOptionalInputs(in, s, arr);
	chooseLengths(in, s, arr);
	chooseTolerances(in, s, arr);
	bool wrap = in.pick(4) == 0;

	bool returned = callDriver(s, arr, y, is, ss, rs, binding);
	int calls = 1 + in.pick(8);
	for (int k = 0; k < calls; k++) {
	    if (!returned) {
		s.istate = 1;		/* an abandoned call is started afresh */
	    } else if (wrap && s.istate == 2) {
		nearWrap(in, is, rs);
		wrap = false;
	    }
	    switch (in.pick(8)) {
	    case 0:
		/* Inputs changed: ISTATE 3. */
		if (s.istate == 2 || s.istate == 3) {
		    s.istate = 3;
		    if (in.pick(2)) {
			s.neq = std::max(1, s.neq - in.pick(2));
		    }
		    s.itol = in.from(itols);
		    s.jt = in.from(jts);
		    chooseTolerances(in, s, arr);
		    if (in.pick(2)) {
			chooseOptionalInputs(in, s, arr);
		    }
		    if (in.pick(2)) {
			chooseLengths(in, s, arr);
		    }
		    if (in.pick(4) == 0) {
			chooseRoots(in, s, arr);
		    }
		}
		break;
	    case 1:
		s.istate = 1;		/* start again from the current point */
		break;
	    case 2:
		if (in.pick(2)) {
		    s.istate = in.from(istates);
		}
		break;
	    default:
		break;			/* ISTATE as returned */
	    }
	    s.itask = in.pick(2) ? s.itask : in.from(itasks);
	    s.tout = s.t + in.from(toutSteps);
	    returned = callDriver(s, arr, y, is, ss, rs, binding);
	}
    }
    std::free(y);
    std::free(is);
    std::free(ss);
    std::free(rs);
    problem = nullptr;
}

}   /* namespace */

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    /* The stubs table and the Tcl library, once. */
    static Tcl_Interp *interp = kivran_fuzz::newKivranInterp(false);
    (void)interp;
    ByteReader in(data, size);
    runInput(in);
    return 0;
}
