# The value half of the object layer: strings, arrays, Variants, conversions and operations.
list(APPEND QV_COM_VALUE_SOURCES
  bstr.cpp
  date_text.cpp
  decimal.cpp
  number_text.cpp
  safearray.cpp
  variant.cpp
  variant_convert.cpp
  variant_object.cpp
  variant_ops.cpp
)
