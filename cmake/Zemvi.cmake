# Warnings are errors in our own code; third-party code never goes through here.
# A packager turns that off with `cmake --compile-no-warning-as-error`.
function(zemvi_strict target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
  # gcc's flow analysis takes the sanitizers' instrumentation for reads of
  # unset values and for impossible sizes; the uninstrumented optimised trees
  # keep these warnings.
  if(ZEMVI_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized -Wno-stringop-overflow
                           -Wno-stringop-overread -Wno-array-bounds -Wno-restrict)
  endif()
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
# STATIC_RUNTIME: on Windows, the compiler's runtime is linked into <shared>.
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
  if(WIN32)
    # Visibility does not limit what a DLL exports; its .def file does.
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${shared}.def)
      target_sources(${shared} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${shared}.def)
    endif()
    set_target_properties(${shared} PROPERTIES IMPORT_PREFIX "" IMPORT_SUFFIX ".dll.a")
    target_link_options(${shared} PRIVATE -Wl,--no-insert-timestamp)
    if(STATIC_RUNTIME IN_LIST ARGN)
      # The library loads by its full path into a host of any compiler
      # (perhaps running as SYSTEM): it carries the compiler's runtime and
      # imports only system libraries.
      target_link_options(${shared} PRIVATE -static)
    else()
      target_link_options(${shared} PRIVATE -shared-libgcc)
    endif()
  endif()
endfunction()

# A render module: its configuration folder on top of the shared frame.
function(zemvi_render_module short)
  # Its exceptions cross to the host in the system's model, not through a
  # runtime shared with the host.
  zemvi_core_and_export(${short}_config ${short}mod STATIC_RUNTIME)
  target_include_directories(${short}_config PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
  target_link_libraries(${short}_config PUBLIC zemvi_frame)
  if(WIN32)
    target_sources(${short}mod PRIVATE ${CMAKE_SOURCE_DIR}/platform/win32/entry/RenderModuleEntry.cpp)
  endif()
endfunction()

# A cross build runs the generator programs of a native tree of the same
# source (ZEMVI_NATIVE_BUILD, built first: scripts/build does) rather than
# building them for the target: nothing runs under an emulator while building.
function(zemvi_import_native_tools)
  set(ZEMVI_NATIVE_BUILD ${CMAKE_SOURCE_DIR}/build CACHE PATH "Native build tree whose generator programs a cross build runs")
  foreach(tool ${ARGN})
    _zemvi_import_native(${tool} ${tool})
  endforeach()
endfunction()

# The native tree's <tool> as the imported program <target>.
function(_zemvi_import_native target tool)
  set(path ${ZEMVI_NATIVE_BUILD}/bin/${tool})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${path} is missing: build it natively first (scripts/build normal ${tool})")
  endif()
  add_executable(${target} IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${path})
endfunction()

# zemvi_generator(<var> <tool>): what a build-time generator command runs.  A
# tree for another architecture (one given ZEMVI_NATIVE_BUILD) runs the native
# tree's program, so that nothing runs under an emulator or Wine while
# building; a native tree runs its own.
function(zemvi_generator var tool)
  if(CMAKE_CROSSCOMPILING AND NOT ZEMVI_NATIVE_BUILD)
    set(ZEMVI_NATIVE_BUILD ${CMAKE_SOURCE_DIR}/build)
  endif()
  if(NOT ZEMVI_NATIVE_BUILD)
    set(${var} ${tool} PARENT_SCOPE)
    return()
  endif()
  set(target native_${tool})
  if(NOT TARGET ${target})
    _zemvi_import_native(${target} ${tool})
  endif()
  set(${var} ${target} PARENT_SCOPE)
endfunction()

# The compiler's runtime DLLs, copied beside the programs of a Windows build
# (the render modules carry their own).
function(zemvi_ship_runtime)
  set(shipped)
  foreach(dll libstdc++-6.dll libgcc_s_dw2-1.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${found}")
      foreach(root ${CMAKE_FIND_ROOT_PATH})
        if(EXISTS ${root}/lib/${dll})
          set(found ${root}/lib/${dll})
        endif()
      endforeach()
    endif()
    if(IS_ABSOLUTE "${found}" AND EXISTS "${found}")
      file(COPY ${found} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
      list(APPEND shipped ${dll})
    endif()
  endforeach()
  set(ZEMVI_SHIPPED_RUNTIME ${shipped} PARENT_SCOPE)
endfunction()
