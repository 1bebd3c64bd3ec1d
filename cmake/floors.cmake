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

# Every floor of the table TABLE (cmake/floors.txt), in its order: a line
# "floor: lower floors" makes the floor's library over the libraries of the
# floors it names, each of which a line above must have made.  Changing the
# table configures the build anew.
macro(gs_floors table)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  file(STRINGS ${table} gs_floor_lines REGEX "^[a-z_]+:")
  foreach(gs_floor_line IN LISTS gs_floor_lines)
    string(REGEX MATCH "^([a-z_]+):(.*)$" gs_floor_match "${gs_floor_line}")
    set(gs_floor_name ${CMAKE_MATCH_1})
    separate_arguments(gs_floor_below UNIX_COMMAND "${CMAKE_MATCH_2}")
    foreach(gs_floor_lower IN LISTS gs_floor_below)
      if(NOT gs_floor_lower IN_LIST GS_FLOORS)
        message(FATAL_ERROR "${table}: the floor ${gs_floor_name} uses ${gs_floor_lower}, which no line above it makes")
      endif()
    endforeach()
    gs_floor(${gs_floor_name} ${gs_floor_below})
  endforeach()
endmacro()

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
