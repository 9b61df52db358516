# The whole plug-in rendering a 3840 × 2160 frame through the simulated host, next to
# OpenCV's bilinear remap of the same frame (built only where OpenCV is found).
if(QUORVANE_BENCHMARKS)
  find_package(OpenCV QUIET COMPONENTS core imgproc)
  if(OpenCV_FOUND)
    quorvane_benchmark(crystorb_bench
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/CrystorbBench.cpp
      LIBS crystorb_objects quorvane_hostsim ${OpenCV_LIBS})
    target_include_directories(crystorb_bench SYSTEM PRIVATE ${OpenCV_INCLUDE_DIRS})
  endif()
endif()
