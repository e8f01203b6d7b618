# The table sources' kva suite reads kva's demo through a datamodel.
kiv_test_target(t kivnet_datasources_table_TableDataSourceKvaTest)
if(t)
  add_dependencies(${t} kva)
endif()
kiv_test_target(t kivnet_datasources_table_DirectoryDataSourceKvaTest)
if(t)
  add_dependencies(${t} kva)
endif()
