# The second-screen tests run the frame on two offscreen screens against the
# simulated NVR through the NVR plug-in.
target_link_libraries(test_talvora_shell_dual PRIVATE NvrSim)
target_include_directories(test_talvora_shell_dual PRIVATE ${ZYV_SOURCE_ROOT}/outside/zyvrender/include)
if(TARGET Ulvastre)
  add_dependencies(test_talvora_shell_dual Ulvastre)
endif()
