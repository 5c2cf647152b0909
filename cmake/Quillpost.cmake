# Project-wide helpers: warnings, Qt's strict definitions, one-line library and test targets.

set(QP_QT_DEFINITIONS
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_USE_QSTRINGBUILDER
  QT_NO_KEYWORDS
)

# moc takes its predefined macros from the compiler without -std=c++20, so "linux" would be
# defined and break headers that name it.
set(CMAKE_AUTOMOC_MOC_OPTIONS -Ulinux)

function(qp_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# Warnings and definitions for a target of ours.
function(qp_strict target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /permissive- /utf-8 /Zc:__cplusplus)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                                             -Wno-missing-field-initializers)
  endif()
  target_compile_definitions(${target} PRIVATE ${QP_QT_DEFINITIONS})
endfunction()

# Libraries and test binaries compile their sources in batches of eight: most of a file's time
# goes to the Qt, standard and test headers that every file of a folder reads again, so a batch
# costs little more than one file. Names local to a source file must therefore be unique within
# its folder (or shared through a header). -DQP_UNITY_BUILD=OFF compiles file by file.
option(QP_UNITY_BUILD "Compile each library and test binary in batches of sources" ON)
function(qp_unity target)
  if(NOT QP_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # In a batch no source is the main file, so GCC warns of every coroutine frame that holds a
    # type local to its file as if that file were a header.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# qp_library(<name> [SHARED] DEPS <public deps...>)
# Sources: every .cpp/.h in the current folder and below (new files join on the next build).
function(qp_library name)
  cmake_parse_arguments(ARG "SHARED" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  if(ARG_SHARED)
    add_library(${name} SHARED ${sources})
  else()
    add_library(${name} STATIC ${sources})
  endif()
  qp_unity(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  qp_strict(${name})
endfunction()

# qp_test(<name> [WIDGETS] DEPS <libs...>)
# One test binary per folder of tests; WIDGETS gives it a QApplication under the offscreen platform.
function(qp_test name)
  cmake_parse_arguments(ARG "WIDGETS" "" "DEPS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  add_executable(${name} ${sources})
  qp_unity(${name})
  if(ARG_WIDGETS)
    target_link_libraries(${name} PRIVATE qp_test_main_widgets)
  else()
    target_link_libraries(${name} PRIVATE qp_test_main_core)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  qp_strict(${name})
  # Folders are compiled in: gtest_discover_tests keeps only one ENVIRONMENT entry.
  target_compile_definitions(${name} PRIVATE
    QP_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    QP_TEST_OUTPUT_DIR="${PROJECT_BINARY_DIR}/test-output")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()

# Fails the configuration when a library of ours reaches Qt Widgets through what it links.
function(qp_forbid_widgets)
  foreach(target IN LISTS ARGN)
    if(NOT TARGET ${target})
      continue()
    endif()
    set(seen)
    set(todo ${target})
    while(todo)
      list(POP_FRONT todo current)
      if(current IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${current})
      if(current STREQUAL "Qt6::Widgets")
        message(FATAL_ERROR "${target} must not link Qt Widgets")
      endif()
      if(TARGET ${current} AND NOT current MATCHES "^Qt6::")
        get_target_property(deps ${current} INTERFACE_LINK_LIBRARIES)
        if(deps)
          list(APPEND todo ${deps})
        endif()
        get_target_property(deps ${current} LINK_LIBRARIES)
        if(deps)
          list(APPEND todo ${deps})
        endif()
      endif()
    endwhile()
  endforeach()
endfunction()

# The licence texts (licenses/) of the components this build uses: the About section shows
# them and the Windows program folder ships them. libsecret and Roboto serve Linux only; the
# MinGW runtime DLLs ship only with a MinGW build.
function(qp_license_files out)
  set(names Qt ICU gumbo litehtml nlohmann-json Material-Icons)
  if(WIN32)
    if(MINGW)
      list(APPEND names MinGW-w64-runtime)
    endif()
  else()
    list(APPEND names libsecret Roboto)
  endif()
  list(TRANSFORM names PREPEND ${PROJECT_SOURCE_DIR}/licenses/)
  list(TRANSFORM names APPEND .txt)
  set(${out} ${names} PARENT_SCOPE)
endfunction()
