#!/usr/bin/env bash
# The .debs that make package makes, kvxseq, kvxseq-dbgsym and libkvx-dev
# (and libkvx1 and python3-kvx where the build has them; the last is run,
# with Debian's Python and, where it is installed, Debian's Blender):
# lintian finds no error or warning in them; unpacked into one scratch root
# (dpkg -x), the first holds both programs, stripped, and their documents,
# and its programs work there (kvxseq sequences a sample, kvx writes the
# same bytes and names the version); the second holds their debug
# information by build ID; the third holds the library, and the example
# program it ships builds against that root with CMake and with pkg-config.
# The page and the module of the WebAssembly build in $KVX_WEB, when it has
# made them, are in share/kvxseq/ and kvx view finds the module there
# (web_page_kit.sh).
# Usage: [KVX_WEB=build-web] deb_test.sh BUILD SAMPLES VERSION
set -euo pipefail
build=$1
samples=$2
version=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
source "$(dirname "$0")/web_page_kit.sh"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" ||
    { cat "$scratch/cpack.log"; fail "cpack could not make the .debs"; }
programs=$(find "$scratch/package" -maxdepth 1 -name 'kvxseq_*.deb')
library=$(find "$scratch/package" -maxdepth 1 -name 'libkvx-dev_*.deb')
symbols=$(find "$scratch/package" -maxdepth 1 -name 'kvxseq-dbgsym_*.deb')
[ -n "$programs" ] || fail "no kvxseq .deb made"
[ -n "$library" ] || fail "no libkvx-dev .deb made"
[ -n "$symbols" ] || fail "no kvxseq-dbgsym .deb made"
# libkvx1 and python3-kvx (with the Blender add-on), where the build has
# the C library and the Python package.
shared=$(find "$scratch/package" -maxdepth 1 -name 'libkvx1_*.deb')
python=$(find "$scratch/package" -maxdepth 1 -name 'python3-kvx_*.deb')
bindings=()
if [ -n "$shared" ]; then
    [ -n "$python" ] || fail "libkvx1 is made but python3-kvx is not"
    bindings=("$shared" "$python")
else
    echo "no libkvx1 or python3-kvx .deb: this build has no C library"
fi
for deb in "$programs" "$library" "$symbols" "${bindings[@]}"; do
    [[ "$(dpkg-deb -f "$deb" Version)" == "$version-"* ]] ||
        fail "$(basename "$deb")'s version is not $version-REVISION"
done

if command -v lintian >/dev/null; then
    # Overrides are read from the packages themselves; running as root is
    # only a note.
    lintian --tag-display-limit 0 --fail-on error,warning "$programs" "$library" "$symbols" "${bindings[@]}" \
        >"$scratch/lintian.log" 2>&1 ||
        { cat "$scratch/lintian.log"; fail "lintian finds errors or warnings"; }
    if grep -E '^[EW]: ' "$scratch/lintian.log"; then fail "lintian finds errors or warnings"; fi
    echo "lintian: no errors or warnings"
else
    echo "lintian is not installed: the packages were not checked by it"
fi

root=$scratch/root
dpkg -x "$programs" "$root"
dpkg -x "$library" "$root"
dpkg -x "$symbols" "$root"
for deb in "${bindings[@]}"; do dpkg -x "$deb" "$root"; done
usr=$root/usr
for file in bin/kvxseq bin/kvx share/doc/kvxseq/README.md share/doc/kvxseq/copyright \
    share/doc/kvxseq/changelog.gz share/doc/kvxseq/changelog.Debian.gz \
    share/man/man1/kvxseq.1.gz share/man/man1/kvx.1.gz share/kvxseq/kvx-output.schema.json \
    share/bash-completion/completions/kvx share/zsh/vendor-completions/_kvx \
    share/fish/vendor_completions.d/kvx.fish \
    include/kvx/model/model_file.h include/kvx/sequence/model_sequencing.h \
    share/doc/libkvx-dev/library.md share/doc/libkvx-dev/copyright \
    share/doc/libkvx-dev/examples/sequence_model/sequence_model.cpp; do
    [ -e "$usr/$file" ] || fail "the packages have no /usr/$file"
done
if dpkg -c "$programs" | grep -Eq '/include/|\.a$|\.pc$'; then
    fail "the kvxseq package holds the library's files"
