/*
 * integrator.h --
 *
 *	The C interface of the Kivran integrator: a variable-order,
 *	variable-step solver for stiff and non-stiff systems of ordinary
 *	differential equations in Nordsieck form, with automatic switching
 *	between the Adams and BDF families and root finding.  The codes of
 *	the driver's arguments and the positions in its work arrays, the
 *	callbacks, the three state blocks and their thread-data keys, the
 *	package entry, the driver and the routines under it, and the message
 *	recorder.
 *
 *	Every routine takes its arguments by address (scalars included), in
 *	the integrator's calling convention, and reports through status
 *	arguments and the three state blocks.  Arrays are addressed by
 *	1-based positions in the descriptions; in C they are ordinary
 *	pointers to their first element.  Matrices are column-major.
 *
 *	The integrator finds its state blocks and its message object through
 *	per-thread slots of the Tcl library (Tcl_GetThreadData under the keys
 *	below).  A native caller therefore needs an interpreter whose stubs
 *	table the library has bound (call Kivran_Init once), and must bind the
 *	slots around each call; see doc/native.md and the C++ helper
 *	kivran::ScopedBinding (kivran/scoped_binding.hpp).
 */

#ifndef KIVRAN_INTEGRATOR_H
#define KIVRAN_INTEGRATOR_H

#include <tcl.h>

#include "kivran/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * ------------------------------------------------------------------------
 * Codes of the driver's arguments.
 * ------------------------------------------------------------------------
 */

enum {
    ODESOLV_ISTATE_START = 1,		/* first call / TOUT == T on return */
    ODESOLV_ISTATE_CONTINUE = 2,	/* continue / task done on return */
    ODESOLV_ISTATE_CHANGED = 3,		/* continue with changed inputs / root found */
    ODESOLV_ISTATE_EXCESS_WORK = -1,
    ODESOLV_ISTATE_EXCESS_ACCURACY = -2,
    ODESOLV_ISTATE_ILLEGAL_INPUT = -3,
    ODESOLV_ISTATE_ERROR_TEST = -4,
    ODESOLV_ISTATE_CONVERGENCE = -5,
    ODESOLV_ISTATE_ZERO_WEIGHT = -6,
    ODESOLV_ISTATE_WORK_SHORT = -7
};

enum {
    ODESOLV_ITASK_NORMAL = 1,		/* step past TOUT, interpolate at TOUT */
    ODESOLV_ITASK_ONE_STEP = 2,
    ODESOLV_ITASK_OVERSHOOT = 3,	/* stop at the first TCUR at or past TOUT */
    ODESOLV_ITASK_NORMAL_TCRIT = 4,	/* as 1, never past TCRIT = RWORK(1) */
    ODESOLV_ITASK_ONE_STEP_TCRIT = 5	/* as 2, never past TCRIT = RWORK(1) */
};

enum {
    ODESOLV_JT_FULL_USER = 1,
    ODESOLV_JT_FULL_DQ = 2,
    ODESOLV_JT_BAND_USER = 4,
    ODESOLV_JT_BAND_DQ = 5,
    ODESOLV_JT_SPARSE_USER = 6,		/* sparse, JAC fills the pattern's values */
    ODESOLV_JT_SPARSE_DQ = 7		/* sparse, grouped difference quotients */
};

/*
 * Codes of the step, coefficient and root routines: METHOD (also MUSED,
 * IWORK(19), IWORK(20) and the METHOD argument of OdesolvDcfode),
 * STARTMODE and STEPRESULT of OdesolvDstoda, JOB and ROOTCHECKRESULT of
 * OdesolvDrcheck, SEARCHFLAG of OdesolvDroots.
 */
enum {
    ODESOLV_METHOD_ADAMS = 1,		/* non-stiff, functional iteration */
    ODESOLV_METHOD_BDF = 2		/* stiff, Newton iteration */
};

enum {
    ODESOLV_START_CONTINUE = 1,		/* go on with H, order and method */
    ODESOLV_START_PROBLEM = 0,		/* first step of a problem */
    ODESOLV_START_CHANGED = -1,		/* inputs or method changed */
    ODESOLV_START_NEW_H = -2		/* only H changed */
};

