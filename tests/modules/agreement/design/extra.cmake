# Creating the agreement tables runs the program's kernel (its tree, node storage and table
# writers) over kva's agreement demo.
kiv_test_target(t modules_agreement_design_ag_tabKvaTest)
if(t)
  target_link_libraries(${t} PRIVATE kiv_core)
  add_dependencies(${t} kivnet kva)
endif()
