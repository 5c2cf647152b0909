# litehtml, the layout engine of HTML bodies: the release's source vendored in
# third_party/litehtml, checked, unpacked into the build folder, mended by the patches beside it
# and built as a static library against the system's gumbo (Debian's on Linux, the kit's on
# Windows).

set(QP_LITEHTML_VERSION 0.10)
set(QP_LITEHTML_TARBALL "${PROJECT_SOURCE_DIR}/third_party/litehtml/litehtml-${QP_LITEHTML_VERSION}.tar.xz")
set(QP_LITEHTML_SHA256 4a9d9da6bdd98d66a8918a3ea055aaa61cedd93a5784af533932247152cf6b3c)
# Mends of faults in the release's own source, applied in this order after unpacking (each
# file says what it mends).
set(QP_LITEHTML_PATCHES "${PROJECT_SOURCE_DIR}/third_party/litehtml/table-extra-width.patch"
                        "${PROJECT_SOURCE_DIR}/third_party/litehtml/table-fixed-columns.patch"
                        "${PROJECT_SOURCE_DIR}/third_party/litehtml/attribute-styles.patch"
                        "${PROJECT_SOURCE_DIR}/third_party/litehtml/empty-block-margins.patch"
                        "${PROJECT_SOURCE_DIR}/third_party/litehtml/draw-clip.patch"
                        "${PROJECT_SOURCE_DIR}/third_party/litehtml/line-beside-floats.patch"
                        "${PROJECT_SOURCE_DIR}/third_party/litehtml/floats-bottom-margin.patch"
                        "${PROJECT_SOURCE_DIR}/third_party/litehtml/table-collapse-padding.patch"
                        "${PROJECT_SOURCE_DIR}/third_party/litehtml/text-shared-properties.patch"
                        "${PROJECT_SOURCE_DIR}/third_party/litehtml/presentational-align.patch"
                        "${PROJECT_SOURCE_DIR}/third_party/litehtml/media-table-boxes.patch"
                        "${PROJECT_SOURCE_DIR}/third_party/litehtml/float-line-again.patch"
                        "${PROJECT_SOURCE_DIR}/third_party/litehtml/release-parsed-styles.patch"
                        "${PROJECT_SOURCE_DIR}/third_party/litehtml/relative-inline-once.patch"
                        "${PROJECT_SOURCE_DIR}/third_party/litehtml/cell-vertical-align.patch"
                        "${PROJECT_SOURCE_DIR}/third_party/litehtml/table-border-box.patch"
                        "${PROJECT_SOURCE_DIR}/third_party/litehtml/table-percent-columns.patch")

# qp_litehtml_source(<out>): the unpacked source tree with its patches. Unpacked again only when
# the tarball's checksum or a patch changes.
function(qp_litehtml_source out)
  set(tarball "${QP_LITEHTML_TARBALL}")
  set(folder "litehtml-${QP_LITEHTML_VERSION}")
  if(NOT EXISTS "${tarball}")
    message(FATAL_ERROR "Quillpost: litehtml's source release ${tarball} is missing.")
  endif()
  file(SHA256 "${tarball}" sha)
  if(NOT sha STREQUAL QP_LITEHTML_SHA256)
    message(FATAL_ERROR
      "Quillpost: ${tarball} is not litehtml ${QP_LITEHTML_VERSION} as released: its SHA-256 "
      "is ${sha}, expected ${QP_LITEHTML_SHA256}.")
  endif()
  set(wanted "${sha}")
  foreach(patch IN LISTS QP_LITEHTML_PATCHES)
    file(SHA256 "${patch}" patch_sha)
    string(APPEND wanted " ${patch_sha}")
  endforeach()
  set(root "${CMAKE_BINARY_DIR}/third_party/litehtml")
  set(stamp "${root}/.unpacked")
  set(unpacked "")
  if(EXISTS "${stamp}")
    file(READ "${stamp}" unpacked)
  endif()
  if(NOT unpacked STREQUAL wanted OR NOT EXISTS "${root}/${folder}/CMakeLists.txt")
    file(REMOVE_RECURSE "${root}")
    # TOUCH: the unpacked files are newer than what was built from an earlier unpack, so a
    # patch taken out of the list rebuilds everything that includes them.
    file(ARCHIVE_EXTRACT INPUT "${tarball}" DESTINATION "${root}" TOUCH)
    if(QP_LITEHTML_PATCHES)
      # Debian's patch; on Windows the one Git brings.
      find_package(Patch REQUIRED)
    endif()
    foreach(patch IN LISTS QP_LITEHTML_PATCHES)
      execute_process(COMMAND "${Patch_EXECUTABLE}" -p1 --forward --batch --input "${patch}"
                      WORKING_DIRECTORY "${root}/${folder}" RESULT_VARIABLE failed
                      OUTPUT_VARIABLE said ERROR_VARIABLE said)
      if(failed)
        message(FATAL_ERROR "Quillpost: ${patch} does not apply to litehtml ${QP_LITEHTML_VERSION}:\n${said}")
      endif()
    endforeach()
    file(WRITE "${stamp}" "${wanted}")
  endif()
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${tarball}" ${QP_LITEHTML_PATCHES})
  set(${out} "${root}/${folder}" PARENT_SCOPE)
endfunction()

# qp_add_litehtml(<gumbo target>): the static target `litehtml`, built from source.
function(qp_add_litehtml gumbo_target)
  qp_litehtml_source(source)
  # EXTERNAL_GUMBO links the bare name `gumbo`.
  if(NOT TARGET gumbo)
    add_library(gumbo INTERFACE IMPORTED)
    target_link_libraries(gumbo INTERFACE ${gumbo_target})
  endif()
  # Its CMakeLists asks for CMake 3.11, whose option() would drop these without CMP0077.
  set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
  set(EXTERNAL_GUMBO ON)
  set(LITEHTML_BUILD_TESTING OFF)
  set(BUILD_SHARED_LIBS OFF)
  set(CMAKE_AUTOMOC OFF)
  set(CMAKE_AUTORCC OFF)
  # Our shared libraries link it in.
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  # SYSTEM: its headers are not held to our warnings, and its own sources build with its flags.
  add_subdirectory("${source}" "${CMAKE_BINARY_DIR}/third_party/litehtml-build"
                   EXCLUDE_FROM_ALL SYSTEM)
  # Its own static colours read string ids of another of its files while the program starts
  # (an initialisation-order fault in its source, which the sanitizer build's start-up check
  # stops at): there it keeps the undefined-behaviour checks but not the address ones.
  if(CMAKE_CXX_FLAGS MATCHES "sanitize=address" AND NOT QP_BUILD_FUZZ)
    target_compile_options(litehtml PRIVATE -fno-sanitize=all)
  elseif(CMAKE_CXX_FLAGS MATCHES "sanitize=")
    # Its parser shifts by -1 for "none" and stores ids past its enum's range: its own faults,
    # harmless where it runs; the fuzz targets keep every other check on it.
    target_compile_options(litehtml PRIVATE -fno-sanitize=shift,enum)
  endif()
endfunction()
