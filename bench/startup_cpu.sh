#!/bin/bash
# Processor time (user + system, as the system counts it for the child) of
# whole kvxseq runs on small models, against another program given the same
# dialogue input in the same folder, the two taking turns; medians of ROUNDS
# (default 15) runs of each, and their ratio, one row per model. Output goes
# to a private null device node.
#   bench/startup_cpu.sh BUILD_DIR [OTHER_PROGRAM] [MODEL.KVX ...]
# OTHER_PROGRAM is the program to compare with: by default
# BUILD_DIR/bench/plain_dialogue (the dialogue as a plain C program), or
# the kvxseq of another build (before a change). Before timing, both must
# print the same and write the same OUTPUT.KVX on every model. The default
# models are the bundled samples and three small generated ones; a model
# given as a path is copied in beside them.
# Then kvx --version and kvx info on HOUSE.KVX, against OTHER_KVX when it is
# given; and kvx --version, info and check of one sequenced sample against
# kvxseq's own start (its dialogue on an empty input, which loads nothing)
# and against kvxseq on the same model. Needs root for mknod.
set -euo pipefail
build=$(cd "$1" && pwd)
other=$(realpath "${2:-$build/bench/plain_dialogue}")
shift $(( $# < 2 ? $# : 2 ))
rounds=${ROUNDS:-15}
models=("$@")
here=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mknod "$scratch/null" c 1 3
cp "$here"/samples/*.KVX "$scratch/"
mkdir "$scratch/many"
"$build/bench/make_many_models" "$scratch/many" 3 > "$scratch/null"
cp "$scratch"/many/*.KVX "$scratch/"
for i in "${!models[@]}"; do
    if [[ "${models[$i]}" == */* ]]; then
        cp "${models[$i]}" "$scratch/"
        models[i]=$(basename "${models[$i]}")
    fi
done
if [ ${#models[@]} -eq 0 ]; then
    models=()
    for f in "$scratch"/*.KVX; do models+=("$(basename "$f")"); done
fi
cd "$scratch"
cpu="$build/bench/cpu_time"

median() {
    printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"
}

# One row: the medians in milliseconds and their ratio.
row() {
    awk -v m="$1" -v a="$2" -v b="$3" \
        'BEGIN { printf "| %s | %.2f ms | %.2f ms | %.2f |\n", m, a / 1000, b / 1000, a / b }'
}

# The same words and the same file from both, or the figures mean nothing.
same_run() {
    local m=$1 status=0
    printf '%s\n' "$m" > in
    rm -f OUTPUT.KVX
    "$build/kvxseq" < in > ours.txt
    [ ! -e OUTPUT.KVX ] || mv OUTPUT.KVX ours.kvx
    "$other" < in > theirs.txt
    cmp -s ours.txt theirs.txt || status=1
    if [ -e OUTPUT.KVX ] || [ -e ours.kvx ]; then
        cmp -s OUTPUT.KVX ours.kvx || status=1
    fi
    rm -f OUTPUT.KVX ours.kvx
    return $status
}

printf '| Model | kvxseq | Other | Ratio |\n|---|---:|---:|---:|\n'
for m in "${models[@]}"; do
    if ! same_run "$m"; then
        echo "$m: kvxseq and $other differ" >&2
        exit 1
    fi
    ours=() theirs=()
    for _ in $(seq "$rounds"); do
        ours+=("$("$cpu" in null "$build/kvxseq")")
        theirs+=("$("$cpu" in null "$other")")
    done
    row "$m" "$(median "${ours[@]}")" "$(median "${theirs[@]}")"
done

if [ -n "${OTHER_KVX:-}" ] && [ -x "$build/kvx" ]; then
    printf '\n| kvx | This build | Other | Ratio |\n|---|---:|---:|---:|\n'
    : > in
    for args in "--version" "info HOUSE.KVX"; do
        ours=() theirs=()
        for _ in $(seq "$rounds"); do
            # shellcheck disable=SC2086
            ours+=("$("$cpu" in null "$build/kvx" $args)")
            # shellcheck disable=SC2086
            theirs+=("$("$cpu" in null "$OTHER_KVX" $args)")
        done
        row "kvx $args" "$(median "${ours[@]}")" "$(median "${theirs[@]}")"
    done
fi

if [ -x "$build/kvx" ]; then
    # A sample with a stored sequence, which kvx check accepts.
    printf 'HOUSE.KVX\n' > in
    "$build/kvxseq" < in > null
    mv OUTPUT.KVX SEQUENCED.KVX
    printf 'SEQUENCED.KVX\n' > model
    : > in
    printf '\n| kvx against kvxseq | kvx | kvxseq start | Ratio | kvxseq on the model | Ratio |\n'
    printf '|---|---:|---:|---:|---:|---:|\n'
    for args in "--version" "info SEQUENCED.KVX" "check SEQUENCED.KVX"; do
        ours=() start=() whole=()
        for _ in $(seq "$rounds"); do
            # shellcheck disable=SC2086
            ours+=("$("$cpu" in null "$build/kvx" $args)")
            start+=("$("$cpu" in null "$build/kvxseq")")
            whole+=("$("$cpu" model null "$build/kvxseq")")
        done
        rm -f OUTPUT.KVX
        awk -v m="kvx $args" -v a="$(median "${ours[@]}")" -v b="$(median "${start[@]}")" \
            -v c="$(median "${whole[@]}")" \
            'BEGIN { printf "| %s | %.2f ms | %.2f ms | %.2f | %.2f ms | %.2f |\n", m, a / 1000, b / 1000, a / b, c / 1000, a / c }'
    done
fi
