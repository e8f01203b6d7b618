# The table sources' kva suite reads kva's demo through a datamodel.
kiv_test_target(t kivnet_datasources_table_TableDataSourceKvaTest)
if(t)
  add_dependencies(${t} kva)
endif()
# The commits through table sources go to kva's demo, whose database the suite reads.
kiv_test_target(t kivnet_datasources_table_TableDataSourceCommitKvaTest)
if(t)
  add_dependencies(${t} kva)
  find_package(SQLite3 REQUIRED)
  target_link_libraries(${t} PRIVATE SQLite::SQLite3)
endif()
# The directory sources read their records from kva's demo.
kiv_test_target(t kivnet_datasources_table_DirectoryDataSourceKvaTest)
if(t)
  add_dependencies(${t} kva)
endif()
# The resolvers read kva's demo through a datamodel.
kiv_test_target(t kivnet_datasources_table_RowResolversKvaTest)
if(t)
  add_dependencies(${t} kva)
endif()
# The flexible sources select kva's demo rows through a datamodel.
kiv_test_target(t kivnet_datasources_table_FlexibleDataSourceKvaTest)
if(t)
  add_dependencies(${t} kva)
endif()
# The links of a commit are read from the database of kva's demo.
kiv_test_target(t kivnet_datasources_table_RowLinkingKvaTest)
if(t)
  add_dependencies(${t} kva)
  find_package(SQLite3 REQUIRED)
  target_link_libraries(${t} PRIVATE SQLite::SQLite3)
endif()
# Row lists are passed between two datamodels over kva's demo.
kiv_test_target(t kivnet_datasources_table_RootDataSourceKvaTest)
if(t)
  add_dependencies(${t} kva)
endif()
# The directory lookups read kva's demo through a datamodel.
kiv_test_target(t kivnet_datasources_table_DirecoryRowLookupKvaTest)
if(t)
  add_dependencies(${t} kva)
endif()
