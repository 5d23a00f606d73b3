# Tests of the value half of the object layer.
list(APPEND QV_COM_VALUE_TESTS
  safearray_test.cpp
  variant_convert_test.cpp
  variant_ops_test.cpp
  variant_test.cpp
  variant_test_util.cpp
)
