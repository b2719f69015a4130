# The Windows build's tests run under Wine, through CTest as the Linux ones run natively:
# `ctest --test-dir build-windows` (or `ctest --preset windows-mingw`). Included by
# tests/CMakeLists.txt when cross-building for Windows.
#
# - Every Windows test program runs through build-windows/wine-run (CTest's emulator, made from
#   wine-run.in), in the build's own prefix build-windows/wine with Qt's offscreen platform.
# - Fixtures: wine_prefix (the prefix, made when new, with one wineserver for the whole run and no
#   port but ours, its desktop on an Xvfb of its own: tests/wine/wine.sh), which every Windows test
#   requires; a test marked DESKTOP runs with that display (the rest have none); and programs of
#   tests/support that play the far end of a COM port beside the tests that need one
#   (czas_wine_background): wine_idle_line (COM21, where nothing answers), wine_clocksim (the Linux
#   simulator as COM8), and one far end per run of czas_add_wine_run.
# - Labels: com-port for a test that needs a COM port mapped to a far end.
# - A COM port opens for one program at a time: the tests that use one hold its name as a
#   resource lock (COM21, COM8); a far end of czas_add_wine_run has a port of its own.
# - The registry's table of serial devices is the prefix's own and volatile. A far end lists its
#   own port there and takes out only that (support/wineports.py), so far ends come and go side by
#   side; a test that fills the table itself (SERIAL_TABLE) runs alone (RUN_SERIAL), so no far
#   end comes or goes meanwhile.
set(CZAS_WINE ON)
# The far ends are Python programs; the interpreter itself, not a launcher that picks one (such as
# pyenv's), which costs most of a second at every start.
find_program(CZAS_PYTHON_LAUNCHER python3 REQUIRED)
execute_process(COMMAND ${CZAS_PYTHON_LAUNCHER} -c "import sys; print(sys.executable)" OUTPUT_VARIABLE CZAS_PYTHON
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(CZAS_WINE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(CZAS_WINE_SUPPORT ${CMAKE_CURRENT_LIST_DIR}/../support)
set(CZAS_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
set(CZAS_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
set(CZAS_FIXTURE_STATE ${CMAKE_BINARY_DIR}/fixtures)
set(CZAS_HOST_CLOCKSIM ${PROJECT_SOURCE_DIR}/build/bin/czasomir-clocksim
    CACHE FILEPATH "The Linux clock-bus simulator that the Windows tests talk to over a COM port")

# The fonts the console takes where "MS Sans Serif" and "Calibri" are missing, in one folder for
# Qt (Liberation Sans and Carlito, the metric twins of Arial and Calibri).
set(CZAS_WINE_FONTS ${CMAKE_BINARY_DIR}/fonts)
execute_process(COMMAND dpkg -L fonts-liberation2 fonts-crosextra-carlito OUTPUT_VARIABLE listed
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The fonts for the tests under Wine are missing: run scripts/install-deps.sh")
endif()
string(REGEX MATCHALL "[^\n]*\\.ttf" fonts "${listed}")
file(REMOVE_RECURSE ${CZAS_WINE_FONTS})
file(MAKE_DIRECTORY ${CZAS_WINE_FONTS})
foreach(font ${fonts})
  get_filename_component(name ${font} NAME)
  file(CREATE_LINK ${font} ${CZAS_WINE_FONTS}/${name} SYMBOLIC)
endforeach()

# Where the programs find the Qt DLLs and MinGW-w64's runtime (packaging/install.cmake), as Wine
# names the folders.
set(CZAS_WINE_PATH "")
foreach(dir ${CZAS_WINDOWS_DLL_DIRS})
  string(REPLACE "/" "\\" dir "Z:${dir}")
  list(APPEND CZAS_WINE_PATH "${dir}")
endforeach()
list(JOIN CZAS_WINE_PATH ";" CZAS_WINE_PATH)
configure_file(${CZAS_WINE_DIR}/wine-run.in ${CZAS_WINE_RUN} @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CZAS_WINE_RUN} run)

add_executable(czas_wine_desktop ${CZAS_WINE_DIR}/desktop.cpp)
add_test(NAME wine_prefix_start COMMAND ${CZAS_WINE_RUN} start)
add_test(NAME wine_prefix_end COMMAND ${CZAS_WINE_RUN} end)
set_tests_properties(wine_prefix_start PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300
                     ENVIRONMENT "CZAS_WINE_DESKTOP=$<TARGET_FILE:czas_wine_desktop>;CZAS_WINE_SESSION_DISPLAY=1")
set_tests_properties(wine_prefix_end PROPERTIES FIXTURES_CLEANUP wine_prefix TIMEOUT 300)

# czas_wine_background(<fixture> COMMAND <command>... [BY_ITSELF <seconds>])
# A program that runs beside the tests that require <fixture>: the setup test <fixture>_start
# starts it and waits until it is ready, the cleanup test <fixture>_end ends it and passes when it
# ended well (tests/wine/background.py). With BY_ITSELF it ends by itself once its test is done,
# and fails when it has not within <seconds>.
function(czas_wine_background fixture)
  cmake_parse_arguments(B "" "BY_ITSELF" "COMMAND" ${ARGN})
  set(background ${CZAS_PYTHON} ${CZAS_WINE_DIR}/background.py)
  set(state ${CZAS_FIXTURE_STATE}/${fixture})
  add_test(NAME ${fixture}_start COMMAND ${background} start ${state} -- ${B_COMMAND})
  if(B_BY_ITSELF)
    add_test(NAME ${fixture}_end COMMAND ${background} stop ${state} --by-itself ${B_BY_ITSELF})
  else()
    add_test(NAME ${fixture}_end COMMAND ${background} stop ${state})
  endif()
  set_tests_properties(${fixture}_start PROPERTIES FIXTURES_SETUP ${fixture} FIXTURES_REQUIRED wine_prefix
                                                   ENVIRONMENT WINEPREFIX=${CZAS_WINE_PREFIX} TIMEOUT 300)
  set_tests_properties(${fixture}_end PROPERTIES FIXTURES_CLEANUP ${fixture} FIXTURES_REQUIRED wine_prefix
                                                 TIMEOUT 300)
endfunction()

# A COM port on which nothing answers, for the tests marked IDLE_PORT.
set(CZAS_IDLE_PORT COM21)
czas_wine_background(wine_idle_line COMMAND ${CZAS_PYTHON} ${CZAS_WINE_SUPPORT}/idle_line.py ${CZAS_IDLE_PORT})

# The Linux simulator, started and ended whenever a test marked SIM asks (support/simulatedclocks.h),
# as the COM port COM8 listed in the table.
set(CZAS_CLOCKSIM_PORT COM8)
set(CZAS_CLOCKSIM_EXCHANGE ${CMAKE_BINARY_DIR}/clocksim-exchange)
czas_wine_background(wine_clocksim
  COMMAND ${CZAS_PYTHON} ${CZAS_WINE_SUPPORT}/wine_clocksim_driver.py ${CZAS_CLOCKSIM_EXCHANGE}
          ${CZAS_HOST_CLOCKSIM} ${CZAS_WINE_RUN} ${CZAS_CLOCKSIM_PORT})

# What a test marked in czas_add_test needs under Wine.
function(czas_wine_test name)
  cmake_parse_arguments(T "SIM;IDLE_PORT;SERIAL_TABLE;DESKTOP" "" "" ${ARGN})
  set(fixtures wine_prefix)
  set(env)
  if(T_DESKTOP)
    list(APPEND env CZAS_WINE_ON_DISPLAY=1)
  endif()
  if(T_IDLE_PORT)
    list(APPEND fixtures wine_idle_line)
    list(APPEND env CZAS_IDLE_PORT=${CZAS_IDLE_PORT})
    set_property(TEST ${name} APPEND PROPERTY LABELS com-port)
    set_property(TEST ${name} APPEND PROPERTY RESOURCE_LOCK ${CZAS_IDLE_PORT})
  endif()
  if(T_SIM)
    list(APPEND fixtures wine_clocksim)
    list(APPEND env CZAS_CLOCKSIM_EXCHANGE=Z:${CZAS_CLOCKSIM_EXCHANGE})
    set_property(TEST ${name} APPEND PROPERTY LABELS com-port)
    set_property(TEST ${name} APPEND PROPERTY RESOURCE_LOCK ${CZAS_CLOCKSIM_PORT})
  endif()
  if(T_SERIAL_TABLE)
    set_property(TEST ${name} PROPERTY RUN_SERIAL ON)
  endif()
  set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED ${fixtures})
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT ${env})
endfunction()

# czas_add_wine_run(<name> COMMAND <target> [<argument>...] [FAR_END <mode> <port>]
#                   [EXIT_STATUS <status>] [STDERR <regex>])
# A run of a Windows program of this build. FAR_END: against a far end of the line on the COM port
# <port> that plays <mode> (support/pty_far_end.py, the port listed in the table), whose own
# verdict is its cleanup test's; the program gets the port's name in CZAS_FAR_END_PORT and the mode
# in CZAS_FAR_END_MODE.
# EXIT_STATUS, STDERR: the program passes when it ends with that status (rather than 0) and its
# error output matches <regex>.
function(czas_add_wine_run name)
  cmake_parse_arguments(R "" "EXIT_STATUS;STDERR" "COMMAND;FAR_END" ${ARGN})
  list(POP_FRONT R_COMMAND target)
  if(DEFINED R_EXIT_STATUS OR DEFINED R_STDERR)
    if(NOT DEFINED R_EXIT_STATUS)
      set(R_EXIT_STATUS 0)
    endif()
    add_test(NAME ${name}
             COMMAND ${CMAKE_COMMAND} -DEXIT_STATUS=${R_EXIT_STATUS} "-DSTDERR=${R_STDERR}"
                     -P ${CZAS_WINE_DIR}/expect.cmake -- ${CMAKE_CROSSCOMPILING_EMULATOR}
                     $<TARGET_FILE:${target}> ${R_COMMAND})
  else()
    add_test(NAME ${name} COMMAND ${target} ${R_COMMAND})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED wine_prefix)
  if(R_FAR_END)
    list(GET R_FAR_END 0 mode)
    list(GET R_FAR_END 1 port)
    # Two far ends on one port would take it from each other, fixtures and all.
    get_property(taken GLOBAL PROPERTY CZAS_WINE_PORTS)
    if(port IN_LIST taken OR port STREQUAL CZAS_IDLE_PORT OR port STREQUAL CZAS_CLOCKSIM_PORT)
      message(FATAL_ERROR "${name}: the COM port ${port} is another test's; give its far end a port of its own")
    endif()
    set_property(GLOBAL APPEND PROPERTY CZAS_WINE_PORTS ${port})
    czas_wine_background(far_end_${name} BY_ITSELF 10
      COMMAND ${CZAS_PYTHON} ${CZAS_WINE_SUPPORT}/pty_far_end.py ${port} ${mode} ${CZAS_WINE_RUN})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "wine_prefix;far_end_${name}"
                                            ENVIRONMENT "CZAS_FAR_END_PORT=${port};CZAS_FAR_END_MODE=${mode}"
                                            LABELS com-port)
  endif()
endfunction()

# A new prefix, as every session of one, offers only the ports we map: none of this machine's
# serial or parallel devices.
add_test(NAME wine_prefix_ports COMMAND ${CZAS_WINE_RUN} ports)
set_tests_properties(wine_prefix_ports PROPERTIES FIXTURES_REQUIRED wine_prefix LABELS com-port TIMEOUT 300)
