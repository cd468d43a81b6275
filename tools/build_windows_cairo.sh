#!/usr/bin/env bash
# Cross-builds cairo and the libraries it needs for the Windows build, as
# static mingw-w64 libraries, from Debian's own source packages: the same
# versions as the Linux build's libraries, so that the pictures are the same.
# Only what kvx render uses is built: cairo's image, PNG, SVG and PDF
# surfaces and its FreeType fonts (the font is put into kvx.exe, so neither
# fontconfig nor Windows' fonts are needed); no tests, documents or tools.
#
# The result is kept in CACHE (default ~/.cache/kvxseq-windows-deps, or
# $KVX_WINDOWS_DEPS) and reused while this script and the Linux libraries'
# versions are unchanged. The prefix
# it is in is printed on standard output (its lib/pkgconfig is for
# PKG_CONFIG_LIBDIR), what is being done on standard error.
# Usage: tools/build_windows_cairo.sh [CACHE]
set -euo pipefail
cache=${1:-${KVX_WINDOWS_DEPS:-$HOME/.cache/kvxseq-windows-deps}}
host=x86_64-w64-mingw32
jobs=${JOBS:-6}
# Source package and the Linux library whose version it should match.
sources=(zlib:zlib1g libpng1.6:libpng16-16 freetype:libfreetype6 pixman:libpixman-1-0
    cairo:libcairo2)
# Built again when this script changes or the Linux build's libraries do.
linux_versions=$(for entry in "${sources[@]}"; do
    dpkg-query -W -f='${Package} ${source:Version}\n' "${entry#*:}" 2>/dev/null || true
done)
key=$( (cat "${BASH_SOURCE[0]}" && echo "$linux_versions") | sha256sum | cut -c1-16)
prefix=$cache/$host-$key
stamp=$prefix/.complete

if [ -f "$stamp" ]; then
    echo "cairo for Windows: cached in $prefix" >&2
    echo "$prefix"
    exit 0
fi

# apt-get source needs deb-src entries; Debian's own mirrors, as for deb.
if ! grep -rqs '^[^#]*deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "apt has no deb-src entries: add them (or run as root) to fetch the sources" >&2
        exit 1
    fi
    echo "Adding deb-src entries for Debian's sources (/etc/apt/sources.list.d/kvx-deb-src.*)" >&2
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
            >/etc/apt/sources.list.d/kvx-deb-src.sources
    else
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >/etc/apt/sources.list.d/kvx-deb-src.list
    fi
    apt-get update -qq >&2
fi

started=$(date +%s)
work=$cache/work
trap 'echo "Building cairo for Windows failed: the logs are in $work" >&2' ERR
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
cd "$work"
for entry in "${sources[@]}"; do
    package=${entry%%:*}
    linux_library=${entry#*:}
    # The Linux build's version when its source is at hand, else the newest
    # one that a mirror serves.
    installed=$(dpkg-query -W -f='${source:Version}' "$linux_library" 2>/dev/null || true)
    fetched=
    versions="$installed $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -Vru)"
    for version in $versions; do
        if apt-get source -qq "$package=$version" >/dev/null 2>&1; then
            fetched=$version
            break
        fi
    done
    # A mirror without the Debian changes still gives the upstream source.
    for version in $versions; do
        [ -n "$fetched" ] && break
        if apt-get source -qq --tar-only "$package=$version" >/dev/null 2>&1; then
            tar -xf "$(find . -maxdepth 1 -name "${package}_*.orig.tar.*" ! -name '*.asc' |
                head -n 1)"
            fetched="$version (upstream's source alone: the mirror has no Debian changes)"
        fi
    done
    if [ -z "$fetched" ]; then
        echo "cannot fetch the sources of $package (is there a deb-src entry?)" >&2
        exit 1
    fi
    echo "Fetched the sources of $package $fetched" >&2
done
source_dir() { find "$work" -maxdepth 1 -type d -name "$1-*" | head -n 1; }

cat >"$work/cross.txt" <<EOF
[binaries]
c = '$host-gcc-posix'
ar = '$host-ar'
strip = '$host-strip'
windres = '$host-windres'
pkgconfig = 'pkg-config'

[properties]
pkg_config_libdir = '$prefix/lib/pkgconfig'

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
cat >"$work/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $host-gcc-posix)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$host $prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
EOF
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
unset PKG_CONFIG_PATH
cmake_build() {
    cmake -S "$1" -B "$1/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -Wno-dev "${@:2}" >"$1.log" 2>&1
    cmake --build "$1/build" -j "$jobs" >>"$1.log"
    cmake --install "$1/build" >>"$1.log"
}

