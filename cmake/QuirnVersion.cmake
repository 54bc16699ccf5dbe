# The one version of the project is project(... VERSION ...). These pass it on.
#
# quirn_version_resource(target DESCRIPTION text) gives a Windows program a
# VERSIONINFO resource (product name, version, description, copyright).
function(quirn_version_resource target)
  cmake_parse_arguments(V "" "DESCRIPTION" "" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  set(QUIRN_VI_NAME ${target})
  set(QUIRN_VI_FILE ${target}.exe)
  set(QUIRN_VI_DESCRIPTION "${V_DESCRIPTION}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/VersionInfo.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# quirn_version_define(target) gives a program QUIRN_VERSION, the version text.
function(quirn_version_define target)
  target_compile_definitions(${target} PRIVATE QUIRN_VERSION="${PROJECT_VERSION}")
endfunction()
