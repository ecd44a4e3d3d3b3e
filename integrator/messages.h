/*
 * messages.h --
 *
 *	Every numbered message of the driver and of the interpolation routine:
 *	one table (messages.cpp) holding, for each message, its number, its
 *	severity level, the width of the message field it is copied into and
 *	its one to three lines with their literal lengths.  One helper issues a
 *	whole message through the recorder, with its values passed with the
 *	last line; messages whose lines each carry their own values are issued
 *	line by line.
 */

#ifndef KIVRAN_MESSAGES_H
#define KIVRAN_MESSAGES_H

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

/*
 * Records the whole message: every line through the recorder, the values
 * (NINT of I1, I2 and NREAL of R1, R2) passed with the last line.
 */
void recordMessage(MessageId id, int nint = 0, int i1 = 0, int i2 = 0,
	int nreal = 0, double r1 = 0.0, double r2 = 0.0);

/* Records line `line` (0-based) of the message with the values given. */
void recordMessageLine(MessageId id, int line, int nint = 0, int i1 = 0,
	int i2 = 0, int nreal = 0, double r1 = 0.0, double r2 = 0.0);

/* The message's number, for tests and for callers that report it. */
int messageNumber(MessageId id);

/* Severity level passed to the recorder (2 for the infinite-loop message). */
int messageLevel(MessageId id);

/* Width of the message field its lines are copied into (60 or 80). */
int messageFieldWidth(MessageId id);

/* Number of lines of the message (1 to 3). */
int messageLineCount(MessageId id);

/*
 * Literal of line `line` (0-based), blank-padded to its length, which is
 * stored in *length; not NUL-terminated.  Null (and *length 0) for a line
 * the message does not have.
 */
const char *messageLiteral(MessageId id, int line, int *length);

}   /* namespace kivran */

#endif /* KIVRAN_MESSAGES_H */
