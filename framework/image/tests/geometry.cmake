quorvane_test(quorvane_geometry_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/GeometryTest.cpp
  LIBS quorvane_core)