fi
if dpkg -c "$library" | grep -Eq '/bin/'; then fail "the libkvx-dev package holds programs"; fi
# kvx render's drawing program, in kvx's private folder, where it runs it
# from (the build without cairo has none).
drawing=$(find "$usr/lib" -path '*/kvxseq/kvx-render' -type f)
binaries=("$usr/bin/kvxseq" "$usr/bin/kvx")
[ -z "$drawing" ] || binaries+=("$drawing")
for binary in "${binaries[@]}"; do
    file -b "$binary" | grep -q ', stripped' || fail "$binary is not stripped"
    # Its debug information is in kvxseq-dbgsym, named by its build ID.
    id=$(LC_ALL=C readelf -n "$binary" | sed -n 's/.*Build ID: //p')
    debug=$usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
    if [ -z "$id" ] || [ ! -f "$debug" ]; then
        fail "kvxseq-dbgsym has no debug file for $binary"
    fi
    file -b "$debug" | grep -q 'with debug_info' || fail "$debug holds no debug information"
done
check_web_files "$usr/share/kvxseq" "$samples" "$usr/bin/kvx"
# The changelog's newest release is the one packaged.
newest=$(zcat "$usr/share/doc/kvxseq/changelog.gz" | grep -m1 '^## \[[0-9]')
[[ "$newest" == "## [$version] - "* ]] || fail "changelog.gz's newest release is '$newest', not $version"

