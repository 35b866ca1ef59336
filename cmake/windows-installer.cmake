# SPDX-License-Identifier: GPL-3.0-or-later
# Run by the installer target (WindowsInstaller.cmake): writes the texts the installers carry
# with Windows line ends, fills in the NSIS script and runs makensis, then the Windows Installer
# source and runs wixl.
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

# The MSI: a ProductCode of its own for each version, derived from the fixed UpgradeCode.
string(UUID NATURAL_CHAINS_PRODUCT_CODE NAMESPACE ${NATURAL_CHAINS_UPGRADE_CODE} NAME ${PROJECT_VERSION}
       TYPE SHA1 UPPER)
# wixl finds a source only by a path relative to the folder it runs in.
foreach(source NATURAL_CHAINS_EXE NATURAL_CHAINS_ICON NATURAL_CHAINS_LICENSE NATURAL_CHAINS_INSTALLED_README)
  file(RELATIVE_PATH ${source} ${WORK_DIR} ${${source}})
endforeach()
set(NATURAL_CHAINS_MSI_TITLE NaturalChainsTitle)
set(NATURAL_CHAINS_MSI_DOWNGRADE NaturalChainsDowngrade)
set(downgrade_text "Уже установлена более новая версия программы «${NATURAL_CHAINS_TITLE}». Чтобы установить эту, сначала удалите ту.")
configure_file(${SOURCE_DIR}/app/windows/natural-chains.wxs.in ${WORK_DIR}/natural-chains.wxs @ONLY)
function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(GET ARGN 0 program)
    message(FATAL_ERROR "${program} failed (${status})")
  endif()
endfunction()
run(${WIXL} --arch x86 --output ${MSI} natural-chains.wxs)
# wixl leaves the database's code page neutral, where only ASCII is kept: make it Windows'
# Cyrillic one, then put the title in where the placeholder stands.
file(WRITE ${WORK_DIR}/_ForceCodepage.idt "\r\n\r\n1251\t_ForceCodepage\r\n")
run(${MSIBUILD} ${MSI} -i _ForceCodepage.idt)
foreach(table Property Shortcut LaunchCondition)
  set(placeholder ${NATURAL_CHAINS_MSI_TITLE})
  set(text ${NATURAL_CHAINS_TITLE})
  # A shortcut's name is a file name: an 8.3 one for old file systems, then the long one.
  if(table STREQUAL Shortcut)
    set(text "NCHAINS|${NATURAL_CHAINS_TITLE}")
  elseif(table STREQUAL LaunchCondition)
    set(placeholder ${NATURAL_CHAINS_MSI_DOWNGRADE})
    set(text ${downgrade_text})
  endif()
  execute_process(COMMAND ${MSIINFO} export ${MSI} ${table} OUTPUT_VARIABLE rows RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT rows MATCHES "${placeholder}")
    message(FATAL_ERROR "the MSI's ${table} table does not read, or holds no ${placeholder}")
  endif()
  string(REPLACE ${placeholder} ${text} rows "${rows}")
  file(WRITE ${WORK_DIR}/${table}.idt "${rows}")
  run(${MSIBUILD} ${MSI} -i ${table}.idt)
endforeach()
# wixl's summary says the package is for English (1033), whatever the product's language.
execute_process(COMMAND ${MSIINFO} suminfo ${MSI} OUTPUT_VARIABLE summary RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT summary MATCHES "Revision number \\(UUID\\): ([{][-0-9A-F]+[}])")
  message(FATAL_ERROR "the MSI's summary information does not read")
endif()
set(package_code ${CMAKE_MATCH_1})
string(REGEX MATCH "Subject: [^\n]*" subject "${summary}")
string(REPLACE "Subject: " "" subject "${subject}")
# (Called directly: a list would split the template at its semicolon.)
execute_process(COMMAND ${MSIBUILD} ${MSI} -s ${subject} "natural-chains developers" "Intel;1049" ${package_code}
                WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "msibuild failed to set the summary information (${status})")
endif()
