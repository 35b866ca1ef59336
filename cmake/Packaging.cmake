# The Debian package that `make package` builds (CPack's DEB generator), from the same install
# rules as `cmake --install`. Its dependencies are read off the shared libraries the program
# links, plus what no linked library names.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The natural-chains developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arithmetic practice with chains of calculations")
set(CPACK_PACKAGE_DESCRIPTION
  "A small program for primary-school pupils to practise arithmetic with natural numbers:
ten chains of five values joined by four operations, some of them withheld. The pupil
works a missing item out, presses on it to uncover it, and checks. All the text the pupil
sees is Russian.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/naturalchains/natural-chains")
# A school's own repository can put its own name here: -DCPACK_PACKAGE_CONTACT=...
if(NOT CPACK_PACKAGE_CONTACT)
  set(CPACK_PACKAGE_CONTACT "The natural-chains developers <naturalchains@users.noreply.github.com>")
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its X11 platform plugin at run time, which no linked library names (libqt6gui6
# only recommends it); Arial is drawn with its metric twin, Liberation Sans.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation2")

include(CPack)
