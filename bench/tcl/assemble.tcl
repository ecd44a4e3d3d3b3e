# assemble.tcl --
#
#	Writes the generated parts of bench/RESULTS.md from the outputs of
#	bench/run.sh: the summary table (between the markers
#	<!-- BEGIN GENERATED SUMMARY --> and <!-- END GENERATED SUMMARY -->)
#	and the full results (<!-- BEGIN GENERATED RESULTS --> ...
#	<!-- END GENERATED RESULTS -->).  Everything outside the markers is
#	kept; a file without them gets both regions appended.
#
#	Usage: tclsh assemble.tcl <results folder> <RESULTS.md>

lassign $argv dir target

proc readFile {path} {
    set f [open $path]
    set text [read $f]
    close $f
    return [string trimright $text]
}

# tableRows --
#	The cells of the data rows of the first Markdown table after the
#	line that contains heading, as a list of lists.
proc tableRows {text heading} {
    set rows {}
    set seen 0
    set inTable 0
    foreach line [split $text \n] {
	if {!$seen} {
	    if {[string first $heading $line] < 0} {
		continue
	    }
	    set seen 1
	    if {![string match |* $line]} {
		continue
	    }
	    # the heading is the table's own header row: fall through
	}
	if {![string match |* $line]} {
	    if {$inTable} {
		break
	    }
	    continue
	}
	set inTable 1
	if {[string match |---* $line]} {
	    continue
	}
	set cells {}
	foreach cell [lrange [split $line |] 1 end-1] {
	    lappend cells [string trim $cell]
	}
	lappend rows $cells
    }
    return [lrange $rows 1 end]	;# without the header row
}

set comparison [readFile [file join $dir solver_comparison.md]]
set overhead [readFile [file join $dir overhead.md]]
set apiCost [readFile [file join $dir tcl_api_cost.md]]
set rk [readFile [file join $dir rk_compare.md]]
set memory [readFile [file join $dir memory.md]]
set models [readFile [file join $dir tcl_models.md]]
set tiers "(not run)"
if {[file exists [file join $dir unit_tiers.md]]} {
    set tiers [readFile [file join $dir unit_tiers.md]]
}
set symbolic [readFile [file join $dir symbolic_jacobian.md]]
set sensitivity "(not run)"
if {[file exists [file join $dir sensitivity.md]]} {
    set sensitivity [readFile [file join $dir sensitivity.md]]
}

# --- Summary ------------------------------------------------------------
set summary {}
lappend summary "Native problems, ours against the fastest of SUNDIALS CVODE,\
	GSL odeiv2 and Boost.Odeint at matched achieved accuracy (geometric mean over the digit\
	levels compared, range in brackets; below 1 means we are faster or\
	need fewer f evaluations):\n"
lappend summary "| problem | equations | digits compared | our time / fastest peer\
	| our f evals / fewest of a peer |" "|---|---|---|---|---|"
foreach row [tableRows $comparison "Matched-accuracy summary"] {
    lassign $row problem neq digits ratio range evalRatio evalRange agreement
    if {$ratio eq "-"} {
	lappend summary "| $problem | $neq | none | - | - |"
	continue
    }
    lappend summary "| $problem | $neq | $digits | $ratio ($range) |\
	    $evalRatio ($evalRange) |"
}
lappend summary "\nModels written in Tcl, \`run\` with the expressions evaluated\
	by Tcl (before) and compiled (after), against our driver with a C++\
	right-hand side and against Boost.Odeint with the same C++ functions\
	(rtol 1e-6):\n"
lappend summary "| problem | equations | Tcl, before | Tcl, after | C++ | odeint\
	| before / C++ | after / C++ | after / odeint |" "|---|---|---|---|---|---|---|---|---|"
foreach row [tableRows $models "| problem | equations | f evals"] {
    lassign $row problem neq nfe nje before after cxx odeint rb ra ro speedup
    lappend summary "| $problem | $neq | $before | $after | $cxx | $odeint | $rb\
	    | $ra | $ro |"
}
foreach line [split $models \n] {
    if {[string match "Creation of a 1000-equation*" $line]} {
	lappend summary "\n$line"
    }
}
lappend summary "\nTcl layer, time per derivative evaluation inside \`run\`\
	against a bare Tcl loop doing the same work, and the Tcl C calls that\
	the model callbacks make, timed alone:\n"
