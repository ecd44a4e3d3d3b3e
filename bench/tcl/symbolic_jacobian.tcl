# symbolic_jacobian.tcl --
#
#	Symbolic Jacobians at creation.  First the time of creating a solver
#	without -jacobian for banded models of 10, 100 and 1000 equations,
#	    dy_i/dt = 100*(y_(i-1) - 2*y_i + y_(i+1)) - y_i**3/3.0
#	(the built-in differentiator, then with symbolic Jacobians disabled,
#	then through tcllib's differentiator as a package math::symdiff
#	forwarding to it, where tcllib is installed: 10 and 100 equations
#	only, it takes minutes at 1000), and of ::kivran::jacobian alone.
#	Then the Oregonator, a stiff model that divides by a constant, run
#	to t = 360 with each source of its Jacobian: correct digits against
#	a tight reference and the number of Jacobians formed.
#
#	Usage: TCLLIBPATH=<build folder> tclsh symbolic_jacobian.tcl

source [file join [file dirname [info script]] common.tcl]

# bandedModel --
#	The banded model of n equations, as one list.
proc bandedModel {n} {
    set model {}
    for {set i 0} {$i < $n} {incr i} {
	set terms "-2.0*\$y$i"
	if {$i > 0} {
	    append terms " + \$y[expr {$i - 1}]"
	}
	if {$i < $n - 1} {
	    append terms " + \$y[expr {$i + 1}]"
	}
	lappend model y$i "100.0*($terms) - \$y$i**3/3.0"
    }
    return $model
}

# newChild --
#	An interpreter with Kivran loaded and the given source of symbolic
#	Jacobians: builtin, none (difference quotients) or tcllib.
proc newChild {source} {
    set c [interp create]
    $c eval [list source [file join [file dirname [info script]] common.tcl]]
    switch -- $source {
	none {
	    $c eval ::benchutil::disableSymdiff
	}
	tcllib {
	    $c eval {
		package ifneeded math::symdiff 1.999 {
		    package require math::calculus::symdiff 1.0
		    namespace eval ::math::symdiff {
			proc jacobian {model} {
			    ::math::calculus::symdiff::jacobian $model
			}
		    }
		    package provide math::symdiff 1.999
		}
	    }
	}
    }
    $c eval {package require Kivran}
    return $c
}

proc haveTcllib {} {
    set c [interp create]
    set ok [expr {![catch {$c eval {package require math::calculus::symdiff 1.0}}]}]
    interp delete $c
    return $ok
}

# creationTime --
#	Median wall time of creating (and deleting) a solver of the model in
#	interpreter c, over repeat creations.
proc creationTime {c model repeat} {
    $c eval [list set model $model]
    set times {}
    for {set k 0} {$k < $repeat} {incr k} {
	lappend times [$c eval {
	    ::benchutil::timeOnce {
		set s [::kivran::odesolv $model]
		rename $s {}
	    }
	}]
    }
    ::benchutil::median $times
}

set tcllib [haveTcllib]
puts "### Symbolic Jacobians at creation\n"
puts "Creating a solver without \`-jacobian\` for the banded model\
	dy_i/dt = 100 (y_(i-1) - 2 y_i + y_(i+1)) - y_i^3/3 (median of\
	repeated creations; the built-in differentiator's rows hold n\
	entries each, all but three a shared \`0.0\`):\n"
puts "| equations | built-in | no symbolic Jacobian | \`::kivran::jacobian\` alone\
	| tcllib's differentiator |"
puts "|---|---|---|---|---|"
set builtin [newChild builtin]
set none [newChild none]
set old [expr {$tcllib ? [newChild tcllib] : ""}]
foreach n {10 100 1000} {
    set model [bandedModel $n]
    set repeat [expr {$n >= 1000 ? 5 : 20}]
    set tb [creationTime $builtin $model $repeat]
    set tn [creationTime $none $model $repeat]
    $builtin eval [list set model $model]
    set times {}
    for {set k 0} {$k < $repeat} {incr k} {
	lappend times [$builtin eval {::benchutil::timeOnce {::kivran::jacobian $model}}]
    }
    set tj [::benchutil::median $times]
    set to "-"
    if {$tcllib && $n <= 100} {
	set to [::benchutil::fmtTime [creationTime $old $model 1]]
    }
    puts "| $n | [::benchutil::fmtTime $tb] | [::benchutil::fmtTime $tn]\
	    | [::benchutil::fmtTime $tj] | $to |"
}

# --- The Oregonator ------------------------------------------------------
set oregonator {
    y1 {77.27*($y2 + $y1*(1.0 - 8.375e-6*$y1 - $y2))}
    y2 {($y3 - (1.0 + $y1)*$y2)/77.27}
    y3 {0.161*($y1 - $y3)}
}
set byHand {
    {{77.27*(1.0 - 2.0*8.375e-6*$y1 - $y2)} {77.27*(1.0 - $y1)} 0.0}
    {{-$y2/77.27} {-(1.0 + $y1)/77.27} {1.0/77.27}}
    {0.161 0.0 -0.161}
}

# oregonatorRun --
#	{y1 y2 y3 nje} at t = 360 from (1, 2, 3) in interpreter c.
proc oregonatorRun {c rtol model args} {
    $c eval [list set model $model]
    $c eval [list set options [list -rtol $rtol -atol [expr {$rtol * 1e-4}] \
	    -mxstep 1000000 {*}$args]]
    $c eval {
	set t 0.0
	lassign {1.0 2.0 3.0} y1 y2 y3
	set s [::kivran::odesolv {*}$options $model]
	$s run 360.0
	set nje [dict get [$s status] nje]
	rename $s {}
	list $y1 $y2 $y3 $nje
    }
}

set reference [lrange [oregonatorRun $builtin 1e-12 $oregonator -jacobian $byHand] 0 2]
puts "\nThe Oregonator (y2' = (y3 - (1 + y1) y2)/77.27) to t = 360, atol =\
	rtol/10^4, by the source of its Jacobian: correct digits of the\
	state against a run at rtol 1e-12 with the hand-written Jacobian, and\
	Jacobians formed (nje).\n"
puts "| Jacobian | digits at rtol 1e-4 | nje | digits at rtol 1e-8 | nje |"
puts "|---|---|---|---|---|"
set sources [list "built-in" $builtin {} "by hand" $builtin [list -jacobian $byHand] \
	"difference quotients" $none {}]
if {$tcllib} {
    lappend sources "tcllib's differentiator" $old {}
}
foreach {label c extra} $sources {
    set cells {}
    foreach rtol {1e-4 1e-8} {
	set result [oregonatorRun $c $rtol $oregonator {*}$extra]
	lappend cells [format %.1f [::benchutil::digits [lrange $result 0 2] $reference]] \
		[lindex $result 3]
    }
    puts "| $label | [join $cells { | }] |"
}
