/*
 * tcl_env.h --
 *
 *	Test support: one interpreter for the whole test program, and a
 *	fixture-friendly holder of a bound set of state blocks.
 */

#ifndef KIVRAN_TEST_TCL_ENV_H
#define KIVRAN_TEST_TCL_ENV_H

#include <string>

#include <tcl.h>

#include "kivran/odesolv.h"

namespace kivran_test {

/* Binds the static archive's stubs table (in stubs_init.cpp). */
bool initStubs(Tcl_Interp *interp);

/* The interpreter of the test program, created before the first test. */
Tcl_Interp *interp();

/*
 * A zeroed set of state blocks and a fresh message object, bound to the
 * thread's slots while the object lives.
 */
class BoundBlocks {
public:
    BoundBlocks();
    ~BoundBlocks();
    BoundBlocks(const BoundBlocks &) = delete;
    BoundBlocks &operator=(const BoundBlocks &) = delete;

    IntegratorState is{};
    SwitchingState ss{};
    RootState rs{};

    /* Text recorded so far, and forgetting it. */
    std::string messages() const;
    void clearMessages();

private:
    kivran::ScopedBinding *binding_;
};

}   /* namespace kivran_test */

#endif
