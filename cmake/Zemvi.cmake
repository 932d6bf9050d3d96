# Warnings are errors in our own code; third-party code never goes through here.
# A packager turns that off with `cmake --compile-no-warning-as-error`.
function(zemvi_strict target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
  set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR ON)
endfunction()

# A folder that may not exist yet in every checkout stage.
function(zemvi_optional_subdirectory dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Static library from every source file in the given folders (relative to the
# calling CMakeLists).  Folders keep one class per file pair, so adding a class
# is adding its two files.
function(zemvi_glob_library name)
  set(sources)
  foreach(dir ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  add_library(${name} STATIC ${sources})
  zemvi_strict(${name})
endfunction()

# Every source of the calling folder but export.cpp becomes the static library
# <core>, which the tests link; export.cpp alone makes the shared library
# <shared> around it, whose only exports are the ones export.cpp marks.
function(zemvi_core_and_export core shared)
  file(GLOB core_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER core_sources EXCLUDE REGEX "/export\\.cpp$")
  add_library(${core} STATIC ${core_sources})
  zemvi_strict(${core})

  add_library(${shared} SHARED export.cpp)
  zemvi_strict(${shared})
  set_target_properties(${shared} PROPERTIES PREFIX "")
  target_link_libraries(${shared} PRIVATE ${core})
  target_link_options(${shared} PRIVATE -Wl,--no-undefined)
endfunction()

# A render module: its configuration folder on top of the shared frame.
function(zemvi_render_module short)
  zemvi_core_and_export(${short}_config ${short}mod)
  target_include_directories(${short}_config PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
  target_link_libraries(${short}_config PUBLIC zemvi_frame)
endfunction()
