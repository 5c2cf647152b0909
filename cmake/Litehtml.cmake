# litehtml, the layout engine of HTML bodies, for the builds that have no package of it (the
# Windows ones): the release's source from the toolchains folder beside the project, checked,
# unpacked into the build folder and built as a static library against the kit's gumbo. Linux
# links Debian's liblitehtml-dev instead.

set(QP_LITEHTML_TARBALL litehtml-0.6.tar.xz)
set(QP_LITEHTML_SHA256 1a732b8c6dd99a671c44ad20a154e5403b8b8c8c904a7f10da3e12b1be726fa3)
# CI clones the project beside shared/, as scripts/test expects the Qt kit.
set(qp_litehtml_default "${PROJECT_SOURCE_DIR}/../shared/toolchains/litehtml")
if(DEFINED ENV{QP_LITEHTML_DIR})
  set(qp_litehtml_default "$ENV{QP_LITEHTML_DIR}")
endif()
get_filename_component(qp_litehtml_default "${qp_litehtml_default}" ABSOLUTE
                       BASE_DIR "${PROJECT_SOURCE_DIR}")
set(QP_LITEHTML_DIR "${qp_litehtml_default}" CACHE PATH
    "The folder that holds ${QP_LITEHTML_TARBALL}, litehtml's source release")

# qp_litehtml_source(<out>): the unpacked source tree (its include/master.css is the engine's
# default style sheet). Unpacked again only when the tarball's checksum changes.
function(qp_litehtml_source out)
  set(tarball "${QP_LITEHTML_DIR}/${QP_LITEHTML_TARBALL}")
  if(NOT EXISTS "${tarball}")
    message(FATAL_ERROR
      "Quillpost: litehtml's source release ${QP_LITEHTML_TARBALL} was not found in "
      "${QP_LITEHTML_DIR}. The Windows build compiles litehtml 0.6 from it: pass its folder "
      "with -DQP_LITEHTML_DIR=<folder> (or the environment variable QP_LITEHTML_DIR); it is "
      "shared/toolchains/litehtml beside the project.")
  endif()
  file(SHA256 "${tarball}" sha)
  if(NOT sha STREQUAL QP_LITEHTML_SHA256)
    message(FATAL_ERROR
      "Quillpost: ${tarball} is not litehtml 0.6 as released: its SHA-256 is ${sha}, "
      "expected ${QP_LITEHTML_SHA256}.")
  endif()
  set(root "${CMAKE_BINARY_DIR}/third_party/litehtml")
  set(stamp "${root}/.unpacked")
  set(unpacked "")
  if(EXISTS "${stamp}")
    file(READ "${stamp}" unpacked)
  endif()
  if(NOT unpacked STREQUAL sha OR NOT EXISTS "${root}/litehtml-0.6/CMakeLists.txt")
    file(REMOVE_RECURSE "${root}")
    file(ARCHIVE_EXTRACT INPUT "${tarball}" DESTINATION "${root}")
    file(WRITE "${stamp}" "${sha}")
  endif()
  # Debian installs litehtml.h inside litehtml/ too: <litehtml/litehtml.h> works on both.
  set(include "${root}/litehtml-0.6/include")
  if(NOT EXISTS "${include}/litehtml/litehtml.h")
    file(COPY "${include}/litehtml.h" DESTINATION "${include}/litehtml")
  endif()
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${tarball}")
  set(${out} "${root}/litehtml-0.6" PARENT_SCOPE)
endfunction()

# qp_add_litehtml(): the target `litehtml`, as Debian's package names it, built from source.
function(qp_add_litehtml)
  qp_litehtml_source(source)
  # EXTERNAL_GUMBO links the bare name `gumbo`: here the kit's package with its include folder.
  if(NOT TARGET gumbo)
    add_library(gumbo INTERFACE IMPORTED)
    target_link_libraries(gumbo INTERFACE gumbo::gumbo)
  endif()
  # Its CMakeLists asks for CMake 3.11, whose option() would drop these without CMP0077.
  set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
  set(EXTERNAL_GUMBO ON)
  set(LITEHTML_UTF8 ON)
  set(BUILD_TESTING OFF)
  set(BUILD_SHARED_LIBS OFF)
  set(CMAKE_AUTOMOC OFF)
  set(CMAKE_AUTORCC OFF)
  # Its include(CTest) would add the dashboard targets to our build.
  set_property(GLOBAL PROPERTY CTEST_TARGETS_ADDED 1)
  # SYSTEM: its headers are not held to our warnings.
  add_subdirectory("${source}" "${CMAKE_BINARY_DIR}/third_party/litehtml-build"
                   EXCLUDE_FROM_ALL SYSTEM)
endfunction()
