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
# The connect procedure's test logs in to kva through the real network library.
if(TARGET kiv_LoginKvaTest)
  add_dependencies(kiv_LoginKvaTest kivnet kva)
  target_compile_definitions(kiv_LoginKvaTest PRIVATE KIV_NET_DIR="$<TARGET_FILE_DIR:kivnet>")
endif()
