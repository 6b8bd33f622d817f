# The program on a real X server: the client, the data-folder tool, the
# simulated recorder program and the NVR plug-in are built first.
target_link_libraries(test_talvora_shell_display PRIVATE NvrSim)
if(TARGET Ulvastre)
  add_dependencies(test_talvora_shell_display Ulvastre)
endif()
add_dependencies(test_talvora_shell_display zyv-dbinit Talvora nvrsim)
