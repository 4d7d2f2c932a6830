target_sources(kerrow_logic PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/request_bodies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/response.cpp
)
kerrow_add_tests(kerrow_account_test
  ${CMAKE_CURRENT_LIST_DIR}/request_bodies_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/response_test.cpp
)
