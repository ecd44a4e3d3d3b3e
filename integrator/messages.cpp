/*
 * messages.cpp --
 *
 *	Issuing a message of the table (messages.h) through the recorder:
 *	each line is copied into a blank-padded field of the message's width
 *	and recorded with the values the table assigns to it.
 */

#include "messages.h"

#include "kivran/odesolv.h"

namespace kivran {

namespace {

/*
 * Issues line `line` of message m: copies its literal into a field of the
 * message's width (blank-padded) and records it with the values given.
 */

void
issueLine(const MessageEntry &m, int k, int nint, int i1, int i2,
	int nreal, double r1, double r2)
{
    char field[kMaxFieldWidth];
    const MessageLine &l = m.lines[k];
    OdesolvS_copy(field, l.text, m.fieldWidth, l.length);
    OdesolvXerrwd(field, &l.length, &m.number, &m.level, &nint, &i1, &i2,
	    &nreal, &r1, &r2, m.fieldWidth);
}

}   /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * issueMessage --
 *
 *	Records every line of the message; each line takes the next of the
 *	values as many integers and reals as the table gives it (unused
 *	value slots are passed as 0).
 *
 *----------------------------------------------------------------------
 */

void
issueMessage(MessageId id, const MessageValues &values)
{
    const MessageEntry &m = messageEntry(id);
    int nextInt = 0, nextReal = 0;
    for (int k = 0; k < m.lineCount; ++k) {
	const MessageLine &l = m.lines[k];
	int ints[2] = {0, 0};
	double reals[2] = {0.0, 0.0};
	for (int j = 0; j < l.nint; ++j) {
	    ints[j] = values.ints[nextInt++];
	}
	for (int j = 0; j < l.nreal; ++j) {
	    reals[j] = values.reals[nextReal++];
	}
	issueLine(m, k, l.nint, ints[0], ints[1], l.nreal, reals[0],
		reals[1]);
    }
}

}   /* namespace kivran */
