# The inspector's pick lists draw from an image list of the suite's own.
kiv_test_target(t rtl_standins_ObjectInspectorTest)
if(t)
  target_link_libraries(${t} PRIVATE platform_ui)
endif()
