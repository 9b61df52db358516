# The whole plug-in rendering a 3840 × 2160 frame through the simulated host, the streak filter
# on its own, and OpenCV's Gaussian blur (sigma 5) on the same frame as the peer.
if(QUORVANE_BENCHMARKS)
  find_package(OpenCV QUIET COMPONENTS core imgproc)
  if(OpenCV_FOUND)
    quorvane_benchmark(highlight_bench
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/HighlightBench.cpp
      LIBS highlight_objects quorvane_hostsim ${OpenCV_LIBS})
    target_include_directories(highlight_bench SYSTEM PRIVATE ${OpenCV_INCLUDE_DIRS})
  endif()
endif()
