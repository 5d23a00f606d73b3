# qv_add_grammar(<target> GRAMMAR <file.y> OUTPUT_BASENAME <name>)
# Runs tools/qvgrammar.py on a grammar file of the current source folder and adds the
# generated parser and lexer to <target>. The outputs go to the build tree only:
# generated/<folder>/<name>.h (included as "<folder>/<name>.h"), <name>.cpp beside it, and
# <name>.output, the report of states and conflicts. A conflict the grammar does not declare
# with %expect / %expect-rr fails the build.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QV_GRAMMAR_TOOL "${PROJECT_SOURCE_DIR}/tools/qvgrammar.py" CACHE INTERNAL "")

function(qv_add_grammar target)
  cmake_parse_arguments(ARG "" "GRAMMAR;OUTPUT_BASENAME" "" ${ARGN})
  if(NOT ARG_GRAMMAR OR NOT ARG_OUTPUT_BASENAME)
    message(FATAL_ERROR "qv_add_grammar: GRAMMAR and OUTPUT_BASENAME are required")
  endif()
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  set(out_dir "${PROJECT_BINARY_DIR}/generated/${folder}")
  set(header "${out_dir}/${ARG_OUTPUT_BASENAME}.h")
  set(source "${out_dir}/${ARG_OUTPUT_BASENAME}.cpp")
  set(report "${out_dir}/${ARG_OUTPUT_BASENAME}.output")
  get_filename_component(grammar "${ARG_GRAMMAR}" ABSOLUTE)
  add_custom_command(
    OUTPUT "${header}" "${source}" "${report}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${out_dir}"
    COMMAND "${Python3_EXECUTABLE}" "${QV_GRAMMAR_TOOL}" "${grammar}"
            --header "${header}" --source "${source}" --report "${report}"
            --include "${folder}/${ARG_OUTPUT_BASENAME}.h"
    DEPENDS "${grammar}" "${QV_GRAMMAR_TOOL}"
    COMMENT "Generating the lexer and parser of ${folder}/${ARG_GRAMMAR}"
    VERBATIM)
  target_sources(${target} PRIVATE "${header}" "${source}")
  target_include_directories(${target} PUBLIC "${PROJECT_BINARY_DIR}/generated")
endfunction()
