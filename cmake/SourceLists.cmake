# SourceLists.cmake --
#
#	The build names every source file it compiles.  Since a file left out
#	of a list would silently not be built (or tested), configuring checks
#	each listed folder for .cpp files that no list names:
#
#	  kivran_check_listed(<folder> <listed files>...)
#
#	fails the configuration with the name of any such file.  Files are
#	given relative to <folder>.

function(kivran_check_listed folder)
  file(GLOB present RELATIVE ${folder} ${folder}/*.cpp)
  foreach(file IN LISTS present)
    if(NOT file IN_LIST ARGN)
      file(RELATIVE_PATH where ${CMAKE_SOURCE_DIR} ${folder}/${file})
      message(FATAL_ERROR "${where} is in no source list: add it to the "
        "list of its folder in ${CMAKE_CURRENT_LIST_FILE}")
    endif()
  endforeach()
endfunction()
