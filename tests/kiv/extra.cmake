# The login settings' test looks at the settings files themselves and writes the machine-wide one.
if(TARGET kiv_LoginTest)
  target_link_libraries(kiv_LoginTest PRIVATE platform_registry)
endif()

# The window tests drive the widgets and wait for them to be shown.
find_package(Qt6 REQUIRED COMPONENTS Test)
foreach(t kiv_LoginWaitFrmTest kiv_AskNewPasswordTest)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE Qt6::Test)
  endif()
endforeach()
