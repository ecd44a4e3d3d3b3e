/*
 * dsrcar.cpp --
 *
 *	Save and restore of the three state blocks into two flat arrays, so
 *	that a direct caller can suspend one problem, run another on the same
 *	blocks and resume the first.
 */

#include <cstring>

#include "blocks.h"

namespace {

/*
 * Copies the reals of one block to or from REALSAVE starting at position
 * *realPos, and its integers to or from INTSAVE at *intPos; advances both.
 */

template <typename Block>
void
transfer(Block *block, int nReals, int nInts, std::size_t firstIntOffset,
	double *realSave, int *intSave, int &realPos, int &intPos,
	bool restore)
{
    char *bytes = reinterpret_cast<char *>(block);
    std::size_t realBytes = sizeof(double) * static_cast<std::size_t>(nReals);
    std::size_t intBytes = sizeof(int) * static_cast<std::size_t>(nInts);
    if (restore) {
	std::memcpy(bytes, realSave + realPos, realBytes);
	std::memcpy(bytes + firstIntOffset, intSave + intPos, intBytes);
    } else {
	std::memcpy(realSave + realPos, bytes, realBytes);
	std::memcpy(intSave + intPos, bytes + firstIntOffset, intBytes);
    }
    realPos += nReals;
    intPos += nInts;
}

}   /* namespace */

/*
 *----------------------------------------------------------------------
 *
 * OdesolvDsrcar --
 *
 *	JOB 2 copies REALSAVE (245 doubles) and INTSAVE (55 integers) into the
 *	calling thread's blocks; any other JOB copies the blocks out.  Block
 *	order: dls001_, dlsa01_, dlsr01_; within each, the reals or the
 *	integers in field order.  Validates nothing.  Returns 0.
 *
 *----------------------------------------------------------------------
 */

int
OdesolvDsrcar(double *REALSAVE, int *INTSAVE, int *JOB)
{
    using namespace kivran;
    IntegratorState *is = currentIntegratorState();
    SwitchingState *ss = currentSwitchingState();
    RootState *rs = currentRootState();
    bool restore = (*JOB == 2);
    int realPos = 0, intPos = 0;

    transfer(is, kIntegratorReals, kIntegratorInts,
	    offsetof(IntegratorState, INITDONE), REALSAVE, INTSAVE,
	    realPos, intPos, restore);
    transfer(ss, kSwitchingReals, kSwitchingInts,
	    offsetof(SwitchingState, RWORKSHORT), REALSAVE, INTSAVE,
	    realPos, intPos, restore);
    transfer(rs, kRootReals, kRootInts, offsetof(RootState, OFFGLEFT),
	    REALSAVE, INTSAVE, realPos, intPos, restore);
    return 0;
}
