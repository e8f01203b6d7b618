# The login settings' tests look at the settings files themselves and write the machine-wide one.
foreach(s kiv_login_LoginTest kiv_login_LoginFrmTest kiv_login_LoginConnectTest kiv_login_LoginKvaTest)
  kiv_test_target(t ${s})
  if(t)
    target_link_libraries(${t} PRIVATE platform_registry)
  endif()
endforeach()

# The window tests drive the widgets and wait for them to be shown.
find_package(Qt6 REQUIRED COMPONENTS Test)
foreach(s kiv_images_ImgViewerTest kiv_login_LoginWaitFrmTest kiv_login_AskNewPasswordTest kiv_login_LoginFrmTest kiv_login_LoginConnectTest kiv_login_LoginKvaTest
          kiv_mainwindow_window_ColorDropDownKvaTest kiv_mainwindow_messenger_MessengerFormTest
          kiv_mainwindow_messenger_MessengerKvaTest)
  kiv_test_target(t ${s})
  if(t)
    target_link_libraries(${t} PRIVATE Qt6::Test)
  endif()
endforeach()

# The suites that run the real network library against kva: the node requests, the tree frame,
# the metabase module's node service, the connect procedure's login, the per-user configuration,
# the password rules of a kva database, the module against a kva announcing an old server
# version (one connection per process, so a program of its own), the tree window and browser, the
# notify window as the library's wait handler, the batch run with its watchdog and the messenger
# between clients.
foreach(s kiv_tree_nodes_NodeRequestsKvaTest kiv_tree_frame_TreeFrameKvaTest kiv_tree_frame_TreeOpenKvaTest kiv_tree_TreeModuleKvaTest kiv_login_LoginKvaTest
          kiv_tree_find_FindInTreeKvaTest kiv_tree_find_FindInTreeFrameKvaTest
          kiv_mainwindow_window_ConfigurationKvaTest kiv_mainwindow_window_AddedUserKvaTest kiv_login_PasswordRulesKvaTest
          kiv_tree_TreeModuleOldServerKvaTest kiv_tree_window_TreeFormKvaTest kiv_tree_frame_TreeImagesKvaTest kiv_tree_dialogs_NodePropsKvaTest
          kiv_tree_dialogs_NodePropsCloseKvaTest kiv_kernel_ConstantsKvaTest kiv_tree_frame_TreeFilterKvaTest
          kiv_kernel_sys_log_frmKvaTest kiv_update_RenewalKvaTest kiv_kernel_WaitFormKvaTest
          kiv_startup_KivBatchKvaTest kiv_mainwindow_window_ColorDropDownKvaTest kiv_login_UpdateClientKvaTest
          kiv_login_UpdateWindowKvaTest kiv_kernel_UserContentKvaTest kiv_kernel_AutosaveAssistantKvaTest
          kiv_startup_DebugActionsKvaTest kiv_startup_ZnLauncherKvaTest kiv_mainwindow_notifications_NotifyViewKvaTest
          kiv_mainwindow_messenger_MessengerKvaTest kiv_tree_components_MessageComponentKvaTest
          kiv_tree_components_MetatreeControlKvaTest kiv_mainwindow_help_AboutFormKvaTest kiv_mainwindow_window_StatusBarKvaTest
          kiv_mainwindow_window_AgentIconKvaTest kiv_kernel_StandInComponentsKvaTest)
  kiv_test_target(t ${s})
  if(t)
    add_dependencies(${t} kivnet kva)
  endif()
endforeach()
# Some of them read wire bytes, kva's code or its database directly.
kiv_test_target(t kiv_tree_nodes_NodeRequestsKvaTest)
if(t)
  find_package(ZLIB REQUIRED)
  target_link_libraries(${t} PRIVATE ZLIB::ZLIB)
endif()
kiv_test_target(t kiv_tree_TreeModuleKvaTest)
if(t)
  find_package(ZLIB REQUIRED)
  target_link_libraries(${t} PRIVATE ZLIB::ZLIB agent_core)
endif()
# The messenger's suite changes a user's account through kva's raw client; so do the suites of the
# node properties, the quick-access panel, the control sums and the operations between two
# databases.
foreach(s kiv_mainwindow_messenger_MessengerKvaTest kiv_tree_dialogs_NodePropsKvaTest kiv_tree_dialogs_NodePropsCloseKvaTest
          kiv_tree_frame_QuickAccessKvaTest kiv_tree_diagnostics_TableReportsKvaTest
          kiv_tree_operations_TreeOperationsTwoDatabasesTest)
  kiv_test_target(t ${s})
  if(t)
    target_link_libraries(${t} PRIVATE agent_core)
  endif()
endforeach()
# The node properties' suite reads the images kva stores from its database.
kiv_test_target(t kiv_tree_dialogs_NodePropsKvaTest)
if(t)
  find_package(SQLite3 REQUIRED)
  target_link_libraries(${t} PRIVATE SQLite::SQLite3)
endif()
# The request inspector's node details through the metabase module against kva.
kiv_test_target(t kiv_tree_TreeModuleInspectorKvaTest)
if(t)
  add_dependencies(${t} kivnet kva)
