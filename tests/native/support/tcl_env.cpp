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

/* The binding holds the message object's only reference, so it stays
 * unshared and the recorder may append to it. */
BoundBlocks::BoundBlocks()
    : binding_(new kivran::ScopedBinding(&is, &ss, &rs))
{
}

BoundBlocks::~BoundBlocks()
{
    delete binding_;
}

std::string
BoundBlocks::messages() const
{
    return binding_->messageText();
}

void
BoundBlocks::clearMessages()
{
    binding_->clearMessages();
}

}   /* namespace kivran_test */
