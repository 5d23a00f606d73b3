# Tests of the value half of the object layer.
list(APPEND QV_COM_VALUE_TESTS
  variant_test.cpp
)
