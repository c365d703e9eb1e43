#!/usr/bin/env bash
# Builds the libraries the Windows x64 build links, once, into a cache outside
# the repository: cross-built with MinGW-w64 from Debian's own source packages
# (nothing else is reachable). Each step leaves a stamp named after its package
# version, so a rerun skips what is built and a new Debian version rebuilds.
#
#   bash scripts/windows/deps.sh            every step
#   bash scripts/windows/deps.sh pcre2 qt   only these steps
#
# Qt's steps run beside the others (QT_LANE), each lane in its order.
#
# SFX_WIN_CACHE moves the cache (default /var/cache/sfx-harvester/win64);
# everything lands in $SFX_WIN_CACHE/prefix. Heavy steps run under nice -n 19
# with -j2: the machine is shared.
set -euo pipefail
shopt -s inherit_errexit

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
CACHE=${SFX_WIN_CACHE:-/var/cache/sfx-harvester/win64}
PREFIX=$CACHE/prefix
SRC=$CACHE/src
WORK=$CACHE/build
STAMPS=$CACHE/stamps
TOOLCHAIN=$CACHE/mingw-w64-x86_64.cmake
TRIPLE=x86_64-w64-mingw32
JOBS=2
NICE=(nice -n 19)

# Raise a step's revision when its recipe changes, so the cache rebuilds it.
declare -A REVISION=([pcre2]=1 [nghttp2]=2 [curl]=4 [icu]=2 [sqlite]=1 [gtest]=1 [httplib]=1 [qt]=6
  [multimedia]=2)
declare -A SOURCE_PACKAGE=([pcre2]=pcre2 [nghttp2]=nghttp2 [curl]=curl [icu]=icu [sqlite]=sqlite3
  [gtest]=googletest [httplib]=cpp-httplib [qt]=qt6-base [multimedia]=qt6-multimedia)
ALL_STEPS=(pcre2 nghttp2 curl icu sqlite gtest httplib qt multimedia)

WIN_PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 xvfb xauth x11-utils fonts-noto-cjk ccache pulseaudio
  cmake ninja-build pkg-config dpkg-dev xz-utils tcl icu-devtools nsis binutils
  qt6-base-dev qt6-base-dev-tools qt6-shadertools-dev qt6-shader-baker
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# the_file PATTERN: the one file a glob names; a clear message and failure when
# it names none or several (an unmatched glob stays literal, and $(ls ...)
# under pipefail ends the script without a word).
the_file() {
  if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    echo "expected one file, found: $*" >&2
    return 1
  fi
  echo "$1"
}

