#!/usr/bin/env bash
# The .deb that make package makes: unpacked into a scratch root (dpkg -x),
# it holds both programs and their documents, not the library's files, and
# its programs work there: kvxseq sequences a sample and kvx writes the same
# bytes and names the package's version, which its changelog starts with.
# With KVX_PAGE set, the page of the WebAssembly build is in share/kvxseq/.
# Usage: [KVX_PAGE=kvx.html] deb_test.sh BUILD SAMPLES VERSION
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

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" ||
    { cat "$scratch/cpack.log"; fail "cpack could not make the .deb"; }
deb=$(find "$scratch/package" -maxdepth 1 -name '*.deb')
[ -n "$deb" ] || fail "no .deb made"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
dpkg -x "$deb" "$scratch/root"
root=$scratch/root/usr
for file in bin/kvxseq bin/kvx share/doc/kvxseq/README.md share/doc/kvxseq/LICENSE \
    share/doc/kvxseq/CHANGELOG.md share/man/man1/kvxseq.1 share/man/man1/kvx.1; do
    [ -e "$root/$file" ] || fail "the package has no /usr/$file"
done
[ ! -e "$root/include" ] || fail "the package holds the library's headers"
if [ -n "${KVX_PAGE:-}" ]; then
    cmp -s "$KVX_PAGE" "$root/share/kvxseq/kvx.html" || fail "/usr/share/kvxseq/kvx.html is not $KVX_PAGE"
fi
# The changelog's newest release is the one packaged.
newest=$(grep -m1 '^## ' "$root/share/doc/kvxseq/CHANGELOG.md")
[[ "$newest" == "## $version "* ]] || fail "CHANGELOG.md begins with '$newest', not release $version"

mkdir "$scratch/run"
cp "$samples/HOUSE.KVX" "$scratch/run/"
(cd "$scratch/run" && printf 'HOUSE.KVX\n' | "$root/bin/kvxseq" >dialogue.txt)
grep -q "^SUCCESS" "$scratch/run/dialogue.txt" || fail "kvxseq did not sequence HOUSE.KVX"
(cd "$scratch/run" && "$root/bin/kvx" sequence HOUSE.KVX -o KVX.KVX >/dev/null)
cmp "$scratch/run/OUTPUT.KVX" "$scratch/run/KVX.KVX" || fail "kvx and kvxseq wrote different bytes"
[ "$("$root/bin/kvx" --version)" = "kvx $version" ] || fail "kvx --version does not name $version"
echo "$(basename "$deb"): both programs run from the unpacked package"
