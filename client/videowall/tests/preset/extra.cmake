# The preset-video tests run tiles against the simulated IP camera through the
# IP camera plug-in, with the user's video options in a SQLite setup database.
# The plug-in finds the RTSP library the test already holds.
target_link_libraries(test_talvora_videowall_preset PRIVATE IpCamSim ZyvRTSP)
if(TARGET Nethrimo)
  add_dependencies(test_talvora_videowall_preset Nethrimo)
endif()
