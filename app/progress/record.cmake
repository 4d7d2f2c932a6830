target_sources(kerrow_logic PRIVATE ${CMAKE_CURRENT_LIST_DIR}/kc_item.cpp)
target_sources(kerrow_progress_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/kc_item_test.cpp)
