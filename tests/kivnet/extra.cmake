# The agreement tests read and write with both libraries; the decimal test formats numbers as the
# program's string manager does.
foreach(s kivnet_adt_core_CompactAgreementTest kivnet_adt_streams_TaggedAgreementTest kivnet_adt_core_DecimalTextTest)
  kiv_test_target(t ${s})
  if(t)
    target_link_libraries(${t} PRIVATE kivrtl)
  endif()
endforeach()
# The connection tests start kva (and squid, which the set-up installs).
foreach(s kivnet_connection_ServerConnectionTest kivnet_connection_HttpProxyTunnelTest kivnet_connection_SendingThreadTest kivnet_session_SessionTest
          kivnet_requests_AsyncExecutorTest kivnet_session_SessionOperationsTest kivnet_session_SessionLoadTest kivnet_session_SessionMemoryTest
          kivnet_session_SessionGoldenTest kivnet_session_SessionNodesTest kivnet_connection_AgentEnumerationTest kivnet_session_SessionRoutesTest
          kivnet_connection_TwoConnectionsTest)
  kiv_test_target(t ${s})
  if(t)
    add_dependencies(${t} kva)
  endif()
endforeach()
# The login tests run kva and verify signatures with its code; keys come from OpenSSL's decoder.
foreach(s kivnet_auth_CertificateLoginTest kivnet_auth_KerberosLoginTest kivnet_auth_AuthenticationRequestTest)
  kiv_test_target(t ${s})
  if(t)
    add_dependencies(${t} kva)
    find_package(OpenSSL REQUIRED COMPONENTS Crypto)
    target_link_libraries(${t} PRIVATE agent_core OpenSSL::Crypto)
  endif()
endforeach()
# The session's operations compare with the bytes kva answers; the lock test and the node-storage
# test speak to kva with the raw client of the kva tests.
foreach(s kivnet_session_SessionOperationsTest kivnet_session_SessionGoldenTest kivnet_connection_SendingThreadTest kivnet_session_SessionNodesTest)
  kiv_test_target(t ${s})
  if(t)
    target_link_libraries(${t} PRIVATE agent_core)
  endif()
endforeach()
# The client process of the session load test: one session over the library, as the real client
# has one.
add_executable(kivnet_session_load_client ${CMAKE_CURRENT_SOURCE_DIR}/support/SessionLoadClient.cpp)
target_include_directories(kivnet_session_load_client PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(kivnet_session_load_client PRIVATE kiv_warnings kivnet_core GTest::gtest)
set_target_properties(kivnet_session_load_client PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
kiv_test_target(t kivnet_session_SessionLoadTest)
if(t)
  add_dependencies(${t} kivnet_session_load_client)
endif()
# The embedded agent's tests start kva through the launcher.
kiv_test_target(t kivnet_connection_EmbeddedAgentLauncherTest)
if(t)
  add_dependencies(${t} kva)
endif()
# The two-process lock test starts kva.
kiv_test_target(t kivnet_connection_TwoClientLocksTest)
if(t)
  add_dependencies(${t} kva)
endif()
# It ends the session with the raw client of the kva tests.
kiv_test_target(t kivnet_connection_TwoClientLocksTest)
if(t)
  target_link_libraries(${t} PRIVATE agent_core)
endif()
# Blob values are fetched from kva too.
kiv_test_target(t kivnet_caches_BlobValuesKvaTest)
if(t)
  add_dependencies(${t} kva)
endif()
# The agent-session list is also tried against kva.
kiv_test_target(t kivnet_session_AgentSessionListTest)
if(t)
  add_dependencies(${t} kva)
endif()
# The CAdES tests load the module by its full path, and a module that lacks two exports; their own
# time-stamp service and the messages they build use OpenSSL.
kiv_test_target(t kivnet_crypto_CadesOperationsTest)
if(t)
  add_library(kivcades_partial MODULE ${CMAKE_CURRENT_SOURCE_DIR}/support/CadesPartialModule.cpp)
  set_target_properties(kivcades_partial PROPERTIES PREFIX "lib" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_dependencies(${t} kivcades kivcades_partial)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  target_link_libraries(${t} PRIVATE OpenSSL::Crypto)
endif()
# The links lookup asks kva's demo.
kiv_test_target(t kivnet_datasources_direct_LinksLookupKvaTest)
if(t)
  add_dependencies(${t} kva)
endif()
# The table reader reads kva's demo and compares with SELECTs on its database.
kiv_test_target(t kivnet_datasources_direct_TableReaderKvaTest)
if(t)
  add_dependencies(${t} kva)
  find_package(SQLite3 REQUIRED)
  target_link_libraries(${t} PRIVATE SQLite::SQLite3)
endif()
# The table writer reads the metadata of kva's demo orders.
kiv_test_target(t kivnet_datasources_direct_TableWriterKvaTest)
if(t)
  add_dependencies(${t} kva)
endif()
# The cursor loads read kva's demo into cursors and rows caches.
kiv_test_target(t kivnet_datasources_loads_LoadCursorRowsRequestKvaTest)
if(t)
  add_dependencies(${t} kva)
endif()
# The rowset's kva suite loads kva's demo through a source and reads it by index.
kiv_test_target(t kivnet_rowsets_rowset_RowsetKvaTest)
if(t)
  add_dependencies(${t} kva)
endif()
# The table writer posts to kva's demo and compares with SELECTs on its database.
kiv_test_target(t kivnet_datasources_direct_TableWriterPostKvaTest)
if(t)
  add_dependencies(${t} kva)
  find_package(SQLite3 REQUIRED)
  target_link_libraries(${t} PRIVATE SQLite::SQLite3)
endif()
# Direct reads ask kva's demo.
kiv_test_target(t kivnet_datasources_direct_DataDirectKvaTest)
if(t)
  add_dependencies(${t} kva)
endif()
