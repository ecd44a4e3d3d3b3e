/*
 * dlsodar_setup.cpp --
 *
 *	The driver's work before the first step of a call: the entry checks
 *	made on every call, and on a call that starts a problem (ISTATE 1) or
 *	changes its inputs (ISTATE 3) the checks of the arguments, the
 *	optional inputs, the layout of the work arrays, the tolerance checks
 *	and, on a first call, the initialisation of the problem with the
 *	choice of the first step size and the root check at the start.
 *
 *	Values are stored into the state blocks before they are tested, so a
 *	refused call leaves the blocks as far as its checks had come.  Every
 *	refusal records its message and sets ISTATE -3 without writing any
 *	optional output.
 */

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "blocks.h"
#include "dlsodar_internal.h"
#include "jacobian_kind.h"
#include "layout.h"
#include "messages.h"
#include "sparse.h"
#include "kivran/views.hpp"

namespace kivran {
namespace driver {

namespace {

/* A 64-bit length or position as the driver's 32-bit fields hold it. */
int
clampToInt(std::int64_t v)
{
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

/* Refuses the call with message Id and returns Flow::Returned. */
template <MessageId Id, typename... Values>
Flow
refuseWith(DriverCall &c, Values... values)
{
    recordMessage<Id>(values...);
    refuse(c);
    return Flow::Returned;
}

/*
 * A sparse kind needs the thread's sparse slot to hold a record for the
 * NEQCUR equations of the call (messages 44, 45).  Returns false when
 * refused.
 */
bool
sparseRecordFits(DriverCall &c, int kind)
{
    const OdesolvSparse *sp = sparse::current();
    if (sp == nullptr) {
	refuseWith<MessageId::SparseNotBound>(c, kind);
	return false;
    }
    if (sp->n != c.is->NEQCUR) {
	refuseWith<MessageId::SparseSizeDiffers>(c, sp->n, c.is->NEQCUR);
	return false;
    }
    return true;
}

/*
 * Number of equations, the codes ITOL, IOPT, JT, the half-bandwidths, the
 * sparse record and the number of root functions.  Sets NEQCUR, JTSAVED
 * and NGSAVED; keeps ML and MU in the call record.
 */
Flow
checkArguments(DriverCall &c)
{
    IntegratorState *is = c.is;
    RootState *rs = c.rs;
    const bool first = (c.startIstate == ODESOLV_ISTATE_START);

    if (c.neqIn < 1) {
	return refuseWith<MessageId::NeqBelowOne>(c, c.neqIn);
    }
    if (!first && c.neqIn > is->NEQCUR) {
	return refuseWith<MessageId::NeqIncreased>(c, is->NEQCUR, c.neqIn);
    }
    is->NEQCUR = c.neqIn;

    if (c.itol < 1 || c.itol > 4) {
	return refuseWith<MessageId::ItolIllegal>(c, c.itol);
    }
    if (c.iopt < 0 || c.iopt > 1) {
	return refuseWith<MessageId::IoptIllegal>(c, c.iopt);
    }
    if (!isMatrixKind(c.jt)) {
	return refuseWith<MessageId::JtIllegal>(c, c.jt);
    }
    c.ss->JTSAVED = c.jt;

    if (isSparseKind(c.jt) && !sparseRecordFits(c, c.jt)) {
	return Flow::Returned;
    }
    if (isBandKind(c.jt)) {
	c.ml = c.iwork.get(ODESOLV_IW_ML);
	c.mu = c.iwork.get(ODESOLV_IW_MU);
	if (c.ml < 0 || c.ml >= is->NEQCUR) {
	    return refuseWith<MessageId::MlIllegal>(c, c.ml, c.neqIn);
	}
	if (c.mu < 0 || c.mu >= is->NEQCUR) {
	    return refuseWith<MessageId::MuIllegal>(c, c.mu, c.neqIn);
	}
    }

    if (c.ng < 0) {
	return refuseWith<MessageId::NgNegative>(c, c.ng);
    }
    /* The number of root functions may change only right after a root. */
    if (!first && rs->ROOTFOUND == 0 && c.ng != rs->NGSAVED) {
	return refuseWith<MessageId::NgChanged>(c, rs->NGSAVED, c.ng);
    }
    rs->NGSAVED = c.ng;
    return Flow::Proceed;
}

/*
 * A maximum order as given: negative is refused by the caller, 0 means
 * "as high as the method allows", anything above the method's limit acts
 * as that limit.
 */
int
cappedOrder(int given, int limit)
{
    int order = (given == 0) ? kUnsetMaxOrder : given;
    return order < limit ? order : limit;
}

/*
 * The optional inputs: defaults for IOPT 0, else the values of RWORK and
 * IWORK in a fixed order, each stored before it is tested.  They are read
 * before the lengths are checked: a position beyond an array shorter than
 * its 20 header positions reads as 0, the default, and the length check
 * then refuses the call (message 17 or 18) without any access outside the
 * caller's array.  H0 and the
 * maximum orders are taken on a first call only.  Sets IXPR, MXSTEP,
 * MXHNIL, HMIN, HMAXINV and, on a first call, MXORDN, MXORDS and H0.
 */
Flow
readOptionalInputs(DriverCall &c)
{
    IntegratorState *is = c.is;
    SwitchingState *ss = c.ss;
    const bool first = (c.startIstate == ODESOLV_ISTATE_START);

    if (c.iopt == 0) {
	ss->IXPR = 0;
	is->MXSTEP = kDefaultMxstep;
	is->MXHNIL = kDefaultMxhnil;
	is->HMIN = 0.0;
	is->HMAXINV = 0.0;
	if (first) {
	    c.h0 = 0.0;
	    ss->MXORDN = kMaxOrderAdams;
	    ss->MXORDS = kMaxOrderBdf;
	}
	return Flow::Proceed;
    }

    ss->IXPR = c.iwork.get(ODESOLV_IW_IXPR);
    if (ss->IXPR < 0 || ss->IXPR > 1) {
	return refuseWith<MessageId::IxprIllegal>(c, ss->IXPR);
    }
    is->MXSTEP = c.iwork.get(ODESOLV_IW_MXSTEP);
    if (is->MXSTEP < 0) {
	return refuseWith<MessageId::MxstepNegative>(c, is->MXSTEP);
    }
    if (is->MXSTEP == 0) {
	is->MXSTEP = kDefaultMxstep;
    }
    is->MXHNIL = c.iwork.get(ODESOLV_IW_MXHNIL);
    if (is->MXHNIL < 0) {
	return refuseWith<MessageId::MxhnilNegative>(c, is->MXHNIL);
    }
    if (is->MXHNIL == 0) {
	is->MXHNIL = kDefaultMxhnil;
    }

    if (first) {
	c.h0 = c.rwork.get(ODESOLV_RW_H0);
	ss->MXORDN = c.iwork.get(ODESOLV_IW_MXORDN);
	if (ss->MXORDN < 0) {
	    return refuseWith<MessageId::MxordnNegative>(c, ss->MXORDN);
	}
	ss->MXORDN = cappedOrder(ss->MXORDN, kMaxOrderAdams);
	ss->MXORDS = c.iwork.get(ODESOLV_IW_MXORDS);
	if (ss->MXORDS < 0) {
	    return refuseWith<MessageId::MxordsNegative>(c, ss->MXORDS);
	}
	ss->MXORDS = cappedOrder(ss->MXORDS, kMaxOrderBdf);
	/* An infinite H0 would otherwise be cut to HMAX or refused as a
	 * TOUT too close to T, and a NaN one taken as "not given". */
	if (!std::isfinite(c.h0)) {
	    return refuseWith<MessageId::H0NotFinite>(c, c.h0);
	}
	/* A given first step fixes the direction of integration. */
	if ((c.tout - c.t) * c.h0 < 0.0) {
	    return refuseWith<MessageId::ToutBehindT>(c, c.tout, c.t, c.h0);
	}
    }

    /* An infinite HMAX is no limit, as 0 is; NaN limits nothing either
     * but is refused rather than taken for "none". */
    const double hmax = c.rwork.get(ODESOLV_RW_HMAX);
    if (hmax < 0.0) {
	return refuseWith<MessageId::HmaxNegative>(c, hmax);
    }
    if (std::isnan(hmax)) {
	return refuseWith<MessageId::HmaxNotANumber>(c, hmax);
    }
    is->HMAXINV = (hmax > 0.0) ? 1.0 / hmax : 0.0;
    is->HMIN = c.rwork.get(ODESOLV_RW_HMIN);
    if (is->HMIN < 0.0) {
	return refuseWith<MessageId::HminNegative>(c, is->HMIN);
    }
    /* Step sizes both at least HMIN and at most HMAX must exist: else
     * the step control fails later with a message that names neither. */
    if (!std::isfinite(is->HMIN)) {
	return refuseWith<MessageId::HminNotFinite>(c, is->HMIN);
    }
    if (hmax > 0.0 && is->HMIN > hmax) {
	return refuseWith<MessageId::HminAboveHmax>(c, is->HMIN, hmax);
    }
    return Flow::Proceed;
}

/*
 * Moves the Nordsieck array (NCOEF columns of YHLEAD rows) from
 * OFFNORDSIECK to yhStart when the number of root functions has changed,
 * provided RWORK reaches that far; otherwise leaves it where it is, and
 * the length check that follows fails.  The copy runs from the last
 * element down when the array moves up, so the overlap is safe.
 *
 * Returns false when the array itself no longer lies within LRW: a caller
 * that passes a shorter RWORK together with fewer root functions can make
 * the new layout fit while the array to be moved ends beyond the array
 * passed.  Nothing is read then; the call cannot go on.
 */
bool
moveNordsieck(DriverCall &c, std::int64_t yhStart)
{
    IntegratorState *is = c.is;
    const std::int64_t count =
	    static_cast<std::int64_t>(is->NCOEF) * is->YHLEAD;
    const std::int64_t lrw = c.rwork.length;
    if (is->OFFNORDSIECK < 1 || lrw < is->OFFNORDSIECK - 1 + count) {
	return false;
    }
    if (lrw < yhStart - 1 + count) {
	return true;
    }
    const int n = static_cast<int>(count);
    const int target = static_cast<int>(yhStart);
    const int inc = (target > is->OFFNORDSIECK) ? -1 : 1;
    OdesolvDcopy(&n, c.rwork.at(is->OFFNORDSIECK), &inc, c.rwork.at(target),
	    &inc);
    is->OFFNORDSIECK = target;
    return true;
}

/*
 * Positions and lengths of the work arrays.  Stores the positions in the
 * blocks and LENRW, LENIW in IWORK(17), IWORK(18), then checks LRW and
 * LIW against the current method's need: on a first call a short array
 * is refused (messages 17, 18, reporting the need for both methods); on
 * ISTATE 3 it is an interruption with ISTATE -7.  Lengths that do not
 * fit a 32-bit integer count as longer than any array (and are reported
 * as the largest integer).  Sets RWORKSHORT and IWORKSHORT, with their
 * warnings, when an array suffices for the current method only.
 */
Flow
layOutWork(DriverCall &c)
{
    IntegratorState *is = c.is;
    SwitchingState *ss = c.ss;
    RootState *rs = c.rs;
    const bool first = (c.startIstate == ODESOLV_ISTATE_START);

    if (first) {
	is->METHOD = ODESOLV_METHOD_ADAMS;
	is->YHLEAD = is->NEQCUR;
    }
    const WorkLayoutInput in{is->NEQCUR, is->YHLEAD, c.ng, c.jt, c.ml, c.mu,
	    ss->MXORDN, ss->MXORDS, is->METHOD};
    const WorkLayout w = computeWorkLayout(in);

    rs->OFFGLEFT = clampToInt(w.offGLeft);
    rs->OFFGRIGHT = clampToInt(w.offGRight);
    rs->OFFGTRIAL = clampToInt(w.offGTrial);
    if (first) {
	is->OFFNORDSIECK = clampToInt(w.yhStart);
    } else if (w.yhStart != is->OFFNORDSIECK && !moveNordsieck(c, w.yhStart)) {
	recordMessage<MessageId::RworkTooShortNow>(is->TCUR);
	returnInterrupted(c, ODESOLV_ISTATE_WORK_SHORT);
	return Flow::Returned;
    }
    is->OFFITERMATRIX = clampToInt(w.offIterMatrix);
    is->OFFPIVOTS = 1;
    const int lenRw = clampToInt(w.lenRw);
    const int lenIw = clampToInt(w.lenIw);
    c.iwork.put(ODESOLV_IW_LENRW, lenRw);
    c.iwork.put(ODESOLV_IW_LENIW, lenIw);

    const std::int64_t lrw = c.rwork.length, liw = c.iwork.length;
    if (first) {
	if (lrw < w.lenRwCur) {
	    return refuseWith<MessageId::RworkTooShort>(c, lenRw, c.rwork.length);
	}
	if (liw < w.lenIwCur) {
	    return refuseWith<MessageId::IworkTooShort>(c, lenIw, c.iwork.length);
	}
    } else {
	if (lrw < w.lenRwCur) {
	    recordMessage<MessageId::RworkTooShortNow>(is->TCUR);
	    returnInterrupted(c, ODESOLV_ISTATE_WORK_SHORT);
	    return Flow::Returned;
	}
	if (liw < w.lenIwCur) {
	    recordMessage<MessageId::IworkTooShortNow>(is->TCUR);
	    returnInterrupted(c, ODESOLV_ISTATE_WORK_SHORT);
	    return Flow::Returned;
	}
    }

    /* Within LRW now, so every position below fits an int. */
    const std::int64_t neq = is->NEQCUR;
    const std::int64_t offEwt = ewtOffset(w, lrw, neq);
    ss->RWORKSHORT = 0;
    if (lrw < w.lenRw) {
	ss->RWORKSHORT = 2;
	recordMessage<MessageId::RworkShortWarning>(lenRw, c.rwork.length);
    }
    is->OFFEWT = static_cast<int>(offEwt);
    is->OFFSAVEDF = static_cast<int>(offEwt + neq);
    is->OFFCORRACC = static_cast<int>(offEwt + 2 * neq);

    ss->IWORKSHORT = 0;
    if (liw < w.lenIw) {
	ss->IWORKSHORT = 2;
	recordMessage<MessageId::IworkShortWarning>(lenIw, c.iwork.length);
    }
    return Flow::Proceed;
}

/*
 * Signs of the tolerances, component by component as ITOL reads them,
 * then whether they are finite: an infinite tolerance accepts any
 * solution, and a NaN one makes every weight NaN.  Zero tolerances are
 * legal here; a zero weight is caught later.
 */
Flow
checkTolerances(DriverCall &c)
{
    double rtoli = c.rtol[0];
    double atoli = c.atol[0];
    for (int i = 1; i <= c.is->NEQCUR; ++i) {
	if (c.itol == 3 || c.itol == 4) {
	    rtoli = c.rtol[i - 1];
	}
	if (c.itol == 2 || c.itol == 4) {
	    atoli = c.atol[i - 1];
	}
	if (rtoli < 0.0) {
	    return refuseWith<MessageId::RtolNegative>(c, i, rtoli);
	}
	if (atoli < 0.0) {
	    return refuseWith<MessageId::AtolNegative>(c, i, atoli);
	}
	if (!std::isfinite(rtoli)) {
	    return refuseWith<MessageId::RtolNotFinite>(c, i, rtoli);
	}
	if (!std::isfinite(atoli)) {
	    return refuseWith<MessageId::AtolNotFinite>(c, i, atoli);
	}
    }
    return Flow::Proceed;
}

/*
 * The initial values of a first call: one that is not finite could only
 * be refused later, for a first step that cannot be formed.
 */
Flow
checkInitialValues(DriverCall &c)
{
    for (int i = 1; i <= c.is->NEQCUR; ++i) {
	const double yi = c.y[i - 1];
	if (!std::isfinite(yi)) {
	    return refuseWith<MessageId::YNotFinite>(c, i, yi);
	}
    }
    return Flow::Proceed;
}

/*
 * A first step size from the size of f at the start and the tolerance:
 * the step whose second-order Taylor term would be about TOLEST in the
 * weighted norm, from
 *	1/H0^2 = 1/(TOLEST*TSCALE^2) + TOLEST*FNORM^2,
 * capped by the distance to TOUT.  The second form
 *	H0 = TSCALE*sqrt(TOLEST)/sqrt(1 + (TOLEST*TSCALE*FNORM)^2)
 * is algebraically equal and is used when the first one underflows to 0
 * (tiny TSCALE) or overflows; when it cannot be formed either (an
 * infinite TSCALE with FNORM 0) the first value is kept and the limits
 * decide.  Refuses with message 22 when TOUT is too close to T to tell
 * them apart.  Sets c.h0, signed like TOUT - T.
 */
Flow
computeFirstStep(DriverCall &c)
{
    const IntegratorState *is = c.is;
    const int n = is->NEQCUR;
    const double u = is->UNITROUND;
    const double span = std::fabs(c.tout - c.t);
    const double tscale = std::fmax(std::fabs(c.t), std::fabs(c.tout));

    if (span < 2.0 * u * tscale) {
	return refuseWith<MessageId::ToutTooClose>(c, c.tout, c.t);
    }

    double tolest = c.rtol[0];
    if (c.itol == 3 || c.itol == 4) {
	for (int i = 2; i <= n; ++i) {
	    tolest = std::fmax(tolest, c.rtol[i - 1]);
	}
    }
    if (!(tolest > 0.0)) {
	/* Pure absolute tolerances: relate them to the nonzero values. */
	double atoli = c.atol[0];
	for (int i = 1; i <= n; ++i) {
	    if (c.itol == 2 || c.itol == 4) {
		atoli = c.atol[i - 1];
	    }
	    const double yi = c.y[i - 1];
	    if (yi != 0.0) {
		tolest = std::fmax(tolest, atoli / std::fabs(yi));
	    }
	}
    }
    tolest = std::fmax(tolest, 100.0 * u);
    tolest = std::fmin(tolest, 0.001);

    const double *col2 = c.rwork.at(is->OFFNORDSIECK + is->YHLEAD);
    const double fnorm = OdesolvDmmorm(&n, col2, ewtAt(c));
    const double hinvsq = 1.0 / (tolest * tscale * tscale)
	    + tolest * fnorm * fnorm;
    double h0 = 1.0 / std::sqrt(hinvsq);
    if (h0 == 0.0 || !std::isfinite(h0)) {
	const double q = tolest * tscale * fnorm;
	const double scaled = tscale * std::sqrt(tolest) / std::sqrt(1.0 + q * q);
	if (!std::isnan(scaled)) {
	    h0 = scaled;
	}
    }
    if (span < h0) {
	h0 = span;
    }
    const double direction = c.tout - c.t;
    c.h0 = OdesolvD_sign(&h0, &direction);
    return Flow::Proceed;
}

/*
 * The first step: computed when not given, then limited to HMAX (as
 * sign(H0)*min(|H0|, HMAX), which also tames an infinite H0).  A first
 * step that is still zero or not finite cannot start the integration:
 * message 22.
 */
Flow
chooseFirstStep(DriverCall &c)
{
    const IntegratorState *is = c.is;
    if (c.h0 == 0.0) {
	if (computeFirstStep(c) == Flow::Returned) {
	    return Flow::Returned;
	}
    }
    if (std::fabs(c.h0) * is->HMAXINV > 1.0) {
	const double hmax = 1.0 / is->HMAXINV;
	c.h0 = OdesolvD_sign(&hmax, &c.h0);
    }
    if (c.h0 == 0.0 || !std::isfinite(c.h0)) {
	return refuseWith<MessageId::ToutTooClose>(c, c.tout, c.t);
    }
    return Flow::Proceed;
}

/*
 * Forms the initial error weights from column 1 and stores their
 * reciprocals in EWT; a weight that is not positive refuses the call
 * (message 21).
 */
Flow
initialWeights(DriverCall &c)
{
    const IntegratorState *is = c.is;
    const int n = is->NEQCUR;
    double *ewtBase = ewtAt(c);
    OdesolvDewset(&n, &c.itol, c.rtol, c.atol, nordsieckAt(c), ewtBase);
    DVec ewt{ewtBase};
    for (int i = 1; i <= n; ++i) {
	if (!(ewt(i) > 0.0)) {
	    return refuseWith<MessageId::InitialWeightNotPositive>(c, i, ewt(i));
	}
	ewt(i) = 1.0 / ewt(i);
    }
    return Flow::Proceed;
}

}   /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * storeIncrementFactor --
 *
 *	ITERMATRIX(1) := sqrt(UNITROUND), the relative increment of the
 *	difference-quotient Jacobians, but only when OFFITERMATRIX lies
 *	within LRW: with an RWORK long enough for the Adams method only, the
 *	matrix area may begin beyond its end.
 *
 *----------------------------------------------------------------------
 */

void
storeIncrementFactor(DriverCall &c)
{
    const IntegratorState *is = c.is;
    if (is->OFFITERMATRIX >= 1 && is->OFFITERMATRIX <= c.rwork.length) {
	*c.rwork.at(is->OFFITERMATRIX) = std::sqrt(is->UNITROUND);
    }
}

namespace {

/*
 * A call with ISTATE 2 promises that only TOUT, ITASK and TCRIT have
 * changed, and it works on the layout of the last call with ISTATE 1 or 3.
 * A caller that passes another NEQ or NG, or a shorter RWORK or IWORK,
 * all the same (or continues after such a call was refused part way)
 * would have the driver read and write outside its arrays.  Such a call
 * is refused (ISTATE -3) with the message the same mistake gets on a call
 * that sets up the problem: 31 for NG (I1 the NG of the layout), 17 and
 * 18 for the lengths (I1 the length the current layout needs); another
 * NEQ(1) gets message 33 (I1 the number of equations in use, I2 NEQ(1)),
 * since no message of a set-up call fits.  The same holds for
 * the iteration matrix: its kind (the one in use, and JTSAVED, which a
 * switch to BDF takes) and, for a band matrix, ML and MU as IWORK(1) and
 * IWORK(2) now hold them must fit the matrix area of the layout (messages
 * 9, 10, or 17 with the length such a matrix needs).  Returns false when
 * refused.
 */
bool
iterMatrixFits(DriverCall &c, int kind)
{
    const IntegratorState *is = c.is;
    const std::int64_t n = is->NEQCUR;
    std::int64_t need = n * n + 2;
    if (isSparseKind(kind)) {
	if (!sparseRecordFits(c, kind)) {
	    return false;
	}
	need = 2;		/* the matrix is in the record */
    } else if (isBandKind(kind)) {
	/* The iteration-matrix routines read ML and MU from IWORK(1) and
	 * IWORK(2) at every formation. */
	const int ml = c.iwork.get(ODESOLV_IW_ML);
	const int mu = c.iwork.get(ODESOLV_IW_MU);
	if (ml < 0 || ml >= n) {
	    refuseWith<MessageId::MlIllegal>(c, ml, is->NEQCUR);
	    return false;
	}
	if (mu < 0 || mu >= n) {
	    refuseWith<MessageId::MuIllegal>(c, mu, is->NEQCUR);
	    return false;
	}
	need = (2 * static_cast<std::int64_t>(ml) + mu + 1) * n + 2;
    } else if (!isFullKind(kind)) {
	return true;		/* functional iteration: no matrix */
    }
    /* The matrix area ends where EWT begins. */
    if (need > static_cast<std::int64_t>(is->OFFEWT) - is->OFFITERMATRIX) {
	const std::int64_t length = is->OFFITERMATRIX - 1 + need + 3 * n;
	refuseWith<MessageId::RworkTooShort>(c,
		static_cast<int>(std::min<std::int64_t>(length, INT_MAX)), c.rwork.length);
	return false;
    }
    return true;
}

bool
continuationFits(DriverCall &c)
{
    const IntegratorState *is = c.is;
    const RootState *rs = c.rs;
    /* Y, and RTOL and ATOL when ITOL makes them arrays, are NEQ(1) long;
     * F is told NEQ(1) and fills that many values into our arrays. */
    if (c.neqIn != is->NEQCUR) {
	refuseWith<MessageId::NeqChanged>(c, is->NEQCUR, c.neqIn);
	return false;
    }
    const int layoutNg = rs->OFFGRIGHT - rs->OFFGLEFT;
    if (c.ng != rs->NGSAVED || layoutNg != rs->NGSAVED) {
	refuseWith<MessageId::NgChanged>(c, layoutNg, c.ng);
	return false;
    }
    /* CORRACC comes last in RWORK; the pivots follow IWORK(20). */
    const std::int64_t needRw =
	    static_cast<std::int64_t>(is->OFFCORRACC) + is->NEQCUR - 1;
    if (static_cast<std::int64_t>(c.rwork.length) < needRw) {
	refuseWith<MessageId::RworkTooShort>(c, static_cast<int>(needRw),
		c.rwork.length);
	return false;
    }
    const bool pivots = c.ss->IWORKSHORT == 0
	    || is->METHOD == ODESOLV_METHOD_BDF;
    const std::int64_t needIw = pivots
	    ? static_cast<std::int64_t>(kOptionalSlots) + is->NEQCUR : 0;
    if (static_cast<std::int64_t>(c.iwork.length) < needIw) {
	refuseWith<MessageId::IworkTooShort>(c, static_cast<int>(needIw),
		c.iwork.length);
	return false;
    }
    /* The matrix kind in use, and the one a switch to BDF would take;
     * with an RWORK long enough for the Adams method only, a switch ends
     * the call before any matrix is formed. */
    const bool matrix = c.ss->RWORKSHORT == 0
	    || is->METHOD == ODESOLV_METHOD_BDF;
    if (matrix && (!iterMatrixFits(c, is->ITERKIND)
	    || !iterMatrixFits(c, c.ss->JTSAVED))) {
	return false;
    }
    return true;
}

/*
 * T (of a first call), TOUT and, for ITASK 4 and 5, TCRIT must be finite
 * numbers: every test of a direction or a distance with them would be
 * false or meaningless, and a call would integrate towards nothing and
 * hand back NaN.  Refused before anything is read or written, so Y and T
 * stay as given.  Returns false when refused.
 */
bool
timesAreFinite(DriverCall &c, bool withT)
{
    if (withT && !std::isfinite(c.t)) {
	refuseWith<MessageId::TNotFinite>(c, c.t);
	return false;
    }
    if (!std::isfinite(c.tout)) {
	refuseWith<MessageId::ToutNotFinite>(c, c.tout);
	return false;
    }
    return true;
}

bool
tcritIsFinite(DriverCall &c)
{
    if (c.itask != ODESOLV_ITASK_NORMAL_TCRIT
	    && c.itask != ODESOLV_ITASK_ONE_STEP_TCRIT) {
	return true;
    }
    const double tcrit = c.rwork.get(ODESOLV_RW_TCRIT);
    if (!std::isfinite(tcrit)) {
	refuseWith<MessageId::TcritNotFinite>(c, tcrit);
	return false;
    }
    return true;
}

}   /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * checkEntry --
 *
 *	Checks made on every call: ISTATE (message 1; a negative one also
 *	gets message 303 and is returned unchanged), ITASK (message 2), that
 *	T of a first call and TOUT are finite (messages 34, 35) and, for
 *	ISTATE 2 and 3, that a problem has been started (message 3); TCRIT
 *	for ITASK 4 and 5 must be finite (message 36); for ISTATE 2 also
 *	NEQ, NG and the array lengths must still fit the layout (messages
 *	33, 31, 17, 18, see continuationFits).  Sets ITASKSAVED; a first
 *	call clears INITDONE and returns at once, with ISTATE still 1, when
 *	TOUT equals T.
 *
 *----------------------------------------------------------------------
 */

EntryOutcome
checkEntry(DriverCall &c)
{
    if (c.istate < ODESOLV_ISTATE_START || c.istate > ODESOLV_ISTATE_CHANGED) {
	recordMessage<MessageId::IstateIllegal>(c.istate);
	if (c.istate < 0) {
	    /* The caller ignored an error return: refuse again, and keep
	     * its ISTATE. */
	    recordMessage<MessageId::InfiniteLoop>();
	    return EntryOutcome::Returned;
	}
	refuse(c);
	return EntryOutcome::Returned;
    }
    if (c.itask < ODESOLV_ITASK_NORMAL
	    || c.itask > ODESOLV_ITASK_ONE_STEP_TCRIT) {
	refuseWith<MessageId::ItaskIllegal>(c, c.itask);
	return EntryOutcome::Returned;
    }
    c.rs->ITASKSAVED = c.itask;

    if (c.istate == ODESOLV_ISTATE_START) {
	c.is->INITDONE = 0;
	if (!timesAreFinite(c, true)) {
	    return EntryOutcome::Returned;
	}
	if (c.tout == c.t) {
	    return EntryOutcome::Returned;
	}
	return tcritIsFinite(c) ? EntryOutcome::SetUp : EntryOutcome::Returned;
    }
    if (c.is->INITDONE == 0) {
	refuseWith<MessageId::NotInitialized>(c);
	return EntryOutcome::Returned;
    }
    if (!timesAreFinite(c, false) || !tcritIsFinite(c)) {
	return EntryOutcome::Returned;
    }
    if (c.istate == ODESOLV_ISTATE_CONTINUE) {
	return continuationFits(c) ? EntryOutcome::Continue
		: EntryOutcome::Returned;
    }
    return EntryOutcome::SetUp;
}

/*
 *----------------------------------------------------------------------
 *
 * setUpInputs --
 *
 *	ISTATE 1 and 3: the argument checks, the optional inputs, the work
 *	array layout and the tolerance checks, in that order.  Returns
 *	Flow::Returned when the call has ended (ISTATE -3, or -7 on ISTATE 3
 *	with an array too short for the current method).
 *
 *----------------------------------------------------------------------
 */

Flow
setUpInputs(DriverCall &c)
{
    if (checkArguments(c) == Flow::Returned
	    || readOptionalInputs(c) == Flow::Returned
	    || layOutWork(c) == Flow::Returned
	    || checkTolerances(c) == Flow::Returned) {
	return Flow::Returned;
    }
    if (c.startIstate == ODESOLV_ISTATE_START) {
	return checkInitialValues(c);
    }
    return Flow::Proceed;
}

/*
 *----------------------------------------------------------------------
 *
 * finishChangedCall --
 *
 *	End of the setup of an ISTATE 3 call: the step routine is told that
 *	its parameters changed (STARTMODE -1); after a shrinking of the
 *	system the Nordsieck columns not in use are cleared; and while the
 *	BDF method is current, the Newton iteration takes the JT of this call
 *	and ITERMATRIX(1) gets its increment factor again, since the matrix
 *	area may have moved or only now be provided.
 *
 *----------------------------------------------------------------------
 */

Flow
finishChangedCall(DriverCall &c)
{
    IntegratorState *is = c.is;
    is->STARTMODE = ODESOLV_START_CHANGED;
    if (is->NEQCUR != is->YHLEAD) {
	const int from = is->OFFNORDSIECK + is->NCOEF * is->YHLEAD;
	const int to = is->OFFNORDSIECK + (is->MAXORDER + 1) * is->YHLEAD - 1;
	for (int pos = from; pos <= to; ++pos) {
	    *c.rwork.at(pos) = 0.0;
	}
    }
    if (is->METHOD == ODESOLV_METHOD_BDF) {
	/* A changed JT takes effect at once: the matrix area was just laid
	 * out for it, not for the kind of the previous call. */
	is->ITERKIND = c.ss->JTSAVED;
	storeIncrementFactor(c);
    }
    return Flow::Proceed;
}

/*
 *----------------------------------------------------------------------
 *
 * initialiseProblem --
 *
 *	ISTATE 1, after the setup: initialises the blocks for a new problem
 *	(Adams method, order 1, counters cleared), checks TCRIT for ITASK 4
 *	and 5 (message 25), evaluates f at the start into column 2 of the
 *	Nordsieck array, copies Y into column 1, forms the error weights
 *	(message 21), chooses the first step (message 22) and scales column
 *	2 by it, and checks the root functions at the start (message 32;
 *	Y is then put back to the initial values, which column 1 holds).
 *	Returns Flow::Proceed when the first step can be taken.
 *
 *----------------------------------------------------------------------
 */

Flow
initialiseProblem(DriverCall &c)
{
    IntegratorState *is = c.is;
    SwitchingState *ss = c.ss;
    RootState *rs = c.rs;

    is->UNITROUND = OdesolvDumach();
    is->TCUR = c.t;
    ss->TSW = c.t;
    is->MAXORDER = ss->MXORDN;

    if (c.itask == ODESOLV_ITASK_NORMAL_TCRIT
	    || c.itask == ODESOLV_ITASK_ONE_STEP_TCRIT) {
	c.tcrit = c.rwork.get(ODESOLV_RW_TCRIT);
	if ((c.tcrit - c.tout) * (c.tout - c.t) < 0.0) {
	    return refuseWith<MessageId::TcritBehindTout>(c, c.tcrit, c.tout);
	}
	if (c.h0 != 0.0 && (c.t + c.h0 - c.tcrit) * c.h0 > 0.0) {
	    c.h0 = c.tcrit - c.t;
	}
    }

    is->STARTMODE = ODESOLV_START_PROBLEM;
    is->NSTCALLSTART = 0;
    is->HU = 0.0;
    is->NQU = 0;
    is->HNILCOUNT = 0;
    is->NST = 0;
    is->NJE = 0;
    ss->MUSED = 0;
    is->MAXCORRITER = kMaxCorrIter;
    is->MAXSTEPSJAC = kMaxStepsJac;
    is->JACCHANGEMAX = kJacChangeMax;
    is->ITERKIND = 0;
    is->MAXCONVFAIL = kMaxConvFail;

    /* Column 2 := f(T, Y), column 1 := Y. */
    const int n = is->NEQCUR;
    double *col1 = nordsieckAt(c);
    double *col2 = c.rwork.at(is->OFFNORDSIECK + is->YHLEAD);
    double t = c.t;
    c.f(c.neq, &t, c.y, col2);
    is->NFE = 1;
    const int one = 1;
    OdesolvDcopy(&n, c.y, &one, col1, &one);
    is->NQCUR = 1;
    is->H = 1.0;

    if (initialWeights(c) == Flow::Returned
	    || chooseFirstStep(c) == Flow::Returned) {
	return Flow::Returned;
    }
    is->H = c.h0;
    OdesolvDScal(&n, &c.h0, col2, &one);

    rs->ROOTFOUND = 0;
    rs->TOUTSAVED = c.tout;
    if (rs->NGSAVED != 0
	    && rootCheck(c, ODESOLV_ROOTJOB_START) != ODESOLV_ROOTCHECK_NONE) {
	/* The check stepped Y away from the start; T has not moved. */
	OdesolvDcopy(&n, col1, &one, c.y, &one);
	return refuseWith<MessageId::RootAtStart>(c);
    }
    return Flow::Proceed;
}

}   /* namespace driver */
}   /* namespace kivran */
