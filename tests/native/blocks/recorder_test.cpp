/*
 * Tests of the message recorder: the fixed-width field copy, the recorder's
 * text, and the helper that issues a numbered message with its values.
 * The texts of all the driver's messages are checked, as recorded, by the
 * driver's message tests.
 */

#include <algorithm>
#include <cstring>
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
    // May be longer or shorter than the field, zero or negative; it need not match the real length
    // of src.
    int srcLen;
    int destLen;
    const char *expected;	/* the destLen characters written */
};

// The table gives the source length before the field width, whereas OdesolvS_copy takes the width
// first. Swapping the two would turn truncation into padding.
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
	// The marker occurs in no source text, so a byte still holding it was not written.
	std::memset(buf, '#', sizeof buf);
	OdesolvS_copy(buf, c.src, c.destLen, c.srcLen);
	// Both strings are built with explicit lengths, because the case with an embedded NUL would
	// otherwise be compared only up to that NUL.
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
    // A width of zero or less leaves no field at all, so neither copying nor padding may touch the
    // buffer, whatever the source length.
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
	// Offsets into one shared buffer. Each offset plus its length has to stay within the 24 bytes
	// allocated below.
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
	// Distinct letters make a byte taken from the wrong place visible.
	char buf[24];
	for (int i = 0; i < 24; ++i) {
	    buf[i] = static_cast<char>('a' + i);
	}
	/* Expected: read the source first, then write the field. */
	std::string reference(buf, 24);
	// The number of characters that really come from the source; the rest of the field, if there
	// is any, is blanks.
	int n = std::min(c.destLen, c.srcLen);
	std::string field = reference.substr(static_cast<std::size_t>(c.srcOff),
		static_cast<std::size_t>(n));
	// For offsets 1 and 0 with lengths 8 and 4 the field is "abcd" and four blanks, so the buffer
	// should begin "aabcd", then the blanks, then "jkl".
	field.append(static_cast<std::size_t>(c.destLen - n), ' ');
	reference.replace(static_cast<std::size_t>(c.destOff),
		static_cast<std::size_t>(c.destLen), field);

	// A plain ascending byte copy would fail the first case: with the destination two above the
	// source it rereads bytes it has just written and leaves "abababab" where "ababcdef" is
	// expected.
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
    // Holds exactly width characters and no terminating NUL, so the recorder has to rely on the
    // width it is given. The text goes to whatever object the thread's message slot holds at that
    // moment.
    std::vector<char> field(static_cast<std::size_t>(width));
    OdesolvS_copy(field.data(), literal.data(), width,
	    static_cast<int>(literal.size()));
    // The length is that of the literal, not of the field, and may exceed the width: 70 against 60
    // in the last table case.
    int textLen = static_cast<int>(literal.size()), msgNo = 1, level = 0;
    // The numbers and counts go by address, but the field width comes last and by value.
    OdesolvXerrwd(field.data(), &textLen, &msgNo, &level, &nint, &i1, &i2,
	    &nreal, &r1, &r2, width);
}

struct RecordCase {
    const char *name;
    std::string literal;
    int width;
    // The counts decide how many values appear. Several cases set values beyond the count to
    // nonzero numbers, so one printed by mistake is noticed.
    int nint, i1, i2;
    int nreal;
    double r1, r2;
    // The whole text, including the newline that ends each line.
    std::string expected;
};

TEST(Xerrwd, RecordedText)
{
    // Trailing blanks of the field disappear, but a trailing tab stays. Reals appear in Tcl's own
    // notation, which keeps a decimal point or an exponent: -2 is written as -2.0 and 1e300 as
    // 1e+300.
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
	// Created anew for each case, so the text of one case does not run into the next; its
	// destructor puts the slot back at the end of the pass.
	MessageCapture capture;
	recordField(c.literal, c.width, c.nint, c.i1, c.i2, c.nreal, c.r1,
		c.r2);
	EXPECT_EQ(c.expected, capture.text());
    }
}

TEST(Xerrwd, AppendsAfterExistingText)
{
    MessageCapture capture;
    // Existing text has to survive, and two successive records have to follow it in call order in
    // the same object.
    Tcl_AppendToObj(capture.object(), "before\n", -1);
    recordField("first", 60, 0, 0, 0, 0, 0.0, 0.0);
    recordField("second", 60, 1, 2, 0, 0, 0.0, 0.0);
    EXPECT_EQ("before\nfirst\nsecond\n        In the above message, I1 = 2\n",
	    capture.text());
}

