# The hyperlinks' suite against kva reads nodes through the metabase module's tree service over the
# real network library.
kiv_test_target(t modules_pagora_model_DocumentLinksKvaTest)
if(t)
  target_link_libraries(${t} PRIVATE kiv_core)
  add_dependencies(${t} kivnet kva)
endif()
# The picture suite gives the signatures image lists of the platform layer; the picture-node suite
# runs the metabase module's tree service over the real network library against kva.
kiv_test_target(t modules_pagora_model_PictureItemsTest)
if(t)
  target_link_libraries(${t} PRIVATE platform_ui)
endif()
kiv_test_target(t modules_pagora_model_PictureNodeKvaTest)
if(t)
  target_link_libraries(${t} PRIVATE kiv_core)
  add_dependencies(${t} kivnet kva)
endif()
# The script documents' suite runs real scripts through the engine library as it is built.
kiv_test_target(t modules_pagora_model_DocScriptTest)
if(t AND TARGET velmora)
  add_dependencies(${t} velmora)
endif()
