# picture.tcl --
#
#	What the Tk examples share about their pictures (source it): the
#	line spacing of a Plotchart legend, and writing a canvas to a file
#	in the format its name asks for:
#	    .ps, .eps   PostScript, Tk's own (canvas postscript)
#	    .png        PNG: the canvas as it shows on the screen, taken with
#	                the Img package's window format (Debian: libtk-img)
#	Any other name is refused, and so is .png without Img: a file whose
#	content is not what its name says would only mislead the programs
#	that open it.

# legendSpacing --
#	The distance between the lines of a Plotchart legend: a line of its
#	font and a little more (Plotchart's own default of 10 pixels makes
#	the entries overlap).
proc legendSpacing {} {
    expr {[font metrics TkTextFont -linespace] + 2}
}

# checkPictureFile --
#	Refuses a file name that writePicture cannot honour, with a message
#	saying what to do instead, before anything long is started.
#	Returns the format: postscript or png.
proc checkPictureFile {file} {
    switch -- [string tolower [file extension $file]] {
	.ps - .eps {
	    return postscript
	}
	.png {
	    if {[catch {package require img::window}]} {
		pictureError "cannot write \"$file\": PNG needs the Img\
			package (Debian: libtk-img); name a .ps or .eps file\
			for PostScript"
	    }
	    return png
	}
	default {
	    pictureError "cannot write \"$file\": name a .png file, or a .ps\
		    or .eps file for PostScript"
	}
    }
}

# pictureError --
#	Says why on stderr and leaves with status 1 (an error in wish's
#	script would leave a window waiting for a person instead).
proc pictureError {message} {
    puts stderr $message
    exit 1
}

# writePicture --
#	Writes the canvas to the file, in the format of its name.
proc writePicture {canvas file} {
    set format [checkPictureFile $file]
    # Everything drawn and shown before the picture is taken.
    update
    if {$format eq "postscript"} {
	$canvas postscript -file $file
	return
    }
    raise [winfo toplevel $canvas]
    update
    set image [image create photo -format window -data $canvas]
    $image write $file -format png
    image delete $image
}
