# Every third-party library comes from Debian packages (scripts/setup.sh installs them).
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)

find_path(OSSP_UUID_INCLUDE_DIR ossp/uuid.h REQUIRED)
# The development package of one architecture cannot stand beside another's (their
# uuid-config differ), so a 32-bit build takes the header from the host's package
# and links the i386 runtime library by its versioned name.
find_library(OSSP_UUID_LIBRARY NAMES ossp-uuid libossp-uuid.so.16 REQUIRED)
add_library(ossp_uuid INTERFACE)
target_include_directories(ossp_uuid INTERFACE ${OSSP_UUID_INCLUDE_DIR})
target_link_libraries(ossp_uuid INTERFACE ${OSSP_UUID_LIBRARY})

# FindJNI needs JAVA_HOME on these machines: derive it from the javac on PATH, or
# in a 32-bit build take the i386 JDK installed beside the host's, whose JVM can
# load 32-bit natives.
if(ZENT_HOST_32BIT AND NOT JAVA_HOME)
  file(GLOB _jdks32 LIST_DIRECTORIES true /usr/lib/jvm/java-*-openjdk-i386)
  list(SORT _jdks32)
  if(NOT _jdks32)
    message(FATAL_ERROR "no 32-bit JDK in /usr/lib/jvm: run scripts/setup.sh --32, or set JAVA_HOME")
  endif()
  list(GET _jdks32 0 _jdk32)
  file(REAL_PATH "${_jdk32}" _jdk32)
  set(JAVA_HOME "${_jdk32}" CACHE PATH "JDK the build and the JVM tests use")
elseif(NOT DEFINED ENV{JAVA_HOME} AND NOT JAVA_HOME)
  find_program(ZENT_JAVAC javac REQUIRED)
  file(REAL_PATH "${ZENT_JAVAC}" _javac_real)
  get_filename_component(_java_bin "${_javac_real}" DIRECTORY)
  get_filename_component(JAVA_HOME "${_java_bin}" DIRECTORY CACHE)
endif()
if(JAVA_HOME)
  set(ENV{JAVA_HOME} "${JAVA_HOME}")
endif()
# A 32-bit build takes the i386 JDK's server VM, the one its java starts. Debian's
# i386 libjvm leaves one symbol of its own undefined, bound lazily and only if it is
# called (as when java loads the library): the tests that start a JVM in-process
# link it so too. Our own undefined symbols still fail the link.
if(ZENT_HOST_32BIT)
  find_library(JAVA_JVM_LIBRARY NAMES jvm PATHS "${JAVA_HOME}/lib/server" NO_DEFAULT_PATH)
  add_link_options(-Wl,--allow-shlib-undefined)
endif()
# Only the JVM: the headless JDK the setup installs has no AWT library.
find_package(JNI REQUIRED COMPONENTS JVM)
find_package(Java 17 REQUIRED COMPONENTS Development)
include(UseJava)

if(ZENT_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ZENT_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Minizip.cmake OPTIONAL)
