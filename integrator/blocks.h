/*
 * blocks.h --
 *
 *	Access to the calling thread's current state blocks, and the checks
 *	that fix their layout: reals first, then 32-bit integers, in the order
 *	the save and restore routine relies on, with the storage sizes
 *	1892, 212 and 76 bytes.  The compiler pads each record to a multiple
 *	of 8, so the checks are on offsets, not on sizeof.
 */

#ifndef KIVRAN_BLOCKS_H
#define KIVRAN_BLOCKS_H

#include <cstddef>
#include <type_traits>

#include "kivran/odesolv.h"

namespace kivran {

constexpr int kIntegratorReals = 218, kIntegratorInts = 37;
constexpr int kSwitchingReals = 22, kSwitchingInts = 9;
constexpr int kRootReals = 5, kRootInts = 9;

static_assert(std::is_standard_layout<IntegratorState>::value, "layout");
static_assert(std::is_standard_layout<SwitchingState>::value, "layout");
static_assert(std::is_standard_layout<RootState>::value, "layout");
static_assert(sizeof(int) == 4 && sizeof(double) == 8, "integer sizes");

static_assert(offsetof(IntegratorState, CONVCOEF) == 0, "dls001_");
static_assert(offsetof(IntegratorState, LCOEFTAB) == 8 * 15, "dls001_");
static_assert(offsetof(IntegratorState, HPREV) == 8 * 171, "dls001_");
static_assert(offsetof(IntegratorState, TESTCOEFTAB) == 8 * 173, "dls001_");
static_assert(offsetof(IntegratorState, JACCHANGEMAX) == 8 * 209, "dls001_");
static_assert(offsetof(IntegratorState, UNITROUND) == 8 * 217, "dls001_");
static_assert(offsetof(IntegratorState, INITDONE) == 8 * kIntegratorReals,
	"dls001_ integers follow the reals");
static_assert(offsetof(IntegratorState, SPARESLOT) == 8 * 218 + 4 * 9,
	"dls001_");
static_assert(offsetof(IntegratorState, NQU) + 4 == ODESOLV_DLS001_SIZE,
	"dls001_ ends at 1892 bytes");

static_assert(offsetof(SwitchingState, STIFFCOEFBDF) == 8 * 13, "dlsa01_");
static_assert(offsetof(SwitchingState, JACNORM) == 8 * 21, "dlsa01_");
static_assert(offsetof(SwitchingState, RWORKSHORT) == 8 * kSwitchingReals,
	"dlsa01_ integers follow the reals");
static_assert(offsetof(SwitchingState, MXORDS) + 4 == ODESOLV_DLSA01_SIZE,
	"dlsa01_ ends at 212 bytes");

static_assert(offsetof(RootState, TOUTSAVED) == 8 * 4, "dlsr01_");
static_assert(offsetof(RootState, OFFGLEFT) == 8 * kRootReals,
	"dlsr01_ integers follow the reals");
static_assert(offsetof(RootState, NGE) + 4 == ODESOLV_DLSR01_SIZE,
	"dlsr01_ ends at 76 bytes");

/* Fetch the calling thread's current block (panics when none is bound). */
IntegratorState *currentIntegratorState();
SwitchingState *currentSwitchingState();
RootState *currentRootState();

}   /* namespace kivran */

#endif /* KIVRAN_BLOCKS_H */
