#!/usr/bin/env bash
# The KVX add-on in a headless Blender: addon_test.py imports every sample,
# exports it unchanged and edited, sequences in the editor and renders. The
# bytes it must write for an unchanged model are kvxseq's own OUTPUT.KVX,
# made here first in a scratch folder. Skipped (77), and said so, where
# Blender is not installed.
# MAKE_BENCH_MODELS, when given, makes a model whose search takes seconds.
# Usage: blender_test.sh KVXSEQ KVX SAMPLES ADDON_PARENT PACKAGE_PARENT [MAKE_BENCH_MODELS]
set -euo pipefail
kvxseq=$1
kvx=$2
samples=$3
addon_parent=$4
package_parent=$5
make_bench_models=${6:-}
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v blender >/dev/null; then
    echo "blender is not installed (apt-get install blender): the add-on was not tested"
    exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/expected" "$scratch/home"
for path in "$samples"/*.KVX; do
    name=$(basename "$path")
    mkdir "$scratch/run"
    cp "$path" "$scratch/run/"
    (cd "$scratch/run" && printf '%s\n' "$name" | "$kvxseq" >/dev/null)
    if [ -f "$scratch/run/OUTPUT.KVX" ]; then mv "$scratch/run/OUTPUT.KVX" "$scratch/expected/$name"; fi
    rm -r "$scratch/run"
done

slow=""
if [ -n "$make_bench_models" ]; then
    mkdir "$scratch/bench"
    "$make_bench_models" "$scratch/bench" >/dev/null
    slow=$scratch/bench/BLK24.KVX
fi

# Debian's Blender takes its Python's standard library from the first
# python3 on the PATH; the one it embeds is /usr/bin's. Its own settings go
# to the scratch folder, not to this user's.
PATH=/usr/bin:$PATH HOME=$scratch/home blender -b --factory-startup --python-exit-code 1 \
    --python "$here/addon_test.py" -- "$addon_parent" "$package_parent" "$samples" \
    "$scratch/expected" "$kvx" "$slow"