enum {
    ODESOLV_STEP_OK = 0,
    ODESOLV_STEP_ERROR_TEST = -1,	/* error test failed repeatedly or at HMIN */
    ODESOLV_STEP_CONVERGENCE = -2,	/* corrector failed repeatedly or at HMIN */
    ODESOLV_STEP_MATRIX = -3		/* a matrix routine cannot go on */
};

enum {
    ODESOLV_ROOTJOB_START = 1,		/* start of a problem */
    ODESOLV_ROOTJOB_CALL = 2,		/* start of a later driver call */
    ODESOLV_ROOTJOB_STEP = 3,		/* after a successful step */
    ODESOLV_ROOTCHECK_NONE = 0,
    ODESOLV_ROOTCHECK_FOUND = 1,
    ODESOLV_ROOTCHECK_AT_START = -1	/* zero at the start and staying zero */
};

enum {
    ODESOLV_SEARCH_BEGIN = 0,		/* first call of a search */
    ODESOLV_SEARCH_EVALUATE = 1,	/* evaluate g at X, call again */
    ODESOLV_SEARCH_ROOT = 2,		/* root at X, located */
    ODESOLV_SEARCH_ZERO_AT_END = 3,	/* no sign change, a zero at X = X1 */
    ODESOLV_SEARCH_NO_ROOT = 4
};

/* 1-based positions of the optional inputs and outputs in RWORK. */
enum {
    ODESOLV_RW_TCRIT = 1,
    ODESOLV_RW_H0 = 5,
    ODESOLV_RW_HMAX = 6,
    ODESOLV_RW_HMIN = 7,
    ODESOLV_RW_HU = 11,
    ODESOLV_RW_HCUR = 12,
    ODESOLV_RW_TCUR = 13,
    ODESOLV_RW_TOLSF = 14,
    ODESOLV_RW_TSW = 15
};

/* 1-based positions of the optional inputs and outputs in IWORK. */
enum {
    ODESOLV_IW_ML = 1,
    ODESOLV_IW_MU = 2,
    ODESOLV_IW_IXPR = 5,
    ODESOLV_IW_MXSTEP = 6,
    ODESOLV_IW_MXHNIL = 7,
    ODESOLV_IW_MXORDN = 8,
    ODESOLV_IW_MXORDS = 9,
    ODESOLV_IW_NGE = 10,
    ODESOLV_IW_NST = 11,
    ODESOLV_IW_NFE = 12,
    ODESOLV_IW_NJE = 13,
    ODESOLV_IW_NQU = 14,
    ODESOLV_IW_NQCUR = 15,
    ODESOLV_IW_IMXER = 16,
    ODESOLV_IW_LENRW = 17,
    ODESOLV_IW_LENIW = 18,
    ODESOLV_IW_MUSED = 19,
    ODESOLV_IW_MCUR = 20
};

/*
 * ------------------------------------------------------------------------
 * Callbacks.  Every argument by address; there is no failure return: a
 * callback that cannot deliver leaves the integrator by a non-local exit.
 * ------------------------------------------------------------------------
 */

/* F: YDOT(1..NEQ(1)) := f(T, Y). */
typedef void OdesolvDerivProc(int *NEQ, double *T, double *Y, double *YDOT);

/*
 * JAC: JACOUT(i, j) := df(i)/dy(j) (full, JACLEAD rows), band storage
 * (JT 4), or for JT 6 the NNZ values of the sparse pattern, in the order
 * of the COLPTR and ROWIND given to OdesolvSparseCreate (*JACLEAD is NNZ,
 * ML and MU point to 0).  JACOUT is zeroed before every call.
 */
typedef void OdesolvJacProc(int *NEQ, double *T, double *Y, int *ML, int *MU,
	double *JACOUT, int *JACLEAD);

/* G: GVALS(1..NG) := g(T, Y). */
typedef void OdesolvRootProc(int *NEQ, double *T, double *Y, int *NG,
	double *GVALS);

