# large.tcl --
#
#	Large stiff models from Tcl: the Brusselator reaction-diffusion
#	system
#
#	    u' = 1 + u^2 v - 4u + alpha*Lap(u),  v' = 3u - u^2 v + alpha*Lap(v),
#
#	alpha = 0.02, on the unit interval (N points, 2N equations) and on
#	the unit square (a G x G grid, 2G^2 equations), Dirichlet values
#	u = 1, v = 3, u(0) = 1 + sin(2 pi x) (times sin(2 pi y) in 2-D),
#	v(0) = 3, t in [0, 10], rtol = atol = 1e-6, written term for term as
#	the C++ right-hand side of bench/native/large_models.cpp, the
#	unknowns interleaved (u1 v1 u2 v2 ...) or all u before all v.
#	Every configuration runs in a child tclsh of its own, so that its
#	peak resident set size (VmHWM) is its own.  Prints a Markdown
#	section: creation time, run time, the linear algebra the solver
#	chose (::kivran::linalg), counters, peak RSS.
#
#	Usage: TCLLIBPATH=<build folder> tclsh large.tcl ?-native program?
#	?config ...?  (a config is 1d:<equations>:<order> or
#	2d:<grid>:<order>, order interleaved or split; default: the
#	benchmark's set).  With -native, the native benchmark
#	(bench/native/kivran_large_bench) runs the same problems in the same
#	run, and the Tcl runs are compared with its JT 5 run (1-D) and
#	CVODE with KLU (2-D).  With -child config it measures that one
#	configuration and prints a dict.

source [file join [file dirname [info script]] common.tcl]

# The model of one configuration, as name-expression pairs.
proc brusselator {dims points interleaved} {
    set cells [expr {$dims == 1 ? $points : $points * $points}]
    set c [expr {0.02 * ($points + 1.0) * ($points + 1.0)}]
    set centre [expr {-2.0 * $dims}]
    set u {}
    set v {}
    for {set k 0} {$k < $cells} {incr k} {
	set i [expr {$k % $points}]
	set j [expr {$k / $points}]
	set nb [list [expr {$i > 0 ? $k - 1 : -1}] \
		[expr {$i < $points - 1 ? $k + 1 : -1}]]
	if {$dims == 2} {
	    lappend nb [expr {$j > 0 ? $k - $points : -1}] \
		    [expr {$j < $points - 1 ? $k + $points : -1}]
	}
	set lu "$centre*\$u$k"
	set lv "$centre*\$v$k"
	foreach m $nb {
	    append lu [expr {$m >= 0 ? " + \$u$m" : " + 1.0"}]
	    append lv [expr {$m >= 0 ? " + \$v$m" : " + 3.0"}]
	}
	lappend u u$k "1.0 + \$u$k*\$u$k*\$v$k - 4.0*\$u$k + $c*($lu)"
	lappend v v$k "3.0*\$u$k - \$u$k*\$u$k*\$v$k + $c*($lv)"
    }
    if {!$interleaved} {
	return [concat $u $v]
    }
    set model {}
    foreach {nu eu} $u {nv ev} $v {
	lappend model $nu $eu $nv $ev
    }
    return $model
}

# Sets the initial values in the global scope.
proc start {dims points} {
    set pi [expr {acos(-1)}]
    set cells [expr {$dims == 1 ? $points : $points * $points}]
    for {set k 0} {$k < $cells} {incr k} {
	set s [expr {sin(2.0 * $pi * ($k % $points + 1.0) / ($points + 1.0))}]
	if {$dims == 2} {
	    set s [expr {$s * sin(2.0 * $pi * ($k / $points + 1.0)
		    / ($points + 1.0))}]
	}
	set ::u$k [expr {1.0 + $s}]
	set ::v$k 3.0
    }
    set ::t 0.0
}

# One configuration in this process: a dict of the measurements.
proc measure {config} {
    lassign [split $config :] kind size order
    set dims [expr {$kind eq "2d" ? 2 : 1}]
    set points [expr {$dims == 1 ? $size / 2 : $size}]
    set model [brusselator $dims $points [expr {$order eq "interleaved"}]]
    set t0 [clock microseconds]
    set s [::kivran::odesolv -rtol 1e-6 -atol 1e-6 $model]
    set t1 [clock microseconds]
    set la [::kivran::linalg $s]
    start $dims $points
    set t2 [clock microseconds]
    uplevel #0 [list $s run 10.0]
    set t3 [clock microseconds]
    set st [$s status]
    set matrix [dict get $la matrix]
    if {$matrix eq "band"} {
	append matrix " ml [dict get $la ml] mu [dict get $la mu]"
    }
    dict create neq [expr {[llength $model] / 2}] \
	create [expr {($t1 - $t0) * 1e-6}] run [expr {($t3 - $t2) * 1e-6}] \
	jacobian [dict get $la jacobian] matrix $matrix \
	nonzeros [dict get $la nonzeros] nst [dict get $st nst] \
	nfe [dict get $st nfe] nje [dict get $st nje] peak [lindex [::benchutil::memoryKb] 0] \
	u0 [set ::u0]
}

