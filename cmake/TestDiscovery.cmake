# Every GoogleTest case becomes a ctest test of its own with its own time
# limit, so a hang is reported under the name of the case that hung.
# Discovery runs when ctest starts (PRE_TEST), not during the build: listing
# the cases of a Windows test program starts Wine, through the target's
# cross-compiling emulator.
include(GoogleTest)

set(TARNWICK_TEST_TIMEOUT 120 CACHE STRING "Seconds one test case may run before ctest ends it")
set(TARNWICK_TEST_DISCOVERY_TIMEOUT 120 CACHE STRING
    "Seconds the listing of a test program's cases may take (the first Wine start of a run is slow)")

function(tarnwick_discover_tests target)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT ${TARNWICK_TEST_DISCOVERY_TIMEOUT}
    PROPERTIES TIMEOUT ${TARNWICK_TEST_TIMEOUT})
endfunction()
