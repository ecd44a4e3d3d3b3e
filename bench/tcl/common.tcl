# common.tcl --
#
#	Helpers shared by the Tcl benchmark scripts: medians of repeated
#	timings, formatting, and the models used by more than one script.
#	Every script prints a Markdown section on standard output.

namespace eval ::benchutil {}

# ::benchutil::median --
#	The median of a non-empty list of numbers.
proc ::benchutil::median {values} {
    set sorted [lsort -real $values]
    set n [llength $sorted]
    set mid [expr {$n / 2}]
    if {$n % 2} {
	return [lindex $sorted $mid]
    }
    return [expr {([lindex $sorted [expr {$mid - 1}]] + [lindex $sorted $mid]) / 2.0}]
}

# ::benchutil::timeOnce --
#	Wall time of one evaluation of script in the caller's scope, in
#	seconds.
proc ::benchutil::timeOnce {script} {
    set start [clock microseconds]
    uplevel 1 $script
    return [expr {([clock microseconds] - $start) * 1.0e-6}]
}

# ::benchutil::fmtTime --
#	A duration in seconds, shown in s, ms or us.
proc ::benchutil::fmtTime {seconds} {
    if {$seconds >= 1.0} {
	return [format "%.3g s" $seconds]
    }
    if {$seconds >= 1.0e-3} {
	return [format "%.3g ms" [expr {$seconds * 1.0e3}]]
    }
    return [format "%.3g us" [expr {$seconds * 1.0e6}]]
}

# ::benchutil::memoryKb --
#	{VmHWM VmRSS} of this process in kB: its peak and its present
#	resident set (Linux).
proc ::benchutil::memoryKb {} {
    set f [open /proc/self/status]
    set text [read $f]
    close $f
    regexp {VmHWM:\s+(\d+)} $text -> hwm
    regexp {VmRSS:\s+(\d+)} $text -> rss
    list $hwm $rss
}

# ::benchutil::digits --
#	Correct digits of the values in ys against those in refs: -log10 of
#	the largest relative error, |ref| floored at floor.
proc ::benchutil::digits {ys refs {floor 1.0}} {
    set worst 0.0
    foreach y $ys r $refs {
	set scale [expr {max(abs($r), $floor)}]
	set worst [expr {max($worst, abs($y - $r) / $scale)}]
    }
    if {$worst <= 1.0e-16} {
	return 16.0
    }
    return [expr {max(0.0, -log10($worst))}]
}

# ::benchutil::chainModel --
#	A model of n equations y0 .. y(n-1): a weakly coupled linear decay
#	chain, non-stiff, dy_i/dt = -0.5*y_i + 0.1*y_(i+1 mod n).  Returned
#	as a flat list of names and expressions.
proc ::benchutil::chainModel {n} {
    set model {}
    for {set i 0} {$i < $n} {incr i} {
	set next [expr {($i + 1) % $n}]
	lappend model y$i "-0.5*\$y$i + 0.1*\$y$next"
    }
    return $model
}

# ::benchutil::disableSymdiff --
#	Makes a Kivran loaded afterwards create its solvers without symbolic
#	Jacobians (difference quotients instead): a package math::symdiff,
#	which takes precedence over the built-in differentiator, whose
#	jacobian command always fails.  Version 1.999 wins every
#	[package require math::symdiff 1.0].
proc ::benchutil::disableSymdiff {} {
    package ifneeded math::symdiff 1.999 {
	namespace eval ::math::symdiff {
	    proc jacobian {model} {
		error "symbolic Jacobians disabled by the benchmark"
	    }
	}
	package provide math::symdiff 1.999
    }
}
