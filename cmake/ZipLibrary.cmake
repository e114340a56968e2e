# libzip writes and unpacks the sigrok session. It is loaded by its soname at run time, so a
# build needs its header and the soname of the library that header belongs to:
# KTV_ZIP_INCLUDE_DIR, KTV_ZIP_SONAME and KTV_ZIP_PACKAGE.
find_path(KTV_ZIP_INCLUDE_DIR zip.h)
find_library(KTV_ZIP_LIBRARY zip)
if(NOT KTV_ZIP_INCLUDE_DIR OR NOT KTV_ZIP_LIBRARY)
  message(FATAL_ERROR "libzip's zip.h and libzip.so were not found; they write the sigrok "
                      "session (.sr): sudo apt-get install libzip-dev, or run tools/install-deps")
endif()
if(NOT CMAKE_OBJDUMP)
  find_program(CMAKE_OBJDUMP objdump REQUIRED)
endif()
execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${KTV_ZIP_LIBRARY} OUTPUT_VARIABLE _zip_headers
                RESULT_VARIABLE _zip_dumped ERROR_QUIET)
if(NOT _zip_dumped EQUAL 0 OR NOT _zip_headers MATCHES "SONAME +(libzip\\.so\\.([0-9]+))")
  message(FATAL_ERROR "cannot read the soname of ${KTV_ZIP_LIBRARY} with '${CMAKE_OBJDUMP} -p'")
endif()
# Debian names a library's package after its soname: libzip.so.4 is in libzip4.
set(KTV_ZIP_SONAME ${CMAKE_MATCH_1} CACHE INTERNAL "")
set(KTV_ZIP_PACKAGE libzip${CMAKE_MATCH_2} CACHE INTERNAL "")
