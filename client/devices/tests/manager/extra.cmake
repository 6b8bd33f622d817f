# Both engines through the platform's fixture.
target_include_directories(test_talvora_devices_manager PRIVATE ${CMAKE_SOURCE_DIR}/platform/db/tests)
