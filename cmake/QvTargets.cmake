# Helpers that keep every folder's build file to a list of sources and dependencies.

set(QV_WARNING_FLAGS -Wall -Wextra)
# GCC 12 reports std::string concatenations as overlapping copies at -O3 (GCC bug 105651),
# a false positive that would fail optimised builds with -Werror.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND QV_WARNING_FLAGS -Wno-restrict)
endif()
# GCC's sanitizer instrumentation makes its uninitialised-use analysis report false positives
# in the standard library's headers (std::regex, std::function); the plain build keeps it.
if(QV_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND QV_WARNING_FLAGS -Wno-maybe-uninitialized)
endif()
if(QV_WERROR)
  list(APPEND QV_WARNING_FLAGS -Werror)
endif()

# assert() checks stay on in every build type: CMake's optimised build types define NDEBUG,
# which would compile them out of the build the tests run in (RelWithDebInfo by default).
foreach(lang C CXX)
  foreach(config RELEASE RELWITHDEBINFO MINSIZEREL)
    string(REGEX REPLACE "(^| )[-/]DNDEBUG( |$)" " " CMAKE_${lang}_FLAGS_${config} "${CMAKE_${lang}_FLAGS_${config}}")
  endforeach()
endforeach()

# qv_add_library(<name> [SHARED] SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A static library by default; headers are included from the source root ("platform/rtl/...").
function(qv_add_library name)
  cmake_parse_arguments(ARG "SHARED" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
  target_compile_options(${name} PRIVATE ${QV_WARNING_FLAGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# qv_add_test(<name> SOURCES ... [DEPS ...] [PROPERTIES <property> <value> ...])
# One GoogleTest executable. Every test process runs through cmake/run-test, which gives it a
# scratch HOME, XDG folders and registry folder of its own and the offscreen Qt platform.
# PROPERTIES are CTest properties given to each of its test cases (LABELS, ENVIRONMENT, ...).
function(qv_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QV_WARNING_FLAGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/cmake/run-test")
  set(properties)
  if(ARG_PROPERTIES)
    set(properties PROPERTIES ${ARG_PROPERTIES})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    ${properties})
endfunction()

# qv_add_bench(<name> SOURCES ... [DEPS ...])
function(qv_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QV_WARNING_FLAGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# qv_use_program_modules(<target>)
# The program's modules (libqvwebbrowser.so, libqvpdfviewer.so) are built with <target> and found
# by it: they are looked for beside the program, so an executable built in another folder (a test)
# gets links to them beside itself.
function(qv_use_program_modules target)
  add_dependencies(${target} qv_web_browser_module qv_pdf_viewer_module)
  get_target_property(folder ${target} BINARY_DIR)
  if(NOT folder STREQUAL QV_PROGRAM_BINARY_DIR)
    foreach(module qv_web_browser_module qv_pdf_viewer_module)
      add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E create_symlink "$<TARGET_FILE:${module}>"
                "$<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_NAME:${module}>")
    endforeach()
  endif()
endfunction()
