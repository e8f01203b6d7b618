# The script library's suites run real scripts through the engine library as it is built.
kiv_test_target(t modules_pagora_adapters_sl_documentsTest)
if(t AND TARGET velmora)
  add_dependencies(${t} velmora)
endif()
