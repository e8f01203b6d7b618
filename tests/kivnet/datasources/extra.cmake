# The resolvers read kva's demo through a datamodel.
kiv_test_target(t kivnet_datasources_RowResolversKvaTest)
if(t)
  add_dependencies(${t} kva)
endif()
