# Builds for 64-bit Windows with MinGW-w64 (the POSIX threads flavour, for std::thread and
# std::mutex). Programs link the C++ runtime, libgcc and winpthread statically, so that they run
# without those DLLs beside them. CMAKE_FIND_ROOT_PATH (given on the command line) names where
# libraries built for Windows were installed, searched like the MinGW sysroot; pkg-config looks only
# there (PKG_CONFIG_LIBDIR, set by the caller).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)
set(CMAKE_AR ${mingw_prefix}-gcc-ar-posix)
set(CMAKE_RANLIB ${mingw_prefix}-gcc-ranlib-posix)

list(APPEND CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Steps that run a program built here (the sample deck, test discovery) run it under Wine, in a
# Wine prefix of the build's own (wine/ in the build folder), never the user's.
find_program(wine_program wine)
if(wine_program)
    set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all ${wine_program})
endif()

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
