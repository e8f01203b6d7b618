# The rows caches' kva suite starts kva and changes rows through the raw client of the kva tests.
kiv_test_target(t kivnet_caches_records_RowsCacheKvaTest)
if(t)
  add_dependencies(${t} kva)
  target_link_libraries(${t} PRIVATE agent_core)
endif()
# The data links lookup reads kva's demo through rows caches.
kiv_test_target(t kivnet_caches_records_DataLinksLookupKvaTest)
if(t)
  add_dependencies(${t} kva)
endif()
# The row lookups read kva's demo through a datamodel and through a cache of their own.
kiv_test_target(t kivnet_caches_records_RowLookupsKvaTest)
if(t)
  add_dependencies(${t} kva)
endif()
