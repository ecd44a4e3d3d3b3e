/*
 * large_models.cpp --
 *
 *	Large stiff systems, single-threaded: our driver with a band matrix
 *	(JT 5), a sparse matrix with an exact Jacobian (JT 6) and with
 *	grouped difference quotients (JT 7), and the full matrix (JT 2) where
 *	it is still affordable, against SUNDIALS CVODE with its band solver
 *	and with KLU and a hand-written sparse Jacobian (when the build found
 *	them).  The problems are the Brusselator reaction-diffusion system
 *
 *	    u' = 1 + u^2 v - 4u + alpha*Lap(u),  v' = 3u - u^2 v + alpha*Lap(v),
 *
 *	alpha = 0.02, on the unit interval (N points, 2N equations) and on
 *	the unit square (a G x G grid, 2G^2 equations), Dirichlet values u =
 *	1, v = 3, u(0) = 1 + sin(2 pi x) (times sin(2 pi y) in 2-D), v(0) =
 *	3, t in [0, 10], rtol = atol = 1e-6.  The unknowns are interleaved
 *	(u1 v1 u2 v2 ...) or all u before all v.
 *
 *	Every configuration runs in a child process of its own, so that its
 *	peak resident set size (getrusage of the child) is its own: times are
 *	the best of a few solves in that child.  The solution at t = 10 is
 *	compared with our sparse run of the same problem.
 *
 *	    kivran_large_bench [table ...]	tables: 1d 2d cross (default all)
 */

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <tcl.h>

#include "kivran/odesolv.h"

#ifdef KIVRAN_BENCH_HAVE_CVODE_KLU
#include <cvode/cvode.h>
#include <cvode/cvode_ls.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sunlinsol/sunlinsol_band.h>
#include <sunlinsol/sunlinsol_klu.h>
#include <sunmatrix/sunmatrix_band.h>
#include <sunmatrix/sunmatrix_sparse.h>
#endif

namespace bench {
bool initKivranStubs(Tcl_Interp *interp);
}

namespace {

constexpr double kAlpha = 0.02;
constexpr double kTEnd = 10.0;
constexpr double kTol = 1e-6;

/* ------------------------------------------------------------------------
 * The Brusselator on a grid, its sparse pattern and Jacobian.
 * ------------------------------------------------------------------------ */

class Brusselator {
public:
    Brusselator(int dims, int points, bool interleaved)
	: dims_(dims), points_(points), interleaved_(interleaved)
    {
	cells_ = dims == 1 ? points : points * points;
	n_ = 2 * cells_;
	c_ = kAlpha * (points + 1.0) * (points + 1.0);
	neighbours_.assign(static_cast<std::size_t>(cells_ * 2 * dims), -1);
	for (int k = 0; k < cells_; ++k) {
	    const int i = k % points, j = k / points;
	    int *nb = &neighbours_[static_cast<std::size_t>(k * 2 * dims)];
	    nb[0] = i > 0 ? k - 1 : -1;
	    nb[1] = i < points - 1 ? k + 1 : -1;
	    if (dims == 2) {
		nb[2] = j > 0 ? k - points : -1;
		nb[3] = j < points - 1 ? k + points : -1;
	    }
	}
	buildPattern();
    }

    int n() const { return n_; }
    int iu(int k) const { return interleaved_ ? 2 * k : k; }
    int iv(int k) const { return interleaved_ ? 2 * k + 1 : cells_ + k; }

    std::vector<double> start() const
    {
	const double pi = std::acos(-1.0);
	std::vector<double> y(static_cast<std::size_t>(n_));
	for (int k = 0; k < cells_; ++k) {
	    const double x = (k % points_ + 1.0) / (points_ + 1.0);
	    const double yy = (k / points_ + 1.0) / (points_ + 1.0);
	    double s = std::sin(2.0 * pi * x);
	    if (dims_ == 2) {
		s *= std::sin(2.0 * pi * yy);
	    }
	    y[static_cast<std::size_t>(iu(k))] = 1.0 + s;
	    y[static_cast<std::size_t>(iv(k))] = 3.0;
	}
	return y;
    }

