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
    # Windows need Qt's platform plugins, which are loaded, not linked, so dpkg-shlibdeps cannot
    # see them (QtWebEngineProcess comes with the WebEngine library's own dependencies). xdg-open
    # opens the documents the viewer names.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
endif()
include(CPack)
