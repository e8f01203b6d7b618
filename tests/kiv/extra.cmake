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
