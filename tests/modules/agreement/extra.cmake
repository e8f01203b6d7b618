# The settings' suite against kva reads kva's agreement demo through the real network library.
kiv_test_target(t modules_agreement_model_md_agreementKvaTest)
if(t)
  add_dependencies(${t} kivnet kva)
endif()
