# kestrum_add_library(<target> [LIBS <targets...>] [EXCLUDE <files...>])
# Builds the .cpp files of the calling folder (and its subfolders) into a static library, or an
# interface library while the folder holds headers only; EXCLUDE leaves out files (relative to the
# folder) that a library of their own builds. The project root is the include root, so
# code includes "dsp/FftSetup.h", "framework/core/parameters/Parameter.h" and so on.
function(kestrum_add_library target)
  cmake_parse_arguments(ARG "" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${ARG_LIBS} PRIVATE kestrum_warnings)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} INTERFACE ${ARG_LIBS})
  endif()
endfunction()
