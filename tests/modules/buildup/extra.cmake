# The suites against kva read the demo through the program's kernel and the metabase module's tree
# service over the real network library (the settings', the calculator's, the providers' and the
# viewer's, the juxtaposition dialog's over the demo result table and the setup objects' inspector
# over the demo settings, the wizard's; the other suites of a room's program share its link).
foreach(s modules_buildup_settings_Bp_TypesParametersKvaTest modules_buildup_calc_Bp_CalcKvaTest
          modules_buildup_viewer_Bp_ViewerKvaTest modules_buildup_design_bp_juxtaposeKvaTest
          modules_buildup_design_Bp_parameters_pageInspectorKvaTest
          modules_buildup_design_bp_tables_forms_create_wizardKvaTest)
  kiv_test_target(t ${s})
  if(t)
    target_link_libraries(${t} PRIVATE kiv_core)
    add_dependencies(${t} kivnet kva)
  endif()
endforeach()
# The module object's suite against kva runs the program's kernel, which loads the built library
# from the program's Modules folder (building the program builds the library and copies the ini).
kiv_test_target(t modules_buildup_BuildUpModuleKvaTest)
if(t)
  target_link_libraries(${t} PRIVATE kiv_core)
  add_dependencies(${t} kiv kivnet kva)
endif()

# The result grid's, the form dialog's and the form editor's suites press keys and click the mouse.
find_package(Qt6 REQUIRED COMPONENTS Test)
foreach(s modules_buildup_viewer_Bp_GridTest modules_buildup_viewer_Bp_SelectFormTest
          modules_buildup_design_Bp_pe_bp_form_idTest modules_buildup_design_bp_juxtaposeKvaTest)
  kiv_test_target(t ${s})
  if(t)
    target_link_libraries(${t} PRIVATE Qt6::Test)
  endif()
endforeach()

# The designer window's suite against kva opens it through the library the program's kernel loads,
# and presses its keys.
kiv_test_target(t modules_buildup_design_Bp_parameters_formKvaTest)
if(t)
  target_link_libraries(${t} PRIVATE kiv_core Qt6::Test)
  add_dependencies(${t} kiv kivnet kva)
endif()

# The parameters page's suite against kva opens the demo node through the program's kernel.
kiv_test_target(t modules_buildup_design_Bp_parameters_pageKvaTest)
if(t)
  target_link_libraries(${t} PRIVATE kiv_core)
  add_dependencies(${t} kivnet kva)
endif()
