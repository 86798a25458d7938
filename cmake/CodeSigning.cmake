# Authenticode signatures on the client and its setup program. With
# CODE_SIGNING_CERT unset (tests, the demo) the build signs with throwaway
# certificates made in its folder beside the throwaway publisher key
# (code-signing-ca.pem verifies them); a release build refuses to configure
# without the publisher's certificate and a timestamp server.
set(CODE_SIGNING_CERT "" CACHE STRING
    "The code-signing certificate: a PKCS#12 file, or certificate and key PEM files (CERT;KEY), or a PKCS#11 URI of the key on a token")
set(CODE_SIGNING_PKCS11_MODULE "" CACHE FILEPATH "The token's PKCS#11 library, with a PKCS#11 URI in CODE_SIGNING_CERT")
set(CODE_SIGNING_PKCS11_CERT "" CACHE FILEPATH
    "With a PKCS#11 URI: the certificate's PEM file, where the token holds only the key (else it comes from the token)")
set(CODE_SIGNING_PASSWORD_FILE "" CACHE FILEPATH "A file holding the PKCS#12 password, the key's passphrase or the token's PIN")
set(TIMESTAMP_URL "" CACHE STRING "An RFC 3161 timestamp server (http or https) every signature is timestamped by")

if(RELEASE_BUILD AND (CODE_SIGNING_CERT STREQUAL "" OR TIMESTAMP_URL STREQUAL ""))
  message(FATAL_ERROR "A release build (RELEASE_BUILD) needs the publisher's code-signing certificate in "
                      "CODE_SIGNING_CERT and a timestamp server in TIMESTAMP_URL: players' systems distrust "
                      "an unsigned client, and a signature without a timestamp ends with its certificate")
endif()
if(CODE_SIGNING_CERT STREQUAL "")
  message(STATUS "Code signing: throwaway certificates in ${CMAKE_BINARY_DIR} (code-signing-ca.pem verifies)")
else()
  message(STATUS "Code signing: ${CODE_SIGNING_CERT}")
endif()
execute_process(
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/code_signing.py configure --out ${CMAKE_BINARY_DIR}
          --base ${CMAKE_SOURCE_DIR} --cert "${CODE_SIGNING_CERT}" --pkcs11-module "${CODE_SIGNING_PKCS11_MODULE}"
          --pkcs11-cert "${CODE_SIGNING_PKCS11_CERT}"
          --password-file "${CODE_SIGNING_PASSWORD_FILE}" --timestamp-url "${TIMESTAMP_URL}"
  RESULT_VARIABLE _signing_result)
if(NOT _signing_result EQUAL 0)
  message(FATAL_ERROR "The code-signing settings cannot be used (see above)")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/code_signing.py)
set(TARNWICK_SIGN_CONFIG ${CMAKE_BINARY_DIR}/code-signing.ini)
set(TARNWICK_SIGN_SCRIPT ${CMAKE_BINARY_DIR}/sign-executable)

# Signs a target's file right after it is linked (and again whenever the
# signing settings change), so nothing unsigned is ever left as the output.
function(tarnwick_sign_after_link target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${TARNWICK_SIGN_SCRIPT} $<TARGET_FILE:${target}>
    COMMENT "Signing $<TARGET_FILE_NAME:${target}>")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${TARNWICK_SIGN_CONFIG})
endfunction()
