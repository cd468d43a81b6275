#!/usr/bin/env bash
# cairo and the libraries it needs, cross-built for Windows once (by
# windows_cairo_recipe.sh) and kept in CACHE (default
# ~/.cache/kvxseq-windows-deps, or $KVX_WINDOWS_DEPS). Built again when the
# recipe, this script or the Linux build's libraries change. The prefix it
# is in is printed on standard output (its lib/pkgconfig is for
# PKG_CONFIG_LIBDIR), what is being done on standard error.
#
# Builds at once (two checkouts, CI jobs) take turns on a lock on the cache:
# the second waits, then finds the first one's result.
# Usage: tools/build_windows_cairo.sh [CACHE]
set -euo pipefail
cache=${1:-${KVX_WINDOWS_DEPS:-$HOME/.cache/kvxseq-windows-deps}}
tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
recipe=$tools/windows_cairo_recipe.sh
host=x86_64-w64-mingw32
key=$( (cat "${BASH_SOURCE[0]}" "$recipe" && bash "$recipe" versions) | sha256sum | cut -c1-16)
prefix=$cache/$host-$key
stamp=$prefix/.complete

mkdir -p "$cache"
exec 9>"$cache/lock"
if ! flock -n 9; then
    echo "Waiting for another build of cairo for Windows ($cache/lock)" >&2
    flock 9
fi

# A prefix's stamp is touched whenever it is used: another checkout's older
# recipe still uses its own, which stays while it is in use.
if [ -f "$stamp" ]; then
    touch "$stamp"
    echo "cairo for Windows: cached in $prefix" >&2
    echo "$prefix"
    exit 0
fi

started=$(date +%s)
work=$cache/work
trap 'echo "Building cairo for Windows failed: the logs are in $work" >&2' ERR
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
bash "$recipe" build "$work" "$prefix" "$cache/apt"
rm -rf "$work"
touch "$stamp"
# Prefixes unused for 30 days, and what a build that was stopped left (no
# stamp: no build is running, as this one holds the lock), are of no more use.
for old in "$cache/$host"-*; do
    [ "$old" != "$prefix" ] && [ -d "$old" ] || continue
    if [ ! -f "$old/.complete" ] || [ -n "$(find "$old/.complete" -mtime +30)" ]; then
        rm -rf "$old"
    fi
done
echo "cairo for Windows: built in $(($(date +%s) - started)) s into $prefix" >&2
echo "$prefix"
