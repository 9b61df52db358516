# quorvane_ae: the After Effects adaptor, render entry, entry point support and property list.
add_library(quorvane_ae STATIC
  ae/AfterEffectsHost.cpp
  ae/RenderEntry.cpp
  ae/SuiteCache.cpp
  ae/HostMemory.cpp
  ae/ControlChangeClock.cpp
  ae/EntryPoint.cpp
  ae/PropertyList.cpp
  ae/BoundParameters.cpp
  ae/BoundRegistration.cpp)
set_target_properties(quorvane_ae PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(quorvane_ae PUBLIC quorvane_core)

# Writes <name>.pipl beside each plug-in at build time (cmake/QuorvanePlugin.cmake).
add_executable(quorvane_pipl ae/PropertyListTool.cpp)
target_link_libraries(quorvane_pipl PRIVATE quorvane_ae)
