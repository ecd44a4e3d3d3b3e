/*
 * scoped_binding.hpp --
 *
 *	The C++ helper of the Kivran integrator's interface: a scoped
 *	binding of a problem's state blocks and message object to the calling
 *	thread's slots.
 */

#ifndef KIVRAN_SCOPED_BINDING_HPP
#define KIVRAN_SCOPED_BINDING_HPP

#include "kivran/integrator.h"

namespace kivran {

/*
 * threadSlot --
 *
 *	The calling thread's slot under KEY: a block of one pointer (a state
 *	block or the message object), null until something is bound there.
 *	The integrator reads its slots through this lookup as well.
 */

inline void **
threadSlot(Tcl_ThreadDataKey *key)
{
    return static_cast<void **>(
	    Tcl_GetThreadData(key, static_cast<int>(sizeof(void *))));
}

/*
 * ScopedBinding --
 *
 *	Binds one set of state blocks, a message object and (for JT 6 and 7)
 *	a sparse pattern record to the calling thread's slots for the
 *	lifetime of the object and puts back whatever the slots held before.
 *	Without a record the sparse slot is bound to null, so a nested run
 *	never sees the record of the run around it.  The message object receives the integrator's
 *	messages.  The recorder appends to it, so it must not be shared: with
 *	the three-argument form the binding makes a fresh object of its own;
 *	an object passed explicitly must be unshared (reference count 0), and
 *	the caller must not hold a reference of its own while it is bound (the
 *	binding holds the one reference).  Read the text with messageText().
 *	Requires a Tcl library already initialised in this thread (an
 *	interpreter created, Kivran_Init called on it).
 */

class ScopedBinding {
public:
    ScopedBinding(IntegratorState *is, SwitchingState *ss, RootState *rs)
	: ScopedBinding(is, ss, rs, Tcl_NewObj())
    {
    }
    ScopedBinding(IntegratorState *is, SwitchingState *ss, RootState *rs,
	    Tcl_Obj *messages, OdesolvSparse *sparse = nullptr)
	: isSlot_(threadSlot(&Odesolvdls001_Key)),
	  ssSlot_(threadSlot(&Odesolvdlsa01_Key)),
	  rsSlot_(threadSlot(&Odesolvdlsr01_Key)),
	  msgSlot_(threadSlot(&OdesolvXerrwd_Key)),
	  sparseSlot_(threadSlot(&OdesolvSparse_Key)),
	  savedIs_(*isSlot_), savedSs_(*ssSlot_), savedRs_(*rsSlot_),
	  savedMsg_(*msgSlot_), savedSparse_(*sparseSlot_),
	  messages_(messages)
    {
	Tcl_IncrRefCount(messages_);
	*isSlot_ = is;
	*ssSlot_ = ss;
	*rsSlot_ = rs;
	*msgSlot_ = messages_;
	*sparseSlot_ = sparse;
    }
    ~ScopedBinding()
    {
	*isSlot_ = savedIs_;
	*ssSlot_ = savedSs_;
	*rsSlot_ = savedRs_;
	*msgSlot_ = savedMsg_;
	*sparseSlot_ = savedSparse_;
	Tcl_DecrRefCount(messages_);
    }
    ScopedBinding(const ScopedBinding &) = delete;
    ScopedBinding &operator=(const ScopedBinding &) = delete;

    /* The bound message object, and the text recorded into it so far. */
    Tcl_Obj *messages() const { return messages_; }
    const char *messageText() const { return Tcl_GetString(messages_); }
    /* Forgets the text recorded so far. */
    void clearMessages() const { Tcl_SetObjLength(messages_, 0); }

private:
    void **isSlot_, **ssSlot_, **rsSlot_, **msgSlot_, **sparseSlot_;
    void *savedIs_, *savedSs_, *savedRs_, *savedMsg_, *savedSparse_;
    Tcl_Obj *messages_;
};

}   /* namespace kivran */

#endif /* KIVRAN_SCOPED_BINDING_HPP */
