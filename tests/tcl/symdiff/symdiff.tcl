# symdiff.tcl --
#
#	Test fixture: the package math::symdiff, whose jacobian command
#	forwards to tcllib's math::calculus::symdiff::jacobian (same argument
#	and result shapes).  It also records every model it is asked about,
#	so that tests can tell whether and with what it was called.

package require Tcl 8.4
package require math::calculus::symdiff 1.0
package provide math::symdiff 1.0

namespace eval ::math::symdiff {
    namespace export jacobian
    # The models asked about, oldest first.
    variable calls {}
}

# ::math::symdiff::jacobian --
#
#	The Jacobian of a model {var expr var expr ...} as a list of rows,
#	row i the gradient of expression i; errors pass through unchanged.

proc ::math::symdiff::jacobian {model} {
    variable calls
    lappend calls $model
    return [::math::calculus::symdiff::jacobian $model]
}
