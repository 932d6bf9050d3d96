# Warnings are errors in our own code; third-party code never goes through here.
function(zemvi_strict target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
    -Werror)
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

# A render module: its configuration folder becomes a static library that the
# tests link, and export.cpp alone makes the shared library around it.
function(zemvi_render_module short)
  file(GLOB config_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER config_sources EXCLUDE REGEX "/export\\.cpp$")
  add_library(${short}_config STATIC ${config_sources})
  zemvi_strict(${short}_config)
  target_include_directories(${short}_config PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
  target_link_libraries(${short}_config PUBLIC zemvi_frame)

  add_library(${short}mod SHARED export.cpp)
  zemvi_strict(${short}mod)
  set_target_properties(${short}mod PROPERTIES PREFIX "")
  target_link_libraries(${short}mod PRIVATE ${short}_config)
  target_link_options(${short}mod PRIVATE -Wl,--no-undefined)
endfunction()
