# The kva tests start the kva executable.
foreach(s agent_KvaServerTest agent_KvaLoadTest agent_KvaMutationTest agent_KvaTreeTest agent_KvaTreeLoadTest agent_KvaLocksTest agent_KvaEmbeddedTest agent_KvaAgentSessionsTest agent_KvaParentTest agent_KvaHostileTest agent_KvaUsersTest agent_KvaUsersLoadTest)
  kiv_test_target(t ${s})
  if(t)
    add_dependencies(${t} kva)
  endif()
endforeach()
# The tree's load test reads the database file itself.
kiv_test_target(t agent_KvaTreeLoadTest)
if(t)
  find_package(SQLite3 REQUIRED)
  target_link_libraries(${t} PRIVATE SQLite::SQLite3)
endif()
