# The button test hands the button an image list of the platform layer.
kiv_test_target(t rtl_gui_buttons_ButtonsKxTest)
if(t)
  target_link_libraries(${t} PRIVATE platform_ui)
endif()

# The input tests drive the widgets with synthetic key and mouse events.
find_package(Qt6 REQUIRED COMPONENTS Test)
foreach(s rtl_gui_inputs_NumEditTest rtl_gui_grids_GridInputTest rtl_gui_grids_InplaceEditTest rtl_gui_designer_TopLevelDesignerFormTest rtl_gui_forms_ScreenTest
          rtl_gui_grids_PickListsTest rtl_gui_dropdowns_DropDownFormTest rtl_gui_dropdowns_InpDateTest rtl_gui_dropdowns_PeriodFormTest rtl_gui_colors_ColorPickerTest)
  kiv_test_target(t ${s})
  if(t)
    target_link_libraries(${t} PRIVATE Qt6::Test)
  endif()
endforeach()
# The drop-down's loop is the platform layer's; the date and period dialogs' layouts are checked
# again at a device pixel ratio of 1.5.
kiv_test_target(t rtl_gui_dropdowns_DropDownFormTest)
if(t)
  target_link_libraries(${t} PRIVATE platform_ui)
endif()
foreach(s rtl_gui_dropdowns_InpDateTest rtl_gui_dropdowns_PeriodFormTest)
  kiv_test_target(t ${s})
  if(t)
    add_test(NAME ${s}.LayoutAtScale1.5 COMMAND ${t} --gtest_filter=*Layout*)
    set_tests_properties(${s}.LayoutAtScale1.5 PROPERTIES ENVIRONMENT "QT_SCALE_FACTOR=1.5;QT_QPA_PLATFORM=offscreen")
  endif()
endforeach()
# The tree grid test gives its nodes an image list of the platform layer.
kiv_test_target(t rtl_gui_trees_TreeGridTest)
if(t)
  target_link_libraries(${t} PRIVATE platform_ui)
endif()
# The designers' test against kva talks to it with the agent tests' raw client.
kiv_test_target(t rtl_gui_designer_TopLevelDesignerKvaTest)
if(t)
  target_link_libraries(${t} PRIVATE agent_core)
  add_dependencies(${t} kva)
endif()
# Showing a file in the file manager is tested against a service on a private session bus.
kiv_test_target(t rtl_gui_files_FileManagerTest)
if(t)
  find_package(Qt6 REQUIRED COMPONENTS DBus)
  target_link_libraries(${t} PRIVATE Qt6::DBus)
endif()
# The image units hand out image lists of the platform layer.
kiv_test_target(t rtl_gui_images_ImagesTest)
if(t)
  target_link_libraries(${t} PRIVATE platform_ui)
endif()
# The proxy list and the icon painters work over image lists of the platform layer.
kiv_test_target(t rtl_gui_images_ProxyImgListTest)
if(t)
  target_link_libraries(${t} PRIVATE platform_ui)
endif()
# The shared window lists and the docks are image lists of the platform layer; the windows of the
# shared furniture are checked again at a device pixel ratio of 1.5.
foreach(s rtl_gui_images_CommonImagesTest rtl_gui_docks_DkManagerTest)
  kiv_test_target(t ${s})
  if(t)
    target_link_libraries(${t} PRIVATE platform_ui)
  endif()
endforeach()
foreach(s rtl_gui_dialogs_ComboBoxDialogTest rtl_gui_find_find_panelTest)
  kiv_test_target(t ${s})
  if(t)
    target_link_libraries(${t} PRIVATE Qt6::Test)
    add_test(NAME ${s}.LayoutAtScale1.5 COMMAND ${t} --gtest_filter=*Layout*)
    set_tests_properties(${s}.LayoutAtScale1.5 PROPERTIES ENVIRONMENT "QT_SCALE_FACTOR=1.5;QT_QPA_PLATFORM=offscreen")
  endif()
endforeach()
# The drawing surface and the mini-HTML render draw the images of image lists of the platform layer.
foreach(s rtl_gui_drawing_canvas2dTest rtl_gui_drawing_html_renderTest)
  kiv_test_target(t ${s})
  if(t)
    target_link_libraries(${t} PRIVATE platform_ui)
  endif()
endforeach()
# The filters and list grids are driven with synthetic keys and clicks; the list grid draws images
# of image lists of the platform layer.
foreach(s rtl_gui_find_FilterPanelTest rtl_gui_trees_TreeGridSmartTest rtl_gui_grids_ZvGridTest rtl_gui_grids_SmartGridTest)
  kiv_test_target(t ${s})
  if(t)
    target_link_libraries(${t} PRIVATE Qt6::Test platform_ui)
  endif()
endforeach()

# The common dialogs are driven with synthetic keys; their layouts are checked again at a device
# pixel ratio of 1.5.
foreach(s rtl_gui_find_FindReplaceDlgFormTest rtl_gui_files_FolderDialogsTest rtl_gui_files_MultiFolderFileDialogTest)
  kiv_test_target(t ${s})
  if(t)
    target_link_libraries(${t} PRIVATE Qt6::Test platform_ui)
    add_test(NAME ${s}.LayoutAtScale1.5 COMMAND ${t} --gtest_filter=*Layout*)
    set_tests_properties(${s}.LayoutAtScale1.5 PROPERTIES ENVIRONMENT "QT_SCALE_FACTOR=1.5;QT_QPA_PLATFORM=offscreen")
  endif()
endforeach()
# The multi-folder dialog's rows draw from an image list of the platform layer.
kiv_test_target(t rtl_gui_files_MultiFolderFileDialogTypesTest)
if(t)
  target_link_libraries(${t} PRIVATE platform_ui)
endif()

# The field selectors' test against kva describes its tables by the real network library.
kiv_test_target(t rtl_gui_fields_fieldsel_frameKvaTest)
if(t)
  add_dependencies(${t} kivnet kva)
endif()
# The colour drop-down is driven with synthetic keys and clicks; the kernel hands it an image list of
# the platform layer.
kiv_test_target(t rtl_gui_colors_KivcolorpickerTest)
if(t)
  target_link_libraries(${t} PRIVATE Qt6::Test platform_ui)
endif()

# The tracking loops draw on the platform layer's overlay, which the test looks for.
kiv_test_target(t rtl_gui_mouse_DragUtilsTest)
if(t)
  target_link_libraries(${t} PRIVATE platform_ui)
endif()

# The splitter's drags run the tracking loops, which draw on the platform layer's overlay.
kiv_test_target(t rtl_gui_docks_SplitterTest)
if(t)
  target_link_libraries(${t} PRIVATE platform_ui)
endif()

# The designers' spell check runs over a test-only checker over Hunspell with a dictionary of the
# fixtures, and is driven with synthetic keys and clicks.
kiv_test_target(t rtl_gui_designer_DesignerSpellCheckTest)
if(t)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(HUNSPELL REQUIRED IMPORTED_TARGET hunspell)
  target_link_libraries(${t} PRIVATE Qt6::Test PkgConfig::HUNSPELL)
endif()
# The bug report's road runs against kva through the real network library.
kiv_test_target(t rtl_gui_forms_BugReporterKvaTest)
if(t)
  add_dependencies(${t} kivnet kva)
endif()
