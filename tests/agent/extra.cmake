# The kva tests start the kva executable.
foreach(t agent_KvaServerTest agent_KvaLoadTest agent_KvaMutationTest agent_KvaTreeTest)
  if(TARGET ${t})
    add_dependencies(${t} kva)
  endif()
endforeach()
