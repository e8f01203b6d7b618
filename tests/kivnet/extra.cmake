# The agreement tests read and write with both libraries.
foreach(t kivnet_adt_CompactAgreementTest kivnet_adt_TaggedAgreementTest)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE kivrtl)
  endif()
endforeach()
# The connection tests start kva (and squid, which the set-up installs).
foreach(t kivnet_connection_ServerConnectionTest kivnet_connection_HttpProxyTunnelTest kivnet_connection_SendingThreadTest kivnet_session_SessionTest
          kivnet_requests_AsyncExecutorTest kivnet_session_SessionOperationsTest kivnet_session_SessionLoadTest kivnet_session_SessionMemoryTest
          kivnet_session_SessionGoldenTest kivnet_session_SessionNodesTest kivnet_connection_AgentEnumerationTest kivnet_session_SessionRoutesTest)
  if(TARGET ${t})
    add_dependencies(${t} kva)
  endif()
endforeach()
# The login tests run kva and verify signatures with its code; keys come from OpenSSL's decoder.
foreach(t kivnet_auth_CertificateLoginTest kivnet_auth_KerberosLoginTest kivnet_auth_AuthenticationRequestTest)
  if(TARGET ${t})
    add_dependencies(${t} kva)
    find_package(OpenSSL REQUIRED COMPONENTS Crypto)
    target_link_libraries(${t} PRIVATE agent_core OpenSSL::Crypto)
  endif()
endforeach()
# The session's operations compare with the bytes kva answers; the lock test and the node-storage
# test speak to kva with the raw client of the kva tests.
foreach(t kivnet_session_SessionOperationsTest kivnet_session_SessionGoldenTest kivnet_connection_SendingThreadTest kivnet_session_SessionNodesTest)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE agent_core)
  endif()
endforeach()
# The client process of the session load test: one session over the library, as the real client
# has one.
add_executable(kivnet_session_load_client ${CMAKE_CURRENT_SOURCE_DIR}/support/SessionLoadClient.cpp)
target_include_directories(kivnet_session_load_client PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(kivnet_session_load_client PRIVATE kiv_warnings kivnet_core GTest::gtest)
target_compile_definitions(kivnet_session_load_client PRIVATE KIV_BINARY_DIR="${CMAKE_BINARY_DIR}")
set_target_properties(kivnet_session_load_client PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
if(TARGET kivnet_session_SessionLoadTest)
  add_dependencies(kivnet_session_SessionLoadTest kivnet_session_load_client)
endif()
# The embedded agent's tests start kva through the launcher.
if(TARGET kivnet_connection_EmbeddedAgentLauncherTest)
  add_dependencies(kivnet_connection_EmbeddedAgentLauncherTest kva)
endif()
# The two-process lock test starts kva.
if(TARGET kivnet_connection_TwoClientLocksTest)
  add_dependencies(kivnet_connection_TwoClientLocksTest kva)
endif()
# It ends the session with the raw client of the kva tests.
if(TARGET kivnet_connection_TwoClientLocksTest)
  target_link_libraries(kivnet_connection_TwoClientLocksTest PRIVATE agent_core)
endif()
# The agent-session list is also tried against kva.
if(TARGET kivnet_session_AgentSessionListTest)
  add_dependencies(kivnet_session_AgentSessionListTest kva)
endif()
