# check_picture.tcl --
#
#	Runs a Tk example unattended under a virtual X server and checks the
#	picture it writes: canvas PostScript holding a drawn curve, or a PNG
#	file showing the curves in their colours.
#
#	tclsh check_picture.tcl ?-colours {#rrggbb ...}? script output least ?package ...?
#
#	With an output file named .ps, least is the least number of pieces
#	(PostScript "lineto" and "curveto") the curve must have; with one
#	named .png, the least number of pixels of each of the -colours (the
#	colours of the curves).  The packages are those the example needs
#	besides Tk.  Exits 77 (skipped) when xvfb-run, wish or one of the
#	packages is missing, 1 when the check fails.

set colours {}
if {[lindex $argv 0] eq "-colours"} {
    set colours [lindex $argv 1]
    set argv [lrange $argv 2 end]
}
lassign $argv script output least
set needed [lrange $argv 3 end]

proc skip {why} {
    puts "skipped: $why"
    exit 77
}

if {[auto_execok xvfb-run] eq ""} {
    skip "no xvfb-run"
}
set wish [auto_execok wish8.6]
if {$wish eq ""} {
    set wish [auto_execok wish]
}
if {$wish eq ""} {
    skip "no wish"
}
# Loading the package indexes makes every installed package known.
catch {package require kivran-no-such-package}
foreach package $needed {
    if {$package ni [package names]} {
	skip "no package $package"
    }
}

file delete -force $output
if {[catch {
    exec xvfb-run -a {*}$wish $script $output 2>@1
} message]} {
    puts "the example failed: $message"
    exit 1
}
puts $message
if {![file exists $output]} {
    puts "no picture written to $output"
    exit 1
}
if {[file extension $output] eq ".png"} {
    set counter [file join [file dirname [info script]] count_colours.tcl]
    set counts [exec xvfb-run -a {*}$wish $counter $output {*}$colours]
    foreach colour $colours count $counts {
	if {$count < $least} {
	    puts "$output shows $count pixels of $colour, fewer than $least"
	    exit 1
	}
    }
    puts "$output: pixels of $colours: $counts"
    exit 0
}
set f [open $output]
set picture [read $f]
close $f
set segments [regexp -all {\m(?:lineto|curveto)\M} $picture]
if {![string match "%!PS-Adobe*" $picture] || $segments < $least} {
    puts "$output is no PostScript with a curve of at least $least\
	    pieces ($segments found)"
    exit 1
}
puts "$output: [string length $picture] bytes, $segments pieces of curve"
