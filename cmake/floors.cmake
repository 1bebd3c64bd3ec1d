# The floors of src/: one static library per folder, gs_<floor>, made of the
# folder's .cpp files and linking the floors named after it, which must be
# the floors below it.  The program body's main() is no part of a floor.
set(GS_FLOORS "")

function(gs_floor floor)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${floor}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/src/app/main\\.cpp$")
  add_library(gs_${floor} STATIC ${sources})
  set(below "")
  foreach(lower ${ARGN})
    list(APPEND below gs_${lower})
  endforeach()
  target_link_libraries(gs_${floor} PUBLIC ${below})
  set(GS_FLOORS ${GS_FLOORS} ${floor} PARENT_SCOPE)
endfunction()

# A program, PROGRAM, made of every object of LIBRARY (linked whole, not
# only the members something asks for) and the libraries it links: it links
# only when nothing in LIBRARY calls what they leave out.  For a floor's
# library, gs_<floor>_links, part of every build, it fails when the floor
# calls up to a floor above it.  EXCLUDE_FROM_ALL after the two leaves the
# program out of the build until it is asked for (the probes of tests/layers).
function(gs_link_check program library)
  add_executable(${program} ${ARGN} ${CMAKE_SOURCE_DIR}/cmake/floor_links_main.cpp)
  target_link_libraries(${program} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
endfunction()
