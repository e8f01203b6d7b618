# The view's test watches its signals with Qt's signal spy.
find_package(Qt6 REQUIRED COMPONENTS Test)
kiv_test_target(t modules_pagora_rtview_RtViewTest)
if(t)
  target_link_libraries(${t} PRIVATE Qt6::Test)
endif()
