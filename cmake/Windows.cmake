enable_language(RC)

add_library(tarnwick_options INTERFACE)
target_compile_definitions(tarnwick_options INTERFACE
  UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601 _WIN32_IE=0x0700)
target_compile_options(tarnwick_options INTERFACE
  -municode -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
target_include_directories(tarnwick_options INTERFACE
  ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/resources ${CMAKE_BINARY_DIR}/generated)
target_link_options(tarnwick_options INTERFACE -static -static-libgcc -static-libstdc++)
include(${CMAKE_SOURCE_DIR}/cmake/DelayImports.cmake)
target_link_libraries(tarnwick_options INTERFACE
  ole32 oleaut32 uuid shell32 shlwapi user32 gdi32 advapi32 setupapi
  ${TARNWICK_DELAY_IMPORT_LIBS})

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

# The file version the resources and the installer show: the project's
# version padded to four parts, the last one a build number.
set(TARNWICK_BUILD_NUMBER 0 CACHE STRING "Fourth part of the file version")
set(TARNWICK_FILE_VERSION_PARTS)
foreach(part IN ITEMS MAJOR MINOR PATCH)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    list(APPEND TARNWICK_FILE_VERSION_PARTS 0)
  else()
    list(APPEND TARNWICK_FILE_VERSION_PARTS ${PROJECT_VERSION_${part}})
  endif()
endforeach()
list(APPEND TARNWICK_FILE_VERSION_PARTS ${TARNWICK_BUILD_NUMBER})
list(JOIN TARNWICK_FILE_VERSION_PARTS "." TARNWICK_FILE_VERSION)
list(JOIN TARNWICK_FILE_VERSION_PARTS "," TARNWICK_FILE_VERSION_COMMAS)
set(TARNWICK_DESCRIPTION "Strathvane game client")
set(TARNWICK_MANIFEST ${TARNWICK_GENERATED}/Tarnwick.manifest)
configure_file(${CMAKE_SOURCE_DIR}/resources/Tarnwick.manifest.in ${TARNWICK_MANIFEST} @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/resources/Tarnwick.rc.in ${TARNWICK_GENERATED}/Tarnwick.rc @ONLY)
set(TARNWICK_RC ${TARNWICK_GENERATED}/Tarnwick.rc)
set_source_files_properties(${TARNWICK_RC} PROPERTIES
  OBJECT_DEPENDS "${PROGRESS_MOVIE};${APP_ICON};${TITLE_SKIN};${LOGIN_ART};${TARNWICK_MANIFEST};${CMAKE_SOURCE_DIR}/resources/resource.h")

add_library(tarnwick_core STATIC ${TARNWICK_SOURCES})
target_link_libraries(tarnwick_core PUBLIC tarnwick_options)

add_library(tarnwick_resources OBJECT ${TARNWICK_RC})
target_include_directories(tarnwick_resources PRIVATE ${CMAKE_SOURCE_DIR}/resources)
add_dependencies(tarnwick_resources tarnwick_artwork)

add_executable(Tarnwick WIN32 ${CMAKE_SOURCE_DIR}/src/app/Main.cpp $<TARGET_OBJECTS:tarnwick_resources>)
target_link_libraries(Tarnwick PRIVATE tarnwick_core)
target_link_options(Tarnwick PRIVATE -municode -mwindows)
tarnwick_sign_after_link(Tarnwick)

# The setup program (installer/Tarnwick.nsi), built on request:
#   cmake --build --preset windows-x86 --target installer
# A 32-bit setup around the 32-bit client, a 64-bit one around the x86_64 client.
find_program(MAKENSIS makensis)
# A Flash player the publisher ships beside the client (installed as
# Flash.ocx; the client uses it before any registered player). None by default.
set(PRIVATE_PLAYER_FILE "" CACHE FILEPATH "Flash player control the setup installs beside the client as Flash.ocx")
set(TARNWICK_SETUP_PLAYER)
if(PRIVATE_PLAYER_FILE)
  if(NOT EXISTS "${PRIVATE_PLAYER_FILE}")
    message(FATAL_ERROR "PRIVATE_PLAYER_FILE names no file: ${PRIVATE_PLAYER_FILE}")
  endif()
  set(TARNWICK_SETUP_PLAYER "-DPLAYER_FILE=${PRIVATE_PLAYER_FILE}")
endif()
if(MAKENSIS)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(TARNWICK_SETUP_TARGET amd64-unicode)
  else()
    set(TARNWICK_SETUP_TARGET x86-unicode)
  endif()
  set(TARNWICK_SETUP ${CMAKE_BINARY_DIR}/TarnwickSetup.exe)
  add_custom_command(OUTPUT ${TARNWICK_SETUP}
    COMMAND ${MAKENSIS} -V2 -DTARGET=${TARNWICK_SETUP_TARGET} -DCLIENT_EXE=$<TARGET_FILE:Tarnwick>
            -DOUTFILE=${TARNWICK_SETUP} -DVERSION=${TARNWICK_FILE_VERSION} ${TARNWICK_SETUP_PLAYER}
            -DSIGN_COMMAND=${TARNWICK_SIGN_SCRIPT} ${CMAKE_SOURCE_DIR}/installer/Tarnwick.nsi
    DEPENDS Tarnwick ${CMAKE_SOURCE_DIR}/installer/Tarnwick.nsi ${PRIVATE_PLAYER_FILE} ${TARNWICK_SIGN_CONFIG}
    COMMENT "Building the setup program (${TARNWICK_SETUP_TARGET})")
  add_custom_target(installer DEPENDS ${TARNWICK_SETUP})
else()
  add_custom_target(installer COMMAND ${CMAKE_COMMAND} -E echo "makensis not found: install Debian's nsis" COMMAND ${CMAKE_COMMAND} -E false)
endif()

if(TARNWICK_BUILD_TESTS)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  enable_testing()
  include(${CMAKE_SOURCE_DIR}/cmake/TestDiscovery.cmake)

  # The picture reader's tests deflate with the build machine's zlib, which
  # the cross toolchains do not have: they run natively only.
  set(TARNWICK_WINDOWS_UNIT_TESTS ${TARNWICK_UNIT_TESTS})
  list(FILTER TARNWICK_WINDOWS_UNIT_TESTS EXCLUDE REGEX "/PngPixelsTest\\.cpp$")
  add_executable(unit_tests ${TARNWICK_WINDOWS_UNIT_TESTS})
  target_link_libraries(unit_tests PRIVATE tarnwick_core GTest::gtest_main)
  tarnwick_discover_tests(unit_tests)

  if(TARNWICK_INTEGRATION_TESTS)
    add_executable(integration_tests ${TARNWICK_INTEGRATION_TESTS} $<TARGET_OBJECTS:tarnwick_resources>)
    target_include_directories(integration_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/resources)
    target_link_libraries(integration_tests PRIVATE tarnwick_core GTest::gtest_main)
    # ActiveX tests drive the stand-in controls in process (their JSON) and
    # serve a page to Wine's WebBrowser from a loopback socket.
    target_include_directories(integration_tests PRIVATE ${CMAKE_SOURCE_DIR}/standins)
    target_sources(integration_tests PRIVATE ${CMAKE_SOURCE_DIR}/standins/server/Json.cpp)
    target_link_libraries(integration_tests PRIVATE ws2_32)
    tarnwick_discover_tests(integration_tests)
  endif()

  # Small programs the integration tests start as child processes.
  foreach(src IN LISTS TARNWICK_SUPPORT_PROGRAMS)
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE tarnwick_core crypt32)
    target_link_options(${name} PRIVATE -municode)
    add_dependencies(integration_tests ${name})
  endforeach()

  # A DLL the end-to-end tests plant beside the client under system names.
  add_library(planted_library SHARED ${CMAKE_SOURCE_DIR}/tests/support/library/planted_library.cpp)
  set_target_properties(planted_library PROPERTIES PREFIX "")
  target_link_options(planted_library PRIVATE -static -static-libgcc)

  # A control library that refuses the player's class (the private player's tests).
  add_library(refusing_class_library SHARED ${CMAKE_SOURCE_DIR}/tests/support/library/refusing_class_library.cpp
              ${CMAKE_SOURCE_DIR}/tests/support/library/refusing_class_library.def)
  set_target_properties(refusing_class_library PROPERTIES PREFIX "")
  target_link_options(refusing_class_library PRIVATE -static -static-libgcc)

  # The HTTPS end-to-end tests run the same client with an https update
  # server: only its constants are compiled again, for that origin.
  if(TLS_TEST_UPDATE_SERVER_ORIGIN)
    block()
      set(UPDATE_SERVER_ORIGIN "${TLS_TEST_UPDATE_SERVER_ORIGIN}")
      configure_file(${CMAKE_SOURCE_DIR}/src/BuildSettings.h.in ${CMAKE_BINARY_DIR}/generated-tls/BuildSettings.h @ONLY)
    endblock()
    add_library(tarnwick_tls_constants OBJECT ${CMAKE_SOURCE_DIR}/src/base/ConstantTables.cpp)
    target_include_directories(tarnwick_tls_constants BEFORE PRIVATE ${CMAKE_BINARY_DIR}/generated-tls)
    target_link_libraries(tarnwick_tls_constants PRIVATE tarnwick_options)
    # The constants object comes first, so the library's copy is never linked.
    add_executable(TarnwickTls WIN32 ${CMAKE_SOURCE_DIR}/src/app/Main.cpp $<TARGET_OBJECTS:tarnwick_tls_constants>
                                     $<TARGET_OBJECTS:tarnwick_resources>)
    target_link_libraries(TarnwickTls PRIVATE tarnwick_core)
    target_link_options(TarnwickTls PRIVATE -municode -mwindows)
    tarnwick_sign_after_link(TarnwickTls)
  endif()

  if(EXISTS ${CMAKE_SOURCE_DIR}/standins/CMakeLists.txt)
    add_subdirectory(${CMAKE_SOURCE_DIR}/standins ${CMAKE_BINARY_DIR}/standins)
    if(TARGET integration_tests AND TARGET tarnwick_standins)
      add_dependencies(integration_tests tarnwick_standins)
    endif()
  endif()
endif()

add_subdirectory(${CMAKE_SOURCE_DIR}/tests/bench ${CMAKE_BINARY_DIR}/bench)