if {[lindex $argv 0] eq "-child"} {
    package require Kivran
    puts [measure [lindex $argv 1]]
    exit 0
}

# The native program's times by table title and solver: the table
# titles look like "1-D Brusselator, interleaved: 6000 equations, ...".
proc nativeTimes {program tables} {
    set times {}
    set title {}
    foreach line [split [exec $program {*}$tables] \n] {
	if {[regexp {^(\d-D Brusselator.*?): (\d+) equations} $line -> name neq]} {
	    set title "$name $neq"
	} elseif {[regexp {^\| ([^|]+?) \| ([0-9.e+]+) (ms|s) \|} $line -> solver value unit]} {
	    set solver [regsub {\),.*$} $solver {)}]
	    dict set times $title $solver [expr {$unit eq "ms" ? $value * 1e-3 : $value}]
	}
    }
    return $times
}

set native {}
if {[lindex $argv 0] eq "-native"} {
    set native [lindex $argv 1]
    set argv [lrange $argv 2 end]
}
set configs $argv
if {![llength $configs]} {
    set configs {
	1d:200:interleaved 1d:2000:interleaved 1d:6000:interleaved
	1d:6000:split 2d:64:interleaved 2d:64:split
	2d:128:interleaved 2d:128:split
    }
}
puts "## Large models from Tcl"
puts ""
puts "Brusselator, alpha 0.02, t 0..10, rtol = atol = 1e-6, each configuration in a process of its own; \"split\" is all u before all v."
puts ""
puts "| problem | equations | order | creation | run | Jacobian | matrix | non-zeros | steps | f evals | Jacobians | peak RSS |"
puts "|---|---|---|---|---|---|---|---|---|---|---|---|"
set results {}
foreach config $configs {
    lassign [split $config :] kind size order
    set r [exec [info nameofexecutable] [info script] -child $config]
    dict set results $config $r
    set problem [expr {$kind eq "2d" ? "2-D, $size x $size" : "1-D"}]
    puts [format "| %s | %d | %s | %s | %s | %s | %s | %d | %d | %d | %d | %.1f MB |" \
	    $problem [dict get $r neq] $order [::benchutil::fmtTime [dict get $r create]] \
	    [::benchutil::fmtTime [dict get $r run]] [dict get $r jacobian] \
	    [dict get $r matrix] [dict get $r nonzeros] [dict get $r nst] \
	    [dict get $r nfe] [dict get $r nje] \
	    [expr {[dict get $r peak] / 1024.0}]]
    flush stdout
}

if {$native eq ""} {
    return
}
set times [nativeTimes $native {1d 2d}]
puts ""
puts "The same problems natively, in the same run (bench/native/kivran_large_bench): the Tcl run against our driver with a C++ right-hand side (JT 5 in 1-D, JT 6 in 2-D) and against CVODE with KLU and a hand-written sparse Jacobian."
puts ""
puts "| problem | equations | order | from Tcl | native ours | Tcl / ours | CVODE KLU | Tcl / CVODE KLU |"
puts "|---|---|---|---|---|---|---|---|"
foreach config $configs {
    lassign [split $config :] kind size order
    set r [dict get $results $config]
    set neq [dict get $r neq]
    if {$kind eq "1d"} {
	set title "1-D Brusselator, interleaved $neq"
	set ours "ours JT 5 (band DQ)"
    } else {
	set title "2-D Brusselator $size x $size, [expr {$order eq "split" ? "u then v" : "interleaved"}] $neq"
	set ours "ours JT 6 (sparse, exact J)"
    }
    if {$kind eq "1d" && $order ne "interleaved" || ![dict exists $times $title]} {
	continue
    }
    set row [dict get $times $title]
    set tcl [dict get $r run]
    set cells [list [expr {$kind eq "2d" ? "2-D, $size x $size" : "1-D"}] $neq $order [::benchutil::fmtTime $tcl]]
    foreach solver [list $ours "CVODE KLU (exact sparse J)"] {
	if {[dict exists $row $solver]} {
	    set t [dict get $row $solver]
	    lappend cells [::benchutil::fmtTime $t] [format %.2f [expr {$tcl / $t}]]
	} else {
	    lappend cells - -
	}
    }
    puts "| [join $cells { | }] |"
}
