# Writes OUT: the Java source IN without the declaration of method METHOD (a class version that
# lacks one member). cmake -DIN=... -DOUT=... -DMETHOD=... -P drop_method.cmake
file(READ "${IN}" text)
string(REGEX REPLACE "\n[^\n]* ${METHOD}\\([^\n]*" "" stripped "${text}")
if(stripped STREQUAL text)
  message(FATAL_ERROR "${IN} declares no method ${METHOD}")
endif()
file(WRITE "${OUT}" "${stripped}")
