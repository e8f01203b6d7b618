# The button test hands the button an image list of the platform layer.
if(TARGET rtl_gui_ButtonsKxTest)
  target_link_libraries(rtl_gui_ButtonsKxTest PRIVATE platform_ui)
endif()

# The input tests drive the widgets with synthetic key and mouse events.
find_package(Qt6 REQUIRED COMPONENTS Test)
foreach(t rtl_gui_NumEditTest rtl_gui_GridInputTest rtl_gui_InplaceEditTest rtl_gui_TopLevelDesignerFormTest rtl_gui_ScreenTest)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE Qt6::Test)
  endif()
endforeach()
# The tree grid test gives its nodes an image list of the platform layer.
if(TARGET rtl_gui_TreeGridTest)
  target_link_libraries(rtl_gui_TreeGridTest PRIVATE platform_ui)
endif()
# The designers' test against kva talks to it with the agent tests' raw client.
if(TARGET rtl_gui_TopLevelDesignerKvaTest)
  target_link_libraries(rtl_gui_TopLevelDesignerKvaTest PRIVATE agent_core)
  add_dependencies(rtl_gui_TopLevelDesignerKvaTest kva)
endif()
