# Tilefield: the mosaic filter against its reference, and the plug-in end to end through the
# host simulation.
quorvane_test(tilefield_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/MosaicFilterTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SampleWalkTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TilefieldEffectTest.cpp
  LIBS tilefield_objects quorvane_hostsim)
