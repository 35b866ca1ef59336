# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows installers beside the executable once it is built: natural-chains-<version>-setup.exe
# made with makensis from app/windows/natural-chains.nsi.in, and natural-chains-<version>.msi
# made with wixl from app/windows/natural-chains.wxs.in.
find_program(NATURAL_CHAINS_MAKENSIS makensis REQUIRED NO_CMAKE_FIND_ROOT_PATH)
find_program(NATURAL_CHAINS_WIXL wixl REQUIRED NO_CMAKE_FIND_ROOT_PATH)
find_program(NATURAL_CHAINS_MSIBUILD msibuild REQUIRED NO_CMAKE_FIND_ROOT_PATH)
find_program(NATURAL_CHAINS_MSIINFO msiinfo REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(installer_inputs
  ${PROJECT_SOURCE_DIR}/app/windows/natural-chains.nsi.in
  ${PROJECT_SOURCE_DIR}/app/windows/natural-chains.wxs.in
  ${PROJECT_SOURCE_DIR}/app/windows/README.txt.in
  ${PROJECT_SOURCE_DIR}/LICENSE
  ${PROJECT_SOURCE_DIR}/cmake/windows-installer.cmake)
add_custom_command(OUTPUT ${NATURAL_CHAINS_INSTALLER} ${NATURAL_CHAINS_MSI}
  COMMAND ${CMAKE_COMMAND}
    -DMAKENSIS=${NATURAL_CHAINS_MAKENSIS}
    -DWIXL=${NATURAL_CHAINS_WIXL}
    -DMSIBUILD=${NATURAL_CHAINS_MSIBUILD}
    -DMSIINFO=${NATURAL_CHAINS_MSIINFO}
    -DMSI=${NATURAL_CHAINS_MSI}
    -DNATURAL_CHAINS_UPGRADE_CODE=${NATURAL_CHAINS_UPGRADE_CODE}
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
  COMMENT "Making the installers with makensis and wixl"
  VERBATIM)
add_custom_target(installer ALL DEPENDS ${NATURAL_CHAINS_INSTALLER} ${NATURAL_CHAINS_MSI})
