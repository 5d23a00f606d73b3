# The value half of the object layer: strings, arrays, Variants, conversions and operations.
list(APPEND QV_COM_VALUE_SOURCES
  bstr.cpp
  safearray.cpp
  variant.cpp
  variant_convert.cpp
)
