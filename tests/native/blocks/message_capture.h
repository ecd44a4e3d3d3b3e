/*
 * message_capture.h --
 *
 *	Test helper: puts a fresh message object, holding exactly the one
 *	reference of the slot, into the thread's message slot for the
 *	lifetime of the helper, and puts back whatever the slot held.  The
 *	recorder appends to the object in place, which the interpreter allows
 *	only on an object that is not shared.
 */

#ifndef KIVRAN_TEST_MESSAGE_CAPTURE_H
#define KIVRAN_TEST_MESSAGE_CAPTURE_H

#include <string>

#include <tcl.h>

#include "kivran/odesolv.h"

namespace kivran_test {

class MessageCapture {
public:
    MessageCapture()
	: slot_(kivran::threadSlot(&OdesolvXerrwd_Key)), saved_(*slot_),
	  obj_(Tcl_NewObj())
    {
	Tcl_IncrRefCount(obj_);
	*slot_ = obj_;
    }
    ~MessageCapture()
    {
	*slot_ = saved_;
	Tcl_DecrRefCount(obj_);
    }
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    std::string text() const { return Tcl_GetString(obj_); }
    void clear() { Tcl_SetObjLength(obj_, 0); }
    Tcl_Obj *object() const { return obj_; }

private:
    void **slot_;
    void *saved_;
    Tcl_Obj *obj_;
};

}   /* namespace kivran_test */

#endif
