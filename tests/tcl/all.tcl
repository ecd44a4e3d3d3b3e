# all.tcl --
#
#	Runs every .test file of this folder; exits non-zero when any fails.

package require tcltest 2.2
namespace import ::tcltest::*

configure -testdir [file dirname [file normalize [info script]]] {*}$argv
set ::kivranFailed 0
proc ::tcltest::cleanupTestsHook {} {
    variable numTests
    upvar 2 failFiles crashed
    if {$numTests(Failed) > 0 || ([info exists crashed] && [llength $crashed])} {
        set ::kivranFailed 1
    }
}
# runAllTests also counts the files that could not finish (a crash, or any
# output on the error channel, such as a sanitizer's report).
if {[runAllTests]} {
    set ::kivranFailed 1
}
exit $::kivranFailed
