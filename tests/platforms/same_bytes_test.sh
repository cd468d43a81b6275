#!/usr/bin/env bash
# The Windows programs give the Linux programs' bytes: on every sample, the
# kvxseq dialogue (a name typed with CR LF on Windows) and its OUTPUT.KVX,
# kvx sequence's files, text and JSON, kvx info and check, a wildcard that
# kvx expands itself on Windows, and names outside ASCII. Timings are the
# only bytes allowed to differ.
# Usage: same_bytes_test.sh LINUX_BUILD WINDOWS_BUILD SAMPLES EMULATOR...
set -uo pipefail
linux=$1
windows=$2
samples=$3
shift 3
emulator=("$@")
if [ ! -x "$linux/kvxseq" ] || [ ! -x "$linux/kvx" ]; then
    echo "no Linux kvxseq and kvx in $linux to compare with: skipped"
    exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# wine reads the command line in the locale's encoding.
export LC_ALL=C.UTF-8

# run SIDE NAME FOLDER PROGRAM ARGS...: standard output, error and status
# into FOLDER/NAME.out, .err, .status.
run() {
    local side=$1 name=$2 folder=$3 program=$4
    shift 4
    if [ "$side" = linux ]; then
        (cd "$folder" && "$linux/$program" "$@" >"$name.out" 2>"$name.err" </dev/null)
    else
        (cd "$folder" && "${emulator[@]}" "$windows/$program.exe" "$@" >"$name.out" 2>"$name.err" \
            </dev/null)
    fi
    echo $? >"$folder/$name.status"
}

for side in linux windows; do
    for model in "$samples"/*.KVX; do
        base=$(basename "$model" .KVX)
        folder=$scratch/$side/$base
        mkdir -p "$folder"
        cp "$model" "$folder/"
        line_end=$'\n'
        [ "$side" = windows ] && line_end=$'\r\n'
        if [ "$side" = linux ]; then
            (cd "$folder" && printf '%s' "$base.KVX$line_end" | "$linux/kvxseq" >dialogue.out)
        else
            (cd "$folder" && printf '%s' "$base.KVX$line_end" |
                "${emulator[@]}" "$windows/kvxseq.exe" >dialogue.out)
        fi
        run "$side" sequence "$folder" kvx sequence "$base.KVX" -o SEQUENCED.KVX
        run "$side" sequence-json "$folder" kvx sequence "$base.KVX" -d out --json
        run "$side" info "$folder" kvx info "$base.KVX"
        run "$side" info-json "$folder" kvx info "$base.KVX" --json
        run "$side" check-json "$folder" kvx check out/"$base.KVX" "$base.KVX" --json
    done
    # Every sample at once: the shell expands the pattern on Linux, kvx on Windows.
    folder=$scratch/$side/all
    mkdir -p "$folder"
    cp "$samples"/*.KVX "$folder/"
    if [ "$side" = linux ]; then
        (cd "$folder" && "$linux/kvx" info --json ./*.KVX >wildcard.out 2>wildcard.err)
    else
        (cd "$folder" && "${emulator[@]}" "$windows/kvx.exe" info --json './*.KVX' >wildcard.out \
            2>wildcard.err)
    fi
    # Names in Cyrillic and Chinese, read and written.
    folder=$scratch/$side/names
    mkdir -p "$folder"
    cp "$samples/HOUSE.KVX" "$folder/модель.KVX"
    run "$side" names "$folder" kvx sequence модель.KVX -o 模型.KVX --json
done

# Timings: the only bytes that may differ.
find "$scratch" -name '*.out' -o -name '*.err' | while read -r file; do
    sed -E -i 's/("[A-Za-z]*Milliseconds": )[0-9.e+-]+/\1T/g; s/[0-9.]+ ms\b/T ms/g' "$file"
done
if diff -r "$scratch/linux" "$scratch/windows"; then
    echo "same bytes: $(find "$scratch/linux" -type f | wc -l) files from each system's programs"
    exit 0
fi
echo "FAIL: the Windows programs' bytes differ from the Linux programs' (above)"
exit 1
