# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows installer, natural-chains-<version>-setup.exe beside the executable, made with
# makensis from app/windows/natural-chains.nsi.in once the executable is built.
find_program(NATURAL_CHAINS_MAKENSIS makensis REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(installer_inputs
  ${PROJECT_SOURCE_DIR}/app/windows/natural-chains.nsi.in
  ${PROJECT_SOURCE_DIR}/app/windows/README.txt.in
  ${PROJECT_SOURCE_DIR}/LICENSE
  ${PROJECT_SOURCE_DIR}/cmake/windows-installer.cmake)
add_custom_command(OUTPUT ${NATURAL_CHAINS_INSTALLER}
  COMMAND ${CMAKE_COMMAND}
    -DMAKENSIS=${NATURAL_CHAINS_MAKENSIS}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DWORK_DIR=${CMAKE_BINARY_DIR}/installer
    -DEXE=$<TARGET_FILE:natural-chains>
    -DICON=${NATURAL_CHAINS_ICON}
    -DINSTALLER=${NATURAL_CHAINS_INSTALLER}
    -DPROJECT_VERSION=${PROJECT_VERSION}
    -DNATURAL_CHAINS_TITLE=${NATURAL_CHAINS_TITLE}
    -DNATURAL_CHAINS_SOURCE_URL=${NATURAL_CHAINS_SOURCE_URL}
    -P ${PROJECT_SOURCE_DIR}/cmake/windows-installer.cmake
  DEPENDS natural-chains ${installer_inputs}
  COMMENT "Making the installer with makensis"
  VERBATIM)
add_custom_target(installer ALL DEPENDS ${NATURAL_CHAINS_INSTALLER})
