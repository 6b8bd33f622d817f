# The live tests run a tile against the simulated NVR through the NVR plug-in.
target_link_libraries(test_talvora_videowall_live PRIVATE NvrSim)
target_include_directories(test_talvora_videowall_live PRIVATE ${ZYV_SOURCE_ROOT}/outside/zyvrender/include)
if(TARGET Ulvastre)
  add_dependencies(test_talvora_videowall_live Ulvastre)
endif()
