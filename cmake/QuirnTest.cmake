# Whether this machine's kernel runs 32-bit x86 programs, asked once when the
# tree is configured (tools/build passes the answer, so that a changed answer
# configures the tree again). Tests that start a 32-bit process expect it to
# run, or expect what a user of a machine without 32-bit support meets.
if(NOT DEFINED QUIRN_RUNS_32BIT)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=QUIRN_SKIP_I686 ${CMAKE_SOURCE_DIR}/tools/can-run-i686
                  RESULT_VARIABLE probe OUTPUT_QUIET ERROR_QUIET)
  if(probe EQUAL 0)
    set(QUIRN_RUNS_32BIT ON)
  else()
    set(QUIRN_RUNS_32BIT OFF)
  endif()
endif()

# quirn_test(name SOURCES ... [LIBS ...] [WINDOWS_ONLY] [GUI])
# One CTest entry per test program. Windows programs run under Wine in the
# project's prefix for their architecture (wine64, or 32-bit Wine for i686),
# with the persistent wine server started by the fixture.
function(quirn_test name)
  cmake_parse_arguments(T "WINDOWS_ONLY;GUI" "" "SOURCES;LIBS" ${ARGN})
  if(T_WINDOWS_ONLY AND NOT WIN32)
    return()
  endif()
  if(NOT QUIRN_TESTS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    QUIRN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUIRN_CORPUS_DIR="${CMAKE_SOURCE_DIR}/tests/corpus")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  if(WIN32)
    set_tests_properties(${name} PROPERTIES
      FIXTURES_REQUIRED wine
      ENVIRONMENT "WINEPREFIX=${QUIRN_WINEPREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=;HOME=${QUIRN_WINEPREFIX}-home")
  endif()
  if(T_GUI)
    # Windows of two GUI tests on one display take the focus from each other.
    set_tests_properties(${name} PROPERTIES LABELS gui RESOURCE_LOCK display)
  endif()
endfunction()

# The wine server fixture, once per Windows tree.
function(quirn_wine_fixture)
  if(NOT WIN32 OR NOT QUIRN_TESTS OR TARGET_WINE_FIXTURE_DONE)
    return()
  endif()
  set(env "WINEPREFIX=${QUIRN_WINEPREFIX}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=" "HOME=${QUIRN_WINEPREFIX}-home")
  set(arch)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(arch --win32)
  endif()
  add_test(NAME wine-start COMMAND ${CMAKE_SOURCE_DIR}/tools/wine-server ${arch} start)
  add_test(NAME wine-stop COMMAND ${CMAKE_SOURCE_DIR}/tools/wine-server ${arch} stop)
  set_tests_properties(wine-start PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${env}" TIMEOUT 120)
  set_tests_properties(wine-stop PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${env}")
endfunction()
