# The kva tests start the kva executable.
foreach(t agent_KvaServerTest agent_KvaLoadTest agent_KvaMutationTest agent_KvaTreeTest agent_KvaTreeLoadTest agent_KvaLocksTest agent_KvaEmbeddedTest agent_KvaAgentSessionsTest agent_KvaParentTest)
  if(TARGET ${t})
    add_dependencies(${t} kva)
  endif()
endforeach()
# The tree's load test reads the database file itself.
if(TARGET agent_KvaTreeLoadTest)
  find_package(SQLite3 REQUIRED)
  target_link_libraries(agent_KvaTreeLoadTest PRIVATE SQLite::SQLite3)
endif()
