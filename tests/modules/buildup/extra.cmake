# The settings' suite against kva reads the demo node through the program's kernel and the
# metabase module's tree service over the real network library (the data tables' suite, in the same
# program, reads the demo's tables so).
kiv_test_target(t modules_buildup_Bp_TypesParametersKvaTest)
if(t)
  target_link_libraries(${t} PRIVATE kiv_core)
  add_dependencies(${t} kivnet kva)
endif()
# The module object's suite against kva runs the program's kernel, which loads the built library
# from the program's Modules folder (building the program builds the library and copies the ini).
kiv_test_target(t modules_buildup_BuildUpModuleKvaTest)
if(t)
  target_link_libraries(${t} PRIVATE kiv_core)
  add_dependencies(${t} kiv kivnet kva)
endif()

# The result grid's and the form dialog's suites press keys and click the mouse.
find_package(Qt6 REQUIRED COMPONENTS Test)
foreach(s modules_buildup_Bp_GridTest modules_buildup_Bp_SelectFormTest)
  kiv_test_target(t ${s})
  if(t)
    target_link_libraries(${t} PRIVATE Qt6::Test)
  endif()
endforeach()
