# A libFuzzer target that needs more than the runtime library links it here.
foreach(t fuzz_KvaItemReaderFuzz fuzz_KvaTreeCommandsFuzz)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE agent_core)
  endif()
endforeach()
# The saved main windows' reader lives in the program's core.
if(TARGET fuzz_FormsConfigsFuzz)
  target_link_libraries(fuzz_FormsConfigsFuzz PRIVATE kiv_core)
endif()
