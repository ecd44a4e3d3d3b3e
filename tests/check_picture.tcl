# check_picture.tcl --
#
#	Runs a Tk example unattended under a virtual X server and checks the
#	picture it writes: canvas PostScript holding a drawn curve.
#
#	tclsh check_picture.tcl script output minLines ?package ...?
#
#	minLines is the least number of pieces (PostScript "lineto" and
#	"curveto") the curve must have; the packages are those the example needs
#	besides Tk.  Exits 77 (skipped) when xvfb-run, wish or one of the
#	packages is missing, 1 when the check fails.

lassign $argv script output minLines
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
set f [open $output]
set picture [read $f]
close $f
set segments [regexp -all {\m(?:lineto|curveto)\M} $picture]
if {![string match "%!PS-Adobe*" $picture] || $segments < $minLines} {
    puts "$output is no PostScript with a curve of at least $minLines\
	    pieces ($segments found)"
    exit 1
}
puts "$output: [string length $picture] bytes, $segments pieces of curve"
