#!/usr/bin/env bash
# How cairo and the libraries it needs are built for Windows, as static
# mingw-w64 libraries, from Debian's own source packages: the same versions
# as the Linux build's libraries, so that the pictures are the same. Only
# what kvx render uses is built: cairo's image, PNG, SVG and PDF surfaces
# and its FreeType fonts (the font is put into kvx.exe, so neither
# fontconfig nor Windows' fonts are needed); no tests, documents or tools.
#
# Run by build_windows_cairo.sh, which keeps the cache and holds its lock:
#   windows_cairo_recipe.sh versions             the Linux libraries' versions,
#                                                 which the cache's key holds
#   windows_cairo_recipe.sh build WORK PREFIX APT fetch the sources into WORK
#                                                 and install into PREFIX; APT
#                                                 is apt's private folder
set -euo pipefail
host=x86_64-w64-mingw32
jobs=${JOBS:-6}
# Source package and the Linux library whose version it should match.
sources=(zlib:zlib1g libpng1.6:libpng16-16 freetype:libfreetype6 pixman:libpixman-1-0
    cairo:libcairo2)

if [ "${1:-}" = versions ]; then
    for entry in "${sources[@]}"; do
        dpkg-query -W -f='${Package} ${source:Version}\n' "${entry#*:}" 2>/dev/null || true
    done
    exit 0
fi
[ "${1:-}" = build ] && [ $# -eq 4 ] || {
    echo "usage: $0 versions | build WORK PREFIX APT" >&2
    exit 2
}
work=$2
prefix=$3
apt_dir=$4

# The deb-src entries an earlier version of this script put into the
# system's sources, removed when they are still exactly what it wrote; the
# sources are now fetched through a list of apt's own in the cache.
for old in /etc/apt/sources.list.d/kvx-deb-src.sources /etc/apt/sources.list.d/kvx-deb-src.list; do
    [ -f "$old" ] || continue
    case $old in
    *.sources) written=$(sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true) ;;
    *) written=$(sed -n 's/^deb /deb-src /p' /etc/apt/sources.list 2>/dev/null || true) ;;
    esac
    if ! cmp -s "$old" <(printf '%s\n' "$written"); then
        echo "$old is not what an earlier kvx build wrote there: left as it is" >&2
    elif [ -w "$old" ] && rm -f "$old"; then
        echo "Removed $old, which an earlier kvx build added to apt's sources (apt's next update drops its lists)" >&2
    else
        echo "$old was added by an earlier kvx build and is no longer needed: remove it as root" >&2
    fi
done

# apt-get source with a sources list, package lists and caches of its own,
# the deb-src twins of the system's Debian entries: the system's apt
# configuration stays as it is, and no root is needed.
rm -rf "$apt_dir"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache"
if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$apt_dir/sources.list"
fi
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
        >"$apt_dir/sources.list.d/debian.sources"
fi
if ! grep -rqs '^[^#]*deb-src\|^Types: deb-src' "$apt_dir/sources.list" "$apt_dir/sources.list.d"; then
    echo "apt has no Debian entries (/etc/apt/sources.list or sources.list.d/debian.sources) to fetch the sources from" >&2
    exit 1
fi
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d" -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache")
# apt's download user could not reach a cache under root's home.
[ "$(id -u)" -ne 0 ] || apt_options+=(-o APT::Sandbox::User=root)
echo "Fetching the lists of Debian's sources into $apt_dir" >&2
apt-get "${apt_options[@]}" update -qq >&2

cd "$work"
for entry in "${sources[@]}"; do
    package=${entry%%:*}
    linux_library=${entry#*:}
    # The Linux build's version when its source is at hand, else the newest
    # one that a mirror serves.
    installed=$(dpkg-query -W -f='${source:Version}' "$linux_library" 2>/dev/null || true)
    fetched=
    versions="$installed $(apt-cache "${apt_options[@]}" showsrc "$package" |
        sed -n 's/^Version: //p' | sort -Vru)"
    for version in $versions; do
        if apt-get "${apt_options[@]}" source -qq "$package=$version" >/dev/null 2>&1; then
            fetched=$version
            break
        fi
    done
    # A mirror without the Debian changes still gives the upstream source.
    for version in $versions; do
        [ -n "$fetched" ] && break
        if apt-get "${apt_options[@]}" source -qq --tar-only "$package=$version" >/dev/null 2>&1; then
            tar -xf "$(find . -maxdepth 1 -name "${package}_*.orig.tar.*" ! -name '*.asc' |
                head -n 1)"
            fetched="$version (upstream's source alone: the mirror has no Debian changes)"
        fi
    done
    if [ -z "$fetched" ]; then
        echo "cannot fetch the sources of $package from Debian's mirrors" >&2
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

