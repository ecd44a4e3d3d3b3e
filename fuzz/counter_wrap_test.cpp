/*
 * counter_wrap_test.cpp --
 *
 *	The step and evaluation counters (NST, NFE, NJE, NGE) are 32-bit and
 *	pass 2^31 in a problem run long enough.  The integrator uses them
 *	only through differences (the age of the iteration matrix, NST -
 *	NSTLASTJAC against MAXSTEPSJAC, and the steps of a call, NST -
 *	NSTCALLSTART against MXSTEP), so adding the same constant to every
 *	counter must change nothing but the counters themselves.
 *
 *	The tests run a stiff problem with a root function twice, once as it
 *	comes and once with the counters moved just below 2^31 after the
 *	first call, and compare the two step by step, bit for bit.  A signed
 *	difference or comparison that breaks at the wrap would re-form the
 *	iteration matrix at other steps (or never), which changes the
 *	solution, or end a call after another number of steps.
 */

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz_support.h"
#include "kivran/odesolv.h"

namespace {

/* Robertson's chemical kinetics: stiff after a short transient. */
void
robertson(int *, double *, double *Y, double *YDOT)
{
    YDOT[0] = -0.04 * Y[0] + 1.0e4 * Y[1] * Y[2];
    YDOT[2] = 3.0e7 * Y[1] * Y[1];
    YDOT[1] = -YDOT[0] - YDOT[2];
}

/* Two roots on the way: y1 passes 0.9 (near t = 4.4) and 0.8. */
void
levels(int *, double *, double *Y, int *, double *GVALS)
{
    GVALS[0] = Y[0] - 0.9;
    GVALS[1] = Y[0] - 0.8;
}

unsigned
u(int v)
{
    return static_cast<unsigned>(v);
}

int
plus(int v, unsigned by)
{
    return static_cast<int>(u(v) + by);
}

/* Everything a call reports, with the counters as increments. */
struct Snapshot {
    int istate;
    double t;
    double y[3];
    double h, hu, tcur;
    int nqcur, mused, method;
    unsigned nst, nfe, nje, nge;	/* since the first call's end */
    unsigned jacAge;			/* NST - NSTLASTJAC */

    bool operator==(const Snapshot &o) const
    {
	return std::memcmp(this, &o, sizeof(Snapshot)) == 0;
    }
};

/* One problem: its blocks, arrays and the driver's scalars. */
class Problem {
public:
    Problem()
    {
	std::memset(&is_, 0, sizeof is_);
	std::memset(&ss_, 0, sizeof ss_);
	std::memset(&rs_, 0, sizeof rs_);
	/* Exactly the lengths both methods need for 3 equations and 2 root
	 * functions: 27 + 13*3 - 1 + 3*3 reals, 20 + 3 integers. */
	rwork_.assign(74, 0.0);
	iwork_.assign(23, 0);
    }

    /* ITASK 1 to tout: the first call of the problem. */
    void start(double tout)
    {
	kivran::ScopedBinding binding(&is_, &ss_, &rs_);
	istate_ = ODESOLV_ISTATE_START;
	call(ODESOLV_ITASK_NORMAL, tout);
	base_nst_ = u(is_.NST);
	base_nfe_ = u(is_.NFE);
	base_nje_ = u(is_.NJE);
	base_nge_ = u(rs_.NGE);
    }

    /* Adds by to every counter, as a run of 2^32 - by more steps would. */
    void shiftCounters(unsigned by)
    {
	is_.NST = plus(is_.NST, by);
	is_.NSTLASTJAC = plus(is_.NSTLASTJAC, by);
	is_.NSTCALLSTART = plus(is_.NSTCALLSTART, by);
	is_.NFE = plus(is_.NFE, by);
	is_.NJE = plus(is_.NJE, by);
	rs_.NGE = plus(rs_.NGE, by);
	base_nst_ += by;
	base_nfe_ += by;
	base_nje_ += by;
	base_nge_ += by;
    }

    /* Makes the next call one with changed inputs: a new MXSTEP. */
    void changeMxstep(int mxstep)
    {
	iwork_[ODESOLV_IW_MXSTEP - 1] = mxstep;
	istate_ = ODESOLV_ISTATE_CHANGED;
	changed_ = true;
    }

    /* A continuation call; a root return is passed back as ISTATE 2. */
    Snapshot next(int itask, double tout)
    {
	kivran::ScopedBinding binding(&is_, &ss_, &rs_);
	if (istate_ == ODESOLV_ISTATE_CHANGED && !changed_) {
	    istate_ = ODESOLV_ISTATE_CONTINUE;
	}
	changed_ = false;
	call(itask, tout);
	messages_ = binding.messageText();
	Snapshot s;
	std::memset(&s, 0, sizeof s);
	s.istate = istate_;
	s.t = t_;
	std::memcpy(s.y, y_, sizeof s.y);
	s.h = is_.H;
	s.hu = is_.HU;
	s.tcur = is_.TCUR;
	s.nqcur = is_.NQCUR;
	s.mused = ss_.MUSED;
	s.method = is_.METHOD;
	s.nst = u(is_.NST) - base_nst_;
	s.nfe = u(is_.NFE) - base_nfe_;
	s.nje = u(is_.NJE) - base_nje_;
	s.nge = u(rs_.NGE) - base_nge_;
	s.jacAge = u(is_.NST) - u(is_.NSTLASTJAC);
	return s;
    }

