# Cross-building Flashmere for 64-bit Windows on Debian with MinGW-w64
# (packages g++-mingw-w64-x86-64-posix and mingw-w64-x86-64-dev). The posix
# flavour of the compiler gives std::thread and friends, which the framework uses.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# scripts/build-windows does this, with the image libraries the framework needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

# Libraries and headers come from the MinGW tree and from the folder of
# libraries cross-built for the program (FLASHMERE_WINDOWS_LIBS); programs
# (juceaide, the code generators) are the build machine's own.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
if(FLASHMERE_WINDOWS_LIBS)
    list(APPEND CMAKE_FIND_ROOT_PATH ${FLASHMERE_WINDOWS_LIBS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The framework's CMake package (and the juceaide it brings, which generates
# the .exe's resources) is the build machine's.
if(NOT JUCE_DIR)
    file(GLOB juce_package_dirs /usr/lib/*/cmake/JUCE-* /usr/lib/cmake/JUCE-*)
    if(juce_package_dirs)
        list(GET juce_package_dirs 0 juce_package_dir)
        set(JUCE_DIR ${juce_package_dir} CACHE PATH "The framework's CMake package" FORCE)
    endif()
endif()

# One .exe that needs no DLL beside it: the C and C++ runtimes and winpthreads
# linked in, so it imports only the system's own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
