# Tests of the object half of the object layer, with the in-process test server they load.
list(APPEND QV_COM_OBJECT_TESTS
  com_objects_test.cpp
  com_server_test.cpp
  enum_variant_test.cpp
  stream_test.cpp
)

add_subdirectory(test_server)

# The test executable is defined after this file is read: give it the servers' paths then.
function(qv_com_object_tests_setup)
  add_dependencies(test_platform_com qv_test_server qv_test_no_exports)
  target_compile_definitions(test_platform_com PRIVATE
    "QV_TEST_SERVER_PATH=\"$<TARGET_FILE:qv_test_server>\""
    "QV_TEST_NO_EXPORTS_PATH=\"$<TARGET_FILE:qv_test_no_exports>\"")
  target_link_libraries(test_platform_com PRIVATE qv_platform_registry)
endfunction()
cmake_language(DEFER CALL qv_com_object_tests_setup)
