# Spokewash: its kernels and composite on their own, and end to end through the host
# simulation from the linked entry point.
quorvane_test(spokewash_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/LinearLightTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RayKernelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SpokewashCompositeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SpokewashRenderTest.cpp
  LIBS spokewash_objects quorvane_hostsim quorvane_shared_controls)
target_compile_definitions(spokewash_tests PRIVATE
  SPOKEWASH_PLUGIN="$<TARGET_FILE:spokewash>"
  SPOKEWASH_PIPL="$<TARGET_FILE_DIR:spokewash>/spokewash.pipl")
add_dependencies(spokewash_tests spokewash)
