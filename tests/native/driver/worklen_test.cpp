/*
 * The exported work-array lengths: hand-worked values for full and band
 * Jacobians, the inputs the driver refuses and lengths past 32 bits (all
 * 0), and a driver call with exactly those lengths, which must neither
 * warn about short arrays nor report other needs in IWORK(17) and (18).
 */

#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "driver_harness.h"

namespace {

struct LengthCase {
    int neq, ng, jt, ml, mu;
    int lrw, liw;		/* worked out by hand; 0: refused */
};

const LengthCase kCases[] = {
    /* max(20 + 3NG + 16N, 22 + 3NG + 9N + N^2) */
    {3, 0, 2, 0, 0, 68, 23},
    {10, 2, 1, 0, 0, 218, 30},
    {100, 0, 1, 0, 0, 10922, 120},
    /* band: max(20 + 3NG + 16N, 22 + 3NG + (2ML + MU + 10)N) */
    {10, 0, 5, 1, 2, 180, 30},
    {10, 1, 4, 9, 9, 395, 30},
    /* the band widths are not read for a full Jacobian */
    {3, 0, 2, -1, 7, 68, 23},
    /* the largest full system that fits: 22 + 9N + N^2 */
    {46000, 0, 2, 0, 0, 2116414022, 46020},
    {46341, 0, 2, 0, 0, 0, 46361},
    /* refused */
    {0, 0, 2, 0, 0, 0, 0},
    {3, -1, 2, 0, 0, 0, 23},
    {3, 0, 3, 0, 0, 0, 23},
    {3, 0, 0, 0, 0, 0, 23},
    {10, 0, 4, -1, 2, 0, 30},
    {10, 0, 5, 1, 10, 0, 30},
    {INT_MAX, 0, 5, 0, 0, 0, 0},
};

TEST(WorkLengths, HandWorkedAndRefused)
{
    for (const LengthCase &c : kCases) {
	const std::string label = std::to_string(c.neq) + " ng "
		+ std::to_string(c.ng) + " jt " + std::to_string(c.jt) + " ml "
		+ std::to_string(c.ml) + " mu " + std::to_string(c.mu);
	EXPECT_EQ(c.lrw, OdesolvLenrw(&c.neq, &c.ng, &c.jt, &c.ml, &c.mu))
		<< label;
	EXPECT_EQ(c.liw, OdesolvLeniw(&c.neq)) << label;
    }
}

TEST(WorkLengths, DriverNeedsExactlyThese)
{
    const LengthCase cases[] = {
	{3, 0, 2, 0, 0, 0, 0},
	{10, 2, 2, 0, 0, 0, 0},
	{10, 0, 5, 1, 2, 0, 0},
    };
    for (LengthCase c : cases) {
	driver_test::Driver d(driver_test::fDecay, c.neq, c.jt, c.ng,
		driver_test::gLevel);
	d.model.p[0] = -1.0;
	std::fill(d.y.begin(), d.y.end(), 1.0);
	d.model.rootLevel = -1.0;
	c.lrw = OdesolvLenrw(&c.neq, &c.ng, &c.jt, &c.ml, &c.mu);
	c.liw = OdesolvLeniw(&c.neq);
	d.setLengths(c.lrw, c.liw);
	d.setIw(ODESOLV_IW_ML, c.ml);
	d.setIw(ODESOLV_IW_MU, c.mu);
	d.call();
	EXPECT_EQ(ODESOLV_ISTATE_CONTINUE, d.istate) << c.neq;
	EXPECT_EQ("", d.messages()) << c.neq;
	EXPECT_EQ(c.lrw, d.iw(ODESOLV_IW_LENRW)) << c.neq;
	EXPECT_EQ(c.liw, d.iw(ODESOLV_IW_LENIW)) << c.neq;
	EXPECT_TRUE(d.paddingIntact()) << c.neq;
    }
}

}   /* namespace */
