# The stored parameters' test against kva runs the real network library.
kiv_test_target(t rtl_core_params_ParamStoreKvaTest)
if(t)
  add_dependencies(${t} kivnet kva)
  target_compile_definitions(${t} PRIVATE KIV_NET_DIR="$<TARGET_FILE_DIR:kivnet>")
endif()
