# SPDX-License-Identifier: GPL-3.0-or-later
# Run by the installer target (WindowsInstaller.cmake): writes the texts the installer carries
# with Windows line ends, fills in the NSIS script and runs makensis.
cmake_minimum_required(VERSION 3.25)

function(windows_text in out)
  file(READ ${in} text)
  string(CONFIGURE "${text}" text @ONLY)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${out} "${text}")
endfunction()

file(MAKE_DIRECTORY ${WORK_DIR})
set(NATURAL_CHAINS_LICENSE ${WORK_DIR}/LICENSE.txt)
set(NATURAL_CHAINS_INSTALLED_README ${WORK_DIR}/README.txt)
windows_text(${SOURCE_DIR}/LICENSE ${NATURAL_CHAINS_LICENSE})
windows_text(${SOURCE_DIR}/app/windows/README.txt.in ${NATURAL_CHAINS_INSTALLED_README})

set(NATURAL_CHAINS_EXE ${EXE})
set(NATURAL_CHAINS_ICON ${ICON})
set(NATURAL_CHAINS_INSTALLER ${INSTALLER})
file(SIZE ${EXE} exe_bytes)
math(EXPR NATURAL_CHAINS_INSTALLED_KB "(${exe_bytes} + 1023) / 1024 + 200")
configure_file(${SOURCE_DIR}/app/windows/natural-chains.nsi.in ${WORK_DIR}/natural-chains.nsi @ONLY)

execute_process(COMMAND ${MAKENSIS} -V2 -INPUTCHARSET UTF8 ${WORK_DIR}/natural-chains.nsi
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "makensis failed (${status})")
endif()
