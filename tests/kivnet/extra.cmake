# The agreement tests read and write with both libraries.
foreach(t kivnet_CompactAgreementTest kivnet_TaggedAgreementTest)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE kivrtl)
  endif()
endforeach()
# The connection tests start kva (and squid, which the set-up installs).
foreach(t kivnet_ServerConnectionTest kivnet_HttpProxyTunnelTest kivnet_SendingThreadTest kivnet_SessionTest kivnet_SessionNodesTest kivnet_AsyncExecutorTest)
  if(TARGET ${t})
    add_dependencies(${t} kva)
  endif()
endforeach()
# The lock test and the node-storage test speak to kva with the raw client of the kva tests too.
foreach(t kivnet_SendingThreadTest kivnet_SessionNodesTest)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE agent_core)
  endif()
endforeach()
