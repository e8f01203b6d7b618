# The hyperlinks' suite against kva reads nodes through the program's metadata tree.
kiv_test_target(t modules_pagora_model_DocumentLinksKvaTest)
if(t)
  target_link_libraries(${t} PRIVATE kiv_core)
endif()
