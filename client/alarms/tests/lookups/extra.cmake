# The look-ups run on both engines of the data-layer tests.
target_include_directories(test_talvora_${sub}_${gname} PRIVATE ${CMAKE_SOURCE_DIR}/platform/db/tests)
# The panes' column store is built on the shell's database helpers.
target_include_directories(test_talvora_${sub}_${gname} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/shell/src)
