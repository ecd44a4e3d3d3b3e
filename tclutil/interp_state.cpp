/*
 * interp_state.cpp --
 *
 *	The guard of the interpreter's result, return options and error
 *	information (see interp_state.h).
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

}   /* namespace tclutil */
}   /* namespace kivran */
