# The kva tests start the kva executable.
foreach(s agent_KvaServerTest agent_KvaLoadTest agent_KvaMutationTest agent_KvaTreeTest agent_KvaTreeLoadTest agent_KvaLocksTest agent_KvaEmbeddedTest agent_KvaAgentSessionsTest agent_KvaParentTest agent_KvaHostileTest agent_KvaUsersTest agent_KvaUsersLoadTest agent_KvaProcessRequestsTest agent_KvaUpdatesTest agent_KvaCursorQueryTest agent_KvaCursorLoadTest agent_KvaMessagingTest agent_KvaMessagingLoadTest
          agent_KvaCommitTest agent_KvaCommitLoadTest agent_KvaMultiLinksTest agent_KvaBuildupTest agent_KvaTableMetadataTest agent_KvaAgreementTablesTest agent_KvaAgreementDemoTest)
  kiv_test_target(t ${s})
  if(t)
    add_dependencies(${t} kva)
  endif()
endforeach()
# The tree's load test, the cursor queries', the messaging and the commits' tests read the database file themselves.
foreach(s agent_KvaTreeLoadTest agent_KvaCursorQueryTest agent_KvaMessagingTest agent_KvaCommitTest agent_KvaCommitLoadTest agent_KvaMultiLinksTest agent_KvaBuildupTest agent_KvaTableMetadataTest agent_KvaAgreementTablesTest agent_KvaAgreementDemoTest)
  kiv_test_target(t ${s})
  if(t)
    find_package(SQLite3 REQUIRED)
    target_link_libraries(${t} PRIVATE SQLite::SQLite3)
  endif()
endforeach()
# The updates' test signs with a key of its own and checks the signatures kva sends.
kiv_test_target(t agent_KvaUpdatesTest)
if(t)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  target_link_libraries(${t} PRIVATE OpenSSL::Crypto)
endif()
# The filters' SQL is checked against the client's evaluator on the same rows.
kiv_test_target(t agent_FilterSqlTest)
if(t)
  find_package(SQLite3 REQUIRED)
  target_link_libraries(${t} PRIVATE kivrtl SQLite::SQLite3)
endif()
# The saved filters' suite starts kva and reads its database file.
kiv_test_target(t agent_KvaSavedFiltersTest)
if(t)
  add_dependencies(${t} kva)
  target_link_libraries(${t} PRIVATE SQLite::SQLite3)
endif()
