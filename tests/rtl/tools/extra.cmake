# The binding's test loads the real network library, and stand-ins that lack some of its exports,
# each built as libkivnet.so in a folder of its own.
kiv_test_target(t rtl_tools_network_kivnetTest)
if(t AND TARGET kivnet)
  set(stand_ins noexports:KIVNET_NO_EXPORTS nosession:KIVNET_NO_SESSION full:KIVNET_FULL)
  foreach(entry IN LISTS stand_ins)
    string(REPLACE ":" ";" parts ${entry})
    list(GET parts 0 variant)
    list(GET parts 1 define)
    add_library(kivnet_standin_${variant} MODULE ${CMAKE_CURRENT_LIST_DIR}/kivnetStandIn.cc)
    target_compile_definitions(kivnet_standin_${variant} PRIVATE ${define})
    target_include_directories(kivnet_standin_${variant} PRIVATE ${PROJECT_SOURCE_DIR}/client)
    target_link_libraries(kivnet_standin_${variant} PRIVATE kiv_warnings)
    set_target_properties(kivnet_standin_${variant} PROPERTIES
      CXX_VISIBILITY_PRESET hidden OUTPUT_NAME kivnet PREFIX lib
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/kivnet_standin/${variant})
    add_dependencies(${t} kivnet_standin_${variant})
  endforeach()
  add_dependencies(${t} kivnet)
endif()

# The module the binding loads exports its three entry points and nothing else of the library.
if(TARGET kivnet)
  add_test(NAME KivnetModule.ExportsOnlyTheEntryPoints
           COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DMODULE=$<TARGET_FILE:kivnet>
                   -P ${CMAKE_CURRENT_LIST_DIR}/kivnetExportsCheck.cmake)
endif()

# The binding's test runs the real library against kva.
kiv_test_target(t rtl_tools_network_kivnetTest)
if(t AND TARGET kva)
  add_dependencies(${t} kva)
endif()

# The suites that look at allocations (the string builders' counts the chunks its appends
# allocate) take the one counting operator new of the test support.
foreach(s rtl_tools_streams_TaggedIOTest rtl_tools_errors_SysLogTest rtl_tools_streams_StringBuilderTest)
  kiv_test_target(t ${s})
  if(t)
    target_sources(${t} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../support/CountingAllocations.cpp)
  endif()
endforeach()
# The stack dumps' test places a frame by the lines of its own routines, as the build's
# optimisation lays them out (its throwing helper inlined into the routine that pushed the frame).
kiv_test_target(t rtl_tools_errors_BugsTest)
if(t)
  target_compile_options(${t} PRIVATE -O1)
endif()
# The clipboard test between two processes stands in for the desktop's clipboard manager with xcb.
kiv_test_target(t rtl_tools_clipboard_ClipboardXvfbTest)
if(t)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
  target_link_libraries(${t} PRIVATE PkgConfig::XCB)
endif()
# The error box's test drives it with synthetic mouse and key events.
kiv_test_target(t rtl_gui_forms_ErrorBoxTest)
if(t)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  target_link_libraries(${t} PRIVATE Qt6::Test)
endif()
# The two-screen report test waits for its window to be shown on the X server it starts.
kiv_test_target(t rtl_tools_errors_BugReportXvfbTest)
if(t)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  target_link_libraries(${t} PRIVATE Qt6::Test)
endif()

# The common classes' test gives its checkable nodes an image list of the platform layer.
kiv_test_target(t rtl_gui_trees_CommonClassesTest)
if(t)
  target_link_libraries(${t} PRIVATE platform_ui)
endif()
# Its test against kva talks to it with the agent tests' raw client.
kiv_test_target(t rtl_gui_trees_CommonClassesKvaTest)
if(t)
  target_link_libraries(${t} PRIVATE agent_core)
  add_dependencies(${t} kva)
endif()

# The blob-file transfers run the real network library against kva.
kiv_test_target(t rtl_gui_files_BlobFileIOKvaTest)
if(t AND TARGET kivnet AND TARGET kva)
  add_dependencies(${t} kivnet kva)
endif()
