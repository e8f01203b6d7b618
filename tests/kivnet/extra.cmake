# The agreement tests read and write with both libraries.
foreach(t kivnet_CompactAgreementTest kivnet_TaggedAgreementTest)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE kivrtl)
  endif()
endforeach()
# The connection tests start kva (and squid, which the set-up installs).
foreach(t kivnet_ServerConnectionTest kivnet_HttpProxyTunnelTest kivnet_SendingThreadTest kivnet_SessionTest
          kivnet_AsyncExecutorTest kivnet_SessionOperationsTest kivnet_SessionLoadTest kivnet_SessionMemoryTest
          kivnet_SessionGoldenTest kivnet_SessionNodesTest kivnet_AgentEnumerationTest kivnet_SessionRoutesTest)
  if(TARGET ${t})
    add_dependencies(${t} kva)
  endif()
endforeach()
# The login tests run kva and verify signatures with its code; keys come from OpenSSL's decoder.
foreach(t kivnet_CertificateLoginTest kivnet_KerberosLoginTest kivnet_AuthenticationRequestTest)
  if(TARGET ${t})
    add_dependencies(${t} kva)
    find_package(OpenSSL REQUIRED COMPONENTS Crypto)
    target_link_libraries(${t} PRIVATE agent_core OpenSSL::Crypto)
  endif()
endforeach()
# The session's operations compare with the bytes kva answers; the lock test and the node-storage
# test speak to kva with the raw client of the kva tests.
foreach(t kivnet_SessionOperationsTest kivnet_SessionGoldenTest kivnet_SendingThreadTest kivnet_SessionNodesTest)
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
if(TARGET kivnet_SessionLoadTest)
  add_dependencies(kivnet_SessionLoadTest kivnet_session_load_client)
endif()
# The embedded agent's tests start kva through the launcher.
if(TARGET kivnet_EmbeddedAgentLauncherTest)
  add_dependencies(kivnet_EmbeddedAgentLauncherTest kva)
endif()
# The two-process lock test starts kva.
if(TARGET kivnet_TwoClientLocksTest)
  add_dependencies(kivnet_TwoClientLocksTest kva)
endif()
# It ends the session with the raw client of the kva tests.
if(TARGET kivnet_TwoClientLocksTest)
  target_link_libraries(kivnet_TwoClientLocksTest PRIVATE agent_core)
endif()
# The agent-session list is also tried against kva.
if(TARGET kivnet_AgentSessionListTest)
  add_dependencies(kivnet_AgentSessionListTest kva)
endif()
