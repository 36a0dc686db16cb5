# Helpers shared by every folder's CMakeLists.txt.
#
# kes_library(<folder> [DEPS ...]) makes the static library of one source
# folder from the .cpp files directly in it. The target is named after the
# folder with "/" written as "_" (kes_platform_ui) and is added to the
# global list that tests and programs link as one group.

set_property(GLOBAL PROPERTY KES_LIBRARIES "")

function(kes_target_name folder out)
  string(REPLACE "/" "_" name "kes_${folder}")
  set(${out} ${name} PARENT_SCOPE)
endfunction()

function(kes_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  kes_target_name(${folder} target)
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT sources)
    # Headers only so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC Qt6::Widgets ${ARG_DEPS})
  target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch.h)
  set_property(GLOBAL APPEND PROPERTY KES_LIBRARIES ${target})
endfunction()

# Every library of the tree, linked as one group so that folders may call
# each other in both directions (the document calls the program-wide
# helpers, the shell calls the document).
function(kes_link_all target)
  # Deferred to the end of the top directory, when every folder's library
  # is known.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL kes_link_all_now [[${target}]])")
endfunction()

function(kes_link_all_now target)
  get_property(libs GLOBAL PROPERTY KES_LIBRARIES)
  string(JOIN "," joined ${libs})
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${joined}>")
  foreach(lib IN LISTS libs)
    get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
    if(deps)
      target_link_libraries(${target} PRIVATE ${deps})
    endif()
  endforeach()
endfunction()
