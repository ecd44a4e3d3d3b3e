/*
 * The driver's messages, byte for byte: every refusal of input, every
 * interruption and every warning, each with the ISTATE it returns and the
 * text recorded in the message object.  The texts are written out here
 * from the message definitions; values are formatted as the recorder's
 * interpreter formats integers and doubles.
 */

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver_harness.h"

namespace {

using driver_test::Driver;
using driver_test::valueLine;

// Prepares one driver call per table entry and compares the ISTATE it returns and the text it
// records with the expected ones. Each MessageCase alters a fresh three-equation decay problem, in
// some cases after a successful first run. The parameterised test makes the call and only then
// asks the case for its text, so the text can quote the state that the call left in the blocks.
// Separate tests at the end cover repeated calls and runs that succeed with warnings. Limits and
// tolerance factors are recomputed here and compared exactly, so kUnitRound must equal the unit
// roundoff the driver uses.
constexpr double kUnitRound = 2.220446049250313e-16;

/* y' = -y, three components, from T = 0 to TOUT = 1, JT 2. */
void
decayProblem(Driver &d)
{
    d.model.p[0] = -1.0;
    d.y = {1.0, 2.0, 3.0};
}

/* The default problem started and integrated to TOUT = 1. */
void
started(Driver &d)
{
    // Leaves ISTATE at 2, so a case that wants a continuation with changed input must set 3
    // itself. A failed ASSERT returns from this function only, not from the case that called it;
    // the test body has to look for the failure.
    d.call();
    ASSERT_EQ(2, d.istate);
    // Drops what the first run recorded, so the case compares only the text of its own call.
    d.clearMessages();
}

// One row of the tables: what to change, and what the call must then return and record.
struct MessageCase {
    // Also becomes the last part of the test's name through caseName, so it has to be unique
    // within its table and made of letters, digits and underscores.
    const char *name;
    // Runs after decayProblem and before the call under test; it may itself make a complete first
    // call through started.
    std::function<void(Driver &)> prepare;
    // ISTATE expected after the call, not the one passed in.
    int istate;
    /* Expected text; may read the driver's state after the call. */
    std::function<std::string(const Driver &)> text;
};

/* gtest names a failing case by this instead of its bytes. */
void
PrintTo(const MessageCase &mc, std::ostream *os)
{
    *os << mc.name;
}

// Turns a message that has no value line into the std::string that the other cases get by
// concatenation.
std::string
fixed(const char *s)
{
    return s;
}

// Follows the ISTATE message when the caller passes a negative ISTATE.
const std::string kRunAborted =
	"DLSODAR-  Run aborted.. apparent infinite loop.\n";

// Holds no state of its own: every case builds its own Driver in the test body, so no case can
// depend on another having run.
class DriverMessages : public ::testing::TestWithParam<MessageCase> {};

/* Bit for bit, so that NaN compares equal to itself. */
bool
sameBits(const std::vector<double> &a, const std::vector<double> &b)
{
    // The sizes are compared first, so memcmp cannot read past the shorter vector. Comparing bytes
    // also tells 0.0 from -0.0, which == would not.
    return a.size() == b.size()
	    && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST_P(DriverMessages, RecordsTheExactText)
{
    const MessageCase &mc = GetParam();
    Driver d(driver_test::fDecay, 3);
    decayProblem(d);
    // May replace anything set so far, including F, the work array lengths and the model's
    // parameters.
    mc.prepare(d);
    // Catches an ASSERT that failed inside started; without this the call below would go on from a
    // run that never succeeded and report a misleading second failure.
    if (HasFatalFailure()) {
	return;
    }
    // Taken after prepare, because a case may change Y and T or integrate to T = 1 first; the
    // values to keep are those passed to the call under test.
    const std::vector<double> y0 = d.y;
    const double t0 = d.t;
    d.call();
    EXPECT_EQ(mc.istate, d.istate);
    // The text is built only now, after the call, since many cases read TCUR, HU or the work
    // arrays for it. Checks inside those functions must be EXPECT, as ASSERT needs a function
    // returning void.
    EXPECT_EQ(mc.text(d), d.messages());
    EXPECT_TRUE(d.paddingIntact());
    /* A refusal hands back Y and T as they were passed. */
    if (d.istate == -3) {
	// Bytes are compared because some cases pass NaN in Y or T, and NaN is not equal to itself.
	EXPECT_TRUE(sameBits(y0, d.y));
	EXPECT_TRUE(sameBits({t0}, {d.t}));
    }
}

const MessageCase kEntryCases[] = {
    {"IstateZero", [](Driver &d) { d.istate = 0; }, -3,
	[](const Driver &) {
	    return "DLSODAR-  ISTATE(=I1) illegal.\n" + valueLine({0}, {});
	}},
    {"IstateFour", [](Driver &d) { d.istate = 4; }, -3,
	[](const Driver &) {
	    return "DLSODAR-  ISTATE(=I1) illegal.\n" + valueLine({4}, {});
	}},
    {"IstateNegativeIsKept", [](Driver &d) { d.istate = -1; }, -1,
	[](const Driver &) {
	    // A negative ISTATE comes back unchanged instead of becoming -3, and the abort line is
	    // added to the usual message.
	    return "DLSODAR-  ISTATE(=I1) illegal.\n" + valueLine({-1}, {})
		    + kRunAborted;
	}},
    {"ItaskZero", [](Driver &d) { d.itask = 0; }, -3,
	[](const Driver &) {
	    return "DLSODAR-  ITASK (=I1) illegal.\n" + valueLine({0}, {});
	}},
    {"ItaskSix", [](Driver &d) { d.itask = 6; }, -3,
	[](const Driver &) {
	    return "DLSODAR-  ITASK (=I1) illegal.\n" + valueLine({6}, {});
	}},
    {"ContinueUninitialised", [](Driver &d) { d.istate = 2; }, -3,
	[](const Driver &) {
	    // Nothing has been integrated in this new Driver, so there is no run for ISTATE 2 to
	    // continue.
	    return fixed(
		    "DLSODAR-  ISTATE.gt.1 but DLSODAR not initialized.\n");
	}},
    {"NeqZero", [](Driver &d) { d.model.neq = 0; }, -3,
	[](const Driver &) {
	    return "DLSODAR-  NEQ (=I1) .lt. 1\n" + valueLine({0}, {});
	}},
    {"NeqIncreased",
	[](Driver &d) {
	    started(d);
	    // ISTATE 3 is the continuation that allows changed input; the message gives the old NEQ 3
	    // and the new 4. The vector Y still has three elements, so the refusal must come before a
	    // fourth is touched.
	    d.istate = 3;
	    d.model.neq = 4;
	},
	-3,
	[](const Driver &) {
	    return "DLSODAR-  ISTATE = 3 and NEQ increased (I1 to I2).\n"
		    + valueLine({3, 4}, {});
	}},
    {"ItolFive", [](Driver &d) { d.itol = 5; }, -3,
	[](const Driver &) {
	    return "DLSODAR-  ITOL (=I1) illegal.\n" + valueLine({5}, {});
	}},
    {"IoptTwo", [](Driver &d) { d.iopt = 2; }, -3,
	[](const Driver &) {
	    return "DLSODAR-  IOPT (=I1) illegal.\n" + valueLine({2}, {});
	}},
    {"JtThree", [](Driver &d) { d.jt = 3; }, -3,
	[](const Driver &) {
	    return "DLSODAR-  JT (=I1) illegal.\n" + valueLine({3}, {});
	}},
    {"MlEqualToNeq",
	[](Driver &d) {
	    // Position 1 of IWORK holds ML. With NEQ = 3 the allowed values are 0 to 2, so 3 is the
	    // smallest one that is too large.
	    d.jt = 5;
	    d.setIw(1, 3);
	},
	-3,
	[](const Driver &) {
	    return "DLSODAR-  ML (=I1) illegal: .lt.0 or .ge.NEQ (=I2)\n"
		    + valueLine({3, 3}, {});
	}},
    {"MuNegative",
	[](Driver &d) {
	    d.jt = 4;
	    // Position 2 of IWORK holds MU; -1 is just below the allowed range.
	    d.setIw(2, -1);
	},
	-3,
	[](const Driver &) {
	    return "DLSODAR-  MU (=I1) illegal: .lt.0 or .ge.NEQ (=I2)\n"
		    + valueLine({-1, 3}, {});
	}},
    {"NgNegative", [](Driver &d) { d.ng = -1; }, -3,
	[](const Driver &) {
	    return "DLSODAR-  NG (=I1) .lt. 0\n" + valueLine({-1}, {});
	}},
    {"NgChangedWithoutRoot",
	[](Driver &d) {
	    started(d);
	    // The first run had no root functions and therefore ended with ISTATE 2, not at a root, so
	    // going from NG 0 to 1 is illegal here.
	    d.istate = 3;
	    d.ng = 1;
	    d.g = driver_test::gLevel;
	},
	-3,
	[](const Driver &) {
	    return "DLSODAR-  NG changed (from I1 to I2) illegally,\n"
		   "      i.e. not immediately after a root was found.\n"
		    + valueLine({0, 1}, {});
	}},
};

/* Optional inputs: IOPT 1 with one bad value each. */
MessageCase
optionCase(const char *name, int iwPos, int iwValue, int rwPos,
	double rwValue, std::string (*text)())
{
    // Position 0 means that the array is left alone, since work array positions count from 1; the
    // value beside it is then ignored. The lambdas copy the arguments because they run long after
    // this function has returned. TEXT is a plain function pointer, so the lambda passed for it
    // must capture nothing.
    return {name,
	[=](Driver &d) {
	    d.iopt = 1;
	    if (iwPos > 0) {
		d.setIw(iwPos, iwValue);
	    }
	    if (rwPos > 0) {
		d.setRw(rwPos, rwValue);
	    }
	},
	-3, [=](const Driver &) { return text(); }};
}

const MessageCase kOptionCases[] = {
    optionCase("IxprTwo", 5, 2, 0, 0.0, [] {
	return "DLSODAR-  IXPR (=I1) illegal.\n" + valueLine({2}, {});
    }),
    optionCase("MxstepNegative", 6, -1, 0, 0.0, [] {
	return "DLSODAR-  MXSTEP (=I1) .lt. 0\n" + valueLine({-1}, {});
    }),
    optionCase("MxhnilNegative", 7, -3, 0, 0.0, [] {
	return "DLSODAR-  MXHNIL (=I1) .lt. 0\n" + valueLine({-3}, {});
    }),
    optionCase("MxordnNegative", 8, -1, 0, 0.0, [] {
	return "DLSODAR-  MXORDN (=I1) .lt. 0\n" + valueLine({-1}, {});
    }),
    optionCase("MxordsNegative", 9, -2, 0, 0.0, [] {
	return "DLSODAR-  MXORDS (=I1) .lt. 0\n" + valueLine({-2}, {});
    }),
    optionCase("H0AwayFromTout", 0, 0, 5, -0.1, [] {
	// T is 0 and TOUT is 1, but H0 = -0.1 asks for integration towards negative T, which puts TOUT
	// behind the start. Both pairs of values are recorded.
	return "DLSODAR-  TOUT (=R1) behind T (=R2)\n"
		+ valueLine({}, {1.0, 0.0})
		+ "      Integration direction is given by H0 (=R1)\n"
		+ valueLine({}, {-0.1});
    }),
    optionCase("HmaxNegative", 0, 0, 6, -1.0, [] {
	return "DLSODAR-  HMAX (=R1) .lt. 0.0\n" + valueLine({}, {-1.0});
    }),
    optionCase("HminNegative", 0, 0, 7, -2.5, [] {
	return "DLSODAR-  HMIN (=R1) .lt. 0.0\n" + valueLine({}, {-2.5});
    }),
};

const MessageCase kLengthAndToleranceCases[] = {
    {"RworkShort", [](Driver &d) { d.setLengths(67, 23); }, -3,
	[](const Driver &) {
	    // The starting Adams method needs 20 + 16*3 = 68 positions, so 67 is one too few even to
	    // begin. A length that only the other method finds too short gives a warning instead.
	    return "DLSODAR-  RWORK length needed, LENRW(=I1), exceeds LRW(=I2)\n"
		    + valueLine({68, 67}, {});
	}},
    {"IworkShort", [](Driver &d) { d.setLengths(68, 19); }, -3,
	[](const Driver &) {
	    // 19 is below the 20 positions needed in any event, hence a refusal; the length reported
	    // is the full 20 + NEQ = 23. With exactly 20 the driver would only warn.
	    return "DLSODAR-  IWORK length needed, LENIW(=I1), exceeds LIW(=I2)\n"
		    + valueLine({23, 19}, {});
	}},
    {"RtolNegative",
	[](Driver &d) {
	    // ITOL 3 makes RTOL an array and leaves ATOL a scalar, so the index in the message can be
	    // other than 1.
	    d.itol = 3;
	    d.rtol = {1e-6, -1.0, 1e-6};
	},
	-3,
	[](const Driver &) {
	    return "DLSODAR-  RTOL(I1) is R1 .lt. 0.0\n" + valueLine({2}, {-1.0});
	}},
    {"AtolNegative",
	[](Driver &d) {
	    // ITOL 2 is the reverse: ATOL is an array and RTOL a scalar.
	    d.itol = 2;
	    d.atol = {1e-6, 1e-6, -3.0};
	},
	-3,
	[](const Driver &) {
	    return "DLSODAR-  ATOL(I1) is R1 .lt. 0.0\n" + valueLine({3}, {-3.0});
	}},
    {"InitialWeightZero",
	[](Driver &d) {
	    d.itol = 2;
	    d.atol = {1e-6, 0.0, 1e-6};
	    // The weight is RTOL*|Y(i)| + ATOL(i). For component 2 both terms are 0 whatever RTOL is,
	    // so the message names index 2 and the value 0.
	    d.y = {1.0, 0.0, 1.0};
	},
	-3,
	[](const Driver &) {
	    return "DLSODAR-  EWT(I1) is R1 .le. 0.0\n" + valueLine({2}, {0.0});
	}},
    {"ToutTooClose",
	[](Driver &d) {
	    d.t = 1e10;
	    // The next double after 1e10 is only about 1.9e-6 away, too small a distance relative to T
	    // for a first step.
	    d.tout = std::nextafter(1e10, 2e10);
	},
	-3,
	[](const Driver &) {
	    return "DLSODAR- TOUT(=R1) too close to T(=R2) to start integration.\n"
		    + valueLine({}, {std::nextafter(1e10, 2e10), 1e10});
	}},
    {"TcritBeforeToutAtStart",
	[](Driver &d) {
	    d.itask = 4;
	    // TCRIT is passed in position 1 of RWORK and is looked at only for ITASK 4 and 5.
	    d.setRw(1, 0.5);
	},
	-3,
	[](const Driver &) {
	    return "DLSODAR-  ITASK = 4 or 5 and TCRIT (=R1) behind TOUT (=R2)\n"
		    + valueLine({}, {0.5, 1.0});
	}},
    {"TooMuchAccuracyAtStart",
	[](Driver &d) {
	    d.rtol = {1e-20};
	    d.atol = {1e-300};
	    d.y = {1.0, 1.0, 1.0};
	},
	-3,
	[](const Driver &d) {
	    // Each Y is 1, so each weight is 1/(1e-20 + 1e-300) = 1e20, and TOLSF is 2 * 2.2e-16 *
	    // 1e20, about 4.4e4. The comparison is exact, so the operations must keep this order and
	    // grouping.
	    const double w = 1.0 / (1e-20 * 1.0 + 1e-300);
	    const double tolsf = 2.0 * (kUnitRound * (1.0 * w));
	    EXPECT_EQ(tolsf, d.rw(14));
	    return "DLSODAR-  At start of problem, too much accuracy\n"
		   "      requested for precision of machine..  See TOLSF (=R1)\n"
		    + valueLine({}, {tolsf});
	}},
    {"RootAtStart",
	[](Driver &d) {
	    d.f = driver_test::fConstant;
	    d.model.p[0] = 1.0;
	    d.ng = 1;
	    d.g = driver_test::gZero;
	    // The Driver was built for NG = 0, so RWORK has to grow for the root function. Otherwise
	    // the length check would refuse the call before the root check is reached.
	    d.setLengths(driver_test::fullRworkLength(3, 1), 23);
	},
	-3,
	[](const Driver &d) {
	    /* The start-up check moved Y by a trial step; it is put back. */
	    EXPECT_EQ(1.0, d.y[0]);
	    EXPECT_EQ(2.0, d.y[1]);
	    EXPECT_EQ(3.0, d.y[2]);
	    EXPECT_EQ(0.0, d.t);
	    return fixed("DLSODAR-  One or more components of g has a root\n"
			 "      too near to the initial point.\n");
	}},
};

// Has to stay above kNonFiniteCases: optionCase copies the value while that table is being built,
// and objects in one source file are initialised in the order of their definitions.
const double kNan = std::nan("");
const double kInf = std::numeric_limits<double>::infinity();

/*
 * Values that are not finite, each refused with a message naming it
 * before anything is evaluated.  The first-step cases show that these
 * checks come before the ones that used to catch such values with a
 * message naming another cause (22 for an infinite H0 or Y, 14 for H0
 * -Inf, the do-nothing return for T = TOUT = Inf).
 */
const MessageCase kNonFiniteCases[] = {
    {"TNotANumber", [](Driver &d) { d.t = kNan; }, -3,
	[](const Driver &) {
	    return "DLSODAR-  T (=R1) is not finite.\n" + valueLine({}, {kNan});
	}},
    {"TAndToutInfinite",
	[](Driver &d) {
	    d.t = kInf;
	    d.tout = kInf;
	},
	-3,
	[](const Driver &) {
	    return "DLSODAR-  T (=R1) is not finite.\n" + valueLine({}, {kInf});
	}},
    {"ToutMinusInfinity", [](Driver &d) { d.tout = -kInf; }, -3,
	[](const Driver &) {
	    return "DLSODAR-  TOUT (=R1) is not finite.\n"
		    + valueLine({}, {-kInf});
	}},
    {"TcritNotANumber",
	[](Driver &d) {
	    d.itask = 5;
	    // ITASK 5 is what makes the driver read TCRIT from RWORK.
	    d.setRw(1, kNan);
	},
	-3,
	[](const Driver &) {
	    return "DLSODAR-  TCRIT (=R1) is not finite.\n"
		    + valueLine({}, {kNan});
	}},
    {"YInfinite", [](Driver &d) { d.y[1] = kInf; }, -3,
	[](const Driver &) {
	    return "DLSODAR-  Y(I1) is R1, not finite.\n"
		    + valueLine({2}, {kInf});
	}},
    {"YNotANumber", [](Driver &d) { d.y[2] = kNan; }, -3,
	[](const Driver &) {
	    return "DLSODAR-  Y(I1) is R1, not finite.\n"
		    + valueLine({3}, {kNan});
	}},
    {"RtolInfinite",
	[](Driver &d) {
	    d.itol = 3;
	    d.rtol = {1e-6, 1e-6, kInf};
	},
	-3,
	[](const Driver &) {
	    return "DLSODAR-  RTOL(I1) is R1, not finite.\n"
		    + valueLine({3}, {kInf});
	}},
    {"AtolNotANumber", [](Driver &d) { d.atol = {kNan}; }, -3,
	[](const Driver &) {
	    return "DLSODAR-  ATOL(I1) is R1, not finite.\n"
		    + valueLine({1}, {kNan});
	}},
    optionCase("H0Infinite", 0, 0, 5, kInf, [] {
	return "DLSODAR-  H0 (=R1) is not finite.\n" + valueLine({}, {kInf});
    }),
    optionCase("H0MinusInfinity", 0, 0, 5, -kInf, [] {
	return "DLSODAR-  H0 (=R1) is not finite.\n" + valueLine({}, {-kInf});
    }),
    optionCase("HmaxNotANumber", 0, 0, 6, kNan, [] {
	// HMAX has a wording of its own, "not a number", where H0 and HMIN say "not finite".
	return "DLSODAR-  HMAX (=R1) is not a number.\n"
		+ valueLine({}, {kNan});
    }),
    optionCase("HminInfinite", 0, 0, 7, kInf, [] {
	return "DLSODAR-  HMIN (=R1) is not finite.\n" + valueLine({}, {kInf});
    }),
    {"HminAboveHmax",
	[](Driver &d) {
	    d.iopt = 1;
	    // Each value is legal alone; only the pair HMIN 1.0 and HMAX 0.5 contradicts itself.
	    d.setRw(6, 0.5);
	    d.setRw(7, 1.0);
	},
	-3,
	[](const Driver &) {
	    return "DLSODAR-  HMIN (=R1) .gt. HMAX (=R2)\n"
		    + valueLine({}, {1.0, 0.5});
	}},
};

/* TCUR - HU*(1 + 100*UNITROUND), the limit of ITASK 3. */
double
tback(const Driver &d)
{
    // Read after the refused call, so it relies on the refusal having left TCUR and HU alone.
    return d.blocks.is.TCUR - d.blocks.is.HU * (1.0 + 100.0 * kUnitRound);
}

const MessageCase kContinuationCases[] = {
    {"ToutBehindTback",
	[](Driver &d) {
	    started(d);
	    d.istate = 2;
	    d.itask = 3;
	    // Goes back to the initial T, which lies well before the last step of the first run.
	    d.tout = 0.0;
	},
	-3,
	[](const Driver &d) {
	    return "DLSODAR-  ITASK = I1 and TOUT (=R1) behind TCUR - HU (= R2)\n"
		    + valueLine({3}, {0.0, tback(d)});
	}},
    {"TcritBehindTcur",
	[](Driver &d) {
	    started(d);
	    d.istate = 2;
	    d.itask = 4;
	    d.tout = 2.0;
	    // 0.5 is behind TCUR and also behind TOUT = 2. The expected text names TCUR, which fixes
	    // the order of the two checks.
	    d.setRw(1, 0.5);
	},
	-3,
	[](const Driver &d) {
	    return "DLSODAR-  ITASK = 4 or 5 and TCRIT (=R1) behind TCUR (=R2)\n"
		    + valueLine({}, {0.5, d.blocks.is.TCUR});
	}},
    {"TcritBehindTout",
	[](Driver &d) {
	    started(d);
	    d.istate = 2;
	    d.itask = 4;
	    d.tout = 2.0;
	    // 1.5 is behind TOUT = 2 but must not be behind TCUR, or the message of the previous case
	    // would come instead.
	    d.setRw(1, 1.5);
	},
	-3,
	[](const Driver &) {
	    return "DLSODAR-  ITASK = 4 or 5 and TCRIT (=R1) behind TOUT (=R2)\n"
		    + valueLine({}, {1.5, 2.0});
	}},
    {"ToutOutsideTheLastStep",
	[](Driver &d) {
	    started(d);
	    d.istate = 2;
	    // ITASK is still 1 and TCUR has passed -5, so the driver tries to interpolate and the
	    // interpolation routine refuses. That is why its messages come before the driver's.
	    d.tout = -5.0;
	},
	-3,
	[](const Driver &d) {
	    const IntegratorState &is = d.blocks.is;
	    // The start of the last step, moved back by a roundoff allowance of 100 units relative to
	    // |TCUR| + |HU|. The value is printed in the message, so the formula must agree to the
	    // last digit.
	    const double tp = (is.TCUR - is.HU)
		    - 100.0 * kUnitRound * (std::fabs(is.TCUR) + std::fabs(is.HU));
	    EXPECT_EQ(1.0, d.t);
	    return "DINTDY-  T (=R1) illegal\n" + valueLine({}, {-5.0})
		    + "      T not in interval TCUR - HU (= R1) to TCUR (=R2)\n"
		    + valueLine({}, {tp, is.TCUR})
		    + "DLSODAR-  Trouble in DINTDY. ITASK = I1, TOUT = R1\n"
		    + valueLine({1}, {-5.0});
	}},
    {"MxstepReached",
	[](Driver &d) {
	    d.iopt = 1;
	    // Position 6 of IWORK is MXSTEP. One step cannot reach TOUT = 10, and IWORK(11) then
	    // confirms that exactly one was taken.
	    d.setIw(6, 1);
	    d.tout = 10.0;
	},
	-1,
	[](const Driver &d) {
	    EXPECT_EQ(1, d.iw(11));
	    return "DLSODAR-  At current T (=R1), MXSTEP (=I1) steps\n"
		   "      taken on this call before reaching TOUT\n"
		    + valueLine({1}, {d.blocks.is.TCUR});
	}},
    {"WeightBecameZero",
	[](Driver &d) {
	    started(d);
	    /* Tolerances read again through the weights on ISTATE 2. */
	    d.istate = 2;
	    d.tout = 2.0;
	    // With both tolerances 0 every weight is 0; the first component is the one reported.
	    // Unlike a zero weight at the start, this interrupts a running problem, hence ISTATE -6
	    // and not -3.
	    d.rtol = {0.0};
	    d.atol = {0.0};
	},
	-6,
	[](const Driver &d) {
	    return "DLSODAR-  At T(=R1), EWT(I1) has become R2 .le. 0.\n"
		    + valueLine({1}, {d.blocks.is.TCUR, 0.0});
	}},
    {"TooMuchAccuracyLater",
	[](Driver &d) {
	    started(d);
	    d.istate = 3;
	    d.tout = 2.0;
	    d.rtol = {1e-20};
	    d.atol = {1e-300};
	},
	-2,
	[](const Driver &d) {
	    // Rebuilds the weighted maximum norm from column 1 of the Nordsieck array, the solution at
	    // TCUR, because Y holds the values at TOUT. Each term is close to 1e20, so TOLSF is again
	    // about 4.4e4.
	    double norm = 0.0;
	    for (int i = 1; i <= 3; ++i) {
		const double v = std::fabs(d.nordsieck(i));
		norm = std::fmax(norm, v * (1.0 / (1e-20 * v + 1e-300)));
	    }
	    const double tolsf = 2.0 * (kUnitRound * norm);
	    EXPECT_EQ(tolsf, d.rw(14));
	    return "DLSODAR-  At T (=R1), too much accuracy requested\n"
		   "      for precision of machine..  See TOLSF (=R2)\n"
		    + valueLine({}, {d.blocks.is.TCUR, tolsf});
	}},
    {"ErrorTestFailsAtHmin",
	[](Driver &d) {
	    /* y(2) jumps at t = 0.45 while H is held at HMIN = HMAX = 0.1. */
	    d.f = driver_test::fJump;
	    // The parameters are the slope 1000, the time of the jump and the 0-based component 1.
	    // Steps of 0.1 pass smoothly up to 0.4; the next one, to 0.5, meets the jump and cannot be
	    // shortened.
	    d.model.p[0] = 1000.0;
	    d.model.p[1] = 0.45;
	    d.model.p[2] = 1.0;
	    d.iopt = 1;
	    d.setRw(5, 0.1);
	    d.setRw(6, 0.1);
	    d.setRw(7, 0.1);
	},
	-4,
	[](const Driver &d) {
	    // IWORK(16) names the component with the largest error, counted from 1, so the 0-based
	    // component 1 appears as 2.
	    EXPECT_EQ(2, d.iw(16));
	    return "DLSODAR-  At T(=R1), step size H(=R2), the error\n"
		   "      test failed repeatedly or with ABS(H) = HMIN\n"
		    + valueLine({}, {d.blocks.is.TCUR, d.blocks.is.H});
	}},
    {"CorrectorFailsAtHmin",
	[](Driver &d) {
	    /* Functional iteration diverges at H*lambda = -1e4. */
	    d.f = driver_test::fStiffCos;
	    // H0 = HMIN = 0.01 gives the product 0.01 * -1e6 = -1e4 and forbids a smaller step, so the
	    // first step already fails and T stays 0.
	    d.model.p[0] = -1.0e6;
	    d.y = {1.0, 1.0, 1.0};
	    d.iopt = 1;
	    d.setRw(5, 0.01);
	    d.setRw(7, 0.01);
	},
	-5,
	[](const Driver &d) {
	    EXPECT_EQ(0.0, d.t);
	    return "DLSODAR-  At T (=R1) and step size H (=R2), the\n"
		   "      corrector convergence failed repeatedly\n"
		   "      or with ABS(H) = HMIN\n"
		    + valueLine({}, {d.blocks.is.TCUR, d.blocks.is.H});
	}},
};

std::string
caseName(const ::testing::TestParamInfo<MessageCase> &info)
{
    // gtest appends this to the suite and test names, so a case can be selected by its own name
    // instead of by its index.
    return info.param.name;
}

// The prefix keeps the tables apart in the test names, as in
// Entry/DriverMessages.RecordsTheExactText/IstateZero. A new table needs its own instantiation or
// its cases never run.
INSTANTIATE_TEST_SUITE_P(Entry, DriverMessages,
	::testing::ValuesIn(kEntryCases), caseName);
INSTANTIATE_TEST_SUITE_P(Options, DriverMessages,
	::testing::ValuesIn(kOptionCases), caseName);
INSTANTIATE_TEST_SUITE_P(LengthsAndTolerances, DriverMessages,
	::testing::ValuesIn(kLengthAndToleranceCases), caseName);
INSTANTIATE_TEST_SUITE_P(NonFinite, DriverMessages,
	::testing::ValuesIn(kNonFiniteCases), caseName);
INSTANTIATE_TEST_SUITE_P(Continuation, DriverMessages,
	::testing::ValuesIn(kContinuationCases), caseName);

/* The refused caller who keeps calling gets messages 1 and 303 again. */
TEST(DriverMessagesRepeat, NegativeIstateIsRefusedOnEveryCall)
{
    Driver d(driver_test::fDecay, 3);
    decayProblem(d);
    // Any illegal input would do; it serves to obtain ISTATE -3, which the loop then passes back
    // without resetting it.
    d.itol = 9;
    d.call();
    ASSERT_EQ(-3, d.istate);
    for (int k = 0; k < 2; ++k) {
	d.clearMessages();
	d.call();
	EXPECT_EQ(-3, d.istate);
	EXPECT_EQ("DLSODAR-  ISTATE(=I1) illegal.\n" + valueLine({-3}, {})
			+ kRunAborted,
		d.messages());
    }
    // Covers all three calls: neither the first refusal nor the later ones evaluated F.
    EXPECT_EQ(0, d.model.fCalls);
}

/* Work arrays long enough for the current method only. */
TEST(DriverMessagesWarnings, ShortArraysAreAcceptedWithWarnings)
{
    Driver d(driver_test::fDecay, 10, 2, 2, driver_test::gLevel);
    d.model.p[0] = -1.0;
    // The components decay from 1 towards 0 and never reach -1, so no root ends the run and ISTATE
    // is 2.
    d.model.rootLevel = -1.0;
    std::fill(d.y.begin(), d.y.end(), 1.0);
    // Adams needs 20 + 16*10 + 3*2 = 186 positions and BDF 22 + 9*10 + 10*10 + 3*2 = 218. 200 lies
    // between them: enough to start, too short after a switch. For IWORK, 20 is enough now and 30
    // later.
    d.setLengths(200, 20);
    d.call();
    EXPECT_EQ(2, d.istate);
    EXPECT_EQ("DLSODAR-  Warning.. RWORK length is sufficient for now, but\n"
	      "      may not be later.  Integration will proceed anyway.\n"
	      "      Length needed is LENRW = I1, while LRW = I2.\n"
		    + valueLine({218, 200}, {})
		    + "DLSODAR-  Warning.. IWORK length is sufficient for now, but\n"
		      "      may not be later.  Integration will proceed anyway.\n"
		      "      Length needed is LENIW = I1, while LIW = I2.\n"
		    + valueLine({30, 20}, {}),
	    d.messages());
    EXPECT_TRUE(d.paddingIntact());
}

/* MXHNIL 2: the second occurrence also says it was the last. */
TEST(DriverMessagesWarnings, VanishingStepWarningsStopAtMxhnil)
{
    Driver d(driver_test::fConstant, 1);
    d.model.p[0] = 0.0;
    d.y = {1.0};
    // Doubles near 1e20 are 16384 apart, so adding a step of 1e-3 leaves T as it was.
    d.t = 1e20;
    d.tout = 2e20;
    // One step per call, so each pass of the loop meets the warning condition once.
    d.itask = 2;
    d.iopt = 1;
    // Position 7 of IWORK is MXHNIL, the number of times the warning may be issued.
    d.setIw(7, 2);
    d.setRw(5, 1e-3);	/* H0 = HMAX: T + H = T at every step */
    d.setRw(6, 1e-3);
    for (int k = 0; k < 4; ++k) {
	/* The warning names H as it is before the step. */
	const double h = (k == 0) ? 1e-3 : d.rw(12);
	const std::string warning =
		"DLSODAR-  Warning..Internal T(=R1) and H(=R2) are\n"
		"      such that in the machine, T + H = T on the next step\n"
		"     (H = step size). Solver will continue anyway.\n"
		+ valueLine({}, {1e20, h});
	const std::string last =
		"DLSODAR-  Above warning has been issued I1 times.\n"
		"     It will not be issued again for this problem.\n"
		+ valueLine({2}, {});
	// Indexed by call: the warning, the warning with its closing note, then silence twice.
	const std::string expected[] = {warning, warning + last, "", ""};
	d.clearMessages();
	d.call();
	ASSERT_EQ(2, d.istate) << k;
	EXPECT_EQ(expected[k], d.messages()) << k;
	// The count goes on after the messages stop, so it reaches 4 although only two warnings were
	// issued.
	EXPECT_EQ(k + 1, d.blocks.is.HNILCOUNT);
	EXPECT_EQ(1e20, d.t);
	d.istate = 2;
    }
}

}   /* namespace */
