# The portable core (no Windows headers) and its unit tests, under sanitizers.
set(SANITIZE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
add_compile_options(${SANITIZE})
add_link_options(${SANITIZE})

add_library(tarnwick_portable STATIC ${TARNWICK_PORTABLE_SOURCES})
target_include_directories(tarnwick_portable PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
target_compile_options(tarnwick_portable PRIVATE -Wall -Wextra)

if(TARNWICK_BUILD_TESTS)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  enable_testing()
  include(${CMAKE_SOURCE_DIR}/cmake/TestDiscovery.cmake)
  # zlib deflates the pictures the picture reader's tests read.
  find_package(ZLIB REQUIRED)
  add_executable(unit_tests ${TARNWICK_UNIT_TESTS})
  target_link_libraries(unit_tests PRIVATE tarnwick_portable GTest::gtest_main ZLIB::ZLIB)
  tarnwick_discover_tests(unit_tests)
endif()

