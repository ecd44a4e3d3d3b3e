/*
 * interp_state.cpp --
 *
 *	The guard of the interpreter's result, return options and error
 *	information, and the thread's private interpreter (see
 *	interp_state.h).
 */

#include "tclutil/interp_state.h"

namespace kivran {
namespace tclutil {

SavedInterpState::SavedInterpState(Tcl_Interp *interp, int code, bool saveNow)
    : interp_(interp), code_(code)
{
    if (saveNow) {
	Save();
    }
}

SavedInterpState::~SavedInterpState()
{
    if (saved_ != nullptr) {
	(void) Tcl_RestoreInterpState(interp_, saved_);
    }
}

Tcl_Interp *
SavedInterpState::Save()
{
    if (saved_ == nullptr) {
	saved_ = Tcl_SaveInterpState(interp_, code_);
    }
    return interp_;
}

namespace {

struct PrivateData {
    Tcl_Interp *interp;		/* null until the first use */
};

Tcl_ThreadDataKey privateKey;

void
DeletePrivateInterp(void *clientData)
{
    PrivateData *data = static_cast<PrivateData *>(clientData);
    if (data->interp != nullptr) {
	Tcl_DeleteInterp(data->interp);
	data->interp = nullptr;
    }
}

}   /* namespace */

Tcl_Interp *
PrivateInterp()
{
    PrivateData *data = static_cast<PrivateData *>(
	    Tcl_GetThreadData(&privateKey, sizeof(PrivateData)));
    if (data->interp == nullptr) {
	data->interp = Tcl_CreateInterp();
	Tcl_CreateThreadExitHandler(DeletePrivateInterp, data);
    }
    return data->interp;
}

}   /* namespace tclutil */
}   /* namespace kivran */
