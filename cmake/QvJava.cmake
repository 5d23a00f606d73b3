# The JDK of the Java bridge: javac, jar and javac -h for the bridge classes, and the JNI headers
# and libjvm.so for the natives and their tests. The JDK is the one under JAVA_HOME when that is
# set, else Debian's OpenJDK 17; nothing else on the machine is searched, so that another JDK in
# the PATH or under /usr/lib/jvm is never picked by accident.
include_guard(DIRECTORY)

if(NOT QV_JAVA_HOME)
  if(DEFINED ENV{JAVA_HOME} AND NOT "$ENV{JAVA_HOME}" STREQUAL "")
    set(_qv_java_home "$ENV{JAVA_HOME}")
  else()
    set(_qv_java_home "/usr/lib/jvm/java-17-openjdk-amd64")
  endif()
  set(QV_JAVA_HOME "${_qv_java_home}" CACHE PATH "The JDK (17) that builds and runs the Java bridge")
endif()
if(NOT EXISTS "${QV_JAVA_HOME}/bin/javac")
  message(FATAL_ERROR "${QV_JAVA_HOME} holds no JDK: install openjdk-17-jdk-headless or set JAVA_HOME")
endif()

set(JAVA_HOME "${QV_JAVA_HOME}")
set(Java_JAVA_EXECUTABLE "${QV_JAVA_HOME}/bin/java" CACHE FILEPATH "The JDK's java" FORCE)
set(Java_JAVAC_EXECUTABLE "${QV_JAVA_HOME}/bin/javac" CACHE FILEPATH "The JDK's javac" FORCE)
set(Java_JAR_EXECUTABLE "${QV_JAVA_HOME}/bin/jar" CACHE FILEPATH "The JDK's jar" FORCE)
set(Java_JAVADOC_EXECUTABLE "${QV_JAVA_HOME}/bin/javadoc" CACHE FILEPATH "The JDK's javadoc" FORCE)
find_package(Java 17 REQUIRED COMPONENTS Development)
if(Java_VERSION_MAJOR LESS 17)
  message(FATAL_ERROR "The JDK under ${QV_JAVA_HOME} is Java ${Java_VERSION_STRING}; the bridge needs 17 or later")
endif()
find_package(JNI REQUIRED COMPONENTS JVM)
include(UseJava)

# Every Java source of the project is compiled for Java 17 and warning-free.
set(CMAKE_JAVA_COMPILE_FLAGS --release 17 -Xlint:all -Werror -encoding UTF-8)

# The program's folder in the build tree, where qvdesk, libqvsuiteReport.so and its lib/ folder
# stand side by side.
set(QV_PROGRAM_BINARY_DIR "${PROJECT_BINARY_DIR}/shell/app")
set(QV_BRIDGE_JAR_DIR "${QV_PROGRAM_BINARY_DIR}/lib")
