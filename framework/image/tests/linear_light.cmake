# Tests of the linear-light curves: the own power, the runs of the curves and their tables.
quorvane_test(quorvane_linear_light_tests
  SOURCES
    tests/LinearLightPowerTests.cpp
  LIBS quorvane_core)
