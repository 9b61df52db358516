# Glow rendering a 3840 × 2160 frame through the simulated host, beside OpenCV's Gaussian blur
# of the same frame (built only where OpenCV is found).
find_package(OpenCV QUIET COMPONENTS core imgproc)
if(OpenCV_FOUND)
  quorvane_benchmark(glow_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/GlowBench.cpp
    LIBS glow_objects quorvane_hostsim ${OpenCV_LIBS})
  if(TARGET glow_bench)
    target_include_directories(glow_bench SYSTEM PRIVATE ${OpenCV_INCLUDE_DIRS})
  endif()
endif()
