# The whole plug-in rendering a 3840 × 2160 frame through the simulated host, next to
# OpenCV's perspective warp of the same frame (built only where OpenCV is found).
find_package(OpenCV QUIET COMPONENTS core imgproc)
if(OpenCV_FOUND)
  quorvane_benchmark(retrozoom_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/RetrozoomBench.cpp
    LIBS retrozoom_objects quorvane_hostsim ${OpenCV_LIBS})
  if(TARGET retrozoom_bench)
    target_include_directories(retrozoom_bench SYSTEM PRIVATE ${OpenCV_INCLUDE_DIRS})
  endif()
endif()
