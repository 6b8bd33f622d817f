# The name tables are read from the setup database on both engines.
target_include_directories(test_talvora_${sub}_${gname} PRIVATE ${CMAKE_SOURCE_DIR}/platform/db/tests)
