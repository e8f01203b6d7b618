# The style library's suite against kva reads the demo's library through the metabase module's
# tree service over the real network library.
kiv_test_target(t modules_pagora_style_StyleLibraryKvaTest)
if(t)
  target_link_libraries(${t} PRIVATE kiv_core)
  add_dependencies(${t} kivnet kva)
endif()
