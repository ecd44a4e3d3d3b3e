/*
 * tcl_env.cpp --
 *
 *	Test support (see tcl_env.h).  Calls the Tcl library directly.
 */

#include "tcl_env.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace kivran_test {

namespace {

Tcl_Interp *theInterp = nullptr;

class TclEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
	Tcl_FindExecutable(nullptr);
	theInterp = Tcl_CreateInterp();
	if (!initStubs(theInterp)) {
	    std::abort();
	}
    }
    void TearDown() override
    {
	Tcl_DeleteInterp(theInterp);
	theInterp = nullptr;
    }
};

::testing::Environment *const environment =
	::testing::AddGlobalTestEnvironment(new TclEnvironment);

}   /* namespace */

Tcl_Interp *
interp()
{
    return theInterp;
}

BoundBlocks::BoundBlocks()
    : messages_(Tcl_NewObj())
{
    Tcl_IncrRefCount(messages_);
    binding_ = new kivran::ScopedBinding(&is, &ss, &rs, messages_);
}

BoundBlocks::~BoundBlocks()
{
    delete binding_;
    Tcl_DecrRefCount(messages_);
}

std::string
BoundBlocks::messages() const
{
    return Tcl_GetString(messages_);
}

void
BoundBlocks::clearMessages()
{
    Tcl_SetObjLength(messages_, 0);
}

}   /* namespace kivran_test */
