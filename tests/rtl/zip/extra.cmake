# The stream suites check our output with zlib's own inflate, beside the classes under test.
kiv_test_target(t rtl_zip_ZipLibTest)
if(t)
  target_link_libraries(${t} PRIVATE ZLIB::ZLIB)
endif()
kiv_test_target(t rtl_zip_ZipIOTest)
if(t)
  target_link_libraries(${t} PRIVATE ZLIB::ZLIB)
endif()