endif()
kiv_test_target(t kiv_tree_TreeModuleOldServerKvaTest)
if(t)
  find_package(SQLite3 REQUIRED)
  target_link_libraries(${t} PRIVATE SQLite::SQLite3)
endif()
# The external-application node's runs are read back from kva's audit table.
kiv_test_target(t kiv_tree_components_ExternalAppNodeKvaTest)
if(t)
  find_package(SQLite3 REQUIRED)
  target_link_libraries(${t} PRIVATE SQLite::SQLite3)
endif()

# The batch start and the dump signal run the program itself against kva.
foreach(s kiv_KivBatchStartTest kiv_KivDumpSignalTest kiv_KivSelfUpdateTest)
  kiv_test_target(t ${s})
  if(t)
    add_dependencies(${t} kiv kva)
  endif()
endforeach()

# The program's end runs its main block, logged in to kva, in a process of its own.
kiv_test_target(t kiv_KivExitKvaTest)
if(t)
  add_dependencies(${t} kivnet kva)
endif()

# The next build of the program: the same code with the following release, which the self-update
# test offers to the program and restarts into.
add_executable(kiv_next_version ${PROJECT_SOURCE_DIR}/client/kiv/kiv.cpp ${PROJECT_SOURCE_DIR}/client/kiv/login/ClientVersion.cpp)
target_compile_definitions(kiv_next_version PRIVATE KIV_CLIENT_VERSION_RELEASE=1206)
target_link_libraries(kiv_next_version PRIVATE kiv_core kiv_warnings)
set_target_properties(kiv_next_version PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/next)
kiv_test_target(t kiv_KivSelfUpdateTest)
if(t)
  add_dependencies(${t} kiv_next_version)
endif()

# The module table loads the runtime library's test modules from a Modules folder of its own.
kiv_test_target(t kiv_kernel_KernelModulesTest)
if(t)
  add_dependencies(${t} test_module_good test_module_oldmajor test_module_noexport)
endif()
# The tree frame's tests drive the frame with synthetic keys and drops, the node dialogs' tests
# click their buttons.
foreach(s kiv_tree_frame_TreeFrameTest kiv_tree_frame_TreeFilterKvaTest kiv_tree_dialogs_CreateSLFrmTest
          kiv_tree_dialogs_CreateNodeDialogTest)
  kiv_test_target(t ${s})
  if(t)
    target_link_libraries(${t} PRIVATE Qt6::Test)
  endif()
endforeach()

# scripts/run as a new user meets it, under a virtual X server (skipped without one).
add_test(NAME kiv_RunScriptXvfb
  COMMAND ${PROJECT_SOURCE_DIR}/tests/run/run-under-xvfb.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(kiv_RunScriptXvfb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600 RUN_SERIAL TRUE)

# The control sums and children info against kva recompute the digests from the database file.
kiv_test_target(t kiv_tree_diagnostics_TableReportsKvaTest)
if(t)
  add_dependencies(${t} kivnet kva)
  find_package(SQLite3 REQUIRED)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  target_link_libraries(${t} PRIVATE SQLite::SQLite3 OpenSSL::Crypto)
endif()
# The image picker's window, the login and new-password dialogs and the connecting window are checked again at a device
# pixel ratio of 1.5.
foreach(s kiv_images_ImgViewerTest kiv_login_AskNewPasswordTest kiv_login_LoginWaitFrmTest kiv_login_LoginFrmTest)
  kiv_test_target(t ${s})
  if(t)
    add_test(NAME ${s}.LayoutAtScale1.5 COMMAND ${t} --gtest_filter=*Layout*)
    set_tests_properties(${s}.LayoutAtScale1.5 PROPERTIES ENVIRONMENT "QT_SCALE_FACTOR=1.5;QT_QPA_PLATFORM=offscreen")
  endif()
endforeach()

# A launched client: the program itself started against kva with the password through the pipe.
kiv_test_target(t kiv_update_LaunchedClientKvaTest)
if(t)
  add_dependencies(${t} kiv kva)
endif()

# The self-update's tests sign their archives with an Ed25519 key of the run.
foreach(s kiv_login_update_versionTest kiv_login_UpdateClientKvaTest kiv_login_AutoUpdateFormTest kiv_login_UpdateWindowKvaTest
          kiv_KivSelfUpdateTest)
  kiv_test_target(t ${s})
  if(t)
    find_package(OpenSSL REQUIRED COMPONENTS Crypto)
    target_link_libraries(${t} PRIVATE OpenSSL::Crypto)
  endif()
endforeach()

# The automation object is served on a private session bus that its tests start.
kiv_test_target(t kiv_startup_KivAutoTest)
if(t)
  find_package(Qt6 REQUIRED COMPONENTS DBus)
  target_link_libraries(${t} PRIVATE Qt6::DBus)
endif()
# The program as automation server, called over a private session bus.
kiv_test_target(t kiv_KivAutomationTest)
if(t)
  find_package(Qt6 REQUIRED COMPONENTS DBus)
  target_link_libraries(${t} PRIVATE Qt6::DBus)
endif()
