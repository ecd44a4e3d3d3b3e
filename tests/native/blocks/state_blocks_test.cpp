/*
 * Tests of the state blocks: the save and restore arrays and the layout of
 * the work arrays.
 */

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "integrator/layout.h"
#include "support/tcl_env.h"

namespace {

using kivran_test::BoundBlocks;

TEST(Dsrcar, SaveThenRestoreBringsBackEveryField)
{
    // OdesolvDsrcar has no argument for the blocks; it works on those bound to the thread, so this
    // object has to outlive the calls.
    BoundBlocks b;
    unsigned char *parts[] = {reinterpret_cast<unsigned char *>(&b.is),
	    reinterpret_cast<unsigned char *>(&b.ss),
	    reinterpret_cast<unsigned char *>(&b.rs)};
    const int sizes[] = {ODESOLV_DLS001_SIZE, ODESOLV_DLSA01_SIZE,
	    ODESOLV_DLSR01_SIZE};
    for (int k = 0; k < 3; ++k) {
	for (int i = 0; i < sizes[k]; ++i) {
	    // Neighbouring bytes differ, and so do equal positions of different blocks: byte 40 of
	    // block 1 is 281 modulo 256 = 25.
	    parts[k][i] = static_cast<unsigned char>(i * 7 + k);
	}
    }
    IntegratorState is0 = b.is;
    SwitchingState ss0 = b.ss;
    RootState rs0 = b.rs;

    // Only job 2 restores; each of these values has to save.
    for (int job : {0, 1, 3}) {
	std::vector<double> reals(245);
	std::vector<int> ints(55);
	OdesolvDsrcar(reals.data(), ints.data(), &job);
	// Clears the blocks, so that a restore that does nothing cannot pass on the old contents.
	std::memset(&b.is, 0, sizeof b.is);
	std::memset(&b.ss, 0, sizeof b.ss);
	std::memset(&b.rs, 0, sizeof b.rs);
	int restore = 2;
	OdesolvDsrcar(reals.data(), ints.data(), &restore);
	// Compared as bytes because the pattern may form a NaN in a double, which would not equal
	// itself.
	EXPECT_EQ(0, std::memcmp(&b.is, &is0, ODESOLV_DLS001_SIZE));
	EXPECT_EQ(0, std::memcmp(&b.ss, &ss0, ODESOLV_DLSA01_SIZE));
	EXPECT_EQ(0, std::memcmp(&b.rs, &rs0, ODESOLV_DLSR01_SIZE));
    }
}

TEST(Dsrcar, SaveArrayPositions)
{
    BoundBlocks b;
    // The marked fields sit at the borders between blocks in the save arrays: reals change block
    // after 218 and 240, integers after 37 and 46. A field too many or too few in a block shifts a
    // later marker.
    b.is.UNITROUND = 1.5;
    b.is.INITDONE = 11;
    b.is.NQU = 12;
    b.ss.TSW = 2.5;
    b.ss.JACNORM = 3.5;
    b.ss.RWORKSHORT = 13;
    b.ss.MXORDS = 14;
    b.rs.SECANTALPHA = 4.5;
    b.rs.TOUTSAVED = 5.5;
    b.rs.OFFGLEFT = 15;
    b.rs.NGE = 16;
    std::vector<double> reals(245);
    std::vector<int> ints(55);
    int job = 1;
    OdesolvDsrcar(reals.data(), ints.data(), &job);
    // Positions are written 1-based, with the subtraction left visible.
    EXPECT_EQ(1.5, reals[218 - 1]);
    EXPECT_EQ(2.5, reals[219 - 1]);
    EXPECT_EQ(3.5, reals[240 - 1]);
    EXPECT_EQ(4.5, reals[241 - 1]);
    EXPECT_EQ(5.5, reals[245 - 1]);
    EXPECT_EQ(11, ints[1 - 1]);
    EXPECT_EQ(12, ints[37 - 1]);
    EXPECT_EQ(13, ints[38 - 1]);
    EXPECT_EQ(14, ints[46 - 1]);
    EXPECT_EQ(15, ints[47 - 1]);
    EXPECT_EQ(16, ints[55 - 1]);
}

TEST(GetCommonDeathTest, EmptySlotPanicsNamingTheBlock)
{
    // Runs the child by starting the test program afresh instead of continuing from a fork, which
    // is the sturdier choice if threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The third block is bound as null, and the panic ends only the child process. The size in the
    // text is five doubles and nine integers: 40 + 36 = 76.
    EXPECT_DEATH(
	    {
		IntegratorState is{};
		SwitchingState ss{};
		Tcl_Obj *msg = Tcl_NewObj();
		kivran::ScopedBinding bind(&is, &ss, nullptr, msg);
		int job = 1;
		double r[245];
		int i[55];
		OdesolvDsrcar(r, i, &job);
	    },
	    "caller failed to preallocate COMMON block dlsr01_ of size 76");
}

struct LayoutCase {
    int neq, ng, jt, ml, mu, method;
    long yhStart, offIterMatrix, lastAdams, lastBdf, lenRw, lenRwCur, lenIw;
};

TEST(WorkLayout, MatchesWorkedExamples)
{
    // For N 10 and NG 2, YH starts at 21 + 3 * 2 = 27. Thirteen columns end at 156 and six at 86;
    // the matrix adds 102, giving 188. Another 3N makes 186 and 218, the larger being LENRW.
    const LayoutCase cases[] = {
	{3, 0, 2, 0, 0, 1, 21, 39, 59, 49, 68, 68, 23},
	{10, 2, 2, 0, 0, 1, 27, 87, 156, 188, 218, 186, 30},
	{10, 2, 2, 0, 0, 2, 27, 87, 156, 188, 218, 218, 30},
	/* N 10, ML 1, MU 2: LD 5, 52 positions, LASTBDF 81 + 52 - 1. */
	{10, 0, 5, 1, 2, 2, 21, 81, 150, 132, 180, 162, 30},
    };
    for (const LayoutCase &c : cases) {
	kivran::WorkLayoutInput in{c.neq, c.neq, c.ng, c.jt, c.ml, c.mu,
		12, 5, c.method};
	kivran::WorkLayout w = kivran::computeWorkLayout(in);
	EXPECT_EQ(21, w.offGLeft);
	EXPECT_EQ(21 + c.ng, w.offGRight);
	EXPECT_EQ(21 + 2 * c.ng, w.offGTrial);
	EXPECT_EQ(c.yhStart, w.yhStart);
	EXPECT_EQ(c.offIterMatrix, w.offIterMatrix);
	EXPECT_EQ(c.lastAdams, w.lastAdams);
	EXPECT_EQ(c.lastBdf, w.lastBdf);
	EXPECT_EQ(c.lenRw, w.lenRw);
	EXPECT_EQ(c.lenRwCur, w.lenRwCur);
	EXPECT_EQ(c.lenIw, w.lenIw);
	EXPECT_EQ(c.method == 2 ? c.lenIw : 20, w.lenIwCur);
    }
}

TEST(WorkLayout, EwtFollowsCurrentMethodWhenRworkIsShort)
{
    kivran::WorkLayoutInput in{10, 10, 2, 2, 0, 0, 12, 5, 1};
    kivran::WorkLayout w = kivran::computeWorkLayout(in);
    // With 218 available the weights follow the larger layout, at 188 + 1. With 200 they follow
    // the current method's, at 156 + 1.
    EXPECT_EQ(189, kivran::ewtOffset(w, 218, 10));
    EXPECT_EQ(157, kivran::ewtOffset(w, 200, 10));
}

TEST(WorkLayout, SolverLengthsAreTheLargerMethodNeed)
{
    /* max(22 + n(n + 9) + 3NG, 20 + 16n + 3NG) */
    const long cases[][3] = {{1, 0, 36}, {3, 0, 68}, {7, 1, 137},
	    {8, 0, 158}, {10, 2, 218}, {46000, 0, 22 + 46000L * 46009}};
    // The quadratic term takes over at n = 7, where 22 + 112 + 3 = 137 beats 135. The last case
    // comes close to the largest 32-bit integer.
    for (const auto &c : cases) {
	EXPECT_EQ(c[2], kivran::solverRworkLength(c[0], c[1])) << c[0];
	EXPECT_EQ(20 + c[0], kivran::solverIworkLength(c[0]));
    }
}

}   /* namespace */
