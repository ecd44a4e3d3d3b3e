/*
 * Tests of the message recorder: the fixed-width field copy, the recorder's
 * text, and the table of numbered messages with the helpers that issue
 * them.
 */

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "integrator/messages.h"
#include "message_capture.h"
#include "support/tcl_env.h"

namespace {

using kivran::MessageId;
using kivran_test::MessageCapture;

/* ----------------------------------------------------------------------
 * Field copy.
 * ---------------------------------------------------------------------- */

struct CopyCase {
    const char *name;
    const char *src;
    int srcLen;
    int destLen;
    const char *expected;	/* the destLen characters written */
};

TEST(SCopy, TruncatesPadsAndRespectsLengths)
{
    const CopyCase cases[] = {
	{"longer source keeps the field width", "ABCDEFG", 7, 5, "ABCDE"},
	{"equal lengths", "ABCDE", 5, 5, "ABCDE"},
	{"shorter source is blank-padded", "AB", 2, 6, "AB    "},
	{"source length zero gives blanks", "AB", 0, 4, "    "},
	{"negative source length gives blanks", "AB", -3, 4, "    "},
	{"a NUL is copied like any character", "A\0B", 3, 4, "A\0B "},
    };
    for (const CopyCase &c : cases) {
	SCOPED_TRACE(c.name);
	char buf[16];
	std::memset(buf, '#', sizeof buf);
	OdesolvS_copy(buf, c.src, c.destLen, c.srcLen);
	EXPECT_EQ(std::string(c.expected, static_cast<std::size_t>(c.destLen)),
		std::string(buf, static_cast<std::size_t>(c.destLen)));
	/* Nothing beyond the field, and no terminating NUL. */
	EXPECT_EQ(std::string(16 - static_cast<std::size_t>(c.destLen), '#'),
		std::string(buf + c.destLen,
			16 - static_cast<std::size_t>(c.destLen)));
    }
}

TEST(SCopy, ZeroOrNegativeFieldWritesNothing)
{
    for (int destLen : {0, -1}) {
	char buf[4] = {'#', '#', '#', '#'};
	OdesolvS_copy(buf, "ABCD", destLen, 4);
	EXPECT_EQ(std::string("####"), std::string(buf, 4));
	OdesolvS_copy(buf, "AB", destLen, 2);
	EXPECT_EQ(std::string("####"), std::string(buf, 4));
    }
}

/* Overlapping buffers must behave as a copy through a temporary. */
TEST(SCopy, OverlapActsAsCopyThroughTemporary)
{
    struct Overlap {
	int destOff, srcOff, destLen, srcLen;
    };
    const Overlap cases[] = {
	{2, 0, 6, 6},	/* destination higher, inside the source */
	{0, 2, 6, 6},	/* destination lower */
	{1, 0, 8, 4},	/* destination higher, then padding */
	{0, 3, 8, 4},	/* destination lower, padding over the source */
	{3, 0, 4, 9},	/* destination higher, truncated */
	{0, 0, 6, 6},	/* the same buffer */
    };
    for (const Overlap &c : cases) {
	SCOPED_TRACE(testing::Message() << "dest " << c.destOff << " src "
		<< c.srcOff << " lengths " << c.destLen << "/" << c.srcLen);
	char buf[24];
	for (int i = 0; i < 24; ++i) {
	    buf[i] = static_cast<char>('a' + i);
	}
	/* Expected: read the source first, then write the field. */
	std::string reference(buf, 24);
	int n = std::min(c.destLen, c.srcLen);
	std::string field = reference.substr(static_cast<std::size_t>(c.srcOff),
		static_cast<std::size_t>(n));
	field.append(static_cast<std::size_t>(c.destLen - n), ' ');
	reference.replace(static_cast<std::size_t>(c.destOff),
		static_cast<std::size_t>(c.destLen), field);

	OdesolvS_copy(buf + c.destOff, buf + c.srcOff, c.destLen, c.srcLen);
	EXPECT_EQ(reference, std::string(buf, 24));
    }
}

/* ----------------------------------------------------------------------
 * Recorder.
 * ---------------------------------------------------------------------- */

/* Records one field of the given width holding `literal` padded. */
void
recordField(const std::string &literal, int width, int nint, int i1, int i2,
	int nreal, double r1, double r2)
{
    std::vector<char> field(static_cast<std::size_t>(width));
    OdesolvS_copy(field.data(), literal.data(), width,
	    static_cast<int>(literal.size()));
    int textLen = static_cast<int>(literal.size()), msgNo = 1, level = 0;
    OdesolvXerrwd(field.data(), &textLen, &msgNo, &level, &nint, &i1, &i2,
	    &nreal, &r1, &r2, width);
}

struct RecordCase {
    const char *name;
    std::string literal;
    int width;
    int nint, i1, i2;
    int nreal;
    double r1, r2;
    std::string expected;
};

TEST(Xerrwd, RecordedText)
{
    const RecordCase cases[] = {
	{"one integer value", "DLSODAR-  ITASK (=I1) illegal.", 60, 1, 7, 0,
		0, 0.0, 0.0,
		"DLSODAR-  ITASK (=I1) illegal.\n"
		"        In the above message, I1 = 7\n"},
	{"no values: no continuation line", "DLSODAR-  Some text.", 60, 0, 7,
		8, 0, 1.5, 2.5, "DLSODAR-  Some text.\n"},
	{"negative counts act as none", "Text", 60, -1, 7, 8, -2, 1.5, 2.5,
		"Text\n"},
	{"two reals only", "Reals", 60, 0, 7, 8, 2, 1.5, -2.0,
		"Reals\n        In the above message, R1 = 1.5 R2 = -2.0\n"},
	{"all four values in order, counts above 2 act as 2", "All", 80, 5,
		-3, 12, 3, 0.25, 3.0,
		"All\n        In the above message, I1 = -3 I2 = 12"
		" R1 = 0.25 R2 = 3.0\n"},
	{"one integer and one real", "Mixed", 60, 1, 500, 99, 1, 1e+300, 9.0,
		"Mixed\n        In the above message, I1 = 500 R1 = 1e+300\n"},
	{"blank field records an empty line", "", 60, 0, 0, 0, 0, 0.0, 0.0,
		"\n"},
	{"interior blanks, full stop and a tab stay", "A  b. \tc.", 60, 0, 0,
		0, 0, 0.0, 0.0, "A  b. \tc.\n"},
	{"a trailing tab is not trimmed", "tab\t", 30, 0, 0, 0, 0, 0.0, 0.0,
		"tab\t\n"},
	{"literal filling the field", std::string(60, 'x'), 60, 0, 0, 0, 0,
		0.0, 0.0, std::string(60, 'x') + "\n"},
	{"literal longer than the field is cut", std::string(70, 'y'), 60, 0,
		0, 0, 0, 0.0, 0.0, std::string(60, 'y') + "\n"},
    };
    for (const RecordCase &c : cases) {
	SCOPED_TRACE(c.name);
	MessageCapture capture;
	recordField(c.literal, c.width, c.nint, c.i1, c.i2, c.nreal, c.r1,
		c.r2);
	EXPECT_EQ(c.expected, capture.text());
    }
}

TEST(Xerrwd, AppendsAfterExistingText)
{
    MessageCapture capture;
    Tcl_AppendToObj(capture.object(), "before\n", -1);
    recordField("first", 60, 0, 0, 0, 0, 0.0, 0.0);
    recordField("second", 60, 1, 2, 0, 0, 0.0, 0.0);
    EXPECT_EQ("before\nfirst\nsecond\n        In the above message, I1 = 2\n",
	    capture.text());
}

TEST(Xerrwd, EmptySlotGetsAnObjectThatStays)
{
    Tcl_Obj **slot = static_cast<Tcl_Obj **>(Tcl_GetThreadData(
	    &OdesolvXerrwd_Key, static_cast<int>(sizeof(Tcl_Obj *))));
    Tcl_Obj *saved = *slot;
    *slot = nullptr;

    recordField("one", 60, 0, 0, 0, 0, 0.0, 0.0);
    Tcl_Obj *created = *slot;
    ASSERT_NE(nullptr, created);
    EXPECT_EQ(1, created->refCount);
    recordField("two", 60, 0, 0, 0, 1, 0.5, 0.0);
    EXPECT_EQ(created, *slot);
    EXPECT_EQ("one\ntwo\n        In the above message, R1 = 0.5\n",
	    std::string(Tcl_GetString(created)));

    Tcl_DecrRefCount(created);
    *slot = saved;
}

TEST(Xerrwd, IgnoresLengthNumberAndSeverity)
{
    MessageCapture capture;
    char field[60];
    OdesolvS_copy(field, "DLSODAR-  Run aborted.", 60, 22);
    int textLen = 3, msgNo = 303, level = 2, nint = 0, i = 0, nreal = 0;
    double r = 0.0;
    EXPECT_EQ(0, OdesolvXerrwd(field, &textLen, &msgNo, &level, &nint, &i,
	    &i, &nreal, &r, &r, 60));
    EXPECT_EQ("DLSODAR-  Run aborted.\n", capture.text());
}

/* ----------------------------------------------------------------------
 * Message table.
 * ---------------------------------------------------------------------- */

struct ExpectedLine {
    const char *text;	/* without trailing blanks */
    int length;		/* literal length */
};

struct ExpectedMessage {
    MessageId id;
    int number;
    std::vector<ExpectedLine> lines;
};

const std::vector<ExpectedMessage> &
expectedMessages()
{
    static const std::vector<ExpectedMessage> table = {
    {MessageId::IstateIllegal, 1, {
	{"DLSODAR-  ISTATE(=I1) illegal.", 30},
    }},
    {MessageId::InfiniteLoop, 303, {
	{"DLSODAR-  Run aborted.. apparent infinite loop.", 50},
    }},
    {MessageId::ItaskIllegal, 2, {
	{"DLSODAR-  ITASK (=I1) illegal.", 30},
    }},
    {MessageId::NotInitialized, 3, {
	{"DLSODAR-  ISTATE.gt.1 but DLSODAR not initialized.", 50},
    }},
    {MessageId::NeqBelowOne, 4, {
	{"DLSODAR-  NEQ (=I1) .lt. 1", 30},
    }},
    {MessageId::NeqIncreased, 5, {
	{"DLSODAR-  ISTATE = 3 and NEQ increased (I1 to I2).", 50},
    }},
    {MessageId::ItolIllegal, 6, {
	{"DLSODAR-  ITOL (=I1) illegal.", 30},
    }},
    {MessageId::IoptIllegal, 7, {
	{"DLSODAR-  IOPT (=I1) illegal.", 30},
    }},
    {MessageId::JtIllegal, 8, {
	{"DLSODAR-  JT (=I1) illegal.", 30},
    }},
    {MessageId::MlIllegal, 9, {
	{"DLSODAR-  ML (=I1) illegal: .lt.0 or .ge.NEQ (=I2)", 50},
    }},
    {MessageId::MuIllegal, 10, {
	{"DLSODAR-  MU (=I1) illegal: .lt.0 or .ge.NEQ (=I2)", 50},
    }},
    {MessageId::IxprIllegal, 11, {
	{"DLSODAR-  IXPR (=I1) illegal.", 30},
    }},
    {MessageId::MxstepNegative, 12, {
	{"DLSODAR-  MXSTEP (=I1) .lt. 0", 30},
    }},
    {MessageId::MxhnilNegative, 13, {
	{"DLSODAR-  MXHNIL (=I1) .lt. 0", 30},
    }},
    {MessageId::ToutBehindT, 14, {
	{"DLSODAR-  TOUT (=R1) behind T (=R2)", 40},
	{"      Integration direction is given by H0 (=R1)", 50},
    }},
    {MessageId::HmaxNegative, 15, {
	{"DLSODAR-  HMAX (=R1) .lt. 0.0", 30},
    }},
    {MessageId::HminNegative, 16, {
	{"DLSODAR-  HMIN (=R1) .lt. 0.0", 30},
    }},
    {MessageId::RworkTooShort, 17, {
	{"DLSODAR-  RWORK length needed, LENRW(=I1), exceeds LRW(=I2)", 60},
    }},
    {MessageId::IworkTooShort, 18, {
	{"DLSODAR-  IWORK length needed, LENIW(=I1), exceeds LIW(=I2)", 60},
    }},
    {MessageId::RtolNegative, 19, {
	{"DLSODAR-  RTOL(I1) is R1 .lt. 0.0", 40},
    }},
    {MessageId::AtolNegative, 20, {
	{"DLSODAR-  ATOL(I1) is R1 .lt. 0.0", 40},
    }},
    {MessageId::InitialWeightNotPositive, 21, {
	{"DLSODAR-  EWT(I1) is R1 .le. 0.0", 40},
    }},
    {MessageId::ToutTooClose, 22, {
	{"DLSODAR- TOUT(=R1) too close to T(=R2) to start integration.", 60},
    }},
    {MessageId::ToutBehindTback, 23, {
	{"DLSODAR-  ITASK = I1 and TOUT (=R1) behind TCUR - HU (= R2)", 60},
    }},
    {MessageId::TcritBehindTcur, 24, {
	{"DLSODAR-  ITASK = 4 or 5 and TCRIT (=R1) behind TCUR (=R2)", 60},
    }},
    {MessageId::TcritBehindTout, 25, {
	{"DLSODAR-  ITASK = 4 or 5 and TCRIT (=R1) behind TOUT (=R2)", 60},
    }},
    {MessageId::AccuracyAtStart, 26, {
	{"DLSODAR-  At start of problem, too much accuracy", 50},
	{"      requested for precision of machine..  See TOLSF (=R1)", 60},
    }},
    {MessageId::IntdyTrouble, 27, {
	{"DLSODAR-  Trouble in DINTDY. ITASK = I1, TOUT = R1", 50},
    }},
    {MessageId::MxordnNegative, 28, {
	{"DLSODAR-  MXORDN (=I1) .lt. 0", 30},
    }},
    {MessageId::MxordsNegative, 29, {
	{"DLSODAR-  MXORDS (=I1) .lt. 0", 30},
    }},
    {MessageId::NgNegative, 30, {
	{"DLSODAR-  NG (=I1) .lt. 0", 30},
    }},
    {MessageId::NgChanged, 31, {
	{"DLSODAR-  NG changed (from I1 to I2) illegally,", 50},
	{"      i.e. not immediately after a root was found.", 50},
    }},
    {MessageId::RootAtStart, 32, {
	{"DLSODAR-  One or more components of g has a root", 50},
	{"      too near to the initial point.", 40},
    }},
    {MessageId::NeqChanged, 33, {
	{"DLSODAR-  ISTATE = 2 and NEQ changed (I1 to I2).", 50},
    }},
    {MessageId::TNotFinite, 34, {
	{"DLSODAR-  T (=R1) is not finite.", 40},
    }},
    {MessageId::ToutNotFinite, 35, {
	{"DLSODAR-  TOUT (=R1) is not finite.", 40},
    }},
    {MessageId::TcritNotFinite, 36, {
	{"DLSODAR-  TCRIT (=R1) is not finite.", 40},
    }},
    {MessageId::YNotFinite, 37, {
	{"DLSODAR-  Y(I1) is R1, not finite.", 40},
    }},
    {MessageId::RtolNotFinite, 38, {
	{"DLSODAR-  RTOL(I1) is R1, not finite.", 40},
    }},
    {MessageId::AtolNotFinite, 39, {
	{"DLSODAR-  ATOL(I1) is R1, not finite.", 40},
    }},
    {MessageId::H0NotFinite, 40, {
	{"DLSODAR-  H0 (=R1) is not finite.", 40},
    }},
    {MessageId::HmaxNotANumber, 41, {
	{"DLSODAR-  HMAX (=R1) is not a number.", 40},
    }},
    {MessageId::HminNotFinite, 42, {
	{"DLSODAR-  HMIN (=R1) is not finite.", 40},
    }},
    {MessageId::HminAboveHmax, 43, {
	{"DLSODAR-  HMIN (=R1) .gt. HMAX (=R2)", 40},
    }},
    {MessageId::HnilWarning, 101, {
	{"DLSODAR-  Warning..Internal T(=R1) and H(=R2) are", 50},
	{"      such that in the machine, T + H = T on the next step", 60},
	{"     (H = step size). Solver will continue anyway.", 50},
    }},
    {MessageId::HnilLimit, 102, {
	{"DLSODAR-  Above warning has been issued I1 times.", 50},
	{"     It will not be issued again for this problem.", 50},
    }},
    {MessageId::RworkShortWarning, 103, {
	{"DLSODAR-  Warning.. RWORK length is sufficient for now, but", 60},
	{"      may not be later.  Integration will proceed anyway.", 60},
	{"      Length needed is LENRW = I1, while LRW = I2.", 50},
    }},
    {MessageId::IworkShortWarning, 104, {
	{"DLSODAR-  Warning.. IWORK length is sufficient for now, but", 60},
	{"      may not be later.  Integration will proceed anyway.", 60},
	{"      Length needed is LENIW = I1, while LIW = I2.", 50},
    }},
    {MessageId::SwitchToBdf, 105, {
	{"DLSODAR- A switch to the BDF (stiff) method has occurred", 60},
    }},
    {MessageId::SwitchToAdams, 106, {
	{"DLSODAR- A switch to the Adams (nonstiff) method occurred", 60},
    }},
    {MessageId::SwitchDetails, 107, {
	{"     at T = R1,  tentative step size H = R2,  step NST = I1", 60},
    }},
    {MessageId::MxstepReached, 201, {
	{"DLSODAR-  At current T (=R1), MXSTEP (=I1) steps", 50},
	{"      taken on this call before reaching TOUT", 50},
    }},
    {MessageId::WeightNotPositive, 202, {
	{"DLSODAR-  At T(=R1), EWT(I1) has become R2 .le. 0.", 50},
    }},
    {MessageId::TooMuchAccuracy, 203, {
	{"DLSODAR-  At T (=R1), too much accuracy requested", 50},
	{"      for precision of machine..  See TOLSF (=R2)", 50},
    }},
    {MessageId::ErrorTestFailed, 204, {
	{"DLSODAR-  At T(=R1), step size H(=R2), the error", 50},
	{"      test failed repeatedly or with ABS(H) = HMIN", 50},
    }},
    {MessageId::ConvergenceFailed, 205, {
	{"DLSODAR-  At T (=R1) and step size H (=R2), the", 50},
	{"      corrector convergence failed repeatedly", 50},
	{"      or with ABS(H) = HMIN", 30},
    }},
    {MessageId::RworkTooShortNow, 206, {
	{"DLSODAR- At current T(=R1), RWORK length too small", 50},
	{"      to proceed.  The integration was otherwise successful.", 60},
    }},
    {MessageId::IworkTooShortNow, 207, {
	{"DLSODAR- At current T(=R1), IWORK length too small", 50},
	{"      to proceed.  The integration was otherwise successful.", 60},
    }},
    {MessageId::IntdyKIllegal, 51, {
	{"DINTDY-  K (=I1) illegal", 30},
    }},
    {MessageId::IntdyTIllegal, 52, {
	{"DINTDY-  T (=R1) illegal", 30},
	{"      T not in interval TCUR - HU (= R1) to TCUR (=R2)", 60},
    }},
    };
    return table;
}

std::string
trimmed(const char *text, int length)
{
    std::string s(text, static_cast<std::size_t>(length));
    while (!s.empty() && s.back() == ' ') {
	s.pop_back();
    }
    return s;
}

TEST(MessageTable, EveryMessageByteForByte)
{
    ASSERT_EQ(static_cast<std::size_t>(MessageId::Count),
	    expectedMessages().size());
    for (const ExpectedMessage &m : expectedMessages()) {
	SCOPED_TRACE(testing::Message() << "message " << m.number);
	EXPECT_EQ(m.number, kivran::messageNumber(m.id));
	ASSERT_EQ(static_cast<int>(m.lines.size()),
		kivran::messageLineCount(m.id));
	for (std::size_t k = 0; k < m.lines.size(); ++k) {
	    int length = -1;
	    const char *lit = kivran::messageLiteral(m.id,
		    static_cast<int>(k), &length);
	    ASSERT_NE(nullptr, lit);
	    EXPECT_EQ(m.lines[k].length, length);
	    EXPECT_EQ(std::string(m.lines[k].text), trimmed(lit, length));
	}
    }
}

TEST(MessageTable, LiteralLengthsLevelsAndWidths)
{
    std::set<int> numbers;
    for (int k = 0; k < static_cast<int>(MessageId::Count); ++k) {
	MessageId id = static_cast<MessageId>(k);
	int number = kivran::messageNumber(id);
	SCOPED_TRACE(testing::Message() << "message " << number);
	EXPECT_TRUE(numbers.insert(number).second) << "number used twice";
	bool interpolation = (number == 51 || number == 52);
	EXPECT_EQ(interpolation ? 80 : 60, kivran::messageFieldWidth(id));
	EXPECT_EQ(number == 303 ? 2 : 0, kivran::messageLevel(id));
	int lines = kivran::messageLineCount(id);
	EXPECT_GE(lines, 1);
	EXPECT_LE(lines, 3);
	for (int line = 0; line < lines; ++line) {
	    int length = 0;
	    const char *lit = kivran::messageLiteral(id, line, &length);
	    EXPECT_TRUE(length == 30 || length == 40 || length == 50
		    || length == 60) << length;
	    std::string visible = trimmed(lit, length);
	    EXPECT_LE(visible.size(), static_cast<std::size_t>(length));
	    EXPECT_FALSE(visible.empty());
	    EXPECT_EQ(std::string::npos, visible.find('\0'));
	}
	int length = 7;
	EXPECT_EQ(nullptr, kivran::messageLiteral(id, lines, &length));
	EXPECT_EQ(0, length);
    }
}

/* ----------------------------------------------------------------------
 * Issuing messages.
 * ---------------------------------------------------------------------- */

TEST(RecordMessage, ThreeLinesWithTwoRealsOnTheLast)
{
    MessageCapture capture;
    kivran::recordMessage(MessageId::ConvergenceFailed, 0, 0, 0, 2, 1.5,
	    0.25);
    EXPECT_EQ("DLSODAR-  At T (=R1) and step size H (=R2), the\n"
	    "      corrector convergence failed repeatedly\n"
	    "      or with ABS(H) = HMIN\n"
	    "        In the above message, R1 = 1.5 R2 = 0.25\n",
	    capture.text());
}

TEST(RecordMessage, IntegersOnTheLastLineOfThree)
{
    MessageCapture capture;
    kivran::recordMessage(MessageId::RworkShortWarning, 2, 218, 200);
    EXPECT_EQ("DLSODAR-  Warning.. RWORK length is sufficient for now, but\n"
	    "      may not be later.  Integration will proceed anyway.\n"
	    "      Length needed is LENRW = I1, while LRW = I2.\n"
	    "        In the above message, I1 = 218 I2 = 200\n",
	    capture.text());
}

TEST(RecordMessage, NoValuesNoContinuation)
{
    MessageCapture capture;
    kivran::recordMessage(MessageId::InfiniteLoop);
    kivran::recordMessage(MessageId::SwitchToBdf);
    EXPECT_EQ("DLSODAR-  Run aborted.. apparent infinite loop.\n"
	    "DLSODAR- A switch to the BDF (stiff) method has occurred\n",
	    capture.text());
}

TEST(RecordMessageLine, ValuesWithEachLine)
{
    MessageCapture capture;
    kivran::recordMessageLine(MessageId::ToutBehindT, 0, 0, 0, 0, 2, 1.0,
	    2.0);
    kivran::recordMessageLine(MessageId::ToutBehindT, 1, 0, 0, 0, 1, 0.5);
    EXPECT_EQ("DLSODAR-  TOUT (=R1) behind T (=R2)\n"
	    "        In the above message, R1 = 1.0 R2 = 2.0\n"
	    "      Integration direction is given by H0 (=R1)\n"
	    "        In the above message, R1 = 0.5\n",
	    capture.text());
}

TEST(RecordMessageLine, InterpolationMessageInEightyColumnFields)
{
    MessageCapture capture;
    kivran::recordMessageLine(MessageId::IntdyTIllegal, 0, 0, 0, 0, 1, 3.0);
    kivran::recordMessageLine(MessageId::IntdyTIllegal, 1, 0, 0, 0, 2, 1.5,
	    2.0);
    EXPECT_EQ("DINTDY-  T (=R1) illegal\n"
	    "        In the above message, R1 = 3.0\n"
	    "      T not in interval TCUR - HU (= R1) to TCUR (=R2)\n"
	    "        In the above message, R1 = 1.5 R2 = 2.0\n",
	    capture.text());
}

TEST(RecordMessageLine, LineOutOfRangeRecordsNothing)
{
    MessageCapture capture;
    kivran::recordMessageLine(MessageId::IntdyKIllegal, 1, 1, 5);
    kivran::recordMessageLine(MessageId::IntdyKIllegal, -1, 1, 5);
    EXPECT_EQ("", capture.text());
}

}   /* namespace */
