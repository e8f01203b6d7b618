# The script library's call stack is read through the engine library as it is built.
kiv_test_target(t rtl_core_servertask_ScriptLibraryTest)
if(t AND TARGET velmora)
  add_dependencies(${t} velmora)
endif()