mkdir "$scratch/run"
cp "$samples/HOUSE.KVX" "$scratch/run/"
(cd "$scratch/run" && printf 'HOUSE.KVX\n' | "$usr/bin/kvxseq" >dialogue.txt)
grep -q "^SUCCESS" "$scratch/run/dialogue.txt" || fail "kvxseq did not sequence HOUSE.KVX"
(cd "$scratch/run" && "$usr/bin/kvx" sequence HOUSE.KVX -o KVX.KVX >"$scratch/sequence.out")
cmp "$scratch/run/OUTPUT.KVX" "$scratch/run/KVX.KVX" || fail "kvx and kvxseq wrote different bytes"
[ "$("$usr/bin/kvx" --version)" = "kvx $version" ] || fail "kvx --version does not name $version"
if [ -n "$drawing" ]; then
    (cd "$scratch/run" && "$usr/bin/kvx" render HOUSE.KVX -o house.png >"$scratch/render.out") ||
        fail "kvx render did not draw from the unpacked package"
    [ "$(head -c 8 "$scratch/run/house.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
        fail "kvx render wrote no PNG from the unpacked package"
    # Only the drawing program loads cairo; kvx itself starts without it.
    if LC_ALL=C readelf -d "$usr/bin/kvx" | grep -q 'libcairo'; then fail "kvx links cairo itself"; fi
    LC_ALL=C readelf -d "$drawing" | grep -q 'libcairo' || fail "$drawing does not link cairo"
fi
echo "$(basename "$programs"): both programs run from the unpacked package"

if [ ${#bindings[@]} -gt 0 ]; then
    shared_library=$(find "$usr/lib" -name libkvx.so.1)
    [ -n "$shared_library" ] || fail "libkvx1 has no libkvx.so.1"
    [ -n "$(find "$usr/lib" -name libkvx.so)" ] || fail "libkvx-dev has no libkvx.so to link with"
    for file in include/kvx/kvx.h lib/python3/dist-packages/kvx/__init__.py \
        share/blender/scripts/addons/io_scene_kvx/__init__.py \
        share/doc/libkvx1/copyright share/doc/python3-kvx/copyright; do
        [ -e "$usr/$file" ] || fail "the packages have no /usr/$file"
    done
    [[ "$(dpkg-deb -f "$python" Depends)" == *libkvx1* ]] || fail "python3-kvx does not depend on libkvx1"
fi
# Debian's own Python, with the package and library from the scratch root,
# on the machine's own architecture only (a 32-bit library is not loaded
# by a 64-bit Python).
if [ ${#bindings[@]} -gt 0 ] && [ "$(dpkg-deb -f "$shared" Architecture)" != "$(dpkg --print-architecture)" ]; then
    echo "$(basename "$shared"): built for another architecture; the Python package is not run"
elif [ ${#bindings[@]} -gt 0 ]; then
    (cd "$scratch/run" && LD_LIBRARY_PATH=$(dirname "$shared_library") PYTHONPATH=$usr/lib/python3/dist-packages \
        /usr/bin/python3 -c 'import kvx, sys
model = kvx.load("HOUSE.KVX")
model.store(model.sequence())
sys.stdout.buffer.write(model.to_bytes())' >PYTHON.KVX) || fail "python3-kvx does not sequence HOUSE.KVX"
    cmp "$scratch/run/OUTPUT.KVX" "$scratch/run/PYTHON.KVX" || fail "python3-kvx and kvxseq wrote different bytes"
    echo "$(basename "$python"): the package sequences a sample as kvxseq does"
    # The add-on where Debian's Blender finds add-ons, over the package: the
    # scratch root's scripts stand in for /usr/share/blender/scripts.
    if command -v blender >/dev/null; then
        mkdir "$scratch/home"
        (cd "$scratch/run" && PATH=/usr/bin:$PATH HOME=$scratch/home \
            BLENDER_USER_SCRIPTS=$usr/share/blender/scripts \
            LD_LIBRARY_PATH=$(dirname "$shared_library") PYTHONPATH=$usr/lib/python3/dist-packages \
            blender -b --factory-startup --python-exit-code 1 --python-expr "
import bpy
bpy.ops.preferences.addon_enable(module='io_scene_kvx')
import io_scene_kvx
assert io_scene_kvx.__file__.startswith('$usr/'), io_scene_kvx.__file__
bpy.ops.import_scene.kvx(filepath='HOUSE.KVX')
bpy.ops.export_scene.kvx(filepath='BLENDER.KVX')" >"$scratch/blender.log" 2>&1) ||
            { cat "$scratch/blender.log"; fail "Debian's Blender cannot enable or use the packaged add-on"; }
        cmp "$scratch/run/OUTPUT.KVX" "$scratch/run/BLENDER.KVX" ||
            fail "the packaged add-on and kvxseq wrote different bytes"
        echo "$(basename "$python"): Blender enables the add-on, which writes kvxseq's bytes"
    else
        echo "blender is not installed: the packaged add-on was not run"
    fi
fi

# The example as the package ships it, built against the scratch root by
# this machine's compiler, which builds for this machine's architecture only.
package_arch=$(dpkg-deb -f "$library" Architecture)
if [ "$package_arch" != "$(dpkg --print-architecture)" ]; then
    echo "$(basename "$library"): built for $package_arch; the example is built against it only on $package_arch"
    exit 0
fi
example=$usr/share/doc/libkvx-dev/examples/sequence_model
expected="HOUSE.KVX: root [0-9]+, depth 8$"
if ! { cmake -S "$example" -B "$scratch/cmake-example" -DCMAKE_PREFIX_PATH="$usr" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF && cmake --build "$scratch/cmake-example"; } \
    >"$scratch/example.log" 2>&1; then
    cat "$scratch/example.log"
    fail "the example does not build with find_package(kvx)"
fi
grep -q "$usr/" "$scratch/cmake-example/CMakeCache.txt" ||
    fail "find_package(kvx) found a kvx outside the scratch root"
"$scratch/cmake-example/sequence_model" "$scratch/run/HOUSE.KVX" | grep -Eq "$expected" ||
    fail "the example built with CMake did not sequence HOUSE.KVX"
pc=$(find "$usr/lib" -name kvx.pc)
[ -n "$pc" ] || fail "the libkvx-dev package has no kvx.pc"
flags=$(PKG_CONFIG_PATH=$(dirname "$pc") PKG_CONFIG_LIBDIR=/nonexistent pkg-config --cflags --libs kvx)
[[ "$flags" != *-std=* ]] || fail "kvx.pc forces a language standard: $flags"
# shellcheck disable=SC2086  # the flags are words
c++ -std=c++20 -o "$scratch/pkg-config-example" "$example/sequence_model.cpp" $flags ||
    fail "the example does not build with pkg-config kvx"
"$scratch/pkg-config-example" "$scratch/run/HOUSE.KVX" | grep -Eq "$expected" ||
    fail "the example built with pkg-config did not sequence HOUSE.KVX"
echo "$(basename "$library"): the example builds against it with CMake and with pkg-config"
