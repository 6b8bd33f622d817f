# The station's tests stand on the alarm pane's fixture (the real pane, its
# journal and setup database) and the senders' servers.
target_include_directories(test_talvora_${sub}_${gname} PRIVATE ${CMAKE_SOURCE_DIR}/client/alarms/tests
                                                                ${CMAKE_SOURCE_DIR}/client/alarms/tests/pane
                                                                ${CMAKE_SOURCE_DIR}/client/alarms/testplugin)
# The decoder of the pictures the tests check (the platform's GDI+ stand-in)
# cannot share a unit with the pane's headers (COM start-up declares the
# same names): its own unit.
set_source_files_properties(${g}/picture_check.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
