#!/usr/bin/env bash
# The Windows programs give the Linux programs' bytes: on every sample, the
# kvxseq dialogue (a name typed with CR LF on Windows) and its OUTPUT.KVX,
# kvx sequence's files, text and JSON, kvx info and check, a model through
# standard input and standard output; a wildcard that kvx expands itself on
# Windows; names outside ASCII; files replaced by a second run, read-only or
# not; and the refusals of a folder, of a file where a folder should be, of
# a missing file. Timings are the only bytes allowed to differ.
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
# into FOLDER/NAME.out, .err, .status; standard input from the file $input
# in FOLDER when it is set.
run() {
    local side=$1 name=$2 folder=$3 program=$4
    shift 4
    if [ "$side" = linux ]; then
        (cd "$folder" && "$linux/$program" "$@" >"$name.out" 2>"$name.err" <"${input:-/dev/null}")
    else
        (cd "$folder" && "${emulator[@]}" "$windows/$program.exe" "$@" >"$name.out" 2>"$name.err" \
            <"${input:-/dev/null}")
    fi
    echo $? >"$folder/$name.status"
}

# dialogue SIDE NAME FOLDER TYPED: kvxseq with TYPED typed at its prompt, the
# line ended as that system's console ends it; what it says into FOLDER/NAME.out.
dialogue() {
    local side=$1 name=$2 folder=$3 typed=$4
    if [ "$side" = linux ]; then
        (cd "$folder" && printf '%s\n' "$typed" | "$linux/kvxseq" >"$name.out")
    else
        (cd "$folder" && printf '%s\r\n' "$typed" | "${emulator[@]}" "$windows/kvxseq.exe" \
            >"$name.out")
    fi
    echo $? >"$folder/$name.status"
}

for side in linux windows; do
    for model in "$samples"/*.KVX; do
        base=$(basename "$model" .KVX)
        folder=$scratch/$side/$base
        mkdir -p "$folder"
        cp "$model" "$folder/"
        dialogue "$side" dialogue "$folder" "$base.KVX"
        run "$side" sequence "$folder" kvx sequence "$base.KVX" -o SEQUENCED.KVX
        run "$side" sequence-json "$folder" kvx sequence "$base.KVX" -d out --json
        run "$side" info "$folder" kvx info "$base.KVX"
        run "$side" info-json "$folder" kvx info "$base.KVX" --json
        run "$side" check-json "$folder" kvx check out/"$base.KVX" "$base.KVX" --json
        # The model through standard input and back through standard output.
        input=$base.KVX run "$side" stdin-info "$folder" kvx info --json -
        input=$base.KVX run "$side" stdin-sequence "$folder" kvx sequence - -o -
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
    dialogue "$side" names-typed "$folder" модель.KVX

    # Replacing: a second run over the first one's files, a read-only output
    # refused and then forced, a model rewritten in place twice.
    folder=$scratch/$side/replace
    mkdir -p "$folder"
    cp "$samples/HOUSE.KVX" "$folder/"
    cp "$samples/SHIP.KVX" "$folder/IN.KVX"
    dialogue "$side" first "$folder" HOUSE.KVX
    dialogue "$side" second "$folder" HOUSE.KVX
    cp "$samples/CUBE.KVX" "$folder/LOCKED.KVX"
    chmod a-w "$folder/LOCKED.KVX"
    run "$side" read-only "$folder" kvx sequence HOUSE.KVX -o LOCKED.KVX
    run "$side" forced "$folder" kvx sequence HOUSE.KVX -o LOCKED.KVX --force
    run "$side" in-place-1 "$folder" kvx sequence IN.KVX --in-place
    run "$side" in-place-2 "$folder" kvx sequence IN.KVX --in-place
    chmod u+w "$folder/LOCKED.KVX"

    # Refusals: a folder as the model and as the output, a file where a
    # folder should be, a missing file.
    folder=$scratch/$side/refused
    mkdir -p "$folder/models"
    cp "$samples/HOUSE.KVX" "$folder/"
    dialogue "$side" folder "$folder" models
    dialogue "$side" not-a-folder "$folder" HOUSE.KVX/HOUSE.KVX
    dialogue "$side" missing "$folder" NONE.KVX
    run "$side" folder-output "$folder" kvx sequence HOUSE.KVX -o models
    run "$side" not-a-folder-output "$folder" kvx sequence HOUSE.KVX -o HOUSE.KVX/OUT.KVX
done

# What is compared must be the programs at work, not two failures alike.
for file in HOUSE/OUTPUT.KVX HOUSE/out/HOUSE.KVX HOUSE/stdin-sequence.out names/模型.KVX \
    replace/OUTPUT.KVX; do
    if [ ! -s "$scratch/linux/$file" ]; then
        echo "FAIL: the Linux programs wrote no $file: there is nothing to compare"
        exit 1
    fi
done

leftovers=$(find "$scratch" -name '.*.tmp-*')
if [ -n "$leftovers" ]; then
    echo "FAIL: temporary files left behind: $leftovers"
    exit 1
fi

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
