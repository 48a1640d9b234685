# The Debian package: `cpack -G DEB` in the build folder makes varzelun_VERSION_ARCH.deb from the
# files the install rules install (desktop/CMakeLists.txt). Its library dependencies are computed from
# the binaries by dpkg-shlibdeps; Qt's platform plugins and the fallback font of the window are added,
# since no binary links them. The other fonts the window reads well with, and Qt's translations (the
# file dialogs and standard buttons in Persian), are recommended; Wine's Tahoma only suggested.
set(CPACK_PACKAGE_NAME varzelun)
set(CPACK_PACKAGE_VENDOR "The Varzelun developers")
set(CPACK_PACKAGE_CONTACT "The Varzelun developers <varzelun@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "flash cards for learning vocabulary, for Persian speakers")
set(CPACK_PACKAGE_DESCRIPTION "Varzelun waits in the notification area and reminds you at a set period \
that cards are due. It shows a word, reveals its meaning, synonyms, explanations and example \
sentences on request, and schedules the card again by your answer. The cards live in a Microsoft \
Access (.mdb) card database, read and written by the program itself. The companion varzelun-deck \
creates, checks, exports and reviews card databases on the command line.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VARZELUN_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-noto-ui-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-core, fonts-dejavu-core, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fonts-wine")
include(CPack)
