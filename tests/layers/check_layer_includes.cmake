# Fails when a source file includes a header of a layer above its own, or of a
# folder beside it that it may not see. Run with
#   cmake -DSOURCE_DIR=<the src folder> -P check_layer_includes.cmake
# Layers, top to bottom (a folder may include its own headers and those it lists):
#   daemon -> supervisor, telemetry, session, local_api, backend, controls, recording -> core -> platform -> base
# telemetry_writer, the simulator's side of the memory, stands beside them on platform.
# replay, the recording player, stands beside daemon at the top and sees the
# recording, the telemetry reader's names and the simulator's side of the memory.
cmake_minimum_required(VERSION 3.25)
set(sees_base "")
set(sees_platform base)
set(sees_core platform base)
set(sees_telemetry_writer platform base)
foreach(subsystem telemetry session local_api backend controls recording)
  set(sees_${subsystem} core platform base)
endforeach()
set(sees_daemon supervisor telemetry session local_api backend controls recording core platform base)
# supervisor, the daemon's keeper, sits at the top too: the program's
# --supervise runs it; it sees only core and below.
set(sees_supervisor core platform base)
set(sees_replay recording telemetry telemetry_writer core platform base)

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
if(NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "SOURCE_DIR is not a folder: ${SOURCE_DIR}")
endif()
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(wrong "")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" layer "${source}")
  if(NOT DEFINED sees_${layer})
    list(APPEND wrong "${source}: the folder ${layer} has no place in the layers")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" header "${line}")
    string(REGEX MATCH "^[^/]+" target "${header}")
    if(target STREQUAL layer OR target IN_LIST sees_${layer})
      continue()
    endif()
    list(APPEND wrong "${source}: includes \"${header}\", which ${layer} may not see")
  endforeach()
endforeach()

if(wrong)
  list(JOIN wrong "\n  " report)
  message(FATAL_ERROR "Includes against the layers:\n  ${report}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files, every include points down")
