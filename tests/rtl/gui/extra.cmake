# The button test hands the button an image list of the platform layer.
if(TARGET rtl_gui_ButtonsKxTest)
  target_link_libraries(rtl_gui_ButtonsKxTest PRIVATE platform_ui)
endif()
