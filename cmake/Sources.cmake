# The source lists are globbed so that they cannot drift from the tree.
# A source is Windows-only when it includes a platform header or a framework
# header, itself or through the project headers it includes; everything else
# is portable and also builds natively.
set(TARNWICK_WINDOWS_INCLUDE_REGEX
    "#include[ \t]*[<\"](windows|winsock2|ole2|objbase|oleauto|ocidl|olectl|shlobj|shobjidl|shellapi|shlwapi|wininet|urlmon|commctrl|gdiplus|exdisp|exdispid|mshtml|mshtmhst|setupapi|process|io|framework/)")

# A file is Windows-only when it, or a project header it includes (followed
# through src/), includes a platform or framework header.
function(tarnwick_is_windows file result_var)
  get_property(known GLOBAL PROPERTY "tarnwick_windows_${file}" SET)
  if(known)
    get_property(value GLOBAL PROPERTY "tarnwick_windows_${file}")
    set(${result_var} ${value} PARENT_SCOPE)
    return()
  endif()
  # Guards against include cycles while this file is being looked at.
  set_property(GLOBAL PROPERTY "tarnwick_windows_${file}" FALSE)
  set(is_windows FALSE)
  file(STRINGS ${file} includes REGEX "^[ \t]*#include")
  foreach(line IN LISTS includes)
    if(line MATCHES "${TARNWICK_WINDOWS_INCLUDE_REGEX}")
      set(is_windows TRUE)
      break()
    endif()
    if(line MATCHES "#include[ \t]*\"([a-z]+/[A-Za-z0-9_]+\\.h)\"")
      set(header ${CMAKE_SOURCE_DIR}/src/${CMAKE_MATCH_1})
      if(EXISTS ${header})
        tarnwick_is_windows(${header} header_is_windows)
        if(header_is_windows)
          set(is_windows TRUE)
          break()
        endif()
      endif()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY "tarnwick_windows_${file}" ${is_windows})
  set(${result_var} ${is_windows} PARENT_SCOPE)
endfunction()

function(tarnwick_split_sources all_var portable_var)
  set(portable)
  foreach(src IN LISTS ${all_var})
    tarnwick_is_windows(${src} is_windows)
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
