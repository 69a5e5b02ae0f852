# How tests that start the real programs are run.
#
# Every test that starts the server program runs in a network namespace of its own
# (tests/support/netns-run), so the fixed ports 9556-9565 are always free and such tests run side
# by side; GUI tests also get a display and an accessibility bus of their own
# (tests/support/gui-session). Both wrappers fail, never skip, when they cannot do their part.
# Such tests carry the label "e2e": scripts/test fails when any of them is skipped.

set(TREVLO_NETNS_RUN ${CMAKE_SOURCE_DIR}/tests/support/netns-run)
set(TREVLO_GUI_SESSION ${CMAKE_SOURCE_DIR}/tests/support/gui-session)

# Every test, and every program a test starts (they inherit it), reads one LeakSanitizer
# suppressions file: libraries that keep process-wide state until exit, never our own code.
set(TREVLO_LSAN_SUPPRESSIONS "suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp")
set(TREVLO_LSAN_ENV "LSAN_OPTIONS=${TREVLO_LSAN_SUPPRESSIONS}")

# The test program's cases (gtest_discover_tests) run through the wrapper: CMake's test discovery
# runs a target's CROSSCOMPILING_EMULATOR in front of the program.
function(trevlo_run_tests_in_netns target)
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${TREVLO_NETNS_RUN})
endfunction()

function(trevlo_run_tests_in_gui_session target)
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR
               ${TREVLO_NETNS_RUN} ${TREVLO_GUI_SESSION})
endfunction()

# A single CTest entry in a private network namespace.
function(trevlo_add_netns_test)
  cmake_parse_arguments(T "" "NAME" "COMMAND" ${ARGN})
  add_test(NAME ${T_NAME} COMMAND ${TREVLO_NETNS_RUN} ${T_COMMAND})
  set_tests_properties(${T_NAME} PROPERTIES LABELS e2e
    ENVIRONMENT "TREVLO_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp;${TREVLO_LSAN_ENV}")
endfunction()

# A single CTest entry in a private network namespace with its own display and AT-SPI bus.
function(trevlo_add_gui_test)
  cmake_parse_arguments(T "" "NAME" "COMMAND" ${ARGN})
  add_test(NAME ${T_NAME} COMMAND ${TREVLO_NETNS_RUN} ${TREVLO_GUI_SESSION} ${T_COMMAND})
  set_tests_properties(${T_NAME} PROPERTIES LABELS e2e
    ENVIRONMENT "TREVLO_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp;${TREVLO_LSAN_ENV}")
endfunction()
