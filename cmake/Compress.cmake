# Compress.cmake --
#
#	Writes the compressed copy of a file that gets installed, as Debian
#	policy asks for manual pages and changelogs: gzip at its best, with
#	no name or time stamp in the header, so that the same file gives the
#	same bytes.  With SECTION, the file is a manual page whose .TH line
#	is moved to that section first (Debian puts the pages of Tcl
#	packages, section n elsewhere, in section 3tcl).
#
#	cmake -DSOURCE=file -DOUTPUT=file.gz -DGZIP=gzip ?-DSECTION=3tcl? -P Compress.cmake

file(READ ${SOURCE} text)
if(DEFINED SECTION)
  string(REGEX REPLACE "\n\\.TH ([^ ]+) [^ ]+ " "\n.TH \\1 ${SECTION} " text "${text}")
endif()
string(REGEX REPLACE "\\.gz$" "" plain ${OUTPUT})
file(WRITE ${plain} "${text}")
execute_process(COMMAND ${GZIP} -9nf ${plain} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip -9n ${plain} failed")
endif()