echo "Building zlib" >&2
zlib=$(source_dir zlib)
# Its own install would add a DLL and name the static library zlibstatic.
cmake -S "$zlib" -B "$zlib/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -Wno-dev >"$zlib.log" 2>&1
cmake --build "$zlib/build" -j "$jobs" --target zlibstatic >>"$zlib.log"
install -D -m 644 "$zlib/build/libzlibstatic.a" "$prefix/lib/libz.a"
install -D -m 644 -t "$prefix/include" "$zlib/zlib.h" "$zlib/build/zconf.h"
mkdir -p "$prefix/lib/pkgconfig"
cat >"$prefix/lib/pkgconfig/zlib.pc" <<EOF
prefix=$prefix
Name: zlib
Description: zlib compression library
Version: $(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$zlib/zlib.h")
Libs: -L\${prefix}/lib -lz
Cflags: -I\${prefix}/include
EOF

echo "Building libpng" >&2
cmake_build "$(source_dir libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a"

echo "Building FreeType" >&2
# With zlib's own library: FreeType's copy would clash with it in one program.
cmake_build "$(source_dir freetype)" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a"

echo "Building pixman" >&2
pixman=$(source_dir pixman)
meson setup "$pixman/build" "$pixman" --cross-file "$work/cross.txt" --prefix "$prefix" \
    --libdir lib --buildtype release --default-library static -Dtests=disabled \
    -Dgtk=disabled -Dlibpng=disabled -Dopenmp=disabled >"$pixman.log" 2>&1
ninja -C "$pixman/build" -j "$jobs" install >>"$pixman.log"

# This cairo's sources build with autotools only; only its library is made.
# Debian's changes to its build files (shared-library exports, maintainer
# mode, perf tools) do not touch the library's code: the shipped configure
# serves, and is made newer than them so that make does not regenerate it.
echo "Building cairo" >&2
cairo=$(source_dir cairo)
# Numbers in SVG and PDF are written with snprintf: mingw's own, which
# rounds as glibc does, rather than msvcrt's _snprintf, which cairo would
# put in its place on any Windows (406.7890625 is 406.789062 on Linux).
sed -i 's/^#if (defined(__WIN32__) \&\& !defined(__WINE__)) || defined(_MSC_VER)$/#if defined(_MSC_VER)/' \
    "$cairo/src/cairo-compiler-private.h"
grep -q '^#define snprintf _snprintf' "$cairo/src/cairo-compiler-private.h"
grep -q '^#if defined(_MSC_VER)$' "$cairo/src/cairo-compiler-private.h"
# Its fortified string functions would need mingw's libssp in every program.
sed -i 's/-Wp,-D_FORTIFY_SOURCE=2//' "$cairo/configure"
find "$cairo" \( -name aclocal.m4 -o -name configure -o -name Makefile.in -o -name config.h.in \) \
    -exec touch {} +
(cd "$cairo" && ./configure --host="$host" --prefix="$prefix" --enable-static --disable-shared \
    CC="$host-gcc-posix" CPPFLAGS="-I$prefix/include -D__USE_MINGW_ANSI_STDIO=1" LDFLAGS="-L$prefix/lib" --enable-ft --enable-png --enable-svg --enable-pdf --disable-ps \
    --disable-fc --disable-win32 --disable-win32-font --disable-xlib --disable-xlib-xrender \
    --disable-xcb --disable-xcb-shm --disable-quartz --disable-script --disable-interpreter \
    --disable-trace --disable-gobject --disable-tee --disable-xml --disable-egl --disable-glx \
    --disable-wgl --disable-gl --disable-valgrind --disable-symbol-lookup \
    --disable-full-testing --disable-gtk-doc) >"$cairo.log" 2>&1
make -C "$cairo/src" -j "$jobs" install >>"$cairo.log" 2>&1

rm -rf "$work"
touch "$stamp"
# Older prefixes, from earlier versions of this script, are of no more use.
find "$cache" -mindepth 1 -maxdepth 1 -name "$host-*" ! -path "$prefix" -exec rm -rf {} +
echo "cairo for Windows: built in $(($(date +%s) - started)) s into $prefix" >&2
echo "$prefix"
