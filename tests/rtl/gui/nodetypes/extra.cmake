# The node-type grid's test drives it with synthetic key and mouse events and gives it an image
# list of the platform layer.
find_package(Qt6 REQUIRED COMPONENTS Test)
kiv_test_target(t rtl_gui_nodetypes_NodeTypesGridTest)
if(t)
  target_link_libraries(${t} PRIVATE Qt6::Test platform_ui)
endif()
