# The column filter's suite draws the conditions from an image list of its own.
kiv_test_target(t rtl_inspect_rq_filterTest)
if(t)
  target_link_libraries(${t} PRIVATE platform_ui)
endif()
