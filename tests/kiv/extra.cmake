# The login settings' test looks at the settings files themselves and writes the machine-wide one.
if(TARGET kiv_LoginTest)
  target_link_libraries(kiv_LoginTest PRIVATE platform_registry)
endif()
