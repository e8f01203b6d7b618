# Source lists are globbed per folder, so that a new unit (one .h/.cpp pair) needs no build edit.
function(kiv_glob_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# The same, for each folder and every room below it: a library whose rooms are folders of their
# own needs no build edit for a new room either.
function(kiv_glob_sources_below out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
    list(APPEND files ${found})
  endforeach()
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# AUTOMOC scans again only when a file it has seen changes, so a header added to a globbed list
# would be missed by an existing build folder: when the list of a target's sources changes, its
# moc step is made to run again.
function(kiv_automoc_tracks_sources target)
  get_target_property(sources ${target} SOURCES)
  list(JOIN sources "\n" listed)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(old "")
  if(EXISTS ${list_file})
    file(READ ${list_file} old)
  endif()
  if(NOT old STREQUAL listed)
    file(WRITE ${list_file} "${listed}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()
