# LIBZIP_SONAME: the name libzip is loaded by at run time (exchange/zip_library.h),
# read from the library pkg-config found, so that the door loads the one it was
# built against.
execute_process(COMMAND objdump -p ${LIBZIP_LINK_LIBRARIES} OUTPUT_VARIABLE libzip_dump
                ERROR_QUIET)
string(REGEX MATCH "SONAME +([^\n ]+)" libzip_soname_line "${libzip_dump}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "No SONAME in ${LIBZIP_LINK_LIBRARIES} (objdump -p)")
endif()
set(LIBZIP_SONAME ${CMAKE_MATCH_1})