    void rhs(const double *y, double *ydot) const
    {
	const int width = 2 * dims_;
	const double centre = -2.0 * dims_;
	for (int k = 0; k < cells_; ++k) {
	    const double u = y[iu(k)], v = y[iv(k)];
	    double lu = centre * u, lv = centre * v;
	    const int *nb = &neighbours_[static_cast<std::size_t>(k * width)];
	    for (int d = 0; d < width; ++d) {
		lu += nb[d] >= 0 ? y[iu(nb[d])] : 1.0;
		lv += nb[d] >= 0 ? y[iv(nb[d])] : 3.0;
	    }
	    const double uuv = u * u * v;
	    ydot[iu(k)] = 1.0 + uuv - 4.0 * u + c_ * lu;
	    ydot[iv(k)] = 3.0 * u - uuv + c_ * lv;
	}
    }

    /* The Jacobian's values in the order of the pattern (rowInd). */
    void jacobian(const double *y, double *values) const
    {
	const int width = 2 * dims_;
	const double centre = -2.0 * dims_ * c_;
	const int *pos = entryPos_.data();
	for (int k = 0; k < cells_; ++k) {
	    const double u = y[iu(k)], v = y[iv(k)];
	    values[*pos++] = 2.0 * u * v - 4.0 + centre;	/* du'/du */
	    values[*pos++] = u * u;				/* du'/dv */
	    values[*pos++] = 3.0 - 2.0 * u * v;		/* dv'/du */
	    values[*pos++] = -u * u + centre;			/* dv'/dv */
	    const int *nb = &neighbours_[static_cast<std::size_t>(k * width)];
	    for (int d = 0; d < width; ++d) {
		if (nb[d] >= 0) {
		    values[*pos++] = c_;			/* du'/du(nb) */
		    values[*pos++] = c_;			/* dv'/dv(nb) */
		}
	    }
	}
    }

    const std::vector<int> &colPtr() const { return colPtr_; }
    const std::vector<int> &rowInd() const { return rowInd_; }
    int nnz() const { return static_cast<int>(rowInd_.size()); }
    int halfBandwidth() const { return halfBand_; }

private:
    /* The entries in the order jacobian() writes them, then sorted into
     * compressed columns; entryPos_ maps the one order to the other. */
    void buildPattern()
    {
	std::vector<std::pair<int, int>> entries;	/* (col, row) */
	const int width = 2 * dims_;
	for (int k = 0; k < cells_; ++k) {
	    entries.push_back({iu(k), iu(k)});
	    entries.push_back({iv(k), iu(k)});
	    entries.push_back({iu(k), iv(k)});
	    entries.push_back({iv(k), iv(k)});
	    const int *nb = &neighbours_[static_cast<std::size_t>(k * width)];
	    for (int d = 0; d < width; ++d) {
		if (nb[d] >= 0) {
		    entries.push_back({iu(nb[d]), iu(k)});
		    entries.push_back({iv(nb[d]), iv(k)});
		}
	    }
	}
	std::vector<int> order(entries.size());
	for (std::size_t e = 0; e < order.size(); ++e) {
	    order[e] = static_cast<int>(e);
	}
	std::sort(order.begin(), order.end(), [&entries](int a, int b) {
	    return entries[static_cast<std::size_t>(a)]
		    < entries[static_cast<std::size_t>(b)];
	});
	colPtr_.assign(static_cast<std::size_t>(n_) + 1, 0);
	rowInd_.resize(entries.size());
	entryPos_.resize(entries.size());
	halfBand_ = 0;
	for (std::size_t p = 0; p < order.size(); ++p) {
	    const auto &e = entries[static_cast<std::size_t>(order[p])];
	    rowInd_[p] = e.second;
	    entryPos_[static_cast<std::size_t>(order[p])] = static_cast<int>(p);
	    ++colPtr_[static_cast<std::size_t>(e.first) + 1];
	    halfBand_ = std::max(halfBand_, std::abs(e.first - e.second));
	}
	for (int j = 0; j < n_; ++j) {
	    colPtr_[static_cast<std::size_t>(j) + 1] += colPtr_[static_cast<std::size_t>(j)];
	}
    }

