# minizip's unzip API with traditional-encryption support. Debian's libminizip
# keeps decryption compiled out, so we build zlib's own contrib/minizip (fetched
# by scripts/setup.sh, never committed) with the NOUNCRYPT default removed.
set(ZENT_MINIZIP_SOURCE_DIR "${CMAKE_SOURCE_DIR}/.deps/zlib/contrib/minizip"
    CACHE PATH "zlib's contrib/minizip folder (run scripts/setup.sh)")
if(NOT EXISTS "${ZENT_MINIZIP_SOURCE_DIR}/unzip.c")
  message(FATAL_ERROR "minizip source not found in ${ZENT_MINIZIP_SOURCE_DIR}: run scripts/setup.sh")
endif()

set(_mz_out "${CMAKE_BINARY_DIR}/minizip")
file(READ "${ZENT_MINIZIP_SOURCE_DIR}/unzip.c" _unzip_src)
string(REGEX REPLACE "#ifndef NOUNCRYPT[ \t\r\n]+#define NOUNCRYPT[ \t\r\n]+#endif" "" _unzip_crypt "${_unzip_src}")
if(_unzip_crypt STREQUAL _unzip_src)
  message(FATAL_ERROR "could not enable decryption in ${ZENT_MINIZIP_SOURCE_DIR}/unzip.c")
endif()
# Written through a copy that only replaces unzip.c when it changes, so that a
# new configure run does not rebuild everything that links minizip.
file(WRITE "${_mz_out}/unzip.c.in" "${_unzip_crypt}")
configure_file("${_mz_out}/unzip.c.in" "${_mz_out}/unzip.c" COPYONLY)
foreach(_h unzip.h ioapi.h crypt.h)
  configure_file("${ZENT_MINIZIP_SOURCE_DIR}/${_h}" "${_mz_out}/${_h}" COPYONLY)
endforeach()
configure_file("${ZENT_MINIZIP_SOURCE_DIR}/ioapi.c" "${_mz_out}/ioapi.c" COPYONLY)

add_library(zent_minizip STATIC "${_mz_out}/unzip.c" "${_mz_out}/ioapi.c")
target_include_directories(zent_minizip PUBLIC "${_mz_out}")
target_compile_options(zent_minizip PRIVATE -w)
target_link_libraries(zent_minizip PUBLIC ZLIB::ZLIB)
set_target_properties(zent_minizip PROPERTIES POSITION_INDEPENDENT_CODE ON)
