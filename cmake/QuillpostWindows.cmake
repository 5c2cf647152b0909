# The Windows build with Qt: where everything lands, what stands in for Linux-only packages, and
# the deployment into one folder that runs as it is.

# The program's folder: quillpost.exe, the engine, the plug-ins and Qt's DLLs side by side; the
# application library in data\ below it, where the host loads it.
set(QP_PROGRAM_DIR ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${QP_PROGRAM_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${QP_PROGRAM_DIR})
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

# The kit has no Qt Test: the GoogleTest suites are Linux's; under wine only the tests of the
# Windows adapters run (QP_BUILD_WINE_TESTS).
set(QP_BUILD_TESTS OFF)
option(QP_BUILD_WINE_TESTS "Build the tests of the Windows adapters (run under wine)" OFF)

add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)
# nlohmann/json is header-only: a cross build uses the build machine's copy without putting its
# whole include folder (glibc's headers) on the path.
if(CMAKE_CROSSCOMPILING)
  find_path(QP_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
            REQUIRED)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/third_party)
  file(CREATE_LINK ${QP_NLOHMANN_INCLUDE}/nlohmann ${CMAKE_BINARY_DIR}/third_party/nlohmann
       SYMBOLIC)
  add_library(qp_nlohmann_json INTERFACE)
  target_include_directories(qp_nlohmann_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/third_party)
  add_library(nlohmann_json::nlohmann_json ALIAS qp_nlohmann_json)
else()
  find_package(nlohmann_json REQUIRED)
endif()

# The icon font goes into fonts\ beside the program, where the icons look for it. Windows has
# no copy of its own, and without it every icon-only button (delete tag, show mail, the drag
# handle, show passwords, …) would be blank: no build goes on without it.
find_file(QP_ICON_FONT MaterialIcons-Regular.ttf
          PATHS /usr/share/fonts/truetype/material-design-icons-iconfont NO_CMAKE_FIND_ROOT_PATH
          DOC "The Material Icons font to deploy with the program")
if(NOT QP_ICON_FONT OR NOT EXISTS "${QP_ICON_FONT}")
  set(looked "")
  if(QP_ICON_FONT)
    set(looked " at ${QP_ICON_FONT}")
  endif()
  message(FATAL_ERROR
    "Quillpost: the icon font MaterialIcons-Regular.ttf was not found${looked}. Without it "
    "every icon button of the client is empty. Pass the file "
    "with -DQP_ICON_FONT=<folder>/MaterialIcons-Regular.ttf: Debian's "
    "fonts-material-design-icons-iconfont has it, and so has the font/ folder of Google's "
    "material-design-icons.")
endif()
file(COPY ${QP_ICON_FONT} DESTINATION ${QP_PROGRAM_DIR}/fonts)

# The licence texts of every library the program folder carries go into licenses\ beside it.
qp_license_files(license_files)
file(REMOVE_RECURSE ${QP_PROGRAM_DIR}/licenses)
file(COPY ${license_files} DESTINATION ${QP_PROGRAM_DIR}/licenses)

# deploy: the program folder plus every DLL and plugin of Qt, ICU and the compiler runtime that
# it needs, into QP_DEPLOY_DIR (default <build>/deploy). windeployqt does it for a Qt of
# Windows; the kit's deploy.sh for the cross-built kit.
set(QP_DEPLOY_DIR ${CMAKE_BINARY_DIR}/deploy CACHE PATH "Where the deploy target puts the program")
function(qp_add_deploy_target)
  find_program(QP_WINDEPLOYQT windeployqt windeployqt6 HINTS ${QT6_INSTALL_PREFIX}/bin
               NO_CMAKE_FIND_ROOT_PATH)
  set(deployers ${QUILLPOST_WINKIT_PREFIX}/share/qp-winkit/deploy.sh)
  set(targets quillpost quillpost_engine quillpost_deep_links quillpost_secure_storage
              quillpost_url_launcher quillpost_notify app)
  if(CMAKE_CROSSCOMPILING AND EXISTS ${deployers})
    set(command ${CMAKE_COMMAND} -DPROGRAM_DIR=${QP_PROGRAM_DIR} -DDEPLOY_DIR=${QP_DEPLOY_DIR}
                -DDEPLOY_SH=${deployers} -P ${PROJECT_SOURCE_DIR}/cmake/deploy-windows.cmake)
  elseif(QP_WINDEPLOYQT)
    set(command ${CMAKE_COMMAND} -DPROGRAM_DIR=${QP_PROGRAM_DIR} -DDEPLOY_DIR=${QP_DEPLOY_DIR}
                -DWINDEPLOYQT=${QP_WINDEPLOYQT} -P ${PROJECT_SOURCE_DIR}/cmake/deploy-windows.cmake)
  else()
    message(STATUS "Quillpost: neither windeployqt nor the kit's deploy.sh found; no deploy target")
    return()
  endif()
  add_custom_target(deploy COMMAND ${command} VERBATIM
                    COMMENT "Deploying Quillpost into ${QP_DEPLOY_DIR}")
  add_dependencies(deploy ${targets})
endfunction()
