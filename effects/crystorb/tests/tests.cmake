# Crystorb: its kernels on their own, and the effect end to end through the host simulation
# against a reference written from the sphere's arithmetic.
quorvane_test(crystorb_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CrystorbKernelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CrystorbControlsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CrystorbRenderTest.cpp
  LIBS crystorb_objects quorvane_hostsim)
target_compile_definitions(crystorb_tests PRIVATE
  CRYSTORB_PLUGIN="$<TARGET_FILE:crystorb>"
  CRYSTORB_PIPL="$<TARGET_FILE_DIR:crystorb>/crystorb.pipl")
add_dependencies(crystorb_tests crystorb)
