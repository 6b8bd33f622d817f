# zyv_layer_library(<target> <output-name> [LIBS ...] [PRIVATE_LIBS ...])
# A shared library made of every src/*.cpp of the current folder, with the
# folder's include/ as its public include path. Tests live in tests/<group>/,
# each group one test executable test_<prefix>_<group>; benchmarks in bench/*.cpp,
# fuzz targets in fuzz/<name>.cpp with an optional seed corpus fuzz/<name>/.
function(zyv_layer_library target prefix)
  cmake_parse_arguments(ARG "" "" "LIBS;PRIVATE_LIBS;TEST_LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(${target} SHARED ${srcs})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                       PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_LIBS} Threads::Threads PRIVATE ${ARG_PRIVATE_LIBS})

  file(GLOB groups LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/tests/*)
  foreach(g IN LISTS groups)
    if(IS_DIRECTORY ${g})
      get_filename_component(gname ${g} NAME)
      file(GLOB_RECURSE tsrcs CONFIGURE_DEPENDS ${g}/*.cpp)
      if(tsrcs)
        zyv_test(test_${prefix}_${gname} SOURCES ${tsrcs} LIBS ${target} ${ARG_TEST_LIBS})
        if(TARGET test_${prefix}_${gname})
          target_include_directories(test_${prefix}_${gname} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/tests)
        endif()
      endif()
    endif()
  endforeach()

  file(GLOB bsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  foreach(b IN LISTS bsrcs)
    get_filename_component(bname ${b} NAME_WE)
    zyv_benchmark(bench_${prefix}_${bname} SOURCES ${b} LIBS ${target} ${ARG_TEST_LIBS})
  endforeach()

  file(GLOB fsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(f IN LISTS fsrcs)
    get_filename_component(fname ${f} NAME_WE)
    set(corpus "")
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${fname})
      set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${fname})
    endif()
    zyv_fuzz(fuzz_${prefix}_${fname} SOURCES ${f} LIBS ${target} CORPUS "${corpus}")
  endforeach()
endfunction()
