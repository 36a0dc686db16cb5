# Helpers shared by every folder's CMakeLists.txt.
#
# kes_library(<folder> [DEPS <target>...]) makes the static library of one
# source folder from the .cpp files directly in it.
# The target is named after the folder with "/" written as "_"
# (kes_platform_ui).
#
#   DEPS    the libraries of lower layers and the outside packages that the
#           folder's own #include lines name; linked PUBLIC, so a program or
#           test that links a library gets everything below it. The folders
#           are added lowest layer first (KES_FOLDERS), so a kes_ library
#           named here must exist already: configure stops on one that does
#           not, as it is a layer up or not there at all.

set_property(GLOBAL PROPERTY KES_LIBRARIES "")

function(kes_target_name folder out)
  string(REPLACE "/" "_" name "kes_${folder}")
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# kes_precompiled(<target> <group> <header>): the targets of one group share
# one precompiled header, built by the first target of the group. The
# targets of a group must compile with the same flags; clang refuses a
# precompiled header built with other code-generation options.
function(kes_precompiled target group header)
  get_property(owner GLOBAL PROPERTY KES_PCH_OWNER_${group})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE ${header})
    set_property(GLOBAL PROPERTY KES_PCH_OWNER_${group} ${target})
  endif()
endfunction()

function(kes_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  kes_target_name(${folder} target)
  foreach(dep IN LISTS ARG_DEPS)
    if(dep MATCHES "^kes_" AND NOT TARGET ${dep})
      message(FATAL_ERROR "${target}: ${dep} is not a lower layer (see ARCHITECTURE.md)")
    endif()
  endforeach()
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT sources)
    # Headers only so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  # Eight sources to a compilation: the headers and the inline code they
  # share are compiled once a batch, which halves the library build. A
  # dialog's file names its template and controls with the same local names
  # as every other dialog's, so dialog folders compile file by file.
  if(KES_UNITY AND NOT folder MATCHES "^dialogs/")
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  # Qt Core for the precompiled header (QString), whatever the folder uses.
  target_link_libraries(${target} PRIVATE Qt6::Core)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  # Libraries that a fuzz target links (tests/fuzz/libraries.cmake) carry
  # the fuzzer's coverage instrumentation and so their own precompiled
  # header.
  if(target IN_LIST KES_FUZZ_COVERED)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    kes_precompiled(${target} libraries_fuzz ${CMAKE_SOURCE_DIR}/cmake/pch.h)
  else()
    kes_precompiled(${target} libraries ${CMAKE_SOURCE_DIR}/cmake/pch.h)
  endif()
  set_property(GLOBAL APPEND PROPERTY KES_LIBRARIES ${target})
endfunction()
