# The setup dialog's tests run on both engines of the data-layer tests, on the
# setup-database fixture of the alarm dialogs' tests.
target_include_directories(test_talvora_${sub}_${gname} PRIVATE ${CMAKE_SOURCE_DIR}/platform/db/tests
                                                                ${CMAKE_SOURCE_DIR}/client/alarms/tests)
