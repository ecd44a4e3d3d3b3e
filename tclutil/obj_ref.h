/*
 * obj_ref.h --
 *
 *	Owned references to Tcl objects and preserved client data: the two
 *	reference idioms of the core, each held for exactly as long as a C++
 *	object lives, whichever way the frame is left.
 */

#ifndef KIVRAN_TCLUTIL_OBJ_REF_H
#define KIVRAN_TCLUTIL_OBJ_REF_H

#include <tcl.h>

namespace kivran {
namespace tclutil {

/*
 *----------------------------------------------------------------------
 *
 * ObjRef --
 *
 *	One reference to an object (or to none): taken when the object is
 *	given, dropped when another is given or the holder ends.  A fresh
 *	object held so is freed with the holder; one that script code could
 *	free while it is used is kept alive.
 *
 *----------------------------------------------------------------------
 */

class ObjRef {
public:
    ObjRef() = default;
    explicit ObjRef(Tcl_Obj *obj) { Reset(obj); }
    ~ObjRef() { Reset(nullptr); }
    ObjRef(const ObjRef &) = delete;
    ObjRef &operator=(const ObjRef &) = delete;

    Tcl_Obj *get() const { return obj_; }

    /* Holds obj (may be null) instead of what was held. */
    void Reset(Tcl_Obj *obj)
    {
	if (obj != nullptr) {
	    Tcl_IncrRefCount(obj);
	}
	Tcl_Obj *old = obj_;
	obj_ = obj;
	if (old != nullptr) {
	    Tcl_DecrRefCount(old);
	}
    }

private:
    Tcl_Obj *obj_ = nullptr;
};

/*
 *----------------------------------------------------------------------
 *
 * Preserved --
 *
 *	Tcl_Preserve of a record until the object ends: a deletion of its
 *	command from script run meanwhile defers the release (through
 *	Tcl_EventuallyFree) until the holder lets go.
 *
 *----------------------------------------------------------------------
 */

class Preserved {
public:
    explicit Preserved(void *data) : data_(data) { Tcl_Preserve(data_); }
    ~Preserved() { Tcl_Release(data_); }
    Preserved(const Preserved &) = delete;
    Preserved &operator=(const Preserved &) = delete;

private:
    void *data_;
};

}   /* namespace tclutil */
}   /* namespace kivran */

#endif /* KIVRAN_TCLUTIL_OBJ_REF_H */
