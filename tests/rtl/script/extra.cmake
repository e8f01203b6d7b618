# The binding's tests load the built engine library, a library of its name without the start-up
# entry point and a decoy on the loader's search path, each in a folder of its own.
kiv_test_target(t rtl_script_velmora_intfTest)
if(t AND TARGET velmora)
  foreach(variant noinit decoy)
    add_library(velmora_standin_${variant} MODULE ${CMAKE_CURRENT_LIST_DIR}/velmoraStandIn.cc)
    if(variant STREQUAL "noinit")
      target_compile_definitions(velmora_standin_${variant} PRIVATE VELMORA_NO_INIT)
    endif()
    target_include_directories(velmora_standin_${variant} PRIVATE ${PROJECT_SOURCE_DIR}/client)
    target_link_libraries(velmora_standin_${variant} PRIVATE kiv_warnings Qt6::Core)
    set_target_properties(velmora_standin_${variant} PROPERTIES
      CXX_VISIBILITY_PRESET hidden OUTPUT_NAME velmora PREFIX lib
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/velmora_standin/${variant})
    add_dependencies(${t} velmora_standin_${variant})
  endforeach()
  add_dependencies(${t} velmora)
  # The search-path case runs with the decoy's folder on the loader's path.
  add_test(NAME VelmoraBinding.NeverLoadsThroughTheSearchPath
           COMMAND ${t} --gtest_filter=VelmoraSearchPath.*)
  set_tests_properties(VelmoraBinding.NeverLoadsThroughTheSearchPath PROPERTIES
    ENVIRONMENT "LD_LIBRARY_PATH=${CMAKE_BINARY_DIR}/tests/velmora_standin/decoy")
endif()
