enable_language(RC)

add_library(tarnwick_options INTERFACE)
target_compile_definitions(tarnwick_options INTERFACE
  UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601 _WIN32_IE=0x0700)
target_compile_options(tarnwick_options INTERFACE
  -municode -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
target_include_directories(tarnwick_options INTERFACE
  ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/resources ${CMAKE_BINARY_DIR}/generated)
target_link_options(tarnwick_options INTERFACE -static -static-libgcc -static-libstdc++)
target_link_libraries(tarnwick_options INTERFACE
  ole32 oleaut32 uuid shell32 shlwapi comctl32 gdiplus wininet urlmon
  user32 gdi32 advapi32 setupapi version)

# Artwork made by committed generators at build time, so the binaries never
# drift from the scripts that describe them.
set(TARNWICK_GENERATED ${CMAKE_BINARY_DIR}/generated)
set(PROGRESS_MOVIE ${TARNWICK_GENERATED}/ProgressBar.swf)
set(APP_ICON ${TARNWICK_GENERATED}/Tarnwick.ico)
set(TITLE_SKIN ${TARNWICK_GENERATED}/TitleSkin.bmp)
add_custom_command(OUTPUT ${PROGRESS_MOVIE}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/make_progress_swf.py ${PROGRESS_MOVIE}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/make_progress_swf.py
  COMMENT "Generating the progress movie")
add_custom_command(OUTPUT ${APP_ICON}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/make_icon.py ${APP_ICON}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/make_icon.py
  COMMENT "Generating the application icon")
add_custom_command(OUTPUT ${TITLE_SKIN}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/make_title_skin.py ${TITLE_SKIN}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/make_title_skin.py
  COMMENT "Generating the title-bar skin")
set(LOGIN_ART_DIR ${TARNWICK_GENERATED}/login)
set(LOGIN_ART ${LOGIN_ART_DIR}/LoginBackground.png)
foreach(role IN ITEMS Official Recharge Forum Service Minimize Close)
  list(APPEND LOGIN_ART ${LOGIN_ART_DIR}/Strip${role}.bmp ${LOGIN_ART_DIR}/Strip${role}Hover.bmp)
endforeach()
add_custom_command(OUTPUT ${LOGIN_ART}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/make_login_art.py ${LOGIN_ART_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/make_login_art.py
  COMMENT "Generating the login window's artwork")
add_custom_target(tarnwick_artwork DEPENDS ${PROGRESS_MOVIE} ${APP_ICON} ${TITLE_SKIN} ${LOGIN_ART})

configure_file(${CMAKE_SOURCE_DIR}/resources/Tarnwick.rc.in ${TARNWICK_GENERATED}/Tarnwick.rc @ONLY)
set(TARNWICK_RC ${TARNWICK_GENERATED}/Tarnwick.rc)
set_source_files_properties(${TARNWICK_RC} PROPERTIES
  OBJECT_DEPENDS "${PROGRESS_MOVIE};${APP_ICON};${TITLE_SKIN};${LOGIN_ART};${CMAKE_SOURCE_DIR}/resources/resource.h")

add_library(tarnwick_core STATIC ${TARNWICK_SOURCES})
target_link_libraries(tarnwick_core PUBLIC tarnwick_options)

add_library(tarnwick_resources OBJECT ${TARNWICK_RC})
target_include_directories(tarnwick_resources PRIVATE ${CMAKE_SOURCE_DIR}/resources)
add_dependencies(tarnwick_resources tarnwick_artwork)

add_executable(Tarnwick WIN32 ${CMAKE_SOURCE_DIR}/src/app/Main.cpp $<TARGET_OBJECTS:tarnwick_resources>)
target_link_libraries(Tarnwick PRIVATE tarnwick_core)
target_link_options(Tarnwick PRIVATE -municode -mwindows)

if(TARNWICK_BUILD_TESTS)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  enable_testing()
  include(${CMAKE_SOURCE_DIR}/cmake/TestDiscovery.cmake)

  add_executable(unit_tests ${TARNWICK_UNIT_TESTS})
  target_link_libraries(unit_tests PRIVATE tarnwick_core GTest::gtest_main)
  tarnwick_discover_tests(unit_tests)

  if(TARNWICK_INTEGRATION_TESTS)
    add_executable(integration_tests ${TARNWICK_INTEGRATION_TESTS} $<TARGET_OBJECTS:tarnwick_resources>)
    target_include_directories(integration_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/resources)
    target_link_libraries(integration_tests PRIVATE tarnwick_core GTest::gtest_main)
    # ActiveX tests drive the stand-in controls in process (their JSON) and
    # serve a page to Wine's WebBrowser from a loopback socket.
    target_include_directories(integration_tests PRIVATE ${CMAKE_SOURCE_DIR}/testing)
    target_sources(integration_tests PRIVATE ${CMAKE_SOURCE_DIR}/testing/standins/Json.cpp)
    target_link_libraries(integration_tests PRIVATE ws2_32)
    tarnwick_discover_tests(integration_tests)
  endif()

  # Small programs the integration tests start as child processes.
  foreach(src IN LISTS TARNWICK_SUPPORT_PROGRAMS)
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE tarnwick_core)
    target_link_options(${name} PRIVATE -municode)
    add_dependencies(integration_tests ${name})
  endforeach()

  if(EXISTS ${CMAKE_SOURCE_DIR}/testing/CMakeLists.txt)
    add_subdirectory(${CMAKE_SOURCE_DIR}/testing ${CMAKE_BINARY_DIR}/testing)
    if(TARGET integration_tests AND TARGET tarnwick_standins)
      add_dependencies(integration_tests tarnwick_standins)
    endif()
  endif()
endif()

add_subdirectory(${CMAKE_SOURCE_DIR}/tests/bench ${CMAKE_BINARY_DIR}/bench)
