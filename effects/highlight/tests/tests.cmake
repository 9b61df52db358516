# Highlight's kernels and composite on their own, and the plug-in end to end: the linked entry
# point driven through the host simulation, and the shipped library and property list. The
# controls test comes first: the process's debug log takes the name of the first host object
# built, which must be the entry point's.
quorvane_test(highlight_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/HighlightControlsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HighlightFilterTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HighlightCompositeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HighlightRenderTest.cpp
  LIBS highlight_objects quorvane_hostsim)
target_compile_definitions(highlight_tests PRIVATE
  HIGHLIGHT_PLUGIN="$<TARGET_FILE:highlight>"
  HIGHLIGHT_PIPL="$<TARGET_FILE_DIR:highlight>/highlight.pipl")
add_dependencies(highlight_tests highlight)
