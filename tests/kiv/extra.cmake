# The login settings' tests look at the settings files themselves and write the machine-wide one.
foreach(t kiv_LoginTest kiv_LoginFrmTest kiv_LoginConnectTest kiv_LoginKvaTest)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE platform_registry)
  endif()
endforeach()

# The window tests drive the widgets and wait for them to be shown.
find_package(Qt6 REQUIRED COMPONENTS Test)
foreach(t kiv_LoginWaitFrmTest kiv_AskNewPasswordTest kiv_LoginFrmTest kiv_LoginConnectTest kiv_LoginKvaTest)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE Qt6::Test)
  endif()
endforeach()
# The node requests' test runs the real network library against kva.
if(TARGET kiv_NodeRequestsKvaTest)
  find_package(ZLIB REQUIRED)
  target_link_libraries(kiv_NodeRequestsKvaTest PRIVATE ZLIB::ZLIB)
  add_dependencies(kiv_NodeRequestsKvaTest kivnet kva)
  target_compile_definitions(kiv_NodeRequestsKvaTest PRIVATE KIV_NET_DIR="$<TARGET_FILE_DIR:kivnet>")
endif()

# The batch start runs the program itself against kva.
if(TARGET kiv_KivBatchStartTest)
  add_dependencies(kiv_KivBatchStartTest kiv kva)
endif()

# The module table loads the runtime library's test modules from a Modules folder of its own.
if(TARGET kiv_KernelModulesTest)
  add_dependencies(kiv_KernelModulesTest test_module_good test_module_oldmajor test_module_noexport)
  target_compile_definitions(kiv_KernelModulesTest PRIVATE
    KIV_TEST_MODULE_DIR="${CMAKE_BINARY_DIR}/tests/test_modules")
endif()
# The tree frame's test drives the frame with synthetic keys and drops.
if(TARGET kiv_TreeFrameTest)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  target_link_libraries(kiv_TreeFrameTest PRIVATE Qt6::Test)
endif()

# The tree frame against kva through the real network library.
if(TARGET kiv_TreeFrameKvaTest)
  add_dependencies(kiv_TreeFrameKvaTest kivnet kva)
  target_compile_definitions(kiv_TreeFrameKvaTest PRIVATE KIV_NET_DIR="$<TARGET_FILE_DIR:kivnet>")
endif()
# scripts/run as a new user meets it, under a virtual X server (skipped without one).
add_test(NAME kiv_RunScriptXvfb
  COMMAND ${PROJECT_SOURCE_DIR}/tests/run/run-under-xvfb.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(kiv_RunScriptXvfb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600 RUN_SERIAL TRUE)
# The metabase module's node service runs the real network library against kva.
if(TARGET kiv_TreeModuleKvaTest)
  find_package(ZLIB REQUIRED)
  target_link_libraries(kiv_TreeModuleKvaTest PRIVATE ZLIB::ZLIB agent_core)
  add_dependencies(kiv_TreeModuleKvaTest kivnet kva)
  target_compile_definitions(kiv_TreeModuleKvaTest PRIVATE KIV_NET_DIR="$<TARGET_FILE_DIR:kivnet>")
endif()

# The module's ini test also reads the program's default Modules folder.
if(TARGET kiv_TreeModuleIniTest)
  target_compile_definitions(kiv_TreeModuleIniTest PRIVATE KIV_DEFAULT_MODULES="${PROJECT_SOURCE_DIR}/client/kiv/Modules")
endif()
# The connect procedure's test logs in to kva through the real network library.
if(TARGET kiv_LoginKvaTest)
  add_dependencies(kiv_LoginKvaTest kivnet kva)
  target_compile_definitions(kiv_LoginKvaTest PRIVATE KIV_NET_DIR="$<TARGET_FILE_DIR:kivnet>")
endif()
# The per-user configuration against kva through the real network library.
foreach(t kiv_ConfigurationKvaTest kiv_AddedUserKvaTest)
  if(TARGET ${t})
    add_dependencies(${t} kivnet kva)
    target_compile_definitions(${t} PRIVATE KIV_NET_DIR="$<TARGET_FILE_DIR:kivnet>")
  endif()
endforeach()
# The password rules of a kva database read through the real network library.
if(TARGET kiv_PasswordRulesKvaTest)
  add_dependencies(kiv_PasswordRulesKvaTest kivnet kva)
  target_compile_definitions(kiv_PasswordRulesKvaTest PRIVATE KIV_NET_DIR="$<TARGET_FILE_DIR:kivnet>")
endif()
# The metabase module against a kva that announces an old server version (one connection per
# process, so a program of its own).
if(TARGET kiv_TreeModuleOldServerKvaTest)
  add_dependencies(kiv_TreeModuleOldServerKvaTest kivnet kva)
  find_package(SQLite3 REQUIRED)
  target_link_libraries(kiv_TreeModuleOldServerKvaTest PRIVATE SQLite::SQLite3)
  target_compile_definitions(kiv_TreeModuleOldServerKvaTest PRIVATE KIV_NET_DIR="$<TARGET_FILE_DIR:kivnet>")
endif()
# The tree window and the tree browser against kva through the real network library.
if(TARGET kiv_TreeFormKvaTest)
  add_dependencies(kiv_TreeFormKvaTest kivnet kva)
  target_compile_definitions(kiv_TreeFormKvaTest PRIVATE KIV_NET_DIR="$<TARGET_FILE_DIR:kivnet>")
endif()
