# The script library's suites run real scripts through the engine library as it is built.
kiv_test_target(t modules_pagora_adapters_sl_documentsTest)
if(t AND TARGET velmora)
  add_dependencies(${t} velmora)
endif()
# The suite against kva stores through the metabase module's tree service over the real network
# library, and runs its scripts through the engine library.
kiv_test_target(t modules_pagora_adapters_DocumentsKvaTest)
if(t)
  target_link_libraries(${t} PRIVATE kiv_core)
  add_dependencies(${t} kivnet kva)
  if(TARGET velmora)
    add_dependencies(${t} velmora)
  endif()
endif()
