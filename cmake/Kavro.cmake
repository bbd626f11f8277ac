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
  # A class's window layout is forms/<Class>.ui; its ui_<Class>.h is made
  # by a rule of its own, so that a changed form rebuilds what includes it
  # in one build. Watching the folder of forms lets a form added later in.
  file(GLOB forms CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/forms/*.ui)
  # A form belongs to the folder whose class has its name, or whose sources
  # include its header (one source may hold several small dialogs).
  set(names)
  foreach(src IN LISTS srcs)
    get_filename_component(name ${src} NAME_WE)
    list(APPEND names ${name})
    file(STRINGS ${src} included REGEX "^#include \"ui_[A-Za-z0-9_]+\\.h\"")
    foreach(line IN LISTS included)
      string(REGEX REPLACE "^#include \"ui_([A-Za-z0-9_]+)\\.h\".*" "\\1" form_name "${line}")
      list(APPEND names ${form_name})
    endforeach()
  endforeach()
  set(layer_forms)
  foreach(form IN LISTS forms)
    get_filename_component(name ${form} NAME_WE)
    if(name IN_LIST names)
      list(APPEND layer_forms ${form})
    endif()
  endforeach()
  if(layer_forms)
    qt_wrap_ui(form_headers ${layer_forms})
    list(APPEND srcs ${form_headers})
  endif()
  add_library(kavro_${layer} STATIC ${srcs})
  if(layer_forms)
    target_include_directories(kavro_${layer} PUBLIC ${CMAKE_CURRENT_BINARY_DIR})
  endif()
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

# kavro_bench(<name> LIBS <targets...>): a Google Benchmark program from
# bench/<name>.cpp.
function(kavro_bench name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LIBS})
endfunction()
