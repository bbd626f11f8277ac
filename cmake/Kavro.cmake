# Helpers shared by the folders' CMakeLists.

# With Ninja, Qt's code generation reruns only when a file it read last time
# changes, so a class added later would go unseen. It also reads
# every CMake file the folder included: a list of the target's files,
# rewritten only when that list changes, is included for that reason.
function(kavro_watch_sources target srcs)
  string(REPLACE ";" "\n# " listing "${srcs}")
  set(listing_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.cmake)
  file(CONFIGURE OUTPUT ${listing_file} CONTENT "# ${listing}\n")
  include(${listing_file})
endfunction()

# kavro_library(<layer> DEPS <targets...>)
# One static library per source folder, built from every .cpp/.h below it.
# Headers are included by their path from the repository root
# ("store/PageFileManager.h").
function(kavro_library layer)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT srcs)
    return()  # a folder whose code has not been written yet
  endif()
  add_library(kavro_${layer} STATIC ${srcs})
  # Window layouts: every ui_<Form>.h is made before the folder compiles
  # (see the top CMakeLists), whichever class includes it.
  add_dependencies(kavro_${layer} kavro_forms)
  target_include_directories(kavro_${layer} PUBLIC ${KAVRO_FORMS_DIR})
  kavro_watch_sources(kavro_${layer} "${srcs}")
  target_include_directories(kavro_${layer} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(kavro_${layer} PUBLIC ${ARG_DEPS})
endfunction()

# kavro_test(<name> [GUI] LIBS <targets...>)
# One GoogleTest program from every .cpp in the calling folder. GUI tests get
# a QApplication on the offscreen platform before any test runs.
function(kavro_test name)
  cmake_parse_arguments(ARG "GUI" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  add_dependencies(${name} kavro_forms)
  kavro_watch_sources(${name} "${srcs}")
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE kavro_testmain_gui)
  else()
    target_link_libraries(${name} PRIVATE kavro_testmain)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# kavro_x11_test(<name> <target> <gtest filter>): the tests the filter picks
# run once more with Qt on X11, on a private X server (Xvfb) of their own.
function(kavro_x11_test name target filter)
  add_test(NAME ${name}
    COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${target}> --gtest_filter=${filter})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "KAVRO_TEST_PLATFORM=xcb" TIMEOUT 120)
endfunction()

# kavro_bench(<name> LIBS <targets...>): a Google Benchmark program from
# bench/<name>.cpp.
function(kavro_bench name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LIBS})
endfunction()
