# quirn_system_sources(out folder...): the sources of a library's folders
# (relative to the calling CMakeLists.txt, "." for its own) for the system
# being built: every portable *.cpp, with the *_win.cpp files on Windows and
# the *_posix.cpp files elsewhere.
function(quirn_system_sources out)
  set(sources "")
  foreach(folder ${ARGN})
    file(GLOB portable CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    list(FILTER portable EXCLUDE REGEX "_(win|posix)\\.cpp$")
    if(WIN32)
      file(GLOB system CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_win.cpp)
    else()
      file(GLOB system CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_posix.cpp)
    endif()
    list(APPEND sources ${portable} ${system})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
