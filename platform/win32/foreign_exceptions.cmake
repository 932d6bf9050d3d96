# The exception boundary with the rendering host, Windows form, built into the
# frame (and reached by the tree's own hosts through it).  Its one structured
# handler frame (foreign_call_guard.c) is compiled by clang in the system's
# exception model; GNU ld would place that object's safe-handler table below
# the image base, and a module without one accepts every handler anyway.
find_program(ZEMVI_CLANG_MSVC NAMES clang-14 clang REQUIRED)
find_program(ZEMVI_LLVM_OBJCOPY NAMES llvm-objcopy-14 llvm-objcopy REQUIRED)
set(zemvi_guard_source ${CMAKE_SOURCE_DIR}/platform/win32/foreign_call_guard.c)
set(zemvi_guard_object ${CMAKE_BINARY_DIR}/platform/foreign_call_guard.obj)
add_custom_command(OUTPUT ${zemvi_guard_object}
  COMMAND ${ZEMVI_CLANG_MSVC} --target=i686-pc-windows-msvc -fms-extensions -ffreestanding -nostdinc
          -fno-addrsig -O2 -Wall -Wextra -Werror -c ${zemvi_guard_source} -o ${zemvi_guard_object}.msvc
  COMMAND ${ZEMVI_LLVM_OBJCOPY} --remove-section=.sxdata ${zemvi_guard_object}.msvc ${zemvi_guard_object}
  DEPENDS ${zemvi_guard_source}
  COMMENT "Building the host call guard in the system's exception model")
add_custom_target(zemvi_foreign_call_guard DEPENDS ${zemvi_guard_object})
set_source_files_properties(${zemvi_guard_object} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
target_sources(zemvi_frame PRIVATE
  ${CMAKE_SOURCE_DIR}/platform/win32/foreign_exceptions_in.cpp
  ${CMAKE_SOURCE_DIR}/platform/win32/foreign_exceptions_out.cpp
  ${zemvi_guard_object})
add_dependencies(zemvi_frame zemvi_foreign_call_guard)