/* Iteration-matrix formation and solve, passed to the step routine. */
typedef int OdesolvMatFormProc(int *NEQ, double *Y, double *NORDSIECK,
	int *YHLEAD, double *EWT, double *FSCRATCH, double *SAVEDF,
	double *ITERMATRIX, int *PIVOTS, OdesolvDerivProc *F,
	OdesolvJacProc *JAC);
typedef int OdesolvMatSolveProc(double *ITERMATRIX, int *PIVOTS, double *RHS,
	double *SPARE);

/*
 * ------------------------------------------------------------------------
 * State blocks.  Doubles followed by 32-bit integers, in exactly this
 * order and with nothing else in them.  Their storage sizes are those
 * below (the compiler pads the records to a multiple of 8 bytes).
 * ------------------------------------------------------------------------
 */

#define ODESOLV_DLS001_SIZE 1892
#define ODESOLV_DLSA01_SIZE 212
#define ODESOLV_DLSR01_SIZE 76

/* "dls001_": the main integrator state. */
typedef struct IntegratorState {
    /* Reals. */
    double CONVCOEF;		/* constant of the corrector convergence test */
    double CONVRATE;		/* estimated corrector convergence rate */
    double LCOEF[13];		/* l(0)..l(12) of the current method/order */
    double LCOEFTAB[13 * 12];	/* corrector coefficients, column q = order q */
    double HPREV;		/* H at the step routine's last return */
    double RATIOMAX;		/* largest factor of the next H increase */
    double TESTCOEFTAB[3 * 12];	/* error-test constants, column q = order q */
    double JACCHANGEMAX;	/* relative change of H*l0 forcing a new matrix */
    double LZERO;		/* l(0) at the last update of JACRATIO */
    double H;			/* signed step size to be attempted next */
    double HMIN;		/* minimum |H| (0: none) */
    double HMAXINV;		/* 1/HMAX (0: no maximum) */
    double HU;			/* step size of the last successful step */
    double JACRATIO;		/* H*l0 now over H*l0 of the iteration matrix */
    double TCUR;		/* independent variable reached */
    double UNITROUND;		/* unit roundoff */
    /* Integers. */
    int INITDONE;		/* 1 after the first successful step */
    int MXSTEP;			/* largest number of steps per call */
    int MXHNIL;			/* largest number of T + H = T warnings */
    int HNILCOUNT;		/* T + H = T occurrences in this problem */
    int NSTCALLSTART;		/* NST at the start of the current call */
    int YHLEAD;			/* leading dimension of the Nordsieck array */
    int STEPSTOCHANGE;		/* steps before an order/step change */
    int JACUPDATE;		/* form the iteration matrix at next corrector */
    int NCOEFMAX;		/* MAXORDER + 1 */
    int SPARESLOT;		/* unused, keeps the layout */
    int NQTIMESYHLEAD;		/* NQCUR * YHLEAD */
    int NSTLASTJAC;		/* NST when the matrix was last formed */
    int CONVFAILFLAG;		/* code of the last convergence failure */
    int JACERROR;		/* 0 ok, 1 singular iteration matrix */
    int SOLVEERROR;		/* 0 ok, 1 failure of the linear solve */
    int JACCURRENT;		/* 1 when the matrix was formed this attempt */
    int STARTMODE;		/* start instruction for the step routine */
    int STEPRESULT;		/* outcome of the last step call */
    int NCOEF;			/* NQCUR + 1 */
    int OFFNORDSIECK;		/* position of NORDSIECK in RWORK */
    int OFFEWT;			/* position of EWT in RWORK */
    int OFFCORRACC;		/* position of CORRACC in RWORK */
    int OFFSAVEDF;		/* position of SAVEDF in RWORK */
    int OFFITERMATRIX;		/* position of ITERMATRIX in RWORK */
    int OFFPIVOTS;		/* position of the integer area in IWORK (1) */
    int METHOD;			/* 1 Adams, 2 BDF, for the next step */
    int ITERKIND;		/* 0 functional, else the Newton kind (JT) */
    int MAXORDER;		/* largest order of the current method */
    int MAXCORRITER;		/* corrector iterations per attempt (3) */
    int MAXSTEPSJAC;		/* steps between matrix updates (20) */
    int MAXCONVFAIL;		/* convergence failures per step (10) */
    int NEQCUR;			/* current number of equations */
    int NQCUR;			/* current order */
    int NST;			/* steps taken */
    int NFE;			/* F evaluations */
    int NJE;			/* Jacobian evaluations */
    int NQU;			/* order of the last successful step */
} IntegratorState;

