# The code editor's manual-test program: built with the tests, not a test, not installed.
add_executable(rtl_SynEdit_CodeEditDemo ${CMAKE_CURRENT_LIST_DIR}/CodeEditDemo/CodeEditDemo.cpp)
target_link_libraries(rtl_SynEdit_CodeEditDemo PRIVATE kiv_warnings kivrtl)
set_target_properties(rtl_SynEdit_CodeEditDemo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

# The spell-check suites check real words with a test-only checker over Hunspell; the program
# itself never links it (its checker comes from the document module).
kiv_test_target(synedit_tests rtl_SynEdit_SpellCheckedSynEditTest)
if(synedit_tests)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(HUNSPELL REQUIRED IMPORTED_TARGET hunspell)
  target_link_libraries(${synedit_tests} PRIVATE PkgConfig::HUNSPELL)
endif()
