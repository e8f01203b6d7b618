# Creating the agreement tables runs the program's kernel (its tree, node storage and table
# writers) over kva's agreement demo.
kiv_test_target(t modules_agreement_design_ag_tabKvaTest)
if(t)
  target_link_libraries(${t} PRIVATE kiv_core)
  add_dependencies(${t} kivnet kva)
endif()
# The schema's golden contents are written by kva's tests' writer of the agreement tables' layout.
kiv_test_target(t modules_agreement_design_ag_tabTest)
if(t)
  target_link_libraries(${t} PRIVATE agent_core)
endif()
