# cmake -DPROGRAM_DIR=… -DDEPLOY_DIR=… (-DDEPLOY_SH=… | -DWINDEPLOYQT=…) -P deploy-windows.cmake
# Makes DEPLOY_DIR a copy of the program folder that runs as it is: quillpost.exe, the engine,
# the plug-ins, data\app.so, the icon font, the licence texts, and beside them every DLL and Qt
# plugin that any of them loads.
file(REMOVE_RECURSE ${DEPLOY_DIR})
file(MAKE_DIRECTORY ${DEPLOY_DIR}/data)
file(GLOB programs ${PROGRAM_DIR}/*.exe ${PROGRAM_DIR}/*.dll)
file(COPY ${programs} DESTINATION ${DEPLOY_DIR})
file(COPY ${PROGRAM_DIR}/data/app.so DESTINATION ${DEPLOY_DIR}/data)
if(NOT EXISTS ${PROGRAM_DIR}/fonts/MaterialIcons-Regular.ttf)
  message(FATAL_ERROR "No icon font in ${PROGRAM_DIR}/fonts: configure again with QP_ICON_FONT")
endif()
file(COPY ${PROGRAM_DIR}/fonts ${PROGRAM_DIR}/licenses DESTINATION ${DEPLOY_DIR})

file(GLOB modules ${DEPLOY_DIR}/*.exe ${DEPLOY_DIR}/*.dll)
# The application library's own DLLs (network, WebSockets, ICU) go beside the program too: the
# engine loads it with the program's folder on the search path.
list(APPEND modules ${DEPLOY_DIR}/data/app.so)
foreach(module IN LISTS modules)
  if(DEPLOY_SH)
    execute_process(COMMAND bash ${DEPLOY_SH} ${module} ${DEPLOY_DIR} OUTPUT_QUIET
                    RESULT_VARIABLE result)
  else()
    # windeployqt goes by the file name: the library is looked at under a DLL's name.
    set(binary ${module})
    if(module MATCHES "\\.so$")
      set(binary ${DEPLOY_DIR}/deploy-scan/app.dll)
      configure_file(${module} ${binary} COPYONLY)
    endif()
    execute_process(COMMAND ${WINDEPLOYQT} --no-translations --no-opengl-sw
                            --dir ${DEPLOY_DIR} ${binary}
                    RESULT_VARIABLE result)
  endif()
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Deploying ${module} failed (${result})")
  endif()
endforeach()
# deploy.sh copies a module from another folder beside the program; app.so stays in data\ only.
file(REMOVE ${DEPLOY_DIR}/app.so)
file(REMOVE_RECURSE ${DEPLOY_DIR}/deploy-scan)
message(STATUS "Quillpost deployed into ${DEPLOY_DIR}")