    int dims_, points_, cells_, n_;
    bool interleaved_;
    double c_;
    std::vector<int> neighbours_;	/* 2*dims per cell, -1 at a boundary */
    std::vector<int> colPtr_, rowInd_, entryPos_;
    int halfBand_ = 0;
};

/* What a child reports about one configuration. */
struct Outcome {
    bool ok;
    double seconds;		/* best of the repetitions */
    long steps, nfe, nje;
    long peakKb;		/* peak RSS of the child */
    int groups;			/* sparse: column groups; else 0 */
    int factors, refactors;	/* sparse: KLU factorisations of the last solve */
};

const Brusselator *gProblem = nullptr;

/* ------------------------------------------------------------------------
 * Our driver.
 * ------------------------------------------------------------------------ */

struct OurModel {
    int neq;			/* first: its address is NEQ */
};

void
ourRhs(int *, double *, double *y, double *ydot)
{
    gProblem->rhs(y, ydot);
}

void
ourJac(int *, double *, double *y, int *, int *, double *values, int *)
{
    gProblem->jacobian(y, values);
}

bool
solveOurs(int jt, std::vector<double> &y, Outcome &out)
{
    static Tcl_Interp *interp = nullptr;
    if (interp == nullptr) {
	Tcl_FindExecutable(nullptr);
	interp = Tcl_CreateInterp();
	if (!bench::initKivranStubs(interp)) {
	    return false;
	}
    }
    const Brusselator &p = *gProblem;
    OurModel model{p.n()};
    OdesolvSparse *sparse = nullptr;
    if (jt == ODESOLV_JT_SPARSE_USER || jt == ODESOLV_JT_SPARSE_DQ) {
	int n = p.n(), nnz = p.nnz();
	if (OdesolvSparseCreate(&n, &nnz, p.colPtr().data(), p.rowInd().data(),
		&sparse) != ODESOLV_SPARSE_OK) {
	    return false;
	}
    }
    IntegratorState is{};
    SwitchingState ss{};
    RootState rs{};
    bool ok = true;
    {
	kivran::ScopedBinding binding(&is, &ss, &rs, Tcl_NewObj(), sparse);
	int ng = 0, ml = p.halfBandwidth(), mu = p.halfBandwidth();
	int lrw = OdesolvLenrw(&model.neq, &ng, &jt, &ml, &mu);
	int liw = OdesolvLeniw(&model.neq);
	std::vector<double> rwork(static_cast<std::size_t>(lrw), 0.0);
	std::vector<int> iwork(static_cast<std::size_t>(liw), 0);
	iwork[ODESOLV_IW_ML - 1] = ml;
	iwork[ODESOLV_IW_MU - 1] = mu;
	iwork[ODESOLV_IW_MXSTEP - 1] = 1000000;
	double t = 0.0, tout = kTEnd, rtol = kTol, atol = kTol;
	int itol = 1, itask = 1, istate = 1, iopt = 1;
	OdesolvDlsodar(ourRhs, &model.neq, y.data(), &t, &tout, &itol, &rtol,
		&atol, &itask, &istate, &iopt, rwork.data(), &lrw, iwork.data(),
		&liw, ourJac, &jt, nullptr, &ng, nullptr);
	ok = istate == ODESOLV_ISTATE_CONTINUE;
	if (!ok) {
	    std::fprintf(stderr, "ISTATE %d: %s\n", istate,
		    binding.messageText());
	}
	out.steps = iwork[ODESOLV_IW_NST - 1];
	out.nfe = iwork[ODESOLV_IW_NFE - 1];
	out.nje = iwork[ODESOLV_IW_NJE - 1];
    }
    if (sparse != nullptr) {
	int info[ODESOLV_SPINFO_COUNT];
	OdesolvSparseQuery(&sparse, info);
	out.groups = info[ODESOLV_SPINFO_GROUPS - 1];
	out.factors = info[ODESOLV_SPINFO_FACTORS - 1];
	out.refactors = info[ODESOLV_SPINFO_REFACTORS - 1];
    }
    OdesolvSparseFree(&sparse);
    return ok;
}

/* ------------------------------------------------------------------------
 * CVODE: BDF, Newton, band or KLU.
 * ------------------------------------------------------------------------ */

#ifdef KIVRAN_BENCH_HAVE_CVODE_KLU
int
cvRhs(realtype, N_Vector y, N_Vector ydot, void *)
{
    gProblem->rhs(N_VGetArrayPointer(y), N_VGetArrayPointer(ydot));
    return 0;
}

/* The library zeroes the sparse matrix, pattern included, before a call. */
int
cvSparseJac(realtype, N_Vector y, N_Vector, SUNMatrix jac, void *, N_Vector,
	N_Vector, N_Vector)
{
    const Brusselator &p = *gProblem;
    sunindextype *colPtr = SUNSparseMatrix_IndexPointers(jac);
    sunindextype *rowInd = SUNSparseMatrix_IndexValues(jac);
    for (std::size_t j = 0; j < p.colPtr().size(); ++j) {
	colPtr[j] = p.colPtr()[j];
    }
    for (std::size_t k = 0; k < p.rowInd().size(); ++k) {
	rowInd[k] = p.rowInd()[k];
    }
    p.jacobian(N_VGetArrayPointer(y), SUNSparseMatrix_Data(jac));
    return 0;
}

/* Band storage: element (i, j) at column j's data + (i - j). */
std::vector<double> gJacScratch;
int
cvBandJac(realtype, N_Vector y, N_Vector, SUNMatrix jac, void *, N_Vector,
	N_Vector, N_Vector)
{
    const Brusselator &p = *gProblem;
    p.jacobian(N_VGetArrayPointer(y), gJacScratch.data());
    for (int j = 0; j < p.n(); ++j) {
	for (int q = p.colPtr()[static_cast<std::size_t>(j)];
		q < p.colPtr()[static_cast<std::size_t>(j) + 1]; ++q) {
	    const int i = p.rowInd()[static_cast<std::size_t>(q)];
	    SM_ELEMENT_B(jac, i, j) = gJacScratch[static_cast<std::size_t>(q)];
	}
    }
    return 0;
}

void
cvQuiet(int, const char *, const char *, char *, void *)
{
}

bool
solveCvode(bool band, std::vector<double> &y, Outcome &out)
{
    const Brusselator &p = *gProblem;
    SUNContext ctx;
    SUNContext_Create(nullptr, &ctx);
    const sunindextype n = p.n();
    N_Vector v = N_VNew_Serial(n, ctx);
    std::copy(y.begin(), y.end(), N_VGetArrayPointer(v));
    void *mem = CVodeCreate(CV_BDF, ctx);
    CVodeSetErrHandlerFn(mem, cvQuiet, nullptr);
    CVodeInit(mem, cvRhs, 0.0, v);
    CVodeSStolerances(mem, kTol, kTol);
    CVodeSetMaxNumSteps(mem, 1000000);
    SUNMatrix a;
    SUNLinearSolver ls;
    if (band) {
	const sunindextype w = p.halfBandwidth();
	gJacScratch.assign(static_cast<std::size_t>(p.nnz()), 0.0);
	a = SUNBandMatrix(n, w, w, ctx);
	ls = SUNLinSol_Band(v, a, ctx);
    } else {
	a = SUNSparseMatrix(n, n, p.nnz(), CSC_MAT, ctx);
	ls = SUNLinSol_KLU(v, a, ctx);
    }
    CVodeSetLinearSolver(mem, ls, a);
    CVodeSetJacFn(mem, band ? cvBandJac : cvSparseJac);
    realtype t = 0.0;
    const int flag = CVode(mem, kTEnd, v, &t, CV_NORMAL);
    long nst = 0, nfe = 0, nje = 0, nfels = 0;
    CVodeGetNumSteps(mem, &nst);
    CVodeGetNumRhsEvals(mem, &nfe);
    CVodeGetNumJacEvals(mem, &nje);
    CVodeGetNumLinRhsEvals(mem, &nfels);
    out.steps = nst;
    out.nfe = nfe + nfels;
    out.nje = nje;
    std::copy(N_VGetArrayPointer(v), N_VGetArrayPointer(v) + n, y.begin());
    CVodeFree(&mem);
    SUNLinSolFree(ls);
    SUNMatDestroy(a);
    N_VDestroy(v);
    SUNContext_Free(&ctx);
    return flag >= 0;
}
#endif

/* ------------------------------------------------------------------------
 * One configuration per child process.
 * ------------------------------------------------------------------------ */

enum class Solver {
    OursDense,		/* JT 2 */
    OursBand,		/* JT 5 */
    OursSparse,		/* JT 6 */
    OursSparseDq,	/* JT 7 */
    CvodeBand,
    CvodeKlu
};

const char *
solverName(Solver s)
{
    switch (s) {
    case Solver::OursDense: return "ours JT 2 (dense DQ)";
    case Solver::OursBand: return "ours JT 5 (band DQ)";
    case Solver::OursSparse: return "ours JT 6 (sparse, exact J)";
    case Solver::OursSparseDq: return "ours JT 7 (sparse, grouped DQ)";
    case Solver::CvodeBand: return "CVODE band (exact J)";
    case Solver::CvodeKlu: return "CVODE KLU (exact sparse J)";
    }
    return "?";
}

bool
available(Solver s)
{
#ifdef KIVRAN_BENCH_HAVE_CVODE_KLU
    (void)s;
    return true;
#else
    return s != Solver::CvodeBand && s != Solver::CvodeKlu;
#endif
}

bool
solveOnce(Solver s, std::vector<double> &y, Outcome &out)
{
    switch (s) {
    case Solver::OursDense: return solveOurs(ODESOLV_JT_FULL_DQ, y, out);
    case Solver::OursBand: return solveOurs(ODESOLV_JT_BAND_DQ, y, out);
    case Solver::OursSparse: return solveOurs(ODESOLV_JT_SPARSE_USER, y, out);
    case Solver::OursSparseDq: return solveOurs(ODESOLV_JT_SPARSE_DQ, y, out);
#ifdef KIVRAN_BENCH_HAVE_CVODE_KLU
    case Solver::CvodeBand: return solveCvode(true, y, out);
    case Solver::CvodeKlu: return solveCvode(false, y, out);
#else
    case Solver::CvodeBand:
    case Solver::CvodeKlu:
	return false;
#endif
    }
    return false;
}

/* Runs REPS solves in a child; Y receives the solution at t = 10. */
Outcome
measure(const Brusselator &p, Solver s, int reps, std::vector<double> &y)
{
    Outcome out{};
    int fds[2];
    if (pipe(fds) != 0) {
	return out;
    }
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
	close(fds[0]);
	gProblem = &p;
	Outcome o{};
	o.ok = true;
	o.seconds = 1e300;
	std::vector<double> yy;
	for (int r = 0; r < reps && o.ok; ++r) {
	    yy = p.start();
	    const auto t0 = std::chrono::steady_clock::now();
	    o.ok = solveOnce(s, yy, o);
	    const std::chrono::duration<double> dt =
		    std::chrono::steady_clock::now() - t0;
	    o.seconds = std::min(o.seconds, dt.count());
	}
	struct rusage ru;
	getrusage(RUSAGE_SELF, &ru);
	o.peakKb = ru.ru_maxrss;
	ssize_t w = write(fds[1], &o, sizeof o);
	w += write(fds[1], yy.data(), yy.size() * sizeof(double));
	(void)w;
	_exit(0);
    }
    close(fds[1]);
    y.assign(static_cast<std::size_t>(p.n()), 0.0);
    bool got = read(fds[0], &out, sizeof out) == static_cast<ssize_t>(sizeof out);
    std::size_t want = y.size() * sizeof(double), have = 0;
    char *dst = reinterpret_cast<char *>(y.data());
    while (got && have < want) {
	const ssize_t r = read(fds[0], dst + have, want - have);
	if (r <= 0) {
	    got = false;
	    break;
	}
	have += static_cast<std::size_t>(r);
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    out.ok = out.ok && got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return out;
}

double
maxDifference(const std::vector<double> &a, const std::vector<double> &b)
{
    double d = 0.0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
	d = std::max(d, std::fabs(a[i] - b[i]));
    }
    return d;
}