    const IntegratorState &is() const { return is_; }
    const std::string &messages() const { return messages_; }
    int istate() const { return istate_; }

private:
    void call(int itask, double tout)
    {
	int neq = 3, itol = 1, iopt = 1, lrw = static_cast<int>(rwork_.size());
	int liw = static_cast<int>(iwork_.size()), jt = ODESOLV_JT_FULL_DQ;
	int ng = 2;
	double rtol = 1e-6, atol = 1e-10;
	double toutArg = tout;
	OdesolvDlsodar(robertson, &neq, y_, &t_, &toutArg, &itol, &rtol, &atol,
		&itask, &istate_, &iopt, rwork_.data(), &lrw, iwork_.data(),
		&liw, nullptr, &jt, levels, &ng, rootFlags_);
    }

    IntegratorState is_;
    SwitchingState ss_;
    RootState rs_;
    std::vector<double> rwork_;
    std::vector<int> iwork_;
    int rootFlags_[2] = {0, 0};
    double y_[3] = {1.0, 0.0, 0.0};
    double t_ = 0.0;
    int istate_ = 1;
    bool changed_ = false;
    unsigned base_nst_ = 0, base_nfe_ = 0, base_nje_ = 0, base_nge_ = 0;
    std::string messages_;
};

class CounterWrap : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
	static Tcl_Interp *interp = kivran_fuzz::newKivranInterp(false);
	(void)interp;
    }
};

/*
 * Step by step (ITASK 2) through the switch to BDF, several matrix
 * updates and two roots: the counters pass INT_MAX after about 40 steps.
 */
TEST_F(CounterWrap, StepsAcrossTheWrapMatchARunWithoutIt)
{
    Problem plain, shifted;
    plain.start(0.4);
    shifted.start(0.4);
    unsigned by = u(INT_MAX) - u(shifted.is().NST) - 40u;
    shifted.shiftCounters(by);

    bool wrapped = false, bdf = false;
    int roots = 0;
    for (int k = 0; k < 400; k++) {
	Snapshot a = plain.next(ODESOLV_ITASK_ONE_STEP, 1e5);
	Snapshot b = shifted.next(ODESOLV_ITASK_ONE_STEP, 1e5);
	ASSERT_TRUE(a == b) << "call " << k << ": t " << a.t << " vs " << b.t
		<< ", nje " << a.nje << " vs " << b.nje << ", matrix age "
		<< a.jacAge << " vs " << b.jacAge;
	ASSERT_GT(a.istate, 0) << plain.messages();
	wrapped = wrapped || shifted.is().NST < 0;
	bdf = bdf || a.mused == 2;
	roots += a.istate == ODESOLV_ISTATE_CHANGED;
	if (a.mused == 2) {
	    EXPECT_LE(b.jacAge, 20u) << "call " << k;
	}
    }
    /* The comparison covered what it is meant to. */
    EXPECT_TRUE(wrapped);
    EXPECT_TRUE(bdf);
    EXPECT_EQ(roots, 2);
}

/* Normal output calls over a long span: the same, in bigger strides. */
TEST_F(CounterWrap, OutputCallsAcrossTheWrapMatchARunWithoutIt)
{
    Problem plain, shifted;
    plain.start(0.4);
    shifted.start(0.4);
    shifted.shiftCounters(u(INT_MAX) - u(shifted.is().NST) - 100u);
    double tout = 0.4;
    for (int k = 0; k < 12; k++) {
	tout *= 4.0;
	Snapshot a = plain.next(ODESOLV_ITASK_NORMAL, tout);
	Snapshot b = shifted.next(ODESOLV_ITASK_NORMAL, tout);
	ASSERT_TRUE(a == b) << "output " << k << " at " << tout;
	if (a.istate == ODESOLV_ISTATE_CHANGED) {
	    tout /= 4.0;		/* stopped at a root: same TOUT again */
	}
    }
    EXPECT_LT(shifted.is().NST, 0);	/* the counter did pass 2^31 */
}

/* MXSTEP counts the steps of a call also when NST wraps inside it. */
TEST_F(CounterWrap, MxstepHoldsAcrossTheWrap)
{
    Problem p;
    p.start(0.4);
    p.shiftCounters(u(INT_MAX) - u(p.is().NST) - 3u);
    p.changeMxstep(7);
    unsigned before = u(p.is().NST);
    Snapshot s = p.next(ODESOLV_ITASK_NORMAL, 1e5);
    EXPECT_EQ(s.istate, ODESOLV_ISTATE_EXCESS_WORK);
    EXPECT_EQ(u(p.is().NST) - before, 7u);
    EXPECT_LT(p.is().NST, 0);
    EXPECT_NE(p.messages().find("MXSTEP (=I1) steps"), std::string::npos)
	    << p.messages();
}

}   /* namespace */
