# The data-layer tests run on both engines through the platform's fixture.
target_include_directories(test_talvora_admin_options PRIVATE ${CMAKE_SOURCE_DIR}/platform/db/tests)