std::string
timeText(double s)
{
    char buf[32];
    if (s < 1.0) {
	std::snprintf(buf, sizeof buf, "%.3g ms", s * 1e3);
    } else {
	std::snprintf(buf, sizeof buf, "%.3g s", s);
    }
    return buf;
}

/* One table row per solver for one problem; the reference is our JT 6. */
void
table(const char *title, const Brusselator &p, const std::vector<Solver> &solvers,
	int reps)
{
    std::printf("\n%s: %d equations, %d non-zeros, half-bandwidth %d\n\n",
	    title, p.n(), p.nnz(), p.halfBandwidth());
    std::printf("| solver | time | steps | f evals | Jacobians | peak RSS | max |y - y(JT 6)| |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    std::vector<double> reference, y;
    measure(p, Solver::OursSparse, 1, reference);
    for (Solver s : solvers) {
	if (!available(s)) {
	    continue;
	}
	const Outcome o = measure(p, s, reps, y);
	if (!o.ok) {
	    std::printf("| %s | failed | | | | | |\n", solverName(s));
	    continue;
	}
	std::string name = solverName(s);
	if (o.groups > 0) {
	    name += ", " + std::to_string(o.groups) + " groups, "
		    + std::to_string(o.factors) + " + "
		    + std::to_string(o.refactors) + " refactored";
	}
	std::printf("| %s | %s | %ld | %ld | %ld | %.1f MB | %.1e |\n",
		name.c_str(), timeText(o.seconds).c_str(), o.steps, o.nfe,
		o.nje, static_cast<double>(o.peakKb) / 1024.0,
		maxDifference(y, reference));
    }
    std::fflush(stdout);
}

void
oneDimensional()
{
    for (int eq : {200, 2000, 6000}) {
	Brusselator p(1, eq / 2, true);
	const std::string title = "1-D Brusselator, interleaved";
	table(title.c_str(), p, {Solver::OursBand, Solver::OursSparse,
		Solver::OursSparseDq, Solver::CvodeBand, Solver::CvodeKlu},
		eq <= 2000 ? 5 : 3);
    }
}

void
twoDimensional()
{
    for (int grid : {64, 128}) {
	for (bool interleaved : {true, false}) {
	    Brusselator p(2, grid, interleaved);
	    const std::string title = "2-D Brusselator " + std::to_string(grid)
		    + " x " + std::to_string(grid)
		    + (interleaved ? ", interleaved" : ", u then v");
	    table(title.c_str(), p, {Solver::OursSparse, Solver::OursSparseDq,
		    Solver::CvodeKlu}, grid == 64 ? 2 : 1);
	}
    }
}

/* Where dense, band and sparse cross over: by size on the 1-D problem
 * (half-bandwidth 2), by band width on the 2-D one (2G). */
void
crossover()
{
    std::printf("\nCrossover by size, 1-D Brusselator interleaved (half-bandwidth 2):\n\n");
    std::printf("| equations | dense JT 2 | band JT 5 | sparse JT 6 | sparse JT 7 |\n");
    std::printf("|---|---|---|---|---|\n");
    for (int eq : {10, 20, 40, 80, 160, 320}) {
	Brusselator p(1, eq / 2, true);
	std::vector<double> y;
	std::printf("| %d", eq);
	for (Solver s : {Solver::OursDense, Solver::OursBand, Solver::OursSparse,
		Solver::OursSparseDq}) {
	    const Outcome o = measure(p, s, eq <= 80 ? 20 : 5, y);
	    std::printf(" | %s", o.ok ? timeText(o.seconds).c_str() : "failed");
	}
	std::printf(" |\n");
	std::fflush(stdout);
    }
    std::printf("\nCrossover by band width, 2-D Brusselator interleaved on a G x G grid (half-bandwidth 2G):\n\n");
    std::printf("| G | equations | half-bandwidth | dense JT 2 | band JT 5 | sparse JT 6 | sparse JT 7 |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (int grid : {4, 6, 8, 12, 16, 24, 32}) {
	Brusselator p(2, grid, true);
	std::vector<double> y;
	std::printf("| %d | %d | %d", grid, p.n(), p.halfBandwidth());
	for (Solver s : {Solver::OursDense, Solver::OursBand, Solver::OursSparse,
		Solver::OursSparseDq}) {
	    if (s == Solver::OursDense && p.n() > 1200) {
		std::printf(" | -");
		continue;
	    }
	    const Outcome o = measure(p, s, grid <= 12 ? 5 : 2, y);
	    std::printf(" | %s", o.ok ? timeText(o.seconds).c_str() : "failed");
	}
	std::printf(" |\n");
	std::fflush(stdout);
    }
}

}   /* namespace */

int
main(int argc, char **argv)
{
    std::vector<std::string> tables(argv + 1, argv + argc);
    if (tables.empty()) {
	tables = {"1d", "2d", "cross"};
    }
    for (const std::string &t : tables) {
	if (t == "1d") {
	    oneDimensional();
	} else if (t == "2d") {
	    twoDimensional();
	} else if (t == "cross") {
	    crossover();
	} else {
	    std::fprintf(stderr, "usage: %s ?1d? ?2d? ?cross?\n", argv[0]);
	    return 2;
	}
    }
    return 0;
}
