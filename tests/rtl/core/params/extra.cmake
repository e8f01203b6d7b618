# The parameters' tests against kva run the real network library.
set(kva_targets)
foreach(source rtl_core_params_ParamStoreKvaTest rtl_core_params_DistinctValuesKvaTest
               rtl_core_params_RefFieldValuesKvaTest)
  kiv_test_target(t ${source})
  if(t AND NOT t IN_LIST kva_targets)
    list(APPEND kva_targets ${t})
    add_dependencies(${t} kivnet kva)
  endif()
endforeach()
