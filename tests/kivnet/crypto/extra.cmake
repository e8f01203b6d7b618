# The token suites speak PKCS#11 to SoftHSM2 directly and through the shim module of
# tests/kivnet/crypto/support, which answers the token makers' extended entries.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
add_library(pkcs11shim MODULE ${CMAKE_CURRENT_LIST_DIR}/support/Pkcs11Shim.cpp)
target_include_directories(pkcs11shim PRIVATE ${KIV_PKCS11_INCLUDE})
target_link_libraries(pkcs11shim PRIVATE kiv_warnings OpenSSL::Crypto ${CMAKE_DL_LIBS})
set_target_properties(pkcs11shim PROPERTIES AUTOMOC OFF CXX_VISIBILITY_PRESET hidden LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
kiv_test_target(t kivnet_crypto_Pkcs11OperationsTest)
if(t)
  target_include_directories(${t} PRIVATE ${KIV_PKCS11_INCLUDE})
  add_dependencies(${t} pkcs11shim)
endif()
