# The designer window's suite against kva runs the metabase module's tree service over the real
# network library.
kiv_test_target(t modules_pagora_windows_DesignerKvaTest)
if(t)
  target_link_libraries(${t} PRIVATE kiv_core)
  add_dependencies(${t} kivnet kva)
endif()
