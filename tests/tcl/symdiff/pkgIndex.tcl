# Test fixture: a package math::symdiff that forwards to tcllib.
package ifneeded math::symdiff 1.0 [list source [file join $dir symdiff.tcl]]
