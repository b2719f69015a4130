# Cross-building for 64-bit Windows on Debian with MinGW-w64 (posix threads), for the Windows kit
# (scripts/windows-kit.sh) and for the project itself (the windows-mingw preset).
#
# The kit's folder comes from the cache variable or the environment variable CZAS_WINDOWS_KIT; its
# libraries and CMake packages are searched there and in MinGW-w64's own root, never on the host.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(CZAS_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER /usr/bin/${CZAS_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER /usr/bin/${CZAS_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER /usr/bin/${CZAS_MINGW_TRIPLE}-windres)
set(CMAKE_AR /usr/bin/${CZAS_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${CZAS_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_STRIP /usr/bin/${CZAS_MINGW_TRIPLE}-strip CACHE FILEPATH "")

if(NOT CZAS_WINDOWS_KIT AND DEFINED ENV{CZAS_WINDOWS_KIT})
  set(CZAS_WINDOWS_KIT "$ENV{CZAS_WINDOWS_KIT}")
endif()
# try_compile projects read this file again; they get the kit's folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CZAS_WINDOWS_KIT)

set(CMAKE_FIND_ROOT_PATH /usr/${CZAS_MINGW_TRIPLE})
if(CZAS_WINDOWS_KIT)
  list(APPEND CMAKE_FIND_ROOT_PATH "${CZAS_WINDOWS_KIT}")
  list(APPEND CMAKE_PREFIX_PATH "${CZAS_WINDOWS_KIT}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
