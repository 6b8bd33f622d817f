# The recording action plug-in the tests copy into the root's Actions folder.
if(NOT TARGET zyvtest-recording-actions)
  add_library(zyvtest-recording-actions MODULE ${CMAKE_CURRENT_SOURCE_DIR}/alarms/testplugin/RecordingActions.cpp)
  target_link_libraries(zyvtest-recording-actions PRIVATE ZyvActionMng ZyvMfc)
  set_target_properties(zyvtest-recording-actions PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                        BUILD_RPATH "\$ORIGIN:\$ORIGIN/../bin")
endif()
add_dependencies(test_talvora_${sub}_${gname} zyvtest-recording-actions)
target_include_directories(test_talvora_${sub}_${gname} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/alarms/testplugin)
# The pane's actions through the action manager's own plug-ins (the live actions test).
target_link_libraries(test_talvora_${sub}_${gname} PRIVATE NetNs NvrSim)
add_dependencies(test_talvora_${sub}_${gname} ZyvActCamera ZyvActTransfer ZyvActSound ZyvActViewer ZyvTestDP Ulvastre)
# The set-up scenario runs on both engines of the data-layer tests.
target_include_directories(test_talvora_${sub}_${gname} PRIVATE ${CMAKE_SOURCE_DIR}/platform/db/tests)
