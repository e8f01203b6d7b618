# The code editor's manual-test program: built with the tests, not a test, not installed.
add_executable(rtl_SynEdit_CodeEditDemo ${CMAKE_CURRENT_LIST_DIR}/CodeEditDemo/CodeEditDemo.cpp)
target_link_libraries(rtl_SynEdit_CodeEditDemo PRIVATE kiv_warnings kivrtl)
set_target_properties(rtl_SynEdit_CodeEditDemo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
