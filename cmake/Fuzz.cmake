# libFuzzer targets.  A tree configured with clang and -DZEMVI_FUZZ=ON builds
# every library with coverage feedback under AddressSanitizer and
# UndefinedBehaviorSanitizer; the targets themselves live in tests/fuzz and are
# run by scripts/fuzz.  Other trees define no fuzz targets.
option(ZEMVI_FUZZ "Build the libFuzzer targets (clang only)" OFF)

if(ZEMVI_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZEMVI_FUZZ needs clang: libFuzzer comes with it")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(fuzz_targets)
  # Warnings are the business of the other builds, which treat them as
  # errors; here they must not keep a fault from being found.
  function(zemvi_strict target)
    _zemvi_strict(${target})
    set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
  endfunction()
endif()

# zemvi_fuzz_target(<name> SOURCES ... LIBS ...): the libFuzzer program
# <build>/fuzz/<name>, part of the fuzz_targets target.
function(zemvi_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ZEMVI_FUZZ)
    return()
  endif()
  set(target fuzz_${name})
  add_executable(${target} ${ARG_SOURCES})
  zemvi_strict(${target})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name}
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzz_targets ${target})
endfunction()
