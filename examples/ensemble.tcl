# ensemble.tcl --
#
#	A parameter sweep: logistic growth x' = r x (1 - x/cap), x(0) = x0,
#	integrated to t = tEnd for a list of growth rates r, one solver per
#	job, the jobs spread over a thread pool of the Thread package.  The
#	results come back in job order and are identical, digit for digit,
#	to those of the same jobs run one after the other in this thread: the
#	solvers share nothing, and a job's result depends on its parameter
#	alone.  Each output line is "index r x(tEnd) steps exact", exact
#	being cap / (1 + (cap/x0 - 1) exp(-r tEnd)).
#
#	    tclsh examples/ensemble.tcl ?-threads N?   pool of N threads (4),
#						       checked against a
#						       serial run
#	    tclsh examples/ensemble.tcl -serial        every job in this thread
#	    tclsh examples/ensemble.tcl -job INDEX     job INDEX only
#	    tclsh examples/ensemble.tcl -count         the number of jobs
#
#	-job runs one job per process, so that the same sweep can go to
#	several processes or machines (GNU parallel, a Slurm job array):
#
#	    seq 0 15 | parallel -k tclsh examples/ensemble.tcl -job {}
#
#	prints the same lines as -serial (README.md shows the Slurm form).
#	Run with TCLLIBPATH=build, or from a build next to this script.

# Load the package; fall back to the build folder next to this script.
if {[catch {package require Kivran}]} {
    lappend auto_path [file join [file dirname [info script]] .. build]
    package require Kivran
}

# The job, as a script, so that the pool's threads define it exactly as
# this one does.  Job i integrates with r = 0.25 (i + 1).
set jobScript {
    namespace eval ::ensemble {
	variable jobCount 16
	variable cap 2.0
	variable x0 0.1
	variable tEnd 10.0
    }

    proc ::ensemble::job {index} {
	variable cap
	variable x0
	variable tEnd
	set r [expr {0.25 * ($index + 1)}]
	# One solver per job, deleted at its end: nothing is shared.
	set solver [::kivran::odesolv -rtol 1e-10 -atol 1e-12 \
		x {$r * $x * (1.0 - $x / $cap)}]
	set t 0.0
	set x $x0
	$solver run $tEnd
	set steps [dict get [$solver status] nst]
	rename $solver {}
	set exact [expr {$cap / (1.0 + ($cap / $x0 - 1.0) * exp(-$r * $tEnd))}]
	return [format "%2d %5.2f %.17g %4d %.17g" $index $r $x $steps $exact]
    }
}
eval $jobScript

# Every job in this thread, in order.
proc serialSweep {} {
    set lines {}
    for {set i 0} {$i < $::ensemble::jobCount} {incr i} {
	lappend lines [::ensemble::job $i]
    }
    return $lines
}

# Every job on a pool of $threads threads; the results in job order.
proc threadSweep {threads} {
    package require Thread
    # Each worker loads the package from this thread's path and defines
    # the job.
    set init [list apply {{path script} {
	set ::auto_path $path
	package require Kivran
	eval $script
    }} $::auto_path $::jobScript]
    set pool [tpool::create -minworkers $threads -maxworkers $threads \
	    -initcmd $init]
    set jobs {}
    for {set i 0} {$i < $::ensemble::jobCount} {incr i} {
	lappend jobs [tpool::post $pool [list ::ensemble::job $i]]
    }
    # Wait for all, then collect in the order posted, not of completion.
    set pending $jobs
    while {[llength $pending]} {
	tpool::wait $pool $pending pending
    }
    set lines {}
    foreach job $jobs {
	lappend lines [tpool::get $pool $job]
    }
    tpool::release $pool
    return $lines
}

proc usage {} {
    puts stderr "usage: tclsh ensemble.tcl ?-threads N | -serial | -job INDEX | -count?"
    exit 2
}

switch -- [lindex $argv 0] {
    "" - -threads {
	set threads [expr {[llength $argv] ? [lindex $argv 1] : 4}]
	if {[llength $argv] > 2 || ![string is integer -strict $threads]
		|| $threads < 1} {
	    usage
	}
	set lines [threadSweep $threads]
	puts [join $lines \n]
	if {$lines ne [serialSweep]} {
	    puts stderr "the pool's results differ from a serial run"
	    exit 1
	}
	puts "$::ensemble::jobCount jobs on $threads threads:\
		identical to a serial run"
    }
    -serial {
	puts [join [serialSweep] \n]
    }
    -job {
	set index [lindex $argv 1]
	if {[llength $argv] != 2 || ![string is integer -strict $index]
		|| $index < 0 || $index >= $::ensemble::jobCount} {
	    usage
	}
	puts [::ensemble::job $index]
    }
    -count {
	puts $::ensemble::jobCount
    }
    default {
	usage
    }
}
