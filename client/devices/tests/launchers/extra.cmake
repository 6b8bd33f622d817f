# The setup launcher starts the partner program under the setup tools' names.
if(TARGET zyvtest-partner)
  add_dependencies(test_talvora_devices_launchers zyvtest-partner)
endif()
