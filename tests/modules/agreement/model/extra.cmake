# The route's suite against kva reads the demo's route tables through the real network library,
# with the program's "datamodel" and "table_metadata" stand-ins and the agent tests' raw client.
kiv_test_target(t modules_agreement_model_ag_routeKvaTest)
if(t)
  add_dependencies(${t} kivnet kva)
  target_link_libraries(${t} PRIVATE agent_core)
endif()
# The subjects' suite against kva writes and reads the demo's subjects and audit tables through the
# real network library, and reads the audit rows back from kva's database file.
kiv_test_target(t modules_agreement_model_ag_subjectsKvaTest)
if(t)
  add_dependencies(${t} kivnet kva)
  target_link_libraries(${t} PRIVATE agent_core)
endif()
# The history's suite against kva writes and reads the demo's history table and its formatted
# comments through the real network library.
kiv_test_target(t modules_agreement_model_ag_historyKvaTest)
if(t)
  add_dependencies(${t} kivnet kva)
  target_link_libraries(${t} PRIVATE agent_core)
endif()
