# The agreement tests read and write with both libraries.
foreach(t kivnet_CompactAgreementTest kivnet_TaggedAgreementTest)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE kivrtl)
  endif()
endforeach()
