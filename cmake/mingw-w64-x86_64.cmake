# Cross-compiles Mixlore for 64-bit Windows with Debian's mingw-w64 (the
# -posix variant: the -win32 one has no std::thread or std::mutex).
#
# The Windows builds of the dependencies come from scripts/windows/build-deps.sh;
# MIXLORE_WINDOWS_DEPS names the folder they were installed into (cache
# variable or environment variable).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT MIXLORE_WINDOWS_DEPS AND DEFINED ENV{MIXLORE_WINDOWS_DEPS})
  set(MIXLORE_WINDOWS_DEPS "$ENV{MIXLORE_WINDOWS_DEPS}")
endif()
if(NOT MIXLORE_WINDOWS_DEPS)
  message(FATAL_ERROR "Set MIXLORE_WINDOWS_DEPS to the folder of the Windows dependencies "
                      "(scripts/windows/build-deps.sh prints it)")
endif()
# try_compile projects read this file again: hand the folder on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MIXLORE_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${MIXLORE_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the Windows dependencies' own .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${MIXLORE_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The C and C++ runtimes go into each program, so that the bundle needs no
# compiler DLLs. Tcl, Tk and zlib stay DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Windows programs built here run under wine: ctest and test discovery use it.
find_program(MIXLORE_WINE NAMES wine wine64)
if(MIXLORE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MIXLORE_WINE})
endif()
