/*
 * getcommon.cpp --
 *
 *	The per-thread slots through which every integrator routine finds the
 *	state blocks of the problem in progress, and the slot of the message
 *	object that the recorder appends to.  Each slot holds one pointer;
 *	the caller of the integrator stores its blocks there around each call
 *	and the integrator only reads them.
 */

#include "blocks.h"

Tcl_ThreadDataKey Odesolvdls001_Key;
Tcl_ThreadDataKey Odesolvdlsa01_Key;
Tcl_ThreadDataKey Odesolvdlsr01_Key;
Tcl_ThreadDataKey OdesolvXerrwd_Key;
Tcl_ThreadDataKey OdesolvSparse_Key;

/*
 *----------------------------------------------------------------------
 *
 * OdesolvGetCommon --
 *
 *	Returns the block bound to the calling thread under KEY.  A slot
 *	holding no block is a programming error of the caller: the process
 *	is stopped with a message naming the block and its size.
 *
 *----------------------------------------------------------------------
 */

void *
OdesolvGetCommon(const char *NAME, Tcl_ThreadDataKey *KEY, const int *SIZE)
{
    void **slot = kivran::threadSlot(KEY);
    if (*slot == nullptr) {
	Tcl_Panic("caller failed to preallocate COMMON block %s of size %d\n",
		NAME, *SIZE);
    }
    return *slot;
}

namespace kivran {

static const int kIntegratorSize = ODESOLV_DLS001_SIZE;
static const int kSwitchingSize = ODESOLV_DLSA01_SIZE;
static const int kRootSize = ODESOLV_DLSR01_SIZE;

IntegratorState *
currentIntegratorState()
{
    return static_cast<IntegratorState *>(
	    OdesolvGetCommon("dls001_", &Odesolvdls001_Key, &kIntegratorSize));
}

SwitchingState *
currentSwitchingState()
{
    return static_cast<SwitchingState *>(
	    OdesolvGetCommon("dlsa01_", &Odesolvdlsa01_Key, &kSwitchingSize));
}

RootState *
currentRootState()
{
    return static_cast<RootState *>(
	    OdesolvGetCommon("dlsr01_", &Odesolvdlsr01_Key, &kRootSize));
}

}   /* namespace kivran */
