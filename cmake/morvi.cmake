# Adds every direct or nested sub-folder of ROOT that holds a CMakeLists.txt,
# stopping at the first one found on each branch.
function(morvi_add_subdirectories root)
  file(GLOB_RECURSE lists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${root}
       CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${root}/*/CMakeLists.txt)
  list(SORT lists)
  set(taken "")
  foreach(l IN LISTS lists)
    get_filename_component(dir ${l} DIRECTORY)
    set(nested FALSE)
    foreach(t IN LISTS taken)
      string(FIND "${dir}/" "${t}/" pos)
      if(pos EQUAL 0)
        set(nested TRUE)
      endif()
    endforeach()
    # MORVI_SKIP: a regex of folders to leave out (for working on one unit
    # while others are mid-edit).
    if(MORVI_SKIP AND "${root}/${dir}" MATCHES "${MORVI_SKIP}")
      set(nested TRUE)
    endif()
    if(NOT nested)
      list(APPEND taken ${dir})
      add_subdirectory(${root}/${dir})
    endif()
  endforeach()
endfunction()

# morvi_add_test(NAME SOURCES a.cpp b.cpp LIBS x y [ENV K=V ...] [LABELS l] [TIMEOUT s])
# One GoogleTest executable under CTest, run headless.
function(morvi_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MORVI_SOURCE_DIR=${PROJECT_SOURCE_DIR};MORVI_SHARED_DIR=${PROJECT_SOURCE_DIR}/../shared;${T_ENV}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# morvi_app_area(NAME [DEPS targets...])
# One area of the App library: every source below the calling folder becomes
# the static PIC library app_NAME, later folded whole into the shared App.
function(morvi_app_area name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(app_${name} STATIC ${srcs})
  target_include_directories(app_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src/app)
  target_link_libraries(app_${name} PUBLIC ${A_DEPS} Qt6::Core)
  set_property(GLOBAL APPEND PROPERTY MORVI_APP_AREAS app_${name})
endfunction()

# morvi_bench_target(): the target "morvi_benches" builds every program below
# bench/, so that a build can compile them all without knowing their names.
function(morvi_bench_target)
  add_custom_target(morvi_benches)
  set(benches "")
  get_property(subs DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subs)
    if(sub MATCHES "^${PROJECT_SOURCE_DIR}/bench/")
      _morvi_targets_below(${sub} more)
      list(APPEND benches ${more})
    endif()
  endforeach()
  foreach(b IN LISTS benches)
    get_target_property(type ${b} TYPE)
    if(type STREQUAL "EXECUTABLE")
      add_dependencies(morvi_benches ${b})
    endif()
  endforeach()
endfunction()