lappend summary "| equations | per f eval in run | bare Tcl loop | run / bare\
	| C calls alone / bare | run / C calls alone |" "|---|---|---|---|---|---|"
array set runRatio {}
foreach row [tableRows $overhead "| equations |"] {
    lassign $row n nfe run perRun perBare ratio
    set runRatio($n) [list $perRun $perBare $ratio]
}
foreach row [tableRows $apiCost "| equations |"] {
    lassign $row n bare api apiRatio one oneRatio run runBare runApi
    if {[info exists runRatio($n)]} {
	lassign $runRatio($n) perRun perBare ratio
	lappend summary "| $n | $perRun | $perBare | $ratio | $apiRatio | $runApi |"
    }
}
lappend summary "\nAgainst tcllib's fixed-step RK4 driven from Tcl, at equal\
	achieved accuracy:\n"
lappend summary "| problem | digits | Kivran | RK4 | RK4 / Kivran time\
	| RK4 / Kivran f evals |" "|---|---|---|---|---|---|"
foreach row [tableRows $rk "| problem |"] {
    lassign $row problem rtol kd kt knfe rn rd rt rnfe tratio fratio
    lappend summary "| $problem | $kd | $kt ($knfe f evals) | $rt ($rnfe f evals)\
	    | $tratio | $fratio |"
}
set sensRows [tableRows $sensitivity "| solver | sensitivity atol |"]
if {[llength $sensRows]} {
    lappend summary "\nForward sensitivities of Robertson to its three rate\
	    constants, t = 0 .. 4e10, rtol 1e-4 (Kivran from Tcl with\
	    \`::kivran::sensitivity\`, CVODES with analytic df/dp; error: largest\
	    relative error of dy/dp against a tight reference):\n"
    lappend summary "| solver | sensitivity atol | time | same solver again\
	    | steps | f evals | dy/dp error at 4e10 |" "|---|---|---|---|---|---|---|"
    foreach row $sensRows {
	lassign $row solver atol time create again steps nfe nfse nje atEnd
	if {$again ne "-"} {
	    set again "$again us"
	}
	lappend summary "| $solver | $atol | $time us | $again | $steps | $nfe\
		| $atEnd |"
    }
}
foreach row [tableRows $memory "| Jacobian |"] {
    lassign $row jac n base compiled created expected firstRun secondRun
    if {$n == 1000} {
	lappend summary "\nMemory, $n equations, dense stiff method ($jac):\
		creation $created against $expected of arrays (RWORK grows as\
		neq squared), first run $firstRun, second run $secondRun."
    }
}

# --- Full results -------------------------------------------------------
set results {}
lappend results "[readFile [file join $dir machine.md]]\n"
lappend results "### Analytic Jacobians against central differences\n"
lappend results "[readFile [file join $dir jacobians.md]]\n"
lappend results "$comparison\n" "$overhead\n"
lappend results "The same work, per evaluation, through the C calls of the\
	model callbacks alone (Tcl_ObjSetVar2 with new double objects,\
	Tcl_ExprDoubleObj on the same expression objects, from a command\
	called in the same procedure), and through one compiled script per\
	evaluation (\`list \[expr {e1}\] \[expr {e2}\] ...\`), with \`run\`\
	of a solver of the same model timed in the same process, interleaved\
	(\`kivran_tcl_api_cost\`):\n"
lappend results "$apiCost\n" "$models\n" "$tiers\n" "$rk\n" "$symbolic\n"
lappend results "### Forward sensitivities against CVODES\n" "$sensitivity\n"
lappend results "$memory"

# --- Splice into the target ---------------------------------------------
proc splice {text name body} {
    set begin "<!-- BEGIN GENERATED $name -->"
    set end "<!-- END GENERATED $name -->"
    set i [string first $begin $text]
    set j [string first $end $text]
    set block "$begin\n$body\n$end"
    if {$i < 0 || $j < $i} {
	return "$text\n\n$block\n"
    }
    return "[string range $text 0 [expr {$i - 1}]]$block[string range $text [expr {$j + [string length $end]}] end]"
}

set text ""
if {[file exists $target]} {
    set text [readFile $target]
}
set text [splice $text SUMMARY [join $summary \n]]
set text [splice $text RESULTS [join $results \n]]
set f [open $target w]
puts -nonewline $f "[string trimright $text]\n"
close $f
