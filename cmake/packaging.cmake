# `cpack -G DEB` after a build: a Debian 12 package of what `cmake --install`
# puts under the prefix, depending on Debian's runtime packages of the
# libraries the program links (scripts/package.sh builds it).
set(SFX_PACKAGE_MAINTAINER "sfx-harvester developers <sfx-harvester@localhost>"
    CACHE STRING "The Maintainer field of the .deb")

set(CPACK_PACKAGE_NAME sfx-harvester)
set(CPACK_PACKAGE_VENDOR "sfx-harvester developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Varnowe音效下载: batch harvester and downloader of sound effects")
set(CPACK_PACKAGE_DESCRIPTION
    "Fetches the listing pages of a sound-effect site, lists the sound effects they link to and downloads them into a folder, several at once, with a Chinese user interface.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY sfx-harvester)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SFX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# qt6-qpa-plugins holds the X11 and Wayland platform plugins the window
# needs; the CJK fonts are what the Chinese captions are drawn with.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6, libstdc++6, libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), qt6-qpa-plugins, libcurl4, libpcre2-8-0, libsqlite3-0, fonts-noto-cjk")

include(CPack)
