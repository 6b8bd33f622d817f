# The one-session device plug-in these tests load, next to the test programs.
if(NOT TARGET zyvtest-onesession)
  add_library(zyvtest-onesession MODULE ${CMAKE_CURRENT_SOURCE_DIR}/shell/testprogs/onesession/OneSessionDP.cpp)
  target_link_libraries(zyvtest-onesession PRIVATE ZyvDPM)
  set_target_properties(zyvtest-onesession PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                        BUILD_RPATH "\$ORIGIN:\$ORIGIN/../bin")
endif()
add_dependencies(test_talvora_shell_ipc zyvtest-onesession zyvtest-partner)
# The real player for the Run Player test (its folder comes later in the tree).
add_dependencies(test_talvora_shell_ipc TalPlayer Quellin)
# The instant player's requests play from the simulated recorder.
target_link_libraries(test_talvora_shell_ipc PRIVATE NvrSim)
target_compile_definitions(test_talvora_shell_ipc PRIVATE TALPLAYER_PROGRAM="$<TARGET_FILE:TalPlayer>")
# The real UPnP search program and its simulated devices.
if(TARGET UpnpSim)
  target_link_libraries(test_talvora_shell_ipc PRIVATE UpnpSim)
endif()
add_dependencies(test_talvora_shell_ipc Ostrabel)
# The real map viewer for the map command's test (its folder comes later too).
add_dependencies(test_talvora_shell_ipc Brisvane)
target_compile_definitions(test_talvora_shell_ipc PRIVATE BRISVANE_PROGRAM="$<TARGET_FILE:Brisvane>")
