# Warnings and sanitizers, applied per target so third-party code is untouched.

set(KTV_SANITIZE "" CACHE STRING "Sanitizers for every project target: 'address;undefined', 'thread' or empty")
# The Makefile's targets turn it on (CI's make test among them); a build configured by
# hand only shows the warnings, so a newer compiler's new warning stops no one building it.
option(KTV_WERROR "Warnings stop the build" OFF)

function(ktv_target_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wconversion -Wshadow)
  if(KTV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(KTV_SANITIZE)
    list(JOIN KTV_SANITIZE "," _san)
    target_compile_options(${target} PRIVATE -fsanitize=${_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(${target} PUBLIC -fsanitize=${_san})
  endif()
endfunction()

# ktv_include_root(target PUBLIC|PRIVATE|INTERFACE paths...)
# Gives the target an include folder in the build tree that holds only links to the
# named folders or files of the source tree (relative to it), so "numtext/X.h" is found
# from there and nothing beside it is: a library's users see its folder, never the
# whole tree, and a lower layer cannot even find a higher one's headers.
function(ktv_include_root target scope)
  set(_root ${CMAKE_BINARY_DIR}/include-roots/${target})
  foreach(_path ${ARGN})
    get_filename_component(_parent ${_root}/${_path} DIRECTORY)
    file(MAKE_DIRECTORY ${_parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${_path} ${_root}/${_path} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${_root})
endfunction()

# ktv_add_layer(name [DIR dir] [SUBDIRS dirs...] [DEPS libs...] [PRIVATE_DEPS libs...])
# One library per source folder, made of every .cpp in it and in the SUBDIRS
# named (relative to it); a folder whose sources are all headers becomes an
# interface library. Its users find its source folder (the top one of DIR) and
# what its DEPS give them; PRIVATE_DEPS serve its own sources only.
function(ktv_add_layer name)
  cmake_parse_arguments(ARG "" "DIR" "SUBDIRS;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(RELATIVE_PATH _folder ${PROJECT_SOURCE_DIR} ${ARG_DIR})
  string(REGEX REPLACE "/.*" "" _folder "${_folder}")
  set(_globs ${ARG_DIR}/*.cpp)
  foreach(_sub ${ARG_SUBDIRS})
    list(APPEND _globs ${ARG_DIR}/${_sub}/*.cpp)
  endforeach()
  file(GLOB _sources CONFIGURE_DEPENDS ${_globs})
  if(_sources)
    add_library(${name} STATIC ${_sources})
    ktv_target_defaults(${name})
    ktv_include_root(${name} PUBLIC ${_folder})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    ktv_include_root(${name} INTERFACE ${_folder})
    target_compile_features(${name} INTERFACE cxx_std_20)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()