/* "dlsa01_": method-switching state. */
typedef struct SwitchingState {
    /* Reals. */
    double TSW;			/* independent variable at the last switch */
    double STIFFCOEFADAMS[12];	/* stiffness-test coefficients, Adams 1..12 */
    double STIFFCOEFBDF[5];	/* stiffness-test coefficients, BDF 1..5 */
    double JACNORMEST;		/* current Lipschitz estimate */
    double JACNORMLAST;		/* last non-zero JACNORMEST */
    double SWITCHRATIO;		/* step-size advantage needed to switch */
    double JACNORM;		/* weighted Jacobian norm of the last matrix */
    /* Integers. */
    int RWORKSHORT;		/* 0 long enough, 2 current method only, 1 switched */
    int IWORKSHORT;		/* the same for IWORK */
    int IXPR;			/* 1: record a message at each switch */
    int SWITCHCOUNT;		/* steps before the switch test */
    int SWITCHFLAG;		/* 1: last Adams rescale cut by stability */
    int JTSAVED;		/* JT of the last call with ISTATE 1 or 3 */
    int MUSED;			/* method of the last successful step */
    int MXORDN;			/* largest Adams order */
    int MXORDS;			/* largest BDF order */
} SwitchingState;

/* "dlsr01_": root-finding state. */
typedef struct RootState {
    /* Reals. */
    double SECANTALPHA;		/* Illinois weight of the left-end value */
    double ROOTTRIAL;		/* last trial abscissa */
    double TLEFT;		/* left end of the search; the root after one */
    double TLASTRETURN;		/* T at the driver's last return */
    double TOUTSAVED;		/* TOUT as last recorded by the driver */
    /* Integers. */
    int OFFGLEFT;		/* position of GLEFT in RWORK (21) */
    int OFFGRIGHT;		/* position of GRIGHT in RWORK */
    int OFFGTRIAL;		/* position of GTRIAL in RWORK */
    int ROOTCOMP;		/* function driving the secant iteration */
    int ROOTLASTEND;		/* 1 right end moved last, 0 left end */
    int ROOTFOUND;		/* 1 when the last return was at a root */
    int ITASKSAVED;		/* ITASK of the current call */
    int NGSAVED;		/* NG of the last call with ISTATE 1 or 3 */
    int NGE;			/* G evaluations */
} RootState;

/* Per-thread slots: each holds one pointer (block or message object). */
KIVRAN_EXPORT extern Tcl_ThreadDataKey Odesolvdls001_Key;
KIVRAN_EXPORT extern Tcl_ThreadDataKey Odesolvdlsa01_Key;
KIVRAN_EXPORT extern Tcl_ThreadDataKey Odesolvdlsr01_Key;
KIVRAN_EXPORT extern Tcl_ThreadDataKey OdesolvXerrwd_Key;
/* The sparse pattern record of JT 6 and 7 (null when none is bound). */
KIVRAN_EXPORT extern Tcl_ThreadDataKey OdesolvSparse_Key;

