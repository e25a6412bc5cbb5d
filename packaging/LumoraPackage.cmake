# The Debian package (cpack -G DEB in the build folder): lumora_<version>_<arch>.deb, installed
# under /usr. dpkg-shlibdeps finds the libraries the programs and servers link against; what is
# started or loaded at run time without being linked is named here.
set(CPACK_PACKAGE_NAME lumora)
set(CPACK_PACKAGE_VENDOR "Orvik")
set(CPACK_PACKAGE_CONTACT "Lumora maintainers <lumora@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reads Swedish bank and payment files (BGMAX, LB, AG, OCR, KI, TOTALIN)")
set(CPACK_PACKAGE_DESCRIPTION "A conversion engine driven by XML rule books recognises the records
and fields of Swedish bank and payment files and writes a neutral XML file.
The kado command runs it from scripts and batch jobs; the Lumora Presentation
viewer shows the files as reports.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(LUMORA_VIEWER)
    # Qt's platform plugin for X (libqt6gui6) and QtWebEngineProcess (named by the WebEngine
    # library's own dependency information) come with what dpkg-shlibdeps finds; xdg-open, which
    # opens the documents the viewer and the launcher name, is started, not linked.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
endif()
include(CPack)
