# The box-filter blurs on a 3840 × 2160 frame beside OpenCV's box filter and the copy floor
# (built only where OpenCV is found).
find_package(OpenCV QUIET COMPONENTS core imgproc)
if(OpenCV_FOUND)
  quorvane_benchmark(quorvane_blur_bench SOURCES bench/BlurBench.cpp LIBS quorvane_core ${OpenCV_LIBS})
  if(TARGET quorvane_blur_bench)
    target_include_directories(quorvane_blur_bench SYSTEM PRIVATE ${OpenCV_INCLUDE_DIRS})
  endif()
endif()
