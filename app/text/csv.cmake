target_sources(kerrow_logic PRIVATE ${CMAKE_CURRENT_LIST_DIR}/csv_reader.cpp)
target_sources(kerrow_text_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/csv_reader_test.cpp)
