# Puts the icon, the manifest and a version resource into a Windows
# program; nothing elsewhere. The descriptions are ASCII: windres reads the file in the
# build machine's code page.
function(sekvor_windows_resource target description)
  if(NOT WIN32)
    return()
  endif()
  set(SEKVOR_RC_NAME ${target})
  set(SEKVOR_RC_DESCRIPTION "${description}")
  set(SEKVOR_RC_ICON "${PROJECT_SOURCE_DIR}/packaging/windows/sekvor.ico")
  set(SEKVOR_RC_MANIFEST "${PROJECT_SOURCE_DIR}/packaging/windows/sekvor.manifest")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()
