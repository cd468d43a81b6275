#!/usr/bin/env bash
# The Windows .zip that make package makes: one folder named for the
# version, holding the two programs, the documents, the JSON schema and
# kvx's PowerShell completion, and nothing else; the
# programs run from it, kvxseq sequences a sample, kvx writes the same bytes
# and names the package's version. The page and the module of the
# WebAssembly build in $KVX_WEB, when it has made them, are beside them, as
# they are, and kvx.exe view finds the module there (web_page_kit.sh).
# Usage: [KVX_WEB=build-web] zip_test.sh BUILD SAMPLES VERSION EMULATOR...
set -euo pipefail
build=$1
samples=$2
version=$3
shift 3
emulator=("$@")
if ! command -v unzip >/dev/null; then
    echo "unzip is not installed: skipped"
    exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
source "$(dirname "$0")/web_page_kit.sh"

cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" ||
    { cat "$scratch/cpack.log"; fail "cpack could not make the .zip"; }
top=kvxseq-$version-windows-x64
zip=$scratch/package/$top.zip
[ -f "$zip" ] || fail "no $top.zip made"
listed=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort | tr '\n' ' ')
expected="$top/CHANGELOG.md $top/LICENSE $top/README.md $top/kvx-completion.ps1 "
expected+="$top/kvx-output.schema.json $top/kvx.exe "
for file in $(web_files); do expected+="$top/$file "; done
expected+="$top/kvxseq.exe "
[ "$listed" = "$expected" ] || fail "the .zip holds: $listed; expected: $expected"
unzip -q "$zip" -d "$scratch/root"
programs=$scratch/root/$top
check_web_files "$programs" "$samples" "${emulator[@]}" "$programs/kvx.exe"

mkdir "$scratch/run"
cp "$samples/HOUSE.KVX" "$scratch/run/"
(cd "$scratch/run" && printf 'HOUSE.KVX\r\n' | "${emulator[@]}" "$programs/kvxseq.exe" >dialogue.txt)
grep -q "^SUCCESS" "$scratch/run/dialogue.txt" || fail "kvxseq.exe did not sequence HOUSE.KVX"
(cd "$scratch/run" && "${emulator[@]}" "$programs/kvx.exe" sequence HOUSE.KVX -o KVX.KVX >"$scratch/sequence.out")
cmp "$scratch/run/OUTPUT.KVX" "$scratch/run/KVX.KVX" || fail "kvx.exe and kvxseq.exe wrote different bytes"
said=$("${emulator[@]}" "$programs/kvx.exe" --version)
[ "$said" = "kvx $version" ] || fail "kvx.exe --version says '$said', not 'kvx $version'"
echo "$top.zip: both programs run from the unpacked folder"
