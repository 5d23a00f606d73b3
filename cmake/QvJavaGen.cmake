# qv_add_java_wrappers(<prefix> TABLES <folder> IDL <name> [LIBRARY <name>] [NAMESPACE <ns>] [LIBID <guid>]
#                      [FIRST_ID <n>] [IMPORT <folder> IMPORT_IDL <path>] [FAKES])
# Runs tools/qvjavagen.py on the member tables of <folder> (one <JavaClass>.toml per unit) and
# writes into generated/<this folder>/: <name>.idl (for qv_add_typelib), per unit the wrapper
# unit com_qvi_qvConfig_I<X>_wrapper.h and .cpp, its natives com_qvi_qvConfig_I<X>_natives.cpp and its Java
# class java/com/qvi/qvConfig/I<X>.java, and <name>_manifest.h/.cpp (every class with its
# natives); FAKES adds the recording test fakes (<name>_fakes.h, java/.../Rec<X>.java) and the
# objects whose members note their vtable entries (<name>_numbered.h). IMPORT
# names tables whose units are known but generated elsewhere (their description IMPORT_IDL, a path
# from the output folder). A table that breaks a rule fails the build with file and line.
# Sets <prefix>_OUT_DIR, <prefix>_IDL, <prefix>_UNIT_SOURCES, <prefix>_NATIVE_SOURCES,
# <prefix>_MANIFEST_SOURCES, <prefix>_JAVA_SOURCES, <prefix>_REC_SOURCES.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QV_JAVAGEN_TOOL "${PROJECT_SOURCE_DIR}/tools/qvjavagen.py" CACHE INTERNAL "")

function(qv_add_java_wrappers prefix)
  cmake_parse_arguments(ARG "FAKES" "TABLES;IDL;LIBRARY;NAMESPACE;LIBID;FIRST_ID;IMPORT;IMPORT_IDL" "" ${ARGN})
  if(NOT ARG_TABLES OR NOT ARG_IDL)
    message(FATAL_ERROR "qv_add_java_wrappers: TABLES and IDL are required")
  endif()
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  set(out "${PROJECT_BINARY_DIR}/generated/${folder}")
  get_filename_component(tables "${ARG_TABLES}" ABSOLUTE)
  file(GLOB table_files CONFIGURE_DEPENDS "${tables}/*.toml")
  set(options --tables "${tables}" --out "${out}" --idl "${ARG_IDL}" --include-dir "${folder}")
  foreach(key LIBRARY NAMESPACE LIBID FIRST_ID IMPORT_IDL)
    if(ARG_${key})
      string(TOLOWER "${key}" option)
      string(REPLACE "_" "-" option "${option}")
      list(APPEND options "--${option}" "${ARG_${key}}")
    endif()
  endforeach()
  set(imported_files)
  if(ARG_IMPORT)
    get_filename_component(imported "${ARG_IMPORT}" ABSOLUTE)
    file(GLOB imported_files CONFIGURE_DEPENDS "${imported}/*.toml")
    list(APPEND options --import "${imported}")
  endif()
  if(ARG_FAKES)
    list(APPEND options --fakes)
  endif()
  set(units)
  set(rec)
  set(outputs "${out}/${ARG_IDL}.idl" "${out}/${ARG_IDL}_manifest.h" "${out}/${ARG_IDL}_manifest.cpp")
  set(unit_sources)
  set(native_sources)
  set(java_sources)
  foreach(table IN LISTS table_files)
    get_filename_component(unit "${table}" NAME_WE)
    list(APPEND unit_sources "${out}/com_qvi_qvConfig_${unit}.cpp")
    list(APPEND native_sources "${out}/com_qvi_qvConfig_${unit}_natives.cpp")
    list(APPEND java_sources "${out}/java/com/qvi/qvConfig/${unit}.java")
    list(APPEND outputs "${out}/com_qvi_qvConfig_${unit}_wrapper.h")
  endforeach()
  if(ARG_FAKES)
    list(APPEND outputs "${out}/${ARG_IDL}_fakes.h" "${out}/${ARG_IDL}_numbered.h")
    foreach(table IN LISTS table_files imported_files)
      get_filename_component(unit "${table}" NAME_WE)
      file(READ "${table}" text)
      # A declared interface gets its recorder once its table has members.
      if(NOT text MATCHES "declared *=" OR text MATCHES "members *=")
        list(APPEND rec "${out}/java/com/qvi/qvConfig/Rec${unit}.java")
      endif()
    endforeach()
  endif()
  add_custom_command(
    OUTPUT ${outputs} ${unit_sources} ${native_sources} ${java_sources} ${rec}
    COMMAND "${Python3_EXECUTABLE}" "${QV_JAVAGEN_TOOL}" ${options}
    DEPENDS ${table_files} ${imported_files} "${QV_JAVAGEN_TOOL}"
    COMMENT "Generating the Java bridge wrapper units of ${folder}"
    VERBATIM)
  # The natives compile against the javac -h headers: a native whose name or parameters do not
  # match its Java declaration is a definition without a declaration, refused here.
  set_source_files_properties(${native_sources} PROPERTIES COMPILE_OPTIONS "-Werror=missing-declarations")
  set(${prefix}_OUT_DIR "${out}" PARENT_SCOPE)
  set(${prefix}_IDL "${out}/${ARG_IDL}.idl" PARENT_SCOPE)
  set(${prefix}_UNIT_SOURCES ${unit_sources} PARENT_SCOPE)
  set(${prefix}_NATIVE_SOURCES ${native_sources} PARENT_SCOPE)
  set(${prefix}_MANIFEST_SOURCES "${out}/${ARG_IDL}_manifest.cpp" PARENT_SCOPE)
  set(${prefix}_JAVA_SOURCES ${java_sources} PARENT_SCOPE)
  set(${prefix}_REC_SOURCES ${rec} PARENT_SCOPE)
endfunction()
