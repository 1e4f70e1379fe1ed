# Cross build for 64-bit Windows with mingw-w64. The -posix compilers carry
# the winpthreads model that std::thread needs. Programs link the C and C++
# run-times statically, so a built .exe needs no DLL beside it, and run
# through Wine (cmake/wine-run.sh) wherever CMake or CTest starts them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(kavrin_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kavrin_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kavrin_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${kavrin_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${kavrin_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wine keeps its prefix under the build folder, so running the tests writes
# nothing outside it.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${CMAKE_BINARY_DIR}/wine")
