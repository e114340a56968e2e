# `make package`: one Debian package with both programs, the drawing module and
# everything the desktop and udev read (dist/).

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ktv58-viewer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KTV58 Viewer developers")
set(CPACK_PACKAGE_CONTACT "KTV58 Viewer developers <devel@ktv58.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "record, view and store voltages from a KTV-58 instrument")
# The summary is the synopsis; these lines follow it, an empty line between paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "KTV58 Viewer records voltages with a KTV-58 USB data-acquisition instrument,
an FTDI USB-serial chip streaming 50,000 samples per second. It shows the
recording as a live trace, measures it with a cursor and a summary, and
stores it as a waveform file (*.zdw) or as CSV text.

The ktv58 command-line tool records, exports and draws recordings from
scripts; file managers show a waveform file's own picture as its icon.")
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE KTV_DEB_ARCH
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KTV_DEB_ARCH})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# The Qt and C++ libraries come from the binaries themselves; libftdi1 is loaded by
# name at start-up, libzip when a sigrok session is written, and the plot font by
# family, so none of them shows up there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Python module is built for one interpreter's ABI, and hands out numpy arrays.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libftdi1-2 (>= 1.5), ${KTV_ZIP_PACKAGE}, fonts-ipafont-gothic, ${KTV_PYTHON_DEPENDS}, python3-numpy")

set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/dist/debian/postinst ${PROJECT_SOURCE_DIR}/dist/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Installed into /usr under DESTDIR, so the install rules see the package's prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)

include(CPack)
