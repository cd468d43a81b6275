#!/usr/bin/env bash
# The Blender add-on's zip (io_scene_kvx-VERSION.zip, made by the Windows
# build beside its own zip): one folder io_scene_kvx with the add-on, the
# kvx package and both libraries, no byte code; Blender's Install takes it
# into a scratch user's add-ons, enables it, and the add-on imports a
# sample and exports it unchanged with kvxseq's bytes. Skipped (77), and
# said so, where Blender or unzip is not installed.
# Usage: addon_zip_test.sh STAGE LINUX_STAGE SOURCE SAMPLES KVXSEQ VERSION
set -euo pipefail
stage=$1
linux_stage=$2
source=$3
samples=$4
kvxseq=$5
version=$6
for tool in blender unzip; do
    if ! command -v $tool >/dev/null; then
        echo "$tool is not installed: the add-on's zip was not tested"
        exit 77
    fi
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

zip=$scratch/io_scene_kvx-$version.zip
cmake -DSTAGE="$stage" -DLINUX_STAGE="$linux_stage" -DZIP="$zip" \
    -P "$source/cmake/KvxAddonZip.cmake" || fail "the zip could not be made"
listed=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
for file in io_scene_kvx/__init__.py io_scene_kvx/mesh_model.py io_scene_kvx/kvx/__init__.py \
    io_scene_kvx/kvx/libkvx.so.1 io_scene_kvx/kvx/kvx.dll; do
    grep -qx "$file" <<<"$listed" || fail "the zip has no $file; it holds: $listed"
done
if grep -v '^io_scene_kvx/' <<<"$listed"; then fail "the zip holds files outside io_scene_kvx/"; fi
if grep -E '__pycache__|\.pyc$' <<<"$listed"; then fail "the zip holds byte code"; fi
unzip -q "$zip" -d "$scratch/unpacked"
file -b "$scratch/unpacked/io_scene_kvx/kvx/kvx.dll" | grep -q 'PE32+.*x86-64' ||
    fail "kvx.dll is no 64-bit Windows DLL"

mkdir "$scratch/run" "$scratch/home"
cp "$samples/HOUSE.KVX" "$scratch/run/"
(cd "$scratch/run" && printf 'HOUSE.KVX\n' | "$kvxseq" >/dev/null)
[ -f "$scratch/run/OUTPUT.KVX" ] || fail "kvxseq did not sequence HOUSE.KVX"
# Debian's Blender takes its standard library from the first python3 on
# the PATH; the one it embeds is /usr/bin's.
PATH=/usr/bin:$PATH HOME=$scratch/home blender -b --factory-startup --python-exit-code 1 \
    --python-expr "
import bpy, sys
bpy.ops.preferences.addon_install(filepath=sys.argv[-3])
bpy.ops.preferences.addon_enable(module='io_scene_kvx')
import io_scene_kvx
assert io_scene_kvx.__file__.startswith(sys.argv[-4]), io_scene_kvx.__file__
bpy.ops.import_scene.kvx(filepath=sys.argv[-2])
bpy.ops.export_scene.kvx(filepath=sys.argv[-1])
" -- "$scratch/home" "$zip" "$samples/HOUSE.KVX" "$scratch/run/ADDON.KVX" >"$scratch/blender.log" 2>&1 ||
    { cat "$scratch/blender.log"; fail "Blender could not install, enable or use the add-on"; }
cmp "$scratch/run/OUTPUT.KVX" "$scratch/run/ADDON.KVX" || fail "the installed add-on wrote other bytes than kvxseq"
echo "$(basename "$zip"): Blender installs it, and the add-on writes kvxseq's bytes"
