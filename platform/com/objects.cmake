# The object half of the object layer: interfaces, objects, class factories, servers, streams
# and enumerators. Type libraries go into typelib/; the running object table, local servers
# and connection points come as further units of this folder.
list(APPEND QV_COM_OBJECT_SOURCES
  activation.cpp
  class_registration.cpp
  com_object.cpp
  com_server.cpp
  error_info.cpp
  stream.cpp
)

# The process-wide state (error info per thread, in-process class objects, loaded server
# libraries) must exist once per process, not once per module that links this layer: it is a
# shared library of its own, as the platform's object runtime is.
qv_add_library(qv_platform_com_runtime SHARED SOURCES com_runtime.cpp)
target_link_options(qv_platform_com_runtime PRIVATE "LINKER:--no-undefined")
target_link_libraries(qv_platform_com_runtime PRIVATE ${CMAKE_DL_LIBS})
cmake_language(DEFER CALL target_link_libraries qv_platform_com PUBLIC qv_platform_com_runtime qv_platform_registry ${CMAKE_DL_LIBS})
