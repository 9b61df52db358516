# Retrozoom: the linked entry point driven through the host simulation (first, so the entry
# point names the process's debug log before anything else uses it), the shipped library and
# property list loaded from the build, and the filter against a direct computation.
quorvane_test(retrozoom_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/RetrozoomControlsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RetrozoomRenderTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RetrozoomFilterTest.cpp
  LIBS retrozoom_objects quorvane_hostsim)
target_compile_definitions(retrozoom_tests PRIVATE
  RETROZOOM_PLUGIN="$<TARGET_FILE:retrozoom>"
  RETROZOOM_PIPL="$<TARGET_FILE_DIR:retrozoom>/retrozoom.pipl")
add_dependencies(retrozoom_tests retrozoom)
