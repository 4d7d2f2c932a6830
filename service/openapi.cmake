# The OpenAPI description (openapi.yaml) checked against the real binary.
find_package(yaml-cpp REQUIRED)
add_executable(service_openapi_test testing/openapi_test.cpp)
target_link_libraries(service_openapi_test PRIVATE kerrow_service_testing yaml-cpp GTest::gtest_main)
target_compile_definitions(service_openapi_test PRIVATE
  KERROW_OPENAPI_FILE="${CMAKE_CURRENT_SOURCE_DIR}/openapi.yaml")
add_dependencies(service_openapi_test kerrow-service)
gtest_discover_tests(service_openapi_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "service_binary;openapi")
