# helpers.tcl --
#
#	Shared by package.test, odesolv.test and instance.test: child
#	interpreters that load Kivran with a chosen package path (so that the
#	symbolic differentiator is absent, tcllib's, or our own forwarding
#	math::symdiff), solver counting, and a tolerance matcher.
#	Sourcing it twice (all files in one process) is harmless.

package require tcltest 2.2
package require Kivran

namespace eval ::kivranpkg {
    variable here [file dirname [file normalize [info script]]]
    # The package's load script, absolute, so it works in any interpreter.
    variable loadScript [package ifneeded Kivran [package present Kivran]]

    # A new child interpreter with Kivran loaded (the result of the
    # loading is kept in loadResult).  symdiff says what the
    # child's package path offers a symbolic differentiator:
    #   none    only the Tcl library itself: neither math::symdiff nor tcllib
    #   tcllib  the default path, which holds tcllib (if installed)
    #   own     the default path with our forwarding math::symdiff in front
    proc child {symdiff} {
	variable here
	variable loadScript
	set c [interp create]
	switch -- $symdiff {
	    none {
		$c eval {set auto_path [list $tcl_library]}
	    }
	    tcllib {}
	    own {
		$c eval [list set auto_path \
			[linsert [$c eval {set auto_path}] 0 \
			[file join $here symdiff]]]
	    }
	    default {
		error "unknown symdiff situation \"$symdiff\""
	    }
	}
	variable loadResult [$c eval $loadScript]
	return $c
    }

    # Number of solver commands that exist in the interpreter.
    proc solverCount {} {
	llength [info commands ::kivran::solver*]
    }

    # Numbers within a relative tolerance: expected is {tol value ...}.
    proc approx {expected actual} {
	set tol [lindex $expected 0]
	set values [lrange $expected 1 end]
	if {[llength $values] != [llength $actual]} {
	    return 0
	}
	foreach e $values a $actual {
	    set scale [expr {$e == 0 ? 1.0 : abs($e)}]
	    if {!(abs($a - $e) <= $tol * $scale)} {
		return 0
	    }
	}
	return 1
    }

    # Is tcllib's differentiator installed?  Decided in a throw-away child
    # so that this interpreter's packages stay as they are.
    proc haveTcllibSymdiff {} {
	set c [interp create]
	set found [expr {![catch {
	    $c eval {package require math::calculus::symdiff 1.0}
	}]}]
	interp delete $c
	return $found
    }
}

::tcltest::customMatch kivranApprox ::kivranpkg::approx
if {![info exists ::kivranpkg::tcllibSymdiff]} {
    set ::kivranpkg::tcllibSymdiff [::kivranpkg::haveTcllibSymdiff]
}
::tcltest::testConstraint tcllibSymdiff $::kivranpkg::tcllibSymdiff
# Before Tcl 9 the allocator's size argument is 32 bits wide.
::tcltest::testConstraint allocSize32 [expr {[package vsatisfies [info tclversion] 8]}]
