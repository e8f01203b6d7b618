# The picture suite gives the signatures image lists of the platform layer.
kiv_test_target(t modules_pagora_model_PictureItemsTest)
if(t)
  target_link_libraries(${t} PRIVATE platform_ui)
endif()
