# The binding's suite loads a Hunspell library that lacks a function; the suite against kva starts
# kva with its renewals and logs in through the network library. The suites read the dictionaries
# that the build copies into the program folder.
kiv_test_target(t modules_pagora_spell_uHunSpellLibTest)
if(t)
  add_library(hunspell_partial MODULE ${CMAKE_CURRENT_SOURCE_DIR}/support/HunspellPartialLibrary.cpp)
  set_target_properties(hunspell_partial PROPERTIES PREFIX "lib" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_dependencies(${t} hunspell_partial)
endif()
kiv_test_target(t modules_pagora_spell_ModuleSpellCheckerKvaTest)
if(t)
  target_link_libraries(${t} PRIVATE kiv_core)
  add_dependencies(${t} kivnet kva)
endif()
