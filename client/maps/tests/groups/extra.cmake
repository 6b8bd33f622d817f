target_include_directories(test_talvora_maps_groups PRIVATE ${CMAKE_SOURCE_DIR}/platform/db/tests)
