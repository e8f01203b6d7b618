# The inspector's pick lists draw from an image list of the suite's own.
kiv_test_target(t rtl_standins_ObjectInspectorTest)
if(t)
  target_link_libraries(${t} PRIVATE platform_ui)
endif()
# The stand-ins' tests against kva run the real network library; the table metadata's makes its
# tables with the agent tests' raw client.
foreach(s rtl_standins_TableMetadataKvaTest rtl_standins_DatamodelKvaTest rtl_standins_AvaluableValuesKvaTest)
  kiv_test_target(t ${s})
  if(t)
    add_dependencies(${t} kivnet kva)
  endif()
endforeach()
foreach(s rtl_standins_TableMetadataKvaTest rtl_standins_DatamodelKvaTest)
  kiv_test_target(t ${s})
  if(t)
    target_link_libraries(${t} PRIVATE agent_core)
  endif()
endforeach()
# The "database" stand-ins' suite against kva reads kva's own statement texts with the agent tests'
# tree client.
kiv_test_target(t rtl_standins_SqlConsoleKvaTest)
if(t)
  add_dependencies(${t} kivnet kva)
  target_link_libraries(${t} PRIVATE agent_core)
endif()
# The script editor's typing is driven by key clicks.
find_package(Qt6 REQUIRED COMPONENTS Test)
kiv_test_target(t rtl_standins_ScriptManagerTest)
if(t)
  target_link_libraries(${t} PRIVATE Qt6::Test)
endif()
