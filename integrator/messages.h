/*
 * messages.h --
 *
 *	Every numbered message of the driver and of the interpolation routine:
 *	one table holding, for each message, its number, its severity level,
 *	the width of the message field it is copied into, and its one to
 *	three lines, each with its literal length and the counts of the
 *	integer and real values recorded with it.  Callers pass only the
 *	values; their number, kinds and order are checked against the table
 *	at compile time, and the table against the I1, I2, R1, R2 its texts
 *	mention.
 *
 *	Each line is kept as the literal of fixed length (30, 40, 50 or 60)
 *	that the recorder is told about, its visible text padded with blanks
 *	to that length.  The padding is done at compile time, and a text
 *	longer than its stated length does not compile.
 */

#ifndef KIVRAN_MESSAGES_H
#define KIVRAN_MESSAGES_H

#include <type_traits>

namespace kivran {

enum class MessageId {
    /* Driver entry checks. */
    IstateIllegal,		/* 1 */
    InfiniteLoop,		/* 303, level 2 */
    ItaskIllegal,		/* 2 */
    NotInitialized,		/* 3 */
    NeqBelowOne,		/* 4 */
    NeqIncreased,		/* 5 */
    ItolIllegal,		/* 6 */
    IoptIllegal,		/* 7 */
    JtIllegal,			/* 8 */
    MlIllegal,			/* 9 */
    MuIllegal,			/* 10 */
    IxprIllegal,		/* 11 */
    MxstepNegative,		/* 12 */
    MxhnilNegative,		/* 13 */
    ToutBehindT,		/* 14, two lines, values with each */
    HmaxNegative,		/* 15 */
    HminNegative,		/* 16 */
    RworkTooShort,		/* 17 */
    IworkTooShort,		/* 18 */
    RtolNegative,		/* 19 */
    AtolNegative,		/* 20 */
    InitialWeightNotPositive,	/* 21 */
    ToutTooClose,		/* 22 */
    ToutBehindTback,		/* 23 */
    TcritBehindTcur,		/* 24 */
    TcritBehindTout,		/* 25 */
    AccuracyAtStart,		/* 26 */
    IntdyTrouble,		/* 27 */
    MxordnNegative,		/* 28 */
    MxordsNegative,		/* 29 */
    NgNegative,			/* 30 */
    NgChanged,			/* 31 */
    RootAtStart,		/* 32 */
    NeqChanged,			/* 33 */
    TNotFinite,			/* 34 */
    ToutNotFinite,		/* 35 */
    TcritNotFinite,		/* 36 */
    YNotFinite,			/* 37 */
    RtolNotFinite,		/* 38 */
    AtolNotFinite,		/* 39 */
    H0NotFinite,		/* 40 */
    HmaxNotANumber,		/* 41 */
    HminNotFinite,		/* 42 */
    HminAboveHmax,		/* 43 */
    SparseNotBound,		/* 44 */
    SparseSizeDiffers,		/* 45 */
    /* Driver warnings. */
    HnilWarning,		/* 101 */
    HnilLimit,			/* 102 */
    RworkShortWarning,		/* 103 */
    IworkShortWarning,		/* 104 */
    SwitchToBdf,		/* 105 */
    SwitchToAdams,		/* 106 */
    SwitchDetails,		/* 107 */
    /* Driver failures during the integration. */
    MxstepReached,		/* 201 */
    WeightNotPositive,		/* 202 */
    TooMuchAccuracy,		/* 203 */
    ErrorTestFailed,		/* 204 */
    ConvergenceFailed,		/* 205 */
    RworkTooShortNow,		/* 206 */
    IworkTooShortNow,		/* 207 */
    /* Interpolation. */
    IntdyKIllegal,		/* 51 */
    IntdyTIllegal,		/* 52, two lines, values with each */
    Count
};

constexpr int kMaxMessageLines = 3;
constexpr int kMaxLiteral = 60;		/* longest literal length */
constexpr int kMaxFieldWidth = 80;	/* widest message field */

/* One line: padded text, its length, and the values recorded with it. */
struct MessageLine {
    char text[kMaxLiteral];	/* blank-padded, no NUL */
    int length;			/* 30, 40, 50 or 60 */
    int nint;			/* I1 (, I2) recorded with this line */
    int nreal;			/* R1 (, R2) recorded with this line */
};

constexpr MessageLine
line(const char *visible, int length, int nint = 0, int nreal = 0)
{
    MessageLine l{};
    int n = 0;
    while (visible[n] != '\0') {
	++n;
    }
    if (n > length || length > kMaxLiteral) {
	throw "message text longer than its literal length";
    }
    for (int i = 0; i < length; ++i) {
	l.text[i] = (i < n) ? visible[i] : ' ';
    }
    l.length = length;
    l.nint = nint;
    l.nreal = nreal;
    return l;
}

struct MessageEntry {
    MessageId id;		/* checked against the position below */
    int number;			/* message number */
    int level;			/* severity level passed to the recorder */
    int fieldWidth;		/* 60 (driver) or 80 (interpolation) */
    int lineCount;		/* 1 to 3 */
    MessageLine lines[kMaxMessageLines];
};

/*
 * The values go with the last line, except for messages 14 and 52, whose
 * lines each carry their own.
 */
inline constexpr MessageEntry kMessages[] = {
    {MessageId::IstateIllegal, 1, 0, 60, 1, {
	line("DLSODAR-  ISTATE(=I1) illegal.", 30, 1, 0),
    }},
    {MessageId::InfiniteLoop, 303, 2, 60, 1, {
	line("DLSODAR-  Run aborted.. apparent infinite loop.", 50),
    }},
    {MessageId::ItaskIllegal, 2, 0, 60, 1, {
	line("DLSODAR-  ITASK (=I1) illegal.", 30, 1, 0),
    }},
    {MessageId::NotInitialized, 3, 0, 60, 1, {
	line("DLSODAR-  ISTATE.gt.1 but DLSODAR not initialized.", 50),
    }},
    {MessageId::NeqBelowOne, 4, 0, 60, 1, {
	line("DLSODAR-  NEQ (=I1) .lt. 1", 30, 1, 0),
    }},
    {MessageId::NeqIncreased, 5, 0, 60, 1, {
	line("DLSODAR-  ISTATE = 3 and NEQ increased (I1 to I2).", 50, 2, 0),
    }},
    {MessageId::ItolIllegal, 6, 0, 60, 1, {
	line("DLSODAR-  ITOL (=I1) illegal.", 30, 1, 0),
    }},
    {MessageId::IoptIllegal, 7, 0, 60, 1, {
	line("DLSODAR-  IOPT (=I1) illegal.", 30, 1, 0),
    }},
    {MessageId::JtIllegal, 8, 0, 60, 1, {
	line("DLSODAR-  JT (=I1) illegal.", 30, 1, 0),
    }},
    {MessageId::MlIllegal, 9, 0, 60, 1, {
	line("DLSODAR-  ML (=I1) illegal: .lt.0 or .ge.NEQ (=I2)", 50, 2, 0),
    }},
    {MessageId::MuIllegal, 10, 0, 60, 1, {
	line("DLSODAR-  MU (=I1) illegal: .lt.0 or .ge.NEQ (=I2)", 50, 2, 0),
    }},
    {MessageId::IxprIllegal, 11, 0, 60, 1, {
	line("DLSODAR-  IXPR (=I1) illegal.", 30, 1, 0),
    }},
    {MessageId::MxstepNegative, 12, 0, 60, 1, {
	line("DLSODAR-  MXSTEP (=I1) .lt. 0", 30, 1, 0),
    }},
    {MessageId::MxhnilNegative, 13, 0, 60, 1, {
	line("DLSODAR-  MXHNIL (=I1) .lt. 0", 30, 1, 0),
    }},
    {MessageId::ToutBehindT, 14, 0, 60, 2, {
	line("DLSODAR-  TOUT (=R1) behind T (=R2)", 40, 0, 2),
	line("      Integration direction is given by H0 (=R1)", 50, 0, 1),
    }},
    {MessageId::HmaxNegative, 15, 0, 60, 1, {
	line("DLSODAR-  HMAX (=R1) .lt. 0.0", 30, 0, 1),
    }},
    {MessageId::HminNegative, 16, 0, 60, 1, {
	line("DLSODAR-  HMIN (=R1) .lt. 0.0", 30, 0, 1),
    }},
    {MessageId::RworkTooShort, 17, 0, 60, 1, {
	line(
	    "DLSODAR-  RWORK length needed, LENRW(=I1), exceeds LRW(=I2)",
	    60, 2, 0),
    }},
    {MessageId::IworkTooShort, 18, 0, 60, 1, {
	line(
	    "DLSODAR-  IWORK length needed, LENIW(=I1), exceeds LIW(=I2)",
	    60, 2, 0),
    }},
    {MessageId::RtolNegative, 19, 0, 60, 1, {
	line("DLSODAR-  RTOL(I1) is R1 .lt. 0.0", 40, 1, 1),
    }},
    {MessageId::AtolNegative, 20, 0, 60, 1, {
	line("DLSODAR-  ATOL(I1) is R1 .lt. 0.0", 40, 1, 1),
    }},
    {MessageId::InitialWeightNotPositive, 21, 0, 60, 1, {
	line("DLSODAR-  EWT(I1) is R1 .le. 0.0", 40, 1, 1),
    }},
    {MessageId::ToutTooClose, 22, 0, 60, 1, {
	line(
	    "DLSODAR- TOUT(=R1) too close to T(=R2) to start integration.",
	    60, 0, 2),
    }},
    {MessageId::ToutBehindTback, 23, 0, 60, 1, {
	line(
	    "DLSODAR-  ITASK = I1 and TOUT (=R1) behind TCUR - HU (= R2)",
	    60, 1, 2),
    }},
    {MessageId::TcritBehindTcur, 24, 0, 60, 1, {
	line(
	    "DLSODAR-  ITASK = 4 or 5 and TCRIT (=R1) behind TCUR (=R2)",
	    60, 0, 2),
    }},
    {MessageId::TcritBehindTout, 25, 0, 60, 1, {
	line(
	    "DLSODAR-  ITASK = 4 or 5 and TCRIT (=R1) behind TOUT (=R2)",
	    60, 0, 2),
    }},
    {MessageId::AccuracyAtStart, 26, 0, 60, 2, {
	line("DLSODAR-  At start of problem, too much accuracy", 50),
	line(
	    "      requested for precision of machine..  See TOLSF (=R1)",
	    60, 0, 1),
    }},
    {MessageId::IntdyTrouble, 27, 0, 60, 1, {
	line("DLSODAR-  Trouble in DINTDY. ITASK = I1, TOUT = R1", 50, 1, 1),
    }},
    {MessageId::MxordnNegative, 28, 0, 60, 1, {
	line("DLSODAR-  MXORDN (=I1) .lt. 0", 30, 1, 0),
    }},
    {MessageId::MxordsNegative, 29, 0, 60, 1, {
	line("DLSODAR-  MXORDS (=I1) .lt. 0", 30, 1, 0),
    }},
    {MessageId::NgNegative, 30, 0, 60, 1, {
	line("DLSODAR-  NG (=I1) .lt. 0", 30, 1, 0),
    }},
    {MessageId::NgChanged, 31, 0, 60, 2, {
	line("DLSODAR-  NG changed (from I1 to I2) illegally,", 50),
	line("      i.e. not immediately after a root was found.", 50, 2, 0),
    }},
    {MessageId::RootAtStart, 32, 0, 60, 2, {
	line("DLSODAR-  One or more components of g has a root", 50),
	line("      too near to the initial point.", 40),
    }},
    {MessageId::NeqChanged, 33, 0, 60, 1, {
	line("DLSODAR-  ISTATE = 2 and NEQ changed (I1 to I2).", 50, 2, 0),
    }},
    {MessageId::TNotFinite, 34, 0, 60, 1, {
	line("DLSODAR-  T (=R1) is not finite.", 40, 0, 1),
    }},
    {MessageId::ToutNotFinite, 35, 0, 60, 1, {
	line("DLSODAR-  TOUT (=R1) is not finite.", 40, 0, 1),
    }},
    {MessageId::TcritNotFinite, 36, 0, 60, 1, {
	line("DLSODAR-  TCRIT (=R1) is not finite.", 40, 0, 1),
    }},
    {MessageId::YNotFinite, 37, 0, 60, 1, {
	line("DLSODAR-  Y(I1) is R1, not finite.", 40, 1, 1),
    }},
    {MessageId::RtolNotFinite, 38, 0, 60, 1, {
	line("DLSODAR-  RTOL(I1) is R1, not finite.", 40, 1, 1),
    }},
    {MessageId::AtolNotFinite, 39, 0, 60, 1, {
	line("DLSODAR-  ATOL(I1) is R1, not finite.", 40, 1, 1),
    }},
    {MessageId::H0NotFinite, 40, 0, 60, 1, {
	line("DLSODAR-  H0 (=R1) is not finite.", 40, 0, 1),
    }},
    {MessageId::HmaxNotANumber, 41, 0, 60, 1, {
	line("DLSODAR-  HMAX (=R1) is not a number.", 40, 0, 1),
    }},
    {MessageId::HminNotFinite, 42, 0, 60, 1, {
	line("DLSODAR-  HMIN (=R1) is not finite.", 40, 0, 1),
    }},
    {MessageId::HminAboveHmax, 43, 0, 60, 1, {
	line("DLSODAR-  HMIN (=R1) .gt. HMAX (=R2)", 40, 0, 2),
    }},
    {MessageId::SparseNotBound, 44, 0, 60, 1, {
	line("DLSODAR-  JT (=I1) needs a sparse pattern record.", 50, 1, 0),
    }},
    {MessageId::SparseSizeDiffers, 45, 0, 60, 1, {
	line("DLSODAR-  Sparse pattern is for I1 equations, NEQ = I2", 60, 2, 0),
    }},
    {MessageId::HnilWarning, 101, 0, 60, 3, {
	line("DLSODAR-  Warning..Internal T(=R1) and H(=R2) are", 50),
	line("      such that in the machine, T + H = T on the next step", 60),
	line("     (H = step size). Solver will continue anyway.", 50, 0, 2),
    }},
    {MessageId::HnilLimit, 102, 0, 60, 2, {
	line("DLSODAR-  Above warning has been issued I1 times.", 50),
	line("     It will not be issued again for this problem.", 50, 1, 0),
    }},
    {MessageId::RworkShortWarning, 103, 0, 60, 3, {
	line(
	    "DLSODAR-  Warning.. RWORK length is sufficient for now, but",
	    60),
	line("      may not be later.  Integration will proceed anyway.", 60),
	line("      Length needed is LENRW = I1, while LRW = I2.", 50, 2, 0),
    }},
    {MessageId::IworkShortWarning, 104, 0, 60, 3, {
	line(
	    "DLSODAR-  Warning.. IWORK length is sufficient for now, but",
	    60),
	line("      may not be later.  Integration will proceed anyway.", 60),
	line("      Length needed is LENIW = I1, while LIW = I2.", 50, 2, 0),
    }},
    {MessageId::SwitchToBdf, 105, 0, 60, 1, {
	line("DLSODAR- A switch to the BDF (stiff) method has occurred", 60),
    }},
    {MessageId::SwitchToAdams, 106, 0, 60, 1, {
	line("DLSODAR- A switch to the Adams (nonstiff) method occurred", 60),
    }},
    {MessageId::SwitchDetails, 107, 0, 60, 1, {
	line(
	    "     at T = R1,  tentative step size H = R2,  step NST = I1",
	    60, 1, 2),
    }},
    {MessageId::MxstepReached, 201, 0, 60, 2, {
	line("DLSODAR-  At current T (=R1), MXSTEP (=I1) steps", 50),
	line("      taken on this call before reaching TOUT", 50, 1, 1),
    }},
    {MessageId::WeightNotPositive, 202, 0, 60, 1, {
	line("DLSODAR-  At T(=R1), EWT(I1) has become R2 .le. 0.", 50, 1, 2),
    }},
    {MessageId::TooMuchAccuracy, 203, 0, 60, 2, {
	line("DLSODAR-  At T (=R1), too much accuracy requested", 50),
	line("      for precision of machine..  See TOLSF (=R2)", 50, 0, 2),
    }},
    {MessageId::ErrorTestFailed, 204, 0, 60, 2, {
	line("DLSODAR-  At T(=R1), step size H(=R2), the error", 50),
	line("      test failed repeatedly or with ABS(H) = HMIN", 50, 0, 2),
    }},
    {MessageId::ConvergenceFailed, 205, 0, 60, 3, {
	line("DLSODAR-  At T (=R1) and step size H (=R2), the", 50),
	line("      corrector convergence failed repeatedly", 50),
	line("      or with ABS(H) = HMIN", 30, 0, 2),
    }},
    {MessageId::RworkTooShortNow, 206, 0, 60, 2, {
	line("DLSODAR- At current T(=R1), RWORK length too small", 50),
	line(
	    "      to proceed.  The integration was otherwise successful.",
	    60, 0, 1),
    }},
    {MessageId::IworkTooShortNow, 207, 0, 60, 2, {
	line("DLSODAR- At current T(=R1), IWORK length too small", 50),
	line(
	    "      to proceed.  The integration was otherwise successful.",
	    60, 0, 1),
    }},
    {MessageId::IntdyKIllegal, 51, 0, 80, 1, {
	line("DINTDY-  K (=I1) illegal", 30, 1, 0),
    }},
    {MessageId::IntdyTIllegal, 52, 0, 80, 2, {
	line("DINTDY-  T (=R1) illegal", 30, 0, 1),
	line(
	    "      T not in interval TCUR - HU (= R1) to TCUR (=R2)",
	    60, 0, 2),
    }},
};

constexpr int kMessageCount = static_cast<int>(MessageId::Count);

static_assert(sizeof kMessages / sizeof kMessages[0] == kMessageCount,
	"one table entry per message");

constexpr const MessageEntry &
messageEntry(MessageId id)
{
    return kMessages[static_cast<int>(id)];
}

/* Values of a message as a whole: ints, then reals, over all lines. */
constexpr int
messageInts(MessageId id)
{
    int n = 0;
    for (int k = 0; k < messageEntry(id).lineCount; ++k) {
	n += messageEntry(id).lines[k].nint;
    }
    return n;
}

constexpr int
messageReals(MessageId id)
{
    int n = 0;
    for (int k = 0; k < messageEntry(id).lineCount; ++k) {
	n += messageEntry(id).lines[k].nreal;
    }
    return n;
}

/* Highest k of the "Ik" (kind 'I') or "Rk" (kind 'R') a line mentions. */
constexpr int
highestMentioned(const MessageLine &l, char kind)
{
    int k = 0;
    for (int i = 0; i + 1 < l.length; ++i) {
	if (l.text[i] == kind && (l.text[i + 1] == '1' || l.text[i + 1] == '2')
		&& k < l.text[i + 1] - '0') {
	    k = l.text[i + 1] - '0';
	}
    }
    return k;
}

/*
 * The counts of a message match its text: with values on the last line
 * only, the highest I and R any line mentions; with values on each line,
 * those of the line.
 */
constexpr bool
countsMatchText(const MessageEntry &m)
{
    bool perLine = false;
    int ints = 0, reals = 0;
    for (int k = 0; k < m.lineCount; ++k) {
	const MessageLine &l = m.lines[k];
	perLine = perLine || (k < m.lineCount - 1 && (l.nint + l.nreal) > 0);
	ints = (ints > highestMentioned(l, 'I')) ? ints
		: highestMentioned(l, 'I');
	reals = (reals > highestMentioned(l, 'R')) ? reals
		: highestMentioned(l, 'R');
    }
    if (!perLine) {
	const MessageLine &last = m.lines[m.lineCount - 1];
	return last.nint == ints && last.nreal == reals;
    }
    for (int k = 0; k < m.lineCount; ++k) {
	const MessageLine &l = m.lines[k];
	if (l.nint != highestMentioned(l, 'I')
		|| l.nreal != highestMentioned(l, 'R')) {
	    return false;
	}
    }
    return true;
}

/* Room for the values of any message. */
constexpr int kMaxMessageInts = 2;
constexpr int kMaxMessageReals = 3;

constexpr bool
tableIsConsistent()
{
    for (int k = 0; k < kMessageCount; ++k) {
	const MessageEntry &m = kMessages[k];
	if (static_cast<int>(m.id) != k || m.lineCount < 1
		|| m.lineCount > kMaxMessageLines
		|| m.fieldWidth > kMaxFieldWidth || !countsMatchText(m)
		|| messageInts(m.id) > kMaxMessageInts
		|| messageReals(m.id) > kMaxMessageReals) {
	    return false;
	}
    }
    return true;
}

static_assert(tableIsConsistent(),
	"table entries follow MessageId, and their counts their texts");

/* The values of one message, in the order the table takes them. */
struct MessageValues {
    int ints[kMaxMessageInts];
    double reals[kMaxMessageReals];
    int nint;
    int nreal;
};

inline void
addValue(MessageValues &v, int i)
{
    v.ints[v.nint++] = i;
}

inline void
addValue(MessageValues &v, double r)
{
    v.reals[v.nreal++] = r;
}

/* True when no int follows a double among the value types. */
template <typename... Values>
constexpr bool
intsBeforeReals()
{
    constexpr bool isInt[] = {std::is_same_v<Values, int>..., false};
    bool realSeen = false;
    for (int k = 0; k < static_cast<int>(sizeof...(Values)); ++k) {
	if (isInt[k] && realSeen) {
	    return false;
	}
	realSeen = realSeen || !isInt[k];
    }
    return true;
}

/* Records the message with the values collected (messages.cpp). */
void issueMessage(MessageId id, const MessageValues &values);

/*
 *----------------------------------------------------------------------
 *
 * recordMessage --
 *
 *	Records every line of message Id through the recorder, with the
 *	values given: first its integers (I1, I2), then its reals (R1,
 *	R2), as many of each as the table says.  A call with other values
 *	does not compile.
 *
 *----------------------------------------------------------------------
 */

template <MessageId Id, typename... Values>
void
recordMessage(Values... values)
{
    static_assert(((std::is_same_v<Values, int>
	    || std::is_same_v<Values, double>) && ...),
	    "message values are ints and doubles");
    static_assert(intsBeforeReals<Values...>(), "integers come first");
    static_assert((0 + ... + (std::is_same_v<Values, int> ? 1 : 0))
	    == messageInts(Id), "the integers the message refers to");
    static_assert((0 + ... + (std::is_same_v<Values, double> ? 1 : 0))
	    == messageReals(Id), "the reals the message refers to");
    MessageValues v{};
    (addValue(v, values), ...);
    issueMessage(Id, v);
}

}   /* namespace kivran */

#endif /* KIVRAN_MESSAGES_H */
