# The whole plug-in rendering a 3840 × 2160 frame through the simulated host, next to OpenCV's
# Gaussian blur on the same frame (built only where OpenCV is found).
find_package(OpenCV QUIET COMPONENTS core imgproc)
if(OpenCV_FOUND)
  quorvane_benchmark(spokewash_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/SpokewashBench.cpp
    LIBS spokewash_objects quorvane_hostsim quorvane_shared_controls ${OpenCV_LIBS})
  if(TARGET spokewash_bench)
    target_include_directories(spokewash_bench PRIVATE ${OpenCV_INCLUDE_DIRS})
  endif()
endif()
