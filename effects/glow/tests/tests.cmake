# Glow: its kernels against direct sums, and the whole effect through the host simulation.
# The controls' tests come first: the process's debug log takes the name of the first host.
quorvane_test(glow_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/GlowControlsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GlowKernelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GlowRenderTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GlowHarnessTest.cpp
  LIBS glow_objects quorvane_hostsim)
target_compile_definitions(glow_tests PRIVATE
  GLOW_PLUGIN="$<TARGET_FILE:glow>"
  GLOW_PIPL="$<TARGET_FILE_DIR:glow>/glow.pipl")
add_dependencies(glow_tests glow)
