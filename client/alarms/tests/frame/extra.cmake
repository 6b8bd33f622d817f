# The panes on the real frame, fed by the simulated NVR through the NVR
# plug-in (the shell's wall fixture).
target_link_libraries(test_talvora_${sub}_${gname} PRIVATE NvrSim HttpCamSim CamKit)
target_include_directories(test_talvora_${sub}_${gname} PRIVATE ${ZYV_SOURCE_ROOT}/outside/zyvrender/include
                                                                ${CMAKE_CURRENT_SOURCE_DIR}/shell/tests
                                                                ${ZYV_SOURCE_ROOT}/outside/zyvdpm/tests)
foreach(dep Ulvastre ZyvTestDP zyv-dbinit Talvora)
  if(TARGET ${dep})
    add_dependencies(test_talvora_${sub}_${gname} ${dep})
  endif()
endforeach()
