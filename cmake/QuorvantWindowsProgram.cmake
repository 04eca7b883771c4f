# The Windows side of the program: version resources (windres) and the
# installer (Debian's wixl, when it is installed).
enable_language(RC)
find_program(QUORVANT_WIXL wixl)

# Gives `target` a version resource from the project version.
function(quorvant_add_version_resource target description)
  set(QUORVANT_RC_NAME ${target})
  set(QUORVANT_RC_DESCRIPTION ${description})
  set(_rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${_rc} @ONLY)
  target_sources(${target} PRIVATE ${_rc})
endfunction()

# Target `target` builds the installer `file` (beside the programs) with
# product version `version`. wixl takes files relative to the .wxs, so each
# installer gets its own copy of it there.
function(quorvant_add_installer target version file)
  if(NOT QUORVANT_WIXL)
    message(STATUS "wixl not found: the installer ${file} is not built")
    return()
  endif()
  set(_source ${PROJECT_SOURCE_DIR}/installer/quorvant-daemon.wxs)
  set(_wxs ${CMAKE_CURRENT_BINARY_DIR}/${target}.wxs)
  set(_msi ${CMAKE_CURRENT_BINARY_DIR}/${file})
  add_custom_command(
    OUTPUT ${_msi}
    COMMAND ${CMAKE_COMMAND} -E copy ${_source} ${_wxs}
    COMMAND ${QUORVANT_WIXL} -a x64 -D Version=${version}
            -D DaemonExe=$<TARGET_FILE_NAME:quorvant-daemon>
            -D DaemonWExe=$<TARGET_FILE_NAME:quorvant-daemonw>
            -D ReplayExe=$<TARGET_FILE_NAME:quorvant-replay> -o ${_msi} ${_wxs}
    DEPENDS ${_source} quorvant-daemon quorvant-daemonw quorvant-replay
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    COMMENT "Building the installer ${file}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${_msi})
endfunction()
