# libFuzzer targets on the portable core, under AddressSanitizer and
# UndefinedBehaviorSanitizer. Each folder tests/fuzz/<name>/ holds the target
# <name>.cpp and its seed corpus; tools/fuzz builds and runs them.
set(FUZZ_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

add_library(tarnwick_fuzz_core STATIC ${TARNWICK_PORTABLE_SOURCES})
target_include_directories(tarnwick_fuzz_core PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
target_compile_options(tarnwick_fuzz_core PUBLIC ${FUZZ_SANITIZE} -fsanitize=fuzzer-no-link)
target_compile_options(tarnwick_fuzz_core PRIVATE -Wall -Wextra)
target_link_options(tarnwick_fuzz_core PUBLIC ${FUZZ_SANITIZE})

add_custom_target(fuzz_targets)
file(GLOB TARNWICK_FUZZ_TARGETS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*/*.cpp)
foreach(src IN LISTS TARNWICK_FUZZ_TARGETS)
  get_filename_component(name ${src} NAME_WE)
  add_executable(fuzz_${name} ${src})
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/fuzz)
  target_link_libraries(fuzz_${name} PRIVATE tarnwick_fuzz_core)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer -Wall -Wextra)
  add_dependencies(fuzz_targets fuzz_${name})
endforeach()
