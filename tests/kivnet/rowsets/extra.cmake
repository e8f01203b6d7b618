# The rows' kva suite reads kva's demo "Заказы" through rows caches.
kiv_test_target(t kivnet_rowsets_rows_RowKvaTest)
if(t)
  add_dependencies(${t} kva)
endif()
