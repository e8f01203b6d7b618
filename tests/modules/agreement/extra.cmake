# The settings' suite against kva reads kva's agreement demo through the real network library.
kiv_test_target(t modules_agreement_model_md_agreementKvaTest)
if(t)
  add_dependencies(${t} kivnet kva)
endif()
# The module object's suite against kva runs the program's kernel, which loads the built library
# from the program's Modules folder (building the program builds the library and copies the ini).
kiv_test_target(t modules_agreement_AgreementModuleKvaTest)
if(t)
  target_link_libraries(${t} PRIVATE kiv_core)
  add_dependencies(${t} kiv kivnet kva)
endif()
