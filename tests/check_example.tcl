# check_example.tcl --
#
#	Runs a Tcl example that checks its own result, after seeing that
#	the packages it needs are installed.
#
#	tclsh check_example.tcl script ?package ...?
#
#	Exits 77 (skipped) when a package is missing, otherwise with the
#	example's own exit status, its output passed on.

lassign $argv script
foreach package [lrange $argv 1 end] {
    if {[catch {package require $package}]} {
	puts "skipped: no package $package"
	exit 77
    }
}
if {[catch {exec [info nameofexecutable] $script 2>@1} output options]} {
    puts $output
    exit 1
}
puts $output
