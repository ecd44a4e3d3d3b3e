/*
 * interp_state.h --
 *
 *	One guard for the interpreter's result, return options and error
 *	information, and the thread's private interpreter.  Work that runs through the interpreter on the way (a
 *	trace query, folding a constant, a resolution check, writing the
 *	events variable after a failure) must leave the script seeing what
 *	it would have seen without it.
 */

#ifndef KIVRAN_TCLUTIL_INTERP_STATE_H
#define KIVRAN_TCLUTIL_INTERP_STATE_H

#include <tcl.h>

namespace kivran {
namespace tclutil {

/*
 *----------------------------------------------------------------------
 *
 * SavedInterpState --
 *
 *	Saves the interpreter's state together with the completion code
 *	CODE and puts it back when the object ends.  With saveNow false the
 *	state is saved only at the first Save(), so that a caller who may
 *	never touch the interpreter pays nothing.
 *
 *----------------------------------------------------------------------
 */

class SavedInterpState {
public:
    explicit SavedInterpState(Tcl_Interp *interp, int code = TCL_OK,
	    bool saveNow = true);
    ~SavedInterpState();
    SavedInterpState(const SavedInterpState &) = delete;
    SavedInterpState &operator=(const SavedInterpState &) = delete;

    /* Saves the state unless it is saved already; returns the interp. */
    Tcl_Interp *Save();

private:
    Tcl_Interp *interp_;
    int code_;
    Tcl_InterpState saved_ = nullptr;
};

/*
 *----------------------------------------------------------------------
 *
 * PrivateInterp --
 *
 *	An interpreter of the calling thread's own, which no script
 *	reaches: made at the first use and deleted when the thread ends.
 *	Work that must not show in the script's interpreter (a failing
 *	constant sets ::errorCode and ::errorInfo and fires their traces)
 *	or that needs the commands as Tcl itself makes them (the reference
 *	of the built-in functions) is done here.  Its users only evaluate
 *	expressions of constants and look commands up in it, so it keeps
 *	the commands of a fresh interpreter; its script library is not
 *	loaded.
 *
 *----------------------------------------------------------------------
 */

Tcl_Interp *PrivateInterp();

}   /* namespace tclutil */
}   /* namespace kivran */

#endif /* KIVRAN_TCLUTIL_INTERP_STATE_H */
