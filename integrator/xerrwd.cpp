/*
 * xerrwd.cpp --
 *
 *	The message recorder: appends one message line, and optionally one
 *	line of the values it refers to, to the calling thread's message
 *	object.  The integrator never prints; whoever bound the message slot
 *	reads the text after the integrator returns.
 */

#include "kivran/odesolv.h"

namespace {

/*
 * The thread's message object, created with one reference held by the
 * slot when the slot is empty.  The slot itself is a thread-data block of
 * one object pointer, shared with whoever binds a message object there.
 */

Tcl_Obj *
messageObject()
{
    void **slot = kivran::threadSlot(&OdesolvXerrwd_Key);
    if (*slot == nullptr) {
	Tcl_Obj *fresh = Tcl_NewObj();
	Tcl_IncrRefCount(fresh);
	*slot = fresh;
    }
    return static_cast<Tcl_Obj *>(*slot);
}

/*
 * Appends the interpreter's text form of a value: a temporary object holds
 * the value while its string form is appended, then is released at once.
 */

void
appendValue(Tcl_Obj *obj, const char *label, Tcl_Obj *value)
{
    Tcl_AppendToObj(obj, label, -1);
    Tcl_IncrRefCount(value);
    Tcl_AppendObjToObj(obj, value);
    Tcl_DecrRefCount(value);
}

}   /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * OdesolvXerrwd --
 *
 *	Appends the FIELDWIDTH characters of MSGFIELD, less their trailing
 *	blanks (character 32 only), and a line feed.  When NINT or NREAL is
 *	positive, appends a second line: eight blanks, "In the above
 *	message,", then " I1 = ", " I2 = ", " R1 = ", " R2 = " with the first
 *	NINT integers and NREAL reals (counts above 2 act as 2), and a line
 *	feed.  TEXTLEN, MSGNO and SEVERITY are accepted and ignored: no
 *	message is suppressed, numbered or fatal.  Returns 0.
 *
 *----------------------------------------------------------------------
 */

int
OdesolvXerrwd(const char *MSGFIELD, const int *TEXTLEN, const int *MSGNO,
	const int *SEVERITY, const int *NINT, const int *I1, const int *I2,
	const int *NREAL, const double *R1, const double *R2, int FIELDWIDTH)
{
    (void) TEXTLEN;
    (void) MSGNO;
    (void) SEVERITY;
    const int nint = *NINT, nreal = *NREAL;
    const int i1 = *I1, i2 = *I2;
    const double r1 = *R1, r2 = *R2;

    Tcl_Obj *obj = messageObject();

    int count = (FIELDWIDTH > 0) ? FIELDWIDTH : 0;
    while (count > 0 && MSGFIELD[count - 1] == ' ') {
	--count;
    }
    Tcl_AppendToObj(obj, MSGFIELD, count);
    Tcl_AppendToObj(obj, "\n", 1);

    if (nint <= 0 && nreal <= 0) {
	return 0;
    }
    Tcl_AppendToObj(obj, "        In the above message,", -1);
    if (nint >= 1) {
	appendValue(obj, " I1 = ", Tcl_NewIntObj(i1));
    }
    if (nint >= 2) {
	appendValue(obj, " I2 = ", Tcl_NewIntObj(i2));
    }
    if (nreal >= 1) {
	appendValue(obj, " R1 = ", Tcl_NewDoubleObj(r1));
    }
    if (nreal >= 2) {
	appendValue(obj, " R2 = ", Tcl_NewDoubleObj(r2));
    }
    Tcl_AppendToObj(obj, "\n", 1);
    return 0;
}