/*
 * ------------------------------------------------------------------------
 * Sparse iteration matrix (JT 6 and 7).  The pattern of the Jacobian, in
 * compressed-column form, 0-based: column j (0 .. NEQ-1) holds the rows
 * ROWIND(COLPTR(j)) .. ROWIND(COLPTR(j+1)-1), strictly increasing;
 * COLPTR(0) = 0 and COLPTR(NEQ) = NNZ.  The record made from it holds the
 * iteration matrix (the pattern plus any missing diagonal), its symbolic
 * analysis by the sparse direct solver (a fill-reducing ordering, computed
 * once), the numeric factors, and the column groups of the
 * difference-quotient Jacobian (structurally independent columns, by a
 * greedy colouring, computed once).  Creating it allocates; the driver
 * allocates nothing beyond the solver's own factors.  The caller owns the
 * record and binds it to the thread's slot OdesolvSparse_Key around every
 * driver call that uses JT 6 or 7 (kivran::ScopedBinding takes it as its
 * last argument).  One record serves one problem at a time.
 * ------------------------------------------------------------------------
 */

typedef struct OdesolvSparse OdesolvSparse;

/* Results of OdesolvSparseCreate (0 success). */
enum {
    ODESOLV_SPARSE_OK = 0,
    ODESOLV_SPARSE_BAD_SIZE = 1,	/* NEQ < 1 or NNZ < 0 */
    ODESOLV_SPARSE_BAD_PATTERN = 2,	/* COLPTR or ROWIND malformed */
    ODESOLV_SPARSE_NO_MEMORY = 3,
    ODESOLV_SPARSE_ANALYSIS = 4		/* the solver's analysis failed */
};

/* Positions (1-based) in the INFO array of OdesolvSparseQuery. */
enum {
    ODESOLV_SPINFO_NEQ = 1,		/* number of equations */
    ODESOLV_SPINFO_NNZ = 2,		/* entries of the given pattern */
    ODESOLV_SPINFO_NNZITER = 3,		/* entries of the iteration matrix */
    ODESOLV_SPINFO_GROUPS = 4,		/* column groups of the quotients */
    ODESOLV_SPINFO_FACTORS = 5,		/* full factorisations so far */
    ODESOLV_SPINFO_REFACTORS = 6,	/* refactorisations so far */
    ODESOLV_SPINFO_LUNZ = 7,		/* entries of L + U, last factors */
    ODESOLV_SPINFO_COUNT = 7
};

/*
 * ------------------------------------------------------------------------
 * Package entry.
 * ------------------------------------------------------------------------
 */

KIVRAN_EXPORT int Kivran_Init(Tcl_Interp *interp);

/*
 * ------------------------------------------------------------------------
 * Driver and state blocks.
 * ------------------------------------------------------------------------
 */

KIVRAN_EXPORT int OdesolvDlsodar(OdesolvDerivProc *F, int *NEQ, double *Y,
	double *T, double *TOUT, int *ITOL, double *RTOL, double *ATOL,
	int *ITASK, int *ISTATE, int *IOPT, double *RWORK, int *LRW,
	int *IWORK, int *LIW, OdesolvJacProc *JAC, int *JT,
	OdesolvRootProc *G, int *NG, int *ROOTFLAGS);

KIVRAN_EXPORT void *OdesolvGetCommon(const char *NAME, Tcl_ThreadDataKey *KEY,
	const int *SIZE);

/*
 * Work-array lengths for both methods at the default maximum orders: LRW
 * for NEQ, NG, JT and (JT 4 and 5 only) ML, MU; LIW for NEQ.  0 when the
 * driver would refuse the inputs or the length does not fit an int.  For
 * JT 6 and 7 the matrix lives in the sparse record, so RWORK holds no
 * matrix area.
 */
KIVRAN_EXPORT int OdesolvLenrw(const int *NEQ, const int *NG, const int *JT,
	const int *ML, const int *MU);
KIVRAN_EXPORT int OdesolvLeniw(const int *NEQ);

/*
 * The sparse pattern record: *SPARSE := a new record (null on failure);
 * returns an ODESOLV_SPARSE_ code.  Free releases it and sets *SPARSE to
 * null (a null record is accepted).  Query fills INFO(1 ..
 * ODESOLV_SPINFO_COUNT); returns 0, or 1 for a null record.
 */
