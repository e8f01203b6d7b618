# The editor's suites draw through image lists of their own.
foreach(suite rtl_core_expr_ExpEditorTypesTest rtl_core_expr_ExpEditorControlTest rtl_core_expr_UniParserTest
              rtl_core_expr_ExpEditorValueEditsTest rtl_core_expr_ExpEditorPropEditorsTest
              rtl_core_expr_ExpEditorArgTreeTest rtl_core_expr_ExpEditorArgTuningFormTest
              rtl_core_expr_DataFilterEditorTest rtl_core_expr_ExpEditorFormTest
              rtl_core_expr_ExpEditorInspectedTest rtl_core_expr_MultiPrmTest)
  kiv_test_target(t ${suite})
  if(t)
    target_link_libraries(${t} PRIVATE platform_ui)
  endif()
endforeach()
# The control's keys and mouse go through QTest.
find_package(Qt6 REQUIRED COMPONENTS Test)
foreach(suite rtl_core_expr_ExpEditorControlTest rtl_core_expr_ExpEditorValueEditsTest rtl_core_expr_ExpEditorFormTest
              rtl_core_expr_MultiPrmTest)
  kiv_test_target(t ${suite})
  if(t)
    target_link_libraries(${t} PRIVATE Qt6::Test)
  endif()
endforeach()
# The saved filters' suite (which also reads kva's database file) and the value list's run the real
# network library against kva.
kiv_test_target(t rtl_core_expr_data_filter_exprKvaTest)
if(t)
  find_package(SQLite3 REQUIRED)
  add_dependencies(${t} kivnet kva)
  target_link_libraries(${t} PRIVATE SQLite::SQLite3)
endif()
