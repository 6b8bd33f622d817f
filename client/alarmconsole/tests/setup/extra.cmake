# The setup dialog's tests run on both engines of the data-layer tests, on the
# setup-database fixture of the alarm dialogs' tests.
target_include_directories(test_talvora_${sub}_${gname} PRIVATE ${CMAKE_SOURCE_DIR}/platform/db/tests
                                                                ${CMAKE_SOURCE_DIR}/client/alarms/tests)
# The manager's tree asks the plug-in manager for the models' event items:
# the tests load the test plug-in.
if(TARGET ZyvTestDP)
  add_dependencies(test_talvora_${sub}_${gname} ZyvTestDP)
endif()
