# Toolchain of the `win-qt` preset: the Qt 6 kit for Windows cross-built with mingw-w64, unpacked
# at QP_WINKIT (default build/winkit; scripts/test unpacks it there). moc, rcc and uic are
# Debian's native Qt of the same version.
if(NOT QP_WINKIT)
  if(DEFINED ENV{QP_WINKIT})
    set(QP_WINKIT "$ENV{QP_WINKIT}")
  else()
    get_filename_component(QP_WINKIT "${CMAKE_CURRENT_LIST_DIR}/../build/winkit" ABSOLUTE)
  endif()
endif()
if(NOT EXISTS "${QP_WINKIT}/share/qp-winkit/mingw64-posix.cmake")
  message(FATAL_ERROR "No Qt for Windows kit at ${QP_WINKIT} (set QP_WINKIT to where it is unpacked)")
endif()
set(QUILLPOST_WINKIT_PREFIX "${QP_WINKIT}")
include("${QP_WINKIT}/share/qp-winkit/mingw64-posix.cmake")

list(APPEND CMAKE_PREFIX_PATH "${QP_WINKIT}")
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
# try_compile runs this file again in a fresh project.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QP_WINKIT)