# fetch_binary_package PACKAGE: Debian's binary package of the version apt
# offers now, downloaded into $SRC once; prints its path.
fetch_binary_package() {
  local pkg=$1 ver
  ver=$(apt-cache policy "$pkg" | awk '/Candidate:/ { print $2 }')
  [ -n "$ver" ] && [ "$ver" != "(none)" ] || {
    echo "apt offers no $pkg" >&2
    return 1
  }
  # apt-get download names the file PACKAGE_VERSION_ARCH.deb, the epoch left out.
  local pattern=$SRC/${pkg}_${ver#*:}_
  local found=("$pattern"*.deb)
  if [ ! -f "${found[0]}" ]; then
    (cd "$SRC" && apt-get download -q "$pkg=$ver" >&2)
    found=("$pattern"*.deb)
  fi
  the_file "${found[@]}"
}

install_missing() {
  local missing=() pkg
  for pkg in "${WIN_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# apt-get source needs a deb-src entry for the archive the binaries come from.
ensure_deb_src() {
  [ -n "$(apt-cache showsrc --only-source pcre2 2>/dev/null)" ] && return 0
  local file=/etc/apt/sources.list.d/sfx-harvester-src.sources
  echo "Adding $file"
  as_root tee "$file" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  as_root apt-get update -q
}

# source_version PACKAGE: the newest version apt offers of a source package.
source_version() {
  apt-cache showsrc --only-source "$1" | awk '/^Version:/ { print $2 }' | sort -V | tail -n 1
}

# source_dsc STEP: the step's source package description in $SRC.
source_dsc() {
  local pkg=${SOURCE_PACKAGE[$1]} ver=${VERSION[$1]}
  echo "$SRC/${pkg}_${ver#*:}.dsc"
}

# fetch_source STEP: fetches the step's source package, once.
fetch_source() {
  [ -f "$(source_dsc "$1")" ] && return 0
  (cd "$SRC" && apt-get source -q --download-only "${SOURCE_PACKAGE[$1]}=${VERSION[$1]}" >&2)
}

# unpack STEP: unpacks the step's source package with Debian's patches
# applied into $WORK/STEP; prints that folder. A folder left by an
# interrupted run of the same version and recipe is kept, so its build goes on
# where it stopped (qtbase takes long on a busy machine).
unpack() {
  local step=$1 dsc dir=$WORK/$1 mark="${VERSION[$1]} r${REVISION[$1]}"
  dsc=$(source_dsc "$step")
  if [ "$(cat "$dir/unpacked" 2>/dev/null)" = "$mark" ]; then
    echo "$dir"
    return 0
  fi
  fetch_source "$step"
  rm -rf "${dir:?}"
  mkdir -p "$dir"
  dpkg-source --no-check -x "$dsc" "$dir/src" >/dev/null
  echo "$mark" >"$dir/unpacked"
  echo "$dir"
}

# keep_licences STEP: Debian's copyright file of the step's source package
# (every licence in it, bundled parts included) and the upstream licence
# files, in $PREFIX/share/licenses/PACKAGE-VERSION for the zip.
keep_licences() {
  local pkg=${SOURCE_PACKAGE[$1]} ver=${VERSION[$1]}
  local dest=$PREFIX/share/licenses/$pkg-${ver#*:} f
  [ -d "$dest" ] && return 0
  rm -rf "$PREFIX/share/licenses/$pkg"-*
  local dir
  dir=$(unpack "$1")
  mkdir -p "$dest"
  cp "$dir/src/debian/copyright" "$dest/debian-copyright"
  for f in "$dir"/src/COPYING* "$dir"/src/LICENSE* "$dir"/src/LICENCE* "$dir"/src/LICENSES; do
    if [ -e "$f" ]; then cp -r "$f" "$dest/"; fi
  done
  rm -rf "${WORK:?}/$1"
}

cross_cmake() {
  "${NICE[@]}" cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" "$@"
}

build_install() {
  "${NICE[@]}" cmake --build "$1" -j"$JOBS"
  "${NICE[@]}" cmake --install "$1"
}

# PCRE2: static, 8-bit, with JIT.
step_pcre2() {
  local dir
  dir=$(unpack pcre2)
  cross_cmake -S "$dir/src" -B "$dir/b" -DBUILD_SHARED_LIBS=OFF -DPCRE2_SUPPORT_JIT=ON \
    -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SUPPORT_LIBBZ2=OFF -DPCRE2_SUPPORT_LIBZ=OFF \
    -DPCRE2_SUPPORT_LIBEDIT=OFF -DPCRE2_SUPPORT_LIBREADLINE=OFF
  build_install "$dir/b"
  # The static library's declarations need PCRE2_STATIC on Windows; its .pc file does not say so.
  sed -i '/^Cflags:/ { /-DPCRE2_STATIC/! s/$/ -DPCRE2_STATIC/ }' "$PREFIX"/lib/pkgconfig/libpcre2-*.pc
}

# nghttp2, HTTP/2 for libcurl: the library alone, static. Its clock is
# Windows' tick count: MinGW's winpthreads also offers clock_gettime, and
# with both this version leaves its fallback clock undefined.
step_nghttp2() {
  local dir
  dir=$(unpack nghttp2)
  cross_cmake -S "$dir/src" -B "$dir/b" -DENABLE_LIB_ONLY=ON -DENABLE_STATIC_LIB=ON -DENABLE_SHARED_LIB=OFF \
    -DENABLE_DOC=OFF -DENABLE_PYTHON_BINDINGS=OFF -DENABLE_FAILMALLOC=OFF -DWITH_LIBXML2=OFF -DWITH_JEMALLOC=OFF \
    -DHAVE_CLOCK_GETTIME=OFF
  build_install "$dir/b"
}

# libcurl: static, HTTP(S) and FTP only (what the program fetches), HTTP/2 by
# nghttp2 (offered by ALPN), TLS by Windows' own Schannel (so its certificate
# store and updates apply), IDN by Windows, no compression. Without curl's check of some 40 warning options one
# by one (PICKY_COMPILER): they change no code, and nobody reads the warnings.
step_curl() {
  local dir
  dir=$(unpack curl)
  cross_cmake -S "$dir/src" -B "$dir/b" -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DHTTP_ONLY=OFF -DCURL_DISABLE_DICT=ON -DCURL_DISABLE_FILE=ON -DCURL_DISABLE_GOPHER=ON -DCURL_DISABLE_IMAP=ON \
    -DCURL_DISABLE_MQTT=ON -DCURL_DISABLE_POP3=ON -DCURL_DISABLE_RTSP=ON -DCURL_DISABLE_SMB=ON -DCURL_DISABLE_SMTP=ON \
    -DCURL_DISABLE_TELNET=ON -DCURL_DISABLE_TFTP=ON -DCURL_DISABLE_LDAP=ON \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF \
    -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=ON -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=ON \
    -DENABLE_UNICODE=ON -DCURL_CA_PATH=none -DCURL_CA_BUNDLE=none -DPICKY_COMPILER=OFF \
    -DCMAKE_C_FLAGS=-DNGHTTP2_STATICLIB
  build_install "$dir/b"
}

# ICU: only the common library (converters live there), static, with its data
# cut down to the converter alias table and GB18030 and linked in, so nothing
# is loaded from disk. Debian's host icupkg and genccode (same version) trim
# and package the data; ICU's own build system would first build all of ICU
# for the host.
step_icu() {
  local dir
  dir=$(unpack icu)
  local icu=$dir/src/source out=$dir/b
  mkdir -p "$out/obj" "$out/data/items"
  local dat name
  dat=$(the_file "$icu"/data/in/icudt*l.dat)
  name=$(basename "$dat" .dat) # icudt72l
  icupkg -l "$dat" | grep -E '^(cnvalias\.icu|gb18030\.cnv)$' >"$out/data/items.txt"
  [ "$(wc -l <"$out/data/items.txt")" -eq 2 ] || {
    echo "ICU data lacks cnvalias.icu or gb18030.cnv" >&2
    exit 1
  }
  icupkg -x "$out/data/items.txt" -d "$out/data/items" "$dat"
  icupkg -a "$out/data/items.txt" -s "$out/data/items" new "$out/data/$name.dat"
  genccode -d "$out/data" "$out/data/$name.dat"
  # The symbol ICU looks for (U_ICUDATA_ENTRY_POINT) has no endianness letter.
  sed -i "s/\b${name}_dat\b/${name%l}_dat/" "$out/data/${name}_dat.c"

  local flags=(-O2 -DU_COMMON_IMPLEMENTATION -DU_STATIC_IMPLEMENTATION -I"$icu/common")
  # The sources the converters need, a third of the common library: the
  # members a program calling what platform/encoding_icu.cpp calls (ucnv_open,
  # _toUChars, _fromUChars, _set*CallBack, _reset, _close) draws from the
  # whole library, read from the linker's map. A source gone from a newer ICU
  # stops Ninja by name; one missing here fails the link of the program and
  # of the smoke test, never silently.
  local sources=(appendable bytesinkutil bytestream bytestrie charstr cmemory cstring edits localebuilder locid
    loclikely locmap patternprops propname putil resource stringpiece uarrsort ucln_cmn ucmndata ucnv ucnv2022
    ucnv_bld ucnv_cb ucnv_cnv ucnv_ct ucnv_err ucnv_ext ucnv_io ucnv_lmb ucnv_u16 ucnv_u32 ucnv_u7 ucnv_u8
    ucnvbocu ucnvhz ucnvisci ucnvlat1 ucnvmbcs ucnvscsu ucol_swp udata udatamem udataswp uenum uhash uinvchar
    uloc uloc_keytype uloc_tag umapfile umath umutex unistr uobject uresbund uresdata uscript_props ustr_cnv
    ustrenum ustrfmt ustring ustrtrns utf_impl util utrace utrie_swap uvector wintz)
  local f
  # One Ninja file keeps the two cores busy without hand-written job control.
  {
    echo "rule cxx"
    echo "  command = $TRIPLE-g++-posix -std=c++17 ${flags[*]} -c \$in -o \$out"
    # The data is C outside the library: inside (U_COMMON_IMPLEMENTATION) ICU's headers want C++'s char16_t.
    echo "rule cc"
    echo "  command = $TRIPLE-gcc-posix -O2 -DU_STATIC_IMPLEMENTATION -I$icu/common -c \$in -o \$out"
    for f in "${sources[@]}"; do echo "build obj/$f.cpp.o: cxx $icu/common/$f.cpp"; done
    echo "build obj/data.o: cc data/${name}_dat.c"
  } >"$out/build.ninja"
  (cd "$out" && "${NICE[@]}" ninja -j"$JOBS")
  mkdir -p "$PREFIX/lib" "$PREFIX/include/unicode" "$PREFIX/lib/pkgconfig"
  rm -f "$PREFIX/lib/libicuuc.a"
  "$TRIPLE-ar" rcs "$PREFIX/lib/libicuuc.a" "$out"/obj/*.o
  cp "$icu"/common/unicode/*.h "$PREFIX/include/unicode/"
  local version=${VERSION[icu]%%-*}
  cat >"$PREFIX/lib/pkgconfig/icu-uc.pc" <<EOF
prefix=$PREFIX
Name: icu-uc
Description: ICU common library (static; data: converter aliases and GB18030 only)
Version: $version
Cflags: -I\${prefix}/include -DU_STATIC_IMPLEMENTATION
Libs: -L\${prefix}/lib -licuuc -ladvapi32
EOF
}

# SQLite: the amalgamation made from Debian's source (needs tclsh on the
# host), compiled as a static library.
step_sqlite() {
  local dir
  dir=$(unpack sqlite)
  mkdir -p "$dir/host"
  (cd "$dir/host" && "${NICE[@]}" "$dir/src/configure" --disable-tcl >/dev/null &&
    "${NICE[@]}" make -j"$JOBS" sqlite3.c >/dev/null)
  mkdir -p "$dir/b"
  "${NICE[@]}" "$TRIPLE-gcc-posix" -O2 -DSQLITE_THREADSAFE=1 \
    -DSQLITE_OMIT_LOAD_EXTENSION -c "$dir/host/sqlite3.c" -o "$dir/b/sqlite3.o"
  mkdir -p "$PREFIX/lib/pkgconfig" "$PREFIX/include"
  rm -f "$PREFIX/lib/libsqlite3.a"
  "$TRIPLE-ar" rcs "$PREFIX/lib/libsqlite3.a" "$dir/b/sqlite3.o"
  cp "$dir/host/sqlite3.h" "$PREFIX/include/"
  cat >"$PREFIX/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$PREFIX
Name: SQLite
Description: SQL database engine (static)
Version: ${VERSION[sqlite]%%-*}
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib -lsqlite3
EOF
}

# GoogleTest and GoogleMock, static.
step_gtest() {
  local dir
  dir=$(unpack gtest)
  cross_cmake -S "$dir/src" -B "$dir/b" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  build_install "$dir/b"
}

# cpp-httplib, the tests' HTTP server: header only (Debian's binary package
# splits it into a Linux library), over Winsock, without TLS.
step_httplib() {
  local dir
  dir=$(unpack httplib)
  mkdir -p "$PREFIX/include" "$PREFIX/lib/pkgconfig"
  cp "$dir/src/httplib.h" "$PREFIX/include/"
  cat >"$PREFIX/lib/pkgconfig/cpp-httplib.pc" <<EOF
prefix=$PREFIX
Name: cpp-httplib
Description: HTTP server and client, header only, without TLS
Version: ${VERSION[httplib]%%+*}
Cflags: -I\${prefix}/include
Libs: -lws2_32
EOF
}

# What the program's windows use, asked for by name so that configuring fails
# loudly if a feature left out below took one of them along.
QT_WIDGETS_USED=(filedialog=ON messagebox=ON tableview=ON menu=ON contextmenu=ON spinbox=ON combobox=ON
  lineedit=ON pushbutton=ON label=ON groupbox=ON sizegrip=ON tooltip=ON desktopservices=ON)
# Widgets and text formats no window of the program has. QMainWindow and
# QMenuBar stay (Qt's own file of removed functions includes their headers),
# and so does QInputDialog (the windowsvista style includes its header).
QT_FEATURES_UNUSED=(graphicsview=OFF mdiarea=OFF calendarwidget=OFF datetimeedit=OFF
  dial=OFF lcdnumber=OFF fontcombobox=OFF fontdialog=OFF colordialog=OFF wizard=OFF splashscreen=OFF
  progressdialog=OFF errormessage=OFF textbrowser=OFF keysequenceedit=OFF toolbox=OFF
  syntaxhighlighter=OFF undoview=OFF columnview=OFF commandlinkbutton=OFF datawidgetmapper=OFF scroller=OFF
  pdf=OFF textodfwriter=OFF textmarkdownreader=OFF textmarkdownwriter=OFF movie=OFF sessionmanager=OFF
  undocommand=OFF systemtrayicon=OFF)

# qtbase as DLLs (users keep their LGPL right to replace Qt): only what the
# program ships and its tests load, that is Core, Gui, Widgets,
# Test (for the tests), the windows platform plugin and the windowsvista style. Left out:
# the Direct2D platform plugin (direct2d1_1; QtGui keeps its DirectWrite font
# engine), FreeType (the windows platform draws text with GDI and DirectWrite;
# FreeType serves its optional fontengine=freetype and the offscreen
# platform), the JPEG (with its bundled libjpeg), GIF and ICO image plugins
# (the program's images are PNGs, which QtGui reads itself; the icon of its
# file is Windows' own, from its resource), and below the minimal platform
# and the framebuffer support of Linux's platforms, and the widgets and text
# formats of QT_FEATURES_UNUSED. Debian's host Qt of the same version
# provides moc, rcc and uic.
step_qt() {
  local dir
  dir=$(unpack qt)
  # Once per unpacking: touching the sources again would rebuild what they feed.
  if [ ! -f "$dir/mended" ]; then
    mend_qt_wintab "$dir"
    # Without Direct2D the DirectWrite font database is not built into QtGui, but
    # the platform plugin still refers to it when only DirectWrite 3 is present.
    sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' \
      "$dir/src/src/plugins/platforms/windows/qwindowsintegration.cpp"
    grep -q 'QT_CONFIG(directwrite3) && QT_CONFIG(direct2d)' \
      "$dir/src/src/plugins/platforms/windows/qwindowsintegration.cpp"
    # With OpenGL off, "dynamicgl" still reads as on, and one check of the
    # window code then names OpenGL classes that are not built.
    sed -i '/^static inline bool isSoftwareGl()$/,/^}$/ s/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
      "$dir/src/src/plugins/platforms/windows/qwindowswindow.cpp"
    grep -q 'QT_CONFIG(dynamicgl) && QT_CONFIG(opengl)' "$dir/src/src/plugins/platforms/windows/qwindowswindow.cpp"
    # Built unconditionally, neither has a feature to turn it off.
    sed -i 's/^    add_subdirectory(minimal)$/    # minimal: not built/' "$dir/src/src/plugins/platforms/CMakeLists.txt"
    grep -q '# minimal: not built' "$dir/src/src/plugins/platforms/CMakeLists.txt"
    sed -i 's/^    add_subdirectory(platformsupport)$/    # platformsupport: not built/' "$dir/src/src/CMakeLists.txt"
    grep -q '# platformsupport: not built' "$dir/src/src/CMakeLists.txt"
    touch "$dir/mended"
  fi
  cross_cmake -S "$dir/src" -B "$dir/b" -DQT_HOST_PATH=/usr -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF -DQT_BUILD_MANUAL_TESTS=OFF \
    -DFEATURE_opengl=OFF -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_testlib=ON \
    -DFEATURE_network=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_icu=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_sql_sqlite=OFF \
    -DFEATURE_direct2d1_1=OFF -DFEATURE_freetype=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=OFF \
    "${QT_WIDGETS_USED[@]/#/-DFEATURE_}" "${QT_FEATURES_UNUSED[@]/#/-DFEATURE_}"
  build_install "$dir/b"
}

# Qt Multimedia as a DLL, with its Windows Media Foundation back end (the
# multimedia/windowsmediaplugin.dll the program's player loads), configured
# through the cross-built Qt's own toolchain file. Left out: FFmpeg (not built
# for Windows here; Media Foundation decodes WAV, MP3, AAC and WMA itself),
# spatial audio with its bundled resonance-audio, and the widgets module (the
# program shows no video). Debian's host Qt provides the shader baker.
step_multimedia() {
  local dir
  dir=$(unpack multimedia)
  if [ ! -f "$dir/mended" ]; then
    # MinGW-w64 names its import libraries in lower case; the find module asks
    # for the Windows SDK's spelling, which a case-sensitive file system misses.
    sed -i -E 's/^find_library\((WMF_[A-Z]+_LIBRARY) (Mf|Mfuuid|Mfplat|Mfcore|Propsys) /find_library(\1 \L\2 /' \
      "$dir/src/cmake/FindWMF.cmake"
    grep -q '^find_library(WMF_MFPLAT_LIBRARY mfplat ' "$dir/src/cmake/FindWMF.cmake"
    # Built unconditionally, neither has a feature to turn it off.
    sed -i 's/^add_subdirectory(resonance-audio)$/# resonance-audio: not built/' "$dir/src/src/CMakeLists.txt"
    sed -i 's/^    add_subdirectory(multimediawidgets)$/    # multimediawidgets: not built/' "$dir/src/src/CMakeLists.txt"
    [ "$(grep -c ': not built$' "$dir/src/src/CMakeLists.txt")" -eq 2 ]
    # The video shaders are baked by the host's qsb; their macro comes with
    # the host's shader tools, and no Windows Qt Shader Tools is built.
    sed -i 's|^find_package(Qt6 COMPONENTS ShaderTools)$|find_package(Qt6ShaderToolsTools CONFIG REQUIRED PATHS "${QT_HOST_PATH_CMAKE_DIR}" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)|' \
      "$dir/src/src/multimedia/CMakeLists.txt"
    grep -q '^find_package(Qt6ShaderToolsTools ' "$dir/src/src/multimedia/CMakeLists.txt"
    lower_case_windows_includes "$dir/src/src/multimedia" "$dir/src/src/plugins/multimedia/windows"
    # A camera's still image is saved on a Qt Concurrent thread, a module not
    # built here (the program has no camera): it is saved where it is taken.
    local capture=$dir/src/src/plugins/multimedia/windows/mediacapture/qwindowsimagecapture.cpp
    sed -i -e '/^#include <QtConcurrent\/qtconcurrentrun.h>$/d' \
      -e 's/^\( *\)(void)QtConcurrent::run(&QWindowsImageCapture::saveImage, this,$/\1saveImage(/' "$capture"
    ! grep -q QtConcurrent "$capture"
    # QSoundEffect is the one user of Qt Network, for its sample cache; the
    # program plays through QMediaPlayer, so neither is built and qtbase
    # builds no Qt Network.
    sed -i -e '/^if(NOT TARGET Qt::Network)$/,/^endif()$/d' "$dir/src/CMakeLists.txt"
    ! grep -q 'TARGET Qt::Network' "$dir/src/CMakeLists.txt"
    sed -i -e '/^        audio\/qsamplecache_p.cpp audio\/qsamplecache_p.h$/d' \
      -e '/^        audio\/qsoundeffect.cpp audio\/qsoundeffect.h$/d' -e '/^        Qt::Network$/d' \
      "$dir/src/src/multimedia/CMakeLists.txt"
    ! grep -qE 'qsamplecache|qsoundeffect|Qt::Network' "$dir/src/src/multimedia/CMakeLists.txt"
    touch "$dir/mended"
  fi
  "${NICE[@]}" cmake -G Ninja -S "$dir/src" -B "$dir/b" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PREFIX/lib/cmake/Qt6/qt.toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_ffmpeg=OFF -DFEATURE_spatialaudio=OFF -DFEATURE_wmsdk=ON -DFEATURE_wmf=ON
  build_install "$dir/b"
}

# lower_case_windows_includes FOLDER...: MinGW-w64 and Qt spell their
# headers in lower case; sources written for Windows' case-blind file system
# name some with capitals (<Mferror.h>, "QUrl.h"), which Linux's file system
# misses. Such names become lower case where only that spelling exists.
lower_case_windows_includes() {
  local dirs=(/usr/share/mingw-w64/include "$PREFIX"/include/Qt*) header dir spelled lower
  grep -rhoE '#include[[:space:]]*[<"][^>"]+[>"]' "$@" | sed -E 's/#include[[:space:]]*[<"]([^>"]+)[>"]/\1/' |
    sort -u | while read -r header; do
      [ "${header,,}" != "$header" ] || continue
      spelled= lower=
      for dir in "${dirs[@]}"; do
        if [ -e "$dir/$header" ]; then spelled=1; fi
        if [ -e "$dir/${header,,}" ]; then lower=1; fi
      done
      if [ -z "$spelled" ] && [ -n "$lower" ]; then
        grep -rlZE "#include[[:space:]]*[<\"]$header[>\"]" "$@" |
          xargs -0 sed -i -E "s|(#include[[:space:]]*[<\"])$header([>\"])|\1${header,,}\2|"
      fi
    done
}

# Debian's source drops Wacom's wintab headers (their licence forbids changes);
# Wine's LGPL headers of the same interface take their place, with the Wine
# macros they lean on and the API calling-convention macro Qt uses.
mend_qt_wintab() {
  local dir=$1 deb
  deb=$(fetch_binary_package libwine-dev)
  local wine=$dir/wine wintab=$dir/src/src/3rdparty/wintab
  dpkg-deb -x "$deb" "$wine"
  mkdir -p "$wintab"
  {
    echo '/* Wine macros the Wine header relies on, defined as Wine defines them. */'
    echo '#ifndef WINELIB_NAME_AW'
    echo '# ifdef UNICODE'
    echo '#  define WINELIB_NAME_AW(func) func##W'
    echo '# else'
    echo '#  define WINELIB_NAME_AW(func) func##A'
    echo '# endif'
    echo '# define DECL_WINELIB_TYPE_AW(type) typedef WINELIB_NAME_AW(type) type;'
    echo '#endif'
    echo '#ifndef API'
    echo '# define API WINAPI'
    echo '#endif'
    cat "$wine"/usr/include/wine/wine/windows/wintab.h
  } >"$wintab/wintab.h"
  cp "$wine"/usr/include/wine/wine/windows/pktdef.h "$wintab/pktdef.h"
}

run_step() {
  local step=$1
  local stamp=$STAMPS/$step-${VERSION[$step]}-r${REVISION[$step]}
  if [ -f "$stamp" ]; then
    echo "== $step ${VERSION[$step]}: built already"
    keep_licences "$step"
    return 0
  fi
  echo "== $step ${VERSION[$step]}: building"
  local start=$SECONDS
  rm -f "$STAMPS/$step"-*
  # Wall time alone misleads on a shared machine; the processor time tells the work.
  local TIMEFORMAT="== $step: built in %R s (processor %U s + system %S s)"
  time "step_$step"
  rm -rf "${WORK:?}/$step"
  keep_licences "$step"
  echo "$((SECONDS - start))" >"$stamp"
  echo "== $step ${VERSION[$step]}: done in $((SECONDS - start)) s"
}

# Qt's steps, one after the other (Qt Multimedia needs qtbase), run beside
# the others, which need nothing of Qt's: each lane's serial stretches
# (configuring, a long link) then leave no processor idle.
QT_LANE=(qt multimedia)

run_lane() {
  local step
  for step in "$@"; do run_step "$step"; done
}

main() {
  local steps=("$@")
  [ ${#steps[@]} -gt 0 ] || steps=("${ALL_STEPS[@]}")
  local step
  for step in "${steps[@]}"; do
    [ -n "${SOURCE_PACKAGE[$step]:-}" ] || {
      echo "unknown step: $step (steps: ${ALL_STEPS[*]})" >&2
      exit 2
    }
  done
  install_missing
  ensure_deb_src
  mkdir -p "$SRC" "$WORK" "$STAMPS" "$PREFIX"
  # Two runs at once would build into the same folders.
  exec 9>"$CACHE/.lock"
  flock -n 9 || {
    echo "Waiting for another run of deps.sh on $CACHE"
    flock 9
  }
  # Copied only when changed: a newer file makes every CMake build tree configure again.
  cmp -s "$ROOT/cmake/mingw-w64-x86_64.cmake" "$TOOLCHAIN" || cp "$ROOT/cmake/mingw-w64-x86_64.cmake" "$TOOLCHAIN"
  declare -gA VERSION=()
  for step in "${steps[@]}"; do
    VERSION[$step]=$(source_version "${SOURCE_PACKAGE[$step]}")
    [ -n "${VERSION[$step]}" ] || {
      echo "no source package ${SOURCE_PACKAGE[$step]}" >&2
      exit 1
    }
  done
  for step in "${steps[@]}"; do fetch_source "$step"; done
  local qt_lane=() other_lane=() start=$SECONDS
  for step in "${steps[@]}"; do
    if [[ " ${QT_LANE[*]} " == *" $step "* ]]; then qt_lane+=("$step"); else other_lane+=("$step"); fi
  done
  (run_lane "${qt_lane[@]}") &
  local qt=$!
  (run_lane "${other_lane[@]}") &
  local others=$! status=0
  # A lane that fails lets the other finish its step: nothing is left half-written.
  wait "$qt" || status=1
  wait "$others" || status=1
  [ "$status" -eq 0 ] || {
    echo "== a step failed (above)" >&2
    exit 1
  }
  echo "== every step done in $((SECONDS - start)) s"
  echo "== cache $CACHE: $(du -sh "$CACHE" | cut -f1)"
}

# Sourced by the recipe's own test (scripts/windows/recipe_test.sh), it only defines.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then main "$@"; fi
