# memory.tcl --
#
#	Peak resident memory of a solver's creation and of a run, for models
#	of 10, 100 and 1000 equations, each in a fresh tclsh so that peaks do
#	not mix.  The model is the stiff chain
#	    dy_i/dt = -10^(i mod 4) * y_i + y_(i+1 mod n),
#	which turns stiff at once, so the run switches to BDF with the dense
#	iteration matrix (asked for with ::kivran::linalg, since the pattern
#	would give the larger models a sparse one): the case where RWORK
#	holds neq*neq doubles.  The
#	measured growth is set against the storage the creation command
#	allocates: RWORK (the larger of 22 + n(n+9) and 20 + 16n doubles),
#	IWORK (20 + n integers), Y, ATOL and the three state blocks.
#
#	Two Jacobian settings: difference quotients (symbolic differentiation
#	made unavailable), and the default, where creation builds a symbolic
#	Jacobian of n*n entries (n = 10 and 100 only, as measured when the
#	differentiator took seconds at 100; symbolic_jacobian.tcl has its
#	times).
#
#	Usage: TCLLIBPATH=<build folder> tclsh memory.tcl
#	(the script runs itself as  tclsh memory.tcl --child n mode).

source [file join [file dirname [info script]] common.tcl]

proc stiffChain {n} {
    set model {}
    for {set i 0} {$i < $n} {incr i} {
	set next [expr {($i + 1) % $n}]
	set k [expr {10 ** ($i % 4)}]
	lappend model y$i "-$k.0*\$y$i + \$y$next"
    }
    return $model
}

proc child {n mode} {
    if {$mode eq "dq"} {
	::benchutil::disableSymdiff
    }
    package require Kivran
    # Warm-up on a small stiff model: makes the code of creation, run and
    # both methods resident, so that the stages below measure data.
    set warm [::kivran::odesolv [stiffChain 4]]
    set t 0.0
    foreach {name e} [stiffChain 4] {
	set $name 1.0
    }
    $warm run 10.0
    rename $warm {}
    set model [stiffChain $n]
    set t 0.0
    foreach {name e} $model {
	set $name 1.0
    }
    puts "base [::benchutil::memoryKb] 0"
    # Compile every derivative expression in this scope, as the first
    # evaluation in a run would: the bytecode is cached on the expression
    # objects and belongs to the model, not to the solver.
    foreach {name e} $model {
	expr $e
    }
    puts "compiled [::benchutil::memoryKb] 0"
    set start [clock microseconds]
    set solver [::kivran::odesolv -rtol 1e-6 -atol 1e-8 $model]
    # The chain's pattern would give 1000 equations a sparse matrix: the
    # dense one is what this measures.
    ::kivran::linalg $solver -matrix dense
    puts "created [::benchutil::memoryKb] [expr {[clock microseconds] - $start}]"
    set start [clock microseconds]
    $solver run 10.0
    set elapsed [expr {[clock microseconds] - $start}]
    set status [$solver status]
    puts "run [::benchutil::memoryKb] $elapsed"
    puts "status [dict get $status mused] [dict get $status nfe] [dict get $status nje]"
    # A second run of the same solver: the peak must not move.
    set t 0.0
    foreach {name e} $model {
	set $name 1.0
    }
    $solver run 10.0
    puts "rerun [::benchutil::memoryKb] 0"
}

if {[lindex $argv 0] eq "--child"} {
    child [lindex $argv 1] [lindex $argv 2]
    exit 0
}

# expectedBytes --
#	What creation allocates for the solver's arrays and blocks.
proc expectedBytes {n} {
    set lrw [expr {max(22 + $n * ($n + 9), 20 + 16 * $n)}]
    set liw [expr {20 + $n}]
    expr {8 * $lrw + 4 * $liw + 8 * $n + 8 + 1892 + 212 + 76}
}

proc kb {bytes} {
    format "%.0f" [expr {$bytes / 1024.0}]
}

puts "### Memory\n"
puts "Peak resident set (VmHWM) of a fresh \`tclsh\` per case, stiff chain\
	model, \`run 10.0\` (switches to BDF, dense iteration matrix).  Before\
	the baseline a 4-equation solver is created, run and deleted, so that\
	the code is resident and the stages measure data.  Each column after\
	the baseline is the growth of the peak over the previous stage:\
	compiling the model's expressions (bytecode cached on the expression\
	objects, as a run's first evaluations would), the creation, the first\
	\`run\`, a second \`run\` of the same solver.  \"Expected\" is RWORK +\
	IWORK + Y + ATOL + state blocks as allocated at creation.  Page\
	granularity (4 kB) and the allocator's pools make growths below about\
	150 kB coarse.\n"
puts "| Jacobian | equations | baseline peak | expressions compiled\
	| creation | expected (arrays) | first run | second run | method\
	| f evals | Jacobians | creation time | run time |"
puts "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
set me [info script]
foreach {mode sizes} {dq {10 100 1000} symbolic {10 100}} {
    foreach n $sizes {
	set lines [exec [info nameofexecutable] $me --child $n $mode]
	foreach line [split $lines \n] {
	    set rest [lassign $line stage]
	    set data($stage) $rest
	}
	lassign $data(base) baseHwm
	lassign $data(compiled) compiledHwm
	lassign $data(created) createdHwm createdRss createUs
	lassign $data(run) runHwm runRss runUs
	lassign $data(rerun) rerunHwm
	lassign $data(status) mused nfe nje
	puts [format "| %s | %d | %d kB | +%d kB | +%d kB | %s kB | +%d kB | +%d kB | %s | %d | %d | %s | %s |" \
		[expr {$mode eq "dq" ? "difference quotients" : "symbolic"}] \
		$n $baseHwm [expr {$compiledHwm - $baseHwm}] \
		[expr {$createdHwm - $compiledHwm}] [kb [expectedBytes $n]] \
		[expr {$runHwm - $createdHwm}] [expr {$rerunHwm - $runHwm}] \
		[expr {$mused == 2 ? "BDF" : "Adams"}] $nfe $nje \
		[::benchutil::fmtTime [expr {$createUs * 1e-6}]] \
		[::benchutil::fmtTime [expr {$runUs * 1e-6}]]]
    }
}
