# A libFuzzer target that needs more than the runtime library links it here.
if(TARGET fuzz_KvaItemReaderFuzz)
  target_link_libraries(fuzz_KvaItemReaderFuzz PRIVATE agent_core)
endif()
