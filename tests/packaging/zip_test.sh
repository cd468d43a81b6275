#!/usr/bin/env bash
# The Windows .zips that make package makes. The first: one folder named for
# the version, holding the two programs stripped, the samples beside them,
# the documents as text Windows opens (CR LF line ends), a README.txt that
# names every file, the page first, the JSON schema and kvx's PowerShell
# completion, and nothing else. The programs run from it: kvxseq sequences
# a sample with input from a pipe and says what the build's kvxseq.exe says,
# kvx writes the same bytes and names the package's version. The second, the
# -debug .zip, holds each program's debug information, which the stripped
# program names. # beside them, as it is.
# The page and the module of the WebAssembly build in $KVX_WEB, when it has
# made them, are beside them, as they are, and kvx.exe view finds the module
# there (web_page_kit.sh).
# Usage: [KVX_WEB=build-web] KVX_OBJDUMP=objdump zip_test.sh BUILD SAMPLES VERSION EMULATOR...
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
expected=""
for name in CHANGELOG.txt LICENSE.txt README.txt kvx-completion.ps1 kvx-output.schema.json \
    kvx.exe kvx.txt kvxseq.exe kvxseq.txt $(cd "$samples" && ls ./*.KVX | sed 's|^\./||') \
    $(web_files); do
    expected+="$top/$name"$'\n'
done
expected=$(printf '%s' "$expected" | LC_ALL=C sort | tr '\n' ' ')
[ "$listed" = "$expected" ] || fail "the .zip holds: $listed; expected: $expected"
unzip -q "$zip" -d "$scratch/root"
programs=$scratch/root/$top
check_web_files "$programs" "$samples" "${emulator[@]}" "$programs/kvx.exe"
for sample in "$samples"/*.KVX; do
    cmp -s "$sample" "$programs/$(basename "$sample")" || fail "the .zip's $(basename "$sample") is not $sample"
done

# Text for Notepad: every line ends in CR LF, ASCII only.
for text in "$programs"/*.txt; do
    [ -s "$text" ] || fail "$(basename "$text") is empty"
    if LC_ALL=C grep -q $'[^\r]$' "$text" || LC_ALL=C grep -q '^$' "$text"; then
        fail "$(basename "$text") has a line that does not end in CR LF"
    fi
    if LC_ALL=C grep -q '[^[:print:][:space:]]' "$text"; then
        fail "$(basename "$text") holds more than printable ASCII"
    fi
done
readme=$programs/README.txt
# It names every file beside it, and no folder or link of the sources.
for file in "$programs"/*; do
    name=$(basename "$file")
    [ "$name" = README.txt ] || grep -qF "$name" "$readme" || fail "README.txt does not name $name"
done
if grep -qE 'docs/|samples/|\]\(' "$readme"; then
    fail "README.txt points into the sources: $(grep -E 'docs/|samples/|\]\(' "$readme")"
fi
first=$(grep -oE 'kvx\.html|kvxseq\.exe|kvx\.exe' "$readme" | head -n 1)
expected_first=kvxseq.exe
[ -z "$(web_files)" ] || expected_first=kvx.html
[ "$first" = "$expected_first" ] || fail "README.txt names $first before $expected_first"

# The programs stripped; their debug information in the -debug .zip, named
# by the stripped programs.
debug_zip=$scratch/package/$top-debug.zip
[ -f "$debug_zip" ] || fail "no $top-debug.zip made"
debug_listed=$(unzip -Z1 "$debug_zip" | grep -v '/$' | LC_ALL=C sort | tr '\n' ' ')
[ "$debug_listed" = "$top/kvx.exe.debug $top/kvxseq.exe.debug " ] ||
    fail "the -debug .zip holds: $debug_listed"
unzip -q "$debug_zip" -d "$scratch/debug"
for program in kvx kvxseq; do
    sections=$("$KVX_OBJDUMP" -h "$programs/$program.exe")
    if grep -q '\.debug_' <<<"$sections"; then fail "the .zip's $program.exe is not stripped"; fi
    grep -q '\.gnu_debuglink' <<<"$sections" || fail "the .zip's $program.exe names no debug file"
    "$KVX_OBJDUMP" -s -j .gnu_debuglink "$programs/$program.exe" | grep -q "$program\.exe\.debu" ||
        fail "the .zip's $program.exe does not name $program.exe.debug"
    "$KVX_OBJDUMP" -h "$scratch/debug/$top/$program.exe.debug" | grep -q '\.debug_info' ||
        fail "$program.exe.debug holds no debug information"
    echo "$program.exe: $(stat -c %s "$build/$program.exe") bytes built, $(stat -c %s "$programs/$program.exe") in the .zip"
done

mkdir "$scratch/run"
cp "$samples/HOUSE.KVX" "$scratch/run/"
(cd "$scratch/run" && printf 'HOUSE.KVX\r\n' | "${emulator[@]}" "$programs/kvxseq.exe" >dialogue.txt)
grep -q "^SUCCESS" "$scratch/run/dialogue.txt" || fail "kvxseq.exe did not sequence HOUSE.KVX"
# With its input from a pipe it asks for nothing more: its bytes are the build's kvxseq.exe's.
mkdir "$scratch/built"
cp "$samples/HOUSE.KVX" "$scratch/built/"
(cd "$scratch/built" && printf 'HOUSE.KVX\r\n' | "${emulator[@]}" "$build/kvxseq.exe" >dialogue.txt)
cmp "$scratch/built/dialogue.txt" "$scratch/run/dialogue.txt" ||
    fail "the .zip's kvxseq.exe says other words than the build's"
(cd "$scratch/run" && "${emulator[@]}" "$programs/kvx.exe" sequence HOUSE.KVX -o KVX.KVX >"$scratch/sequence.out")
cmp "$scratch/run/OUTPUT.KVX" "$scratch/run/KVX.KVX" || fail "kvx.exe and kvxseq.exe wrote different bytes"
said=$("${emulator[@]}" "$programs/kvx.exe" --version)
[ "$said" = "kvx $version" ] || fail "kvx.exe --version says '$said', not 'kvx $version'"
echo "$top.zip: both programs run from the unpacked folder"