KIVRAN_EXPORT int OdesolvSparseCreate(const int *NEQ, const int *NNZ,
	const int *COLPTR, const int *ROWIND, OdesolvSparse **SPARSE);
KIVRAN_EXPORT int OdesolvSparseFree(OdesolvSparse **SPARSE);
KIVRAN_EXPORT int OdesolvSparseQuery(OdesolvSparse *const *SPARSE, int *INFO);

/* REALSAVE: 245 doubles; INTSAVE: 55 integers; JOB 2 restores, else saves. */
KIVRAN_EXPORT int OdesolvDsrcar(double *REALSAVE, int *INTSAVE, int *JOB);

/*
 * ------------------------------------------------------------------------
 * Step engine.
 * ------------------------------------------------------------------------
 */

KIVRAN_EXPORT int OdesolvDstoda(int *NEQ, double *Y, double *NORDSIECK,
	int *YHLEAD, double *NORDSIECKFLAT, double *EWT, double *SAVEDF,
	double *CORRACC, double *ITERMATRIX, int *PIVOTS, OdesolvDerivProc *F,
	OdesolvJacProc *JAC, OdesolvMatFormProc *MATFORM,
	OdesolvMatSolveProc *MATSOLVE);

KIVRAN_EXPORT int OdesolvDprja(int *NEQ, double *Y, double *NORDSIECK,
	int *YHLEAD, double *EWT, double *FSCRATCH, double *SAVEDF,
	double *ITERMATRIX, int *PIVOTS, OdesolvDerivProc *F,
	OdesolvJacProc *JAC);

KIVRAN_EXPORT int OdesolvDsolsy(double *ITERMATRIX, int *PIVOTS, double *RHS,
	double *SPARE);

KIVRAN_EXPORT int OdesolvDcfode(const int *METHOD, double *LCOEFTAB,
	double *TESTCOEFTAB);

/*
 * ------------------------------------------------------------------------
 * Solution access and root finding.
 * ------------------------------------------------------------------------
 */

KIVRAN_EXPORT int OdesolvDewset(const int *N, const int *ITOL,
	const double *RTOL, const double *ATOL, const double *YCUR,
	double *EWT);
KIVRAN_EXPORT double OdesolvDmmorm(const int *N, const double *V,
	const double *W);
KIVRAN_EXPORT double OdesolvDfnorm(const int *N, const double *A,
	const double *W);
KIVRAN_EXPORT double OdesolvDbnorm(const int *N, const double *A,
	const int *NRA, const int *ML, const int *MU, const double *W);

KIVRAN_EXPORT int OdesolvDintdy(const double *T, const int *K,
	const double *NORDSIECK, const int *YHLEAD, double *DERIV,
	int *IFLAG);

KIVRAN_EXPORT int OdesolvDrcheck(const int *JOB, OdesolvRootProc *G, int *NEQ,
	double *Y, double *NORDSIECK, int *YHLEAD, double *GLEFT,
	double *GRIGHT, double *GTRIAL, int *ROOTFLAGS, int *ROOTCHECKRESULT);

KIVRAN_EXPORT int OdesolvDroots(const int *NG, const double *ROOTTOL,
	int *SEARCHFLAG, double *X0, double *X1, double *GLEFT,
	double *GRIGHT, double *GTRIAL, double *X, int *ROOTFLAGS);

/*
 * ------------------------------------------------------------------------
 * Message recorder.  DESTLEN, SRCLEN and FIELDWIDTH are passed by value.
 * ------------------------------------------------------------------------
 */

KIVRAN_EXPORT void OdesolvS_copy(char *DEST, const char *SRC, int DESTLEN,
	int SRCLEN);
KIVRAN_EXPORT int OdesolvXerrwd(const char *MSGFIELD, const int *TEXTLEN,
	const int *MSGNO, const int *SEVERITY, const int *NINT, const int *I1,
	const int *I2, const int *NREAL, const double *R1, const double *R2,
	int FIELDWIDTH);

#ifdef __cplusplus
}   /* extern "C" */
#endif

#endif /* KIVRAN_INTEGRATOR_H */
