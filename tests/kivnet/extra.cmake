# The agreement tests read and write with both libraries.
foreach(t kivnet_CompactAgreementTest kivnet_TaggedAgreementTest)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE kivrtl)
  endif()
endforeach()
# The connection tests start kva (and squid, which the set-up installs).
foreach(t kivnet_ServerConnectionTest kivnet_HttpProxyTunnelTest kivnet_SendingThreadTest kivnet_SessionTest kivnet_AsyncExecutorTest)
  if(TARGET ${t})
    add_dependencies(${t} kva)
  endif()
endforeach()
# The lock test reads kva's holder report with the raw client of the kva tests.
if(TARGET kivnet_SendingThreadTest)
  target_link_libraries(kivnet_SendingThreadTest PRIVATE agent_core)
endif()
# The login tests run kva and verify signatures with its code; keys come from OpenSSL's decoder.
foreach(t kivnet_CertificateLoginTest kivnet_KerberosLoginTest kivnet_AuthenticationRequestTest)
  if(TARGET ${t})
    add_dependencies(${t} kva)
    find_package(OpenSSL REQUIRED COMPONENTS Crypto)
    target_link_libraries(${t} PRIVATE agent_core OpenSSL::Crypto)
  endif()
endforeach()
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
