# Delay-import libraries for the system DLLs that are not on Windows' list of
# known DLLs: a DLL of such a name in the executable's folder would be loaded
# in their place by the default search order. Delay-loaded, each is first
# loaded on its first call, after the program has restricted the search to
# System32 (SetDefaultDllDirectories, the first thing wWinMain does).
# comctl32 is still redirected to version 6 by the manifest's activation
# context when it loads.
set(TARNWICK_DELAY_LOADED comctl32 gdiplus wininet urlmon version bcrypt)

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86")
  set(_machine i386)
else()
  set(_machine i386:x86-64)
endif()
set(_delay_dir ${CMAKE_BINARY_DIR}/delayimp)
file(MAKE_DIRECTORY ${_delay_dir})
set(TARNWICK_DELAY_IMPORT_LIBS)
foreach(dll IN LISTS TARNWICK_DELAY_LOADED)
  set(_out ${_delay_dir}/lib${dll}_delay.a)
  set(_in /usr/${TOOLCHAIN_PREFIX}/lib/lib${dll}.a)
  # Made when CMake configures: they depend only on the toolchain.
  if(NOT EXISTS ${_out} OR ${_in} IS_NEWER_THAN ${_out}
     OR ${CMAKE_SOURCE_DIR}/tools/make_delay_import.py IS_NEWER_THAN ${_out})
    execute_process(
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/make_delay_import.py
              ${TOOLCHAIN_PREFIX}-nm ${TOOLCHAIN_PREFIX}-dlltool ${TOOLCHAIN_PREFIX}-objcopy
              ${_machine} ${_in} ${dll}.dll ${_out}
      RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
      message(FATAL_ERROR "could not make the delay-import library of ${dll}.dll")
    endif()
  endif()
  list(APPEND TARNWICK_DELAY_IMPORT_LIBS ${_out})
endforeach()
