# The linear-light curves on a few million values: std::pow, the own power one value at a time,
# and the runs (plain and AVX2).
quorvane_benchmark(quorvane_linear_light_bench SOURCES bench/LinearLightBench.cpp LIBS quorvane_core)
