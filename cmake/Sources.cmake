# The source lists are globbed so that they cannot drift from the tree.
# A source is Windows-only when it includes a platform header or a framework
# header itself; everything else is portable and also builds natively.
set(TARNWICK_WINDOWS_INCLUDE_REGEX
    "#include[ \t]*[<\"](windows|winsock2|ole2|objbase|oleauto|ocidl|olectl|shlobj|shobjidl|shellapi|shlwapi|wininet|urlmon|commctrl|gdiplus|exdisp|exdispid|mshtml|mshtmhst|setupapi|process|io|framework/)")

function(tarnwick_split_sources all_var portable_var)
  set(portable)
  foreach(src IN LISTS ${all_var})
    file(STRINGS ${src} includes REGEX "^[ \t]*#include")
    set(is_windows FALSE)
    foreach(line IN LISTS includes)
      if(line MATCHES "${TARNWICK_WINDOWS_INCLUDE_REGEX}")
        set(is_windows TRUE)
        break()
      endif()
    endforeach()
    if(NOT is_windows)
      list(APPEND portable ${src})
    endif()
  endforeach()
  set(${portable_var} ${portable} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE TARNWICK_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/src/*.cpp)
list(FILTER TARNWICK_SOURCES EXCLUDE REGEX "/src/app/Main\\.cpp$")
tarnwick_split_sources(TARNWICK_SOURCES TARNWICK_PORTABLE_SOURCES)

file(GLOB TARNWICK_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
file(GLOB TARNWICK_INTEGRATION_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/integration/*.cpp)
file(GLOB TARNWICK_SUPPORT_PROGRAMS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
