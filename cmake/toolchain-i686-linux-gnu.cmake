# 32-bit x86 Linux with the host compiler's multilib support (g++ -m32).  The
# programs run on the build machine, so this is no cross build.  SSE2 for the
# vector code and for floating point, so that results round as in the 64-bit
# build, not through the x87 unit's wider registers.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-m32")
endforeach()
# googletest is built from Debian's sources in the tree: the installed
# libraries are 64-bit.
set(ZEMVI_GTEST_SOURCES /usr/src/googletest CACHE PATH "")
