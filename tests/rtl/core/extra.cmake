# The module loading test opens module libraries built from one source in variants, each a
# separate shared library that links the runtime library as real modules do.
kiv_test_target(t rtl_core_modules_ModuleLibraryTest)
if(t)
  set(test_modules good:KIV_MODULE_GOOD oldmajor:KIV_MODULE_OLD_MAJOR nomodule:KIV_MODULE_NO_MODULE
                   noexport:KIV_MODULE_NO_EXPORT)
  foreach(entry IN LISTS test_modules)
    string(REPLACE ":" ";" parts ${entry})
    list(GET parts 0 variant)
    list(GET parts 1 define)
    add_library(test_module_${variant} MODULE ${CMAKE_CURRENT_LIST_DIR}/TestModule.cc)
    target_compile_definitions(test_module_${variant} PRIVATE ${define})
    target_link_libraries(test_module_${variant} PRIVATE kiv_warnings kivrtl)
    set_target_properties(test_module_${variant} PROPERTIES
      CXX_VISIBILITY_PRESET hidden
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/test_modules)
    add_dependencies(${t} test_module_${variant})
  endforeach()
endif()

# The table descriptions' test against kva runs the real network library.
kiv_test_target(t rtl_core_users_UsersTblKvaTest)
if(t)
  add_dependencies(${t} kivnet kva)
endif()
# The search information's test against kva names the nodes it makes with the agent tests' raw
# client.
kiv_test_target(t rtl_core_nodes_query_typesKvaTest)
if(t)
  target_link_libraries(${t} PRIVATE agent_core)
  add_dependencies(${t} kivnet kva)
endif()
# The memory limit's test against kva makes its nodes with the agent tests' raw client.
kiv_test_target(t rtl_core_modules_ServerSideModulesKvaTest)
if(t)
  target_link_libraries(${t} PRIVATE agent_core)
  add_dependencies(${t} kivnet kva)
endif()
# The users model's test against kva runs the real network library.
kiv_test_target(t rtl_core_users_UsersKvaTest)
if(t)
  add_dependencies(${t} kivnet kva)
endif()
