# qv_add_typelib(<target> DESCRIPTION <file.idl> OUTPUT_BASENAME <name>)
# Runs tools/qvtypelib.py on a type-library description (a file of the current source folder,
# or one generated into the build tree) and adds the generated sources to <target>: the
# header generated/<folder>/<name>.h (included as "<folder>/<name>.h") with the library's
# declarations, <name>.cpp with its dispatch tables and embedded image, and the library file
# <name>.qvtlb beside them, whose path is set in <name>_TYPELIB_FILE. A duplicate id, name or
# GUID or an unknown type in the description fails the build with file and line.
#
# The generated module registers its dual-interface forwarders and dispatch tables from static
# initialisers, and nothing else refers to most of them. Put into a static library, the linker
# would leave it out of any binary that names none of its symbols, and a QueryInterface for a
# dual interface would then fail at run time. For a library target the module is therefore its
# own archive <target>_<name>, linked whole into every binary that links <target>.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QV_TYPELIB_TOOL "${PROJECT_SOURCE_DIR}/tools/qvtypelib.py" CACHE INTERNAL "")

function(qv_add_typelib target)
  cmake_parse_arguments(ARG "" "DESCRIPTION;OUTPUT_BASENAME" "DEPENDS" ${ARGN})
  if(NOT ARG_DESCRIPTION OR NOT ARG_OUTPUT_BASENAME)
    message(FATAL_ERROR "qv_add_typelib: DESCRIPTION and OUTPUT_BASENAME are required")
  endif()
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  set(out_dir "${PROJECT_BINARY_DIR}/generated/${folder}")
  set(header "${out_dir}/${ARG_OUTPUT_BASENAME}.h")
  set(source "${out_dir}/${ARG_OUTPUT_BASENAME}.cpp")
  set(library "${out_dir}/${ARG_OUTPUT_BASENAME}.qvtlb")
  get_filename_component(description "${ARG_DESCRIPTION}" ABSOLUTE)
  get_filename_component(description_dir "${description}" DIRECTORY)
  # Descriptions of the same folder may be imported: depend on all of them.
  file(GLOB siblings "${description_dir}/*.idl")
  add_custom_command(
    OUTPUT "${header}" "${source}" "${library}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${out_dir}"
    COMMAND "${Python3_EXECUTABLE}" "${QV_TYPELIB_TOOL}" "${description}"
            --library "${library}" --header "${header}" --source "${source}"
            --include "${folder}/${ARG_OUTPUT_BASENAME}.h"
    DEPENDS "${description}" ${siblings} ${ARG_DEPENDS} "${QV_TYPELIB_TOOL}"
    COMMENT "Generating the type library of ${ARG_DESCRIPTION}"
    VERBATIM)
  get_target_property(target_type ${target} TYPE)
  if(target_type STREQUAL "STATIC_LIBRARY")
    set(module "${target}_${ARG_OUTPUT_BASENAME}")
    add_library(${module} STATIC "${header}" "${source}")
    target_include_directories(${module} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
    target_compile_options(${module} PRIVATE ${QV_WARNING_FLAGS})
    target_link_libraries(${module} PUBLIC qv_platform_com)
    target_link_libraries(${target} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,${module}>")
    # The library's own sources include the generated header.
    target_sources(${target} PRIVATE "${header}")
  else()
    target_sources(${target} PRIVATE "${header}" "${source}")
  endif()
  target_include_directories(${target} PUBLIC "${PROJECT_BINARY_DIR}/generated")
  set(${ARG_OUTPUT_BASENAME}_TYPELIB_FILE "${library}" PARENT_SCOPE)
endfunction()
