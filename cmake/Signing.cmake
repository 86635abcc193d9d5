# The certificate that signs what the Windows build ships, and the publishers whose
# installers the program's update runs (written into the program from these certificates).
# The release certificate comes from the environment (see the README); without it a
# development certificate is made now, in the build tree, so that the build that uses it is
# pinned to it. The native build signs nothing and pins nothing: it accepts any valid
# signature, which it cannot check anyway.
set(ORVANE_PUBLISHER_PIN_CERTS "")
if(NOT WIN32)
  return()
endif()
set(ORVANE_SIGN_CERT "$ENV{ORVANE_SIGN_CERT}" CACHE FILEPATH
    "release signing certificate chain (PEM, signing certificate first); empty: development")
set(ORVANE_SIGN_KEY "$ENV{ORVANE_SIGN_KEY}" CACHE FILEPATH "the release certificate's key (PEM)")
set(ORVANE_NEXT_PUBLISHER_CERTS "$ENV{ORVANE_NEXT_PUBLISHER_CERTS}" CACHE STRING
    "more certificates (PEM, ;-separated) whose installers the update accepts: a renewal, \
shipped one release before it signs")
if(ORVANE_SIGN_CERT)
  set(ORVANE_SIGN_CHAIN ${ORVANE_SIGN_CERT})
  set(ORVANE_SIGN_CHAIN_KEY ${ORVANE_SIGN_KEY})
else()
  set(ORVANE_SIGN_CHAIN ${CMAKE_BINARY_DIR}/signing/chain.pem)
  set(ORVANE_SIGN_CHAIN_KEY ${CMAKE_BINARY_DIR}/signing/key.pem)
  execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/dist/dev-cert.sh ${CMAKE_BINARY_DIR}/signing
                  RESULT_VARIABLE made)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "the development signing certificate could not be made")
  endif()
endif()
set(ORVANE_PUBLISHER_PIN_CERTS ${ORVANE_SIGN_CHAIN} ${ORVANE_NEXT_PUBLISHER_CERTS})
