# The node requests' test runs the real network library against kva.
if(TARGET kiv_NodeRequestsKvaTest)
  find_package(ZLIB REQUIRED)
  target_link_libraries(kiv_NodeRequestsKvaTest PRIVATE ZLIB::ZLIB)
  add_dependencies(kiv_NodeRequestsKvaTest kivnet kva)
  target_compile_definitions(kiv_NodeRequestsKvaTest PRIVATE KIV_NET_DIR="$<TARGET_FILE_DIR:kivnet>")
endif()
