# The target dialogs' tests run on both engines of the data-layer tests.
target_include_directories(test_talvora_${sub}_${gname} PRIVATE ${CMAKE_SOURCE_DIR}/platform/db/tests)
