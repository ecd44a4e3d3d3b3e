# full_rows.tcl --
#
#	Creation of large solvers whose pattern has full rows: a chain
#	y_i' = y_(i-1) - y_i of N equations where every (N/k)-th row calls a
#	procedure, so that it may read any variable and its row of the
#	pattern is full.  The sparse matrix's column groups of such a
#	pattern are one column each; creation is to stay proportional to the
#	model plus its entries however many full rows there are.  Also the
#	sparse matrix forced on a model whose pattern is unknown (every row
#	full), the costliest case.  Prints a Markdown table; each time is the
#	best of three.
#
#	Usage: TCLLIBPATH=<build folder> tclsh full_rows.tcl

package require Kivran

proc g {x} { return $x }

# The chain of n equations with full rows full rows.
proc chain {n full} {
    set model {}
    for {set i 0} {$i < $n} {incr i} {
	set left [expr {$i > 0 ? "\$y[expr {$i - 1}]" : "1.0"}]
	if {$full > 0 && $i % ($n / $full) == 0} {
	    lappend model y$i "$left - \[g \$y$i\]"
	} else {
	    lappend model y$i "$left - \$y$i"
	}
    }
    return $model
}

# Best of three of script's time in milliseconds.
proc best {script} {
    set best Inf
    for {set k 0} {$k < 3} {incr k} {
	set t0 [clock microseconds]
	uplevel 1 $script
	set best [expr {min($best, ([clock microseconds] - $t0) * 1e-3)}]
    }
    return $best
}

puts "| equations | full rows | what | time | matrix | non-zeros | groups |"
puts "|---|---|---|---|---|---|---|"
foreach {n full} {4000 0 4000 10 4000 100} {
    set model [chain $n $full]
    set ms [best {rename [::kivran::odesolv $model] {}}]
    set s [::kivran::odesolv $model]
    set r [::kivran::linalg $s]
    rename $s {}
    puts [format "| %d | %d | creation | %.1f ms | %s | %d | %s |" $n $full \
	    $ms [dict get $r matrix] [dict get $r nonzeros] \
	    [expr {[dict exists $r groups] ? [dict get $r groups] : "-"}]]
}
set n 2000
set s [::kivran::odesolv -jacobian {} [chain $n 0]]
set ms [best {
    ::kivran::linalg $s -matrix sparse
    ::kivran::linalg $s -matrix dense
}]
set r [::kivran::linalg $s -matrix sparse -jacobian differences]
puts [format "| %d | all (unknown) | sparse forced, then dense | %.1f ms | %s | %d | %d |" \
	$n $ms [dict get $r matrix] [dict get $r nonzeros] [dict get $r groups]]
