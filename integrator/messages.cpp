/*
 * messages.cpp --
 *
 *	The table of every numbered message of the driver and of the
 *	interpolation routine, and the helpers that issue a message through
 *	the recorder: each line is copied into a blank-padded field of the
 *	message's width and recorded; the values a message refers to go with
 *	its last line, or, for the messages whose lines each carry their own
 *	values, with the line that is issued.
 *
 *	Each line is kept as the literal of fixed length (30, 40, 50 or 60)
 *	that the recorder is told about, its visible text padded with blanks
 *	to that length.  The padding is done at compile time, and a text
 *	longer than its stated length does not compile.
 */

#include "messages.h"

#include "kivran/odesolv.h"

namespace kivran {

namespace {

constexpr int kMaxLines = 3;
constexpr int kMaxLiteral = 60;		/* longest literal length */
constexpr int kMaxFieldWidth = 80;	/* widest message field */

/* One line as the recorder's callers pass it: padded text and length. */
struct Literal {
    char text[kMaxLiteral];	/* blank-padded, no NUL */
    int length;			/* 30, 40, 50 or 60 */
};

constexpr Literal
literal(const char *visible, int length)
{
    Literal lit{};
    int n = 0;
    while (visible[n] != '\0') {
	++n;
    }
    if (n > length || length > kMaxLiteral) {
	throw "message text longer than its literal length";
    }
    for (int i = 0; i < length; ++i) {
	lit.text[i] = (i < n) ? visible[i] : ' ';
    }
    lit.length = length;
    return lit;
}

struct MessageEntry {
    MessageId id;		/* checked against the position below */
    int number;			/* message number */
    int level;			/* severity level passed to the recorder */
    int fieldWidth;		/* 60 (driver) or 80 (interpolation) */
    int lineCount;		/* 1 to 3 */
    Literal lines[kMaxLines];
};

constexpr MessageEntry kMessages[] = {
    {MessageId::IstateIllegal, 1, 0, 60, 1, {
	literal("DLSODAR-  ISTATE(=I1) illegal.", 30),
    }},
    {MessageId::InfiniteLoop, 303, 2, 60, 1, {
	literal("DLSODAR-  Run aborted.. apparent infinite loop.", 50),
    }},
    {MessageId::ItaskIllegal, 2, 0, 60, 1, {
	literal("DLSODAR-  ITASK (=I1) illegal.", 30),
    }},
    {MessageId::NotInitialized, 3, 0, 60, 1, {
	literal("DLSODAR-  ISTATE.gt.1 but DLSODAR not initialized.", 50),
    }},
    {MessageId::NeqBelowOne, 4, 0, 60, 1, {
	literal("DLSODAR-  NEQ (=I1) .lt. 1", 30),
    }},
    {MessageId::NeqIncreased, 5, 0, 60, 1, {
	literal("DLSODAR-  ISTATE = 3 and NEQ increased (I1 to I2).", 50),
    }},
    {MessageId::ItolIllegal, 6, 0, 60, 1, {
	literal("DLSODAR-  ITOL (=I1) illegal.", 30),
    }},
    {MessageId::IoptIllegal, 7, 0, 60, 1, {
	literal("DLSODAR-  IOPT (=I1) illegal.", 30),
    }},
    {MessageId::JtIllegal, 8, 0, 60, 1, {
	literal("DLSODAR-  JT (=I1) illegal.", 30),
    }},
    {MessageId::MlIllegal, 9, 0, 60, 1, {
	literal("DLSODAR-  ML (=I1) illegal: .lt.0 or .ge.NEQ (=I2)", 50),
    }},
    {MessageId::MuIllegal, 10, 0, 60, 1, {
	literal("DLSODAR-  MU (=I1) illegal: .lt.0 or .ge.NEQ (=I2)", 50),
    }},
    {MessageId::IxprIllegal, 11, 0, 60, 1, {
	literal("DLSODAR-  IXPR (=I1) illegal.", 30),
    }},
    {MessageId::MxstepNegative, 12, 0, 60, 1, {
	literal("DLSODAR-  MXSTEP (=I1) .lt. 0", 30),
    }},
    {MessageId::MxhnilNegative, 13, 0, 60, 1, {
	literal("DLSODAR-  MXHNIL (=I1) .lt. 0", 30),
    }},
    {MessageId::ToutBehindT, 14, 0, 60, 2, {
	literal("DLSODAR-  TOUT (=R1) behind T (=R2)", 40),
	literal("      Integration direction is given by H0 (=R1)", 50),
    }},
    {MessageId::HmaxNegative, 15, 0, 60, 1, {
	literal("DLSODAR-  HMAX (=R1) .lt. 0.0", 30),
    }},
    {MessageId::HminNegative, 16, 0, 60, 1, {
	literal("DLSODAR-  HMIN (=R1) .lt. 0.0", 30),
    }},
    {MessageId::RworkTooShort, 17, 0, 60, 1, {
	literal(
	    "DLSODAR-  RWORK length needed, LENRW(=I1), exceeds LRW(=I2)",
	    60),
    }},
    {MessageId::IworkTooShort, 18, 0, 60, 1, {
	literal(
	    "DLSODAR-  IWORK length needed, LENIW(=I1), exceeds LIW(=I2)",
	    60),
    }},
    {MessageId::RtolNegative, 19, 0, 60, 1, {
	literal("DLSODAR-  RTOL(I1) is R1 .lt. 0.0", 40),
    }},
    {MessageId::AtolNegative, 20, 0, 60, 1, {
	literal("DLSODAR-  ATOL(I1) is R1 .lt. 0.0", 40),
    }},
    {MessageId::InitialWeightNotPositive, 21, 0, 60, 1, {
	literal("DLSODAR-  EWT(I1) is R1 .le. 0.0", 40),
    }},
    {MessageId::ToutTooClose, 22, 0, 60, 1, {
	literal(
	    "DLSODAR- TOUT(=R1) too close to T(=R2) to start integration.",
	    60),
    }},
    {MessageId::ToutBehindTback, 23, 0, 60, 1, {
	literal(
	    "DLSODAR-  ITASK = I1 and TOUT (=R1) behind TCUR - HU (= R2)",
	    60),
    }},
    {MessageId::TcritBehindTcur, 24, 0, 60, 1, {
	literal(
	    "DLSODAR-  ITASK = 4 or 5 and TCRIT (=R1) behind TCUR (=R2)",
	    60),
    }},
    {MessageId::TcritBehindTout, 25, 0, 60, 1, {
	literal(
	    "DLSODAR-  ITASK = 4 or 5 and TCRIT (=R1) behind TOUT (=R2)",
	    60),
    }},
    {MessageId::AccuracyAtStart, 26, 0, 60, 2, {
	literal("DLSODAR-  At start of problem, too much accuracy", 50),
	literal(
	    "      requested for precision of machine..  See TOLSF (=R1)",
	    60),
    }},
    {MessageId::IntdyTrouble, 27, 0, 60, 1, {
	literal("DLSODAR-  Trouble in DINTDY. ITASK = I1, TOUT = R1", 50),
    }},
    {MessageId::MxordnNegative, 28, 0, 60, 1, {
	literal("DLSODAR-  MXORDN (=I1) .lt. 0", 30),
    }},
    {MessageId::MxordsNegative, 29, 0, 60, 1, {
	literal("DLSODAR-  MXORDS (=I1) .lt. 0", 30),
    }},
    {MessageId::NgNegative, 30, 0, 60, 1, {
	literal("DLSODAR-  NG (=I1) .lt. 0", 30),
    }},
    {MessageId::NgChanged, 31, 0, 60, 2, {
	literal("DLSODAR-  NG changed (from I1 to I2) illegally,", 50),
	literal("      i.e. not immediately after a root was found.", 50),
    }},
    {MessageId::RootAtStart, 32, 0, 60, 2, {
	literal("DLSODAR-  One or more components of g has a root", 50),
	literal("      too near to the initial point.", 40),
    }},
    {MessageId::NeqChanged, 33, 0, 60, 1, {
	literal("DLSODAR-  ISTATE = 2 and NEQ changed (I1 to I2).", 50),
    }},
    {MessageId::TNotFinite, 34, 0, 60, 1, {
	literal("DLSODAR-  T (=R1) is not finite.", 40),
    }},
    {MessageId::ToutNotFinite, 35, 0, 60, 1, {
	literal("DLSODAR-  TOUT (=R1) is not finite.", 40),
    }},
    {MessageId::TcritNotFinite, 36, 0, 60, 1, {
	literal("DLSODAR-  TCRIT (=R1) is not finite.", 40),
    }},
    {MessageId::YNotFinite, 37, 0, 60, 1, {
	literal("DLSODAR-  Y(I1) is R1, not finite.", 40),
    }},
    {MessageId::RtolNotFinite, 38, 0, 60, 1, {
	literal("DLSODAR-  RTOL(I1) is R1, not finite.", 40),
    }},
    {MessageId::AtolNotFinite, 39, 0, 60, 1, {
	literal("DLSODAR-  ATOL(I1) is R1, not finite.", 40),
    }},
    {MessageId::H0NotFinite, 40, 0, 60, 1, {
	literal("DLSODAR-  H0 (=R1) is not finite.", 40),
    }},
    {MessageId::HmaxNotANumber, 41, 0, 60, 1, {
	literal("DLSODAR-  HMAX (=R1) is not a number.", 40),
    }},
    {MessageId::HminNotFinite, 42, 0, 60, 1, {
	literal("DLSODAR-  HMIN (=R1) is not finite.", 40),
    }},
    {MessageId::HminAboveHmax, 43, 0, 60, 1, {
	literal("DLSODAR-  HMIN (=R1) .gt. HMAX (=R2)", 40),
    }},
    {MessageId::HnilWarning, 101, 0, 60, 3, {
	literal("DLSODAR-  Warning..Internal T(=R1) and H(=R2) are", 50),
	literal(
	    "      such that in the machine, T + H = T on the next step",
	    60),
	literal("     (H = step size). Solver will continue anyway.", 50),
    }},
    {MessageId::HnilLimit, 102, 0, 60, 2, {
	literal("DLSODAR-  Above warning has been issued I1 times.", 50),
	literal("     It will not be issued again for this problem.", 50),
    }},
    {MessageId::RworkShortWarning, 103, 0, 60, 3, {
	literal(
	    "DLSODAR-  Warning.. RWORK length is sufficient for now, but",
	    60),
	literal(
	    "      may not be later.  Integration will proceed anyway.",
	    60),
	literal("      Length needed is LENRW = I1, while LRW = I2.", 50),
    }},
    {MessageId::IworkShortWarning, 104, 0, 60, 3, {
	literal(
	    "DLSODAR-  Warning.. IWORK length is sufficient for now, but",
	    60),
	literal(
	    "      may not be later.  Integration will proceed anyway.",
	    60),
	literal("      Length needed is LENIW = I1, while LIW = I2.", 50),
    }},
    {MessageId::SwitchToBdf, 105, 0, 60, 1, {
	literal(
	    "DLSODAR- A switch to the BDF (stiff) method has occurred",
	    60),
    }},
    {MessageId::SwitchToAdams, 106, 0, 60, 1, {
	literal(
	    "DLSODAR- A switch to the Adams (nonstiff) method occurred",
	    60),
    }},
    {MessageId::SwitchDetails, 107, 0, 60, 1, {
	literal(
	    "     at T = R1,  tentative step size H = R2,  step NST = I1",
	    60),
    }},
    {MessageId::MxstepReached, 201, 0, 60, 2, {
	literal("DLSODAR-  At current T (=R1), MXSTEP (=I1) steps", 50),
	literal("      taken on this call before reaching TOUT", 50),
    }},
    {MessageId::WeightNotPositive, 202, 0, 60, 1, {
	literal("DLSODAR-  At T(=R1), EWT(I1) has become R2 .le. 0.", 50),
    }},
    {MessageId::TooMuchAccuracy, 203, 0, 60, 2, {
	literal("DLSODAR-  At T (=R1), too much accuracy requested", 50),
	literal("      for precision of machine..  See TOLSF (=R2)", 50),
    }},
    {MessageId::ErrorTestFailed, 204, 0, 60, 2, {
	literal("DLSODAR-  At T(=R1), step size H(=R2), the error", 50),
	literal("      test failed repeatedly or with ABS(H) = HMIN", 50),
    }},
    {MessageId::ConvergenceFailed, 205, 0, 60, 3, {
	literal("DLSODAR-  At T (=R1) and step size H (=R2), the", 50),
	literal("      corrector convergence failed repeatedly", 50),
	literal("      or with ABS(H) = HMIN", 30),
    }},
    {MessageId::RworkTooShortNow, 206, 0, 60, 2, {
	literal("DLSODAR- At current T(=R1), RWORK length too small", 50),
	literal(
	    "      to proceed.  The integration was otherwise successful.",
	    60),
    }},
    {MessageId::IworkTooShortNow, 207, 0, 60, 2, {
	literal("DLSODAR- At current T(=R1), IWORK length too small", 50),
	literal(
	    "      to proceed.  The integration was otherwise successful.",
	    60),
    }},
    {MessageId::IntdyKIllegal, 51, 0, 80, 1, {
	literal("DINTDY-  K (=I1) illegal", 30),
    }},
    {MessageId::IntdyTIllegal, 52, 0, 80, 2, {
	literal("DINTDY-  T (=R1) illegal", 30),
	literal("      T not in interval TCUR - HU (= R1) to TCUR (=R2)", 60),
    }},
};

constexpr int kMessageCount = static_cast<int>(MessageId::Count);

static_assert(sizeof kMessages / sizeof kMessages[0] == kMessageCount,
	"one table entry per message");

constexpr bool
tableIsInOrder()
{
    for (int k = 0; k < kMessageCount; ++k) {
	const MessageEntry &m = kMessages[k];
	if (static_cast<int>(m.id) != k || m.lineCount < 1
		|| m.lineCount > kMaxLines || m.fieldWidth > kMaxFieldWidth) {
	    return false;
	}
    }
    return true;
}

static_assert(tableIsInOrder(), "table entries follow MessageId");

const MessageEntry &
entry(MessageId id)
{
    return kMessages[static_cast<int>(id)];
}

/*
 * Issues line `line` of message m: copies its literal into a field of the
 * message's width (blank-padded) and records it with the values given.
 */

void
issueLine(const MessageEntry &m, int line, int nint, int i1, int i2,
	int nreal, double r1, double r2)
{
    char field[kMaxFieldWidth];
    const Literal &lit = m.lines[line];
    OdesolvS_copy(field, lit.text, m.fieldWidth, lit.length);
    OdesolvXerrwd(field, &lit.length, &m.number, &m.level, &nint, &i1, &i2,
	    &nreal, &r1, &r2, m.fieldWidth);
}

}   /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * recordMessage --
 *
 *	Records every line of the message; the values (NINT of I1, I2 and
 *	NREAL of R1, R2) go with the last line only.
 *
 *----------------------------------------------------------------------
 */

void
recordMessage(MessageId id, int nint, int i1, int i2, int nreal, double r1,
	double r2)
{
    const MessageEntry &m = entry(id);
    for (int line = 0; line < m.lineCount; ++line) {
	bool last = (line == m.lineCount - 1);
	issueLine(m, line, last ? nint : 0, i1, i2, last ? nreal : 0, r1, r2);
    }
}

/*
 *----------------------------------------------------------------------
 *
 * recordMessageLine --
 *
 *	Records line `line` (0-based) of the message with the values given;
 *	a line the message does not have records nothing.
 *
 *----------------------------------------------------------------------
 */

void
recordMessageLine(MessageId id, int line, int nint, int i1, int i2,
	int nreal, double r1, double r2)
{
    const MessageEntry &m = entry(id);
    if (line < 0 || line >= m.lineCount) {
	return;
    }
    issueLine(m, line, nint, i1, i2, nreal, r1, r2);
}

/*
 *----------------------------------------------------------------------
 *
 * messageNumber, messageLevel, messageFieldWidth, messageLineCount,
 * messageLiteral --
 *
 *	Read access to the table.
 *
 *----------------------------------------------------------------------
 */

int
messageNumber(MessageId id)
{
    return entry(id).number;
}

int
messageLevel(MessageId id)
{
    return entry(id).level;
}

int
messageFieldWidth(MessageId id)
{
    return entry(id).fieldWidth;
}

int
messageLineCount(MessageId id)
{
    return entry(id).lineCount;
}

const char *
messageLiteral(MessageId id, int line, int *length)
{
    const MessageEntry &m = entry(id);
    if (line < 0 || line >= m.lineCount) {
	*length = 0;
	return nullptr;
    }
    *length = m.lines[line].length;
    return m.lines[line].text;
}

}   /* namespace kivran */
