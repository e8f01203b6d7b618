# The login settings' tests look at the settings files themselves and write the machine-wide one.
foreach(t kiv_LoginTest kiv_LoginFrmTest kiv_LoginConnectTest)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE platform_registry)
  endif()
endforeach()

# The window tests drive the widgets and wait for them to be shown.
find_package(Qt6 REQUIRED COMPONENTS Test)
foreach(t kiv_LoginWaitFrmTest kiv_AskNewPasswordTest kiv_LoginFrmTest kiv_LoginConnectTest)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE Qt6::Test)
  endif()
endforeach()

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

# The node requests' test runs the real network library against kva.
if(TARGET kiv_NodeRequestsKvaTest)
  find_package(ZLIB REQUIRED)
  target_link_libraries(kiv_NodeRequestsKvaTest PRIVATE ZLIB::ZLIB)
  add_dependencies(kiv_NodeRequestsKvaTest kivnet kva)
  target_compile_definitions(kiv_NodeRequestsKvaTest PRIVATE KIV_NET_DIR="$<TARGET_FILE_DIR:kivnet>")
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

# The per-user configuration against kva through the real network library.
if(TARGET kiv_ConfigurationKvaTest)
  add_dependencies(kiv_ConfigurationKvaTest kivnet kva)
  target_compile_definitions(kiv_ConfigurationKvaTest PRIVATE KIV_NET_DIR="$<TARGET_FILE_DIR:kivnet>")
endif()
