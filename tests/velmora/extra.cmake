# The engine's tests make their runtimes through the runtime library's binding, from the library
# as it is built.
kiv_test_target(t velmora_EngineTest)
if(t AND TARGET velmora)
  target_link_libraries(${t} PRIVATE kivrtl)
  add_dependencies(${t} velmora)
endif()