TEST(Xerrwd, EmptySlotGetsAnObjectThatStays)
{
    // MessageCapture would fill the slot, so this test saves and empties it by hand and restores
    // it at the end.
    void **slot = kivran::threadSlot(&OdesolvXerrwd_Key);
    void *saved = *slot;
    *slot = nullptr;

    recordField("one", 60, 0, 0, 0, 0, 0.0, 0.0);
    Tcl_Obj *created = static_cast<Tcl_Obj *>(*slot);
    // Has to stop the test here on failure, since the next line dereferences the pointer.
    ASSERT_NE(nullptr, created);
    // The one reference belongs to the slot. A second reference would make the object shared, and
    // Tcl does not allow appending to a shared object.
    EXPECT_EQ(1, created->refCount);
    recordField("two", 60, 0, 0, 0, 1, 0.5, 0.0);
    // The second record has to extend the first object rather than replace it.
    EXPECT_EQ(created, *slot);
    EXPECT_EQ("one\ntwo\n        In the above message, R1 = 0.5\n",
	    std::string(Tcl_GetString(created)));

    // Gives up the slot's reference and so frees the object, which is why its text is compared
    // before this. The slot holds a stale pointer until the next statement restores it.
    Tcl_DecrRefCount(created);
    *slot = saved;
}

TEST(Xerrwd, IgnoresLengthNumberAndSeverity)
{
    MessageCapture capture;
    char field[60];
    // The text is 22 characters long, and the other 38 of the field become blanks.
    OdesolvS_copy(field, "DLSODAR-  Run aborted.", 60, 22);
    // The length deliberately disagrees with the text: if it were obeyed, only "DLS" would be
    // recorded. The number and the severity must leave no trace either, and the call has to return
    // normally.
    int textLen = 3, msgNo = 303, level = 2, nint = 0, i = 0, nreal = 0;
    double r = 0.0;
    EXPECT_EQ(0, OdesolvXerrwd(field, &textLen, &msgNo, &level, &nint, &i,
	    &i, &nreal, &r, &r, 60));
    EXPECT_EQ("DLSODAR-  Run aborted.\n", capture.text());
}

/* ----------------------------------------------------------------------
 * Issuing messages.
 * ---------------------------------------------------------------------- */

TEST(RecordMessage, ThreeLinesWithTwoRealsOnTheLast)
{
    MessageCapture capture;
    // The values belong to the last line of the message, so the continuation appears once, after
    // all three lines.
    kivran::recordMessage<MessageId::ConvergenceFailed>(1.5, 0.25);
    EXPECT_EQ("DLSODAR-  At T (=R1) and step size H (=R2), the\n"
	    "      corrector convergence failed repeatedly\n"
	    "      or with ABS(H) = HMIN\n"
	    "        In the above message, R1 = 1.5 R2 = 0.25\n",
	    capture.text());
}

TEST(RecordMessage, IntegersOnTheLastLineOfThree)
{
    MessageCapture capture;
    // Integer arguments are labelled I1 and I2 in the order given, just as reals are labelled R1
    // and R2.
    kivran::recordMessage<MessageId::RworkShortWarning>(218, 200);
    EXPECT_EQ("DLSODAR-  Warning.. RWORK length is sufficient for now, but\n"
	    "      may not be later.  Integration will proceed anyway.\n"
	    "      Length needed is LENRW = I1, while LRW = I2.\n"
	    "        In the above message, I1 = 218 I2 = 200\n",
	    capture.text());
}

TEST(RecordMessage, NoValuesNoContinuation)
{
    MessageCapture capture;
    // Two messages in a row share one object; with no values, the second starts directly after the
    // newline of the first.
    kivran::recordMessage<MessageId::InfiniteLoop>();
    kivran::recordMessage<MessageId::SwitchToBdf>();
    EXPECT_EQ("DLSODAR-  Run aborted.. apparent infinite loop.\n"
	    "DLSODAR- A switch to the BDF (stiff) method has occurred\n",
	    capture.text());
}

TEST(RecordMessage, ValuesWithEachLine)
{
    MessageCapture capture;
    // The three values are split between two lines: the first takes 1.0 and 2.0, the second takes
    // 0.5. Numbering starts again on the second line, so 0.5 is R1 there and not R3.
    kivran::recordMessage<MessageId::ToutBehindT>(1.0, 2.0, 0.5);
    EXPECT_EQ("DLSODAR-  TOUT (=R1) behind T (=R2)\n"
	    "        In the above message, R1 = 1.0 R2 = 2.0\n"
	    "      Integration direction is given by H0 (=R1)\n"
	    "        In the above message, R1 = 0.5\n",
	    capture.text());
}

TEST(RecordMessage, InterpolationMessageInEightyColumnFields)
{
    MessageCapture capture;
    // Here the split is one value and then two. The wider field does not show in the result,
    // because its trailing blanks are dropped.
    kivran::recordMessage<MessageId::IntdyTIllegal>(3.0, 1.5, 2.0);
    EXPECT_EQ("DINTDY-  T (=R1) illegal\n"
	    "        In the above message, R1 = 3.0\n"
	    "      T not in interval TCUR - HU (= R1) to TCUR (=R2)\n"
	    "        In the above message, R1 = 1.5 R2 = 2.0\n",
	    capture.text());
}

}   /* namespace */
