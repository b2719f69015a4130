# What `cmake --install` puts on the machine and how CPack wraps it into a Debian package.
# Included from the top level after every folder, so the targets below already exist.
include(GNUInstallDirs)

install(TARGETS czasomir RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The clock-bus simulator is built only where pseudo-terminals exist.
if(TARGET czasomir-clocksim)
  install(TARGETS czasomir-clocksim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# What the Windows installer and the portable zip ship (scripts/windows-package.sh): the programs,
# one path a line; their DLLs are found from their imports.
if(WIN32)
  set(CZAS_WINDOWS_PROGRAMS "$<TARGET_FILE:czasomir>\n")
  if(TARGET czasomir-clocksim)
    string(APPEND CZAS_WINDOWS_PROGRAMS "$<TARGET_FILE:czasomir-clocksim>\n")
  endif()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/windows-programs.txt CONTENT "${CZAS_WINDOWS_PROGRAMS}")

  # Where the DLLs they import come from, one folder a line: the kit's Qt, then MinGW-w64's runtime
  # (libstdc++, libgcc_s_seh, libwinpthread). The tests under Wine load them from there too.
  set(CZAS_WINDOWS_DLL_DIRS ${CZAS_WINDOWS_KIT}/bin)
  foreach(dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE path
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "MinGW-w64 has no ${dll}: install it with scripts/install-deps.sh")
    endif()
    file(REAL_PATH "${path}" path)
    get_filename_component(dir "${path}" DIRECTORY)
    list(APPEND CZAS_WINDOWS_DLL_DIRS "${dir}")
  endforeach()
  list(REMOVE_DUPLICATES CZAS_WINDOWS_DLL_DIRS)
  list(JOIN CZAS_WINDOWS_DLL_DIRS "\n" dll_dirs)
  file(WRITE ${CMAKE_BINARY_DIR}/windows-dll-dirs.txt "${dll_dirs}\n")
endif()

if(UNIX AND NOT APPLE)
  set(CZAS_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
  install(FILES ${CZAS_PACKAGING_DIR}/czasomir.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CZAS_PACKAGING_DIR}/czasomir.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 48 128 256)
    install(FILES ${CZAS_PACKAGING_DIR}/icons/czasomir-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME czasomir.png)
  endforeach()
endif()

set(CZAS_MAINTAINER "Czasomir <czasomir@example.invalid>"
    CACHE STRING "Maintainer written into the Debian package")

set(CPACK_PACKAGE_NAME czasomir)
set(CPACK_PACKAGE_VENDOR Czasomir)
set(CPACK_PACKAGE_CONTACT ${CZAS_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "operator console for RS-485 display clocks")
set(CPACK_PACKAGE_DESCRIPTION
    "Czasomir drives up to four display clocks on one RS-485 line through a serial port
at 19200 baud 8N1: it shows each clock's time, supply voltage and link quality,
runs their stopwatches, changes a clock's bus address and loads new firmware.
The package also holds czasomir-clocksim, a clock-bus simulator for trying the
console without hardware.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CZAS_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries are found by dpkg-shlibdeps; the fonts the windows ask for by name are not, nor Qt's
# Polish translation, which Qt loads by name at start-up (shell/qttranslation.h).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-crosextra-carlito, fonts-liberation2, qt6-translations-l10n")
include(CPack)
