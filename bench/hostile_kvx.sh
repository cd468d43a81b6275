#!/bin/bash
# Times whole `kvx sequence` runs on the hostile family: the median wall
# time of RUNS runs (default 5), the peak resident memory of the last one
# (/usr/bin/time), the verdict and counts from kvx's summary line, and a
# check against the plain search wherever it finishes within PLAIN_LIMIT
# seconds (default 10; 0 skips it): the same verdict, and kvx's file byte
# for byte the plain search's.
#   bench/hostile_kvx.sh BUILD_DIR
# BUILD_DIR holds kvx, bench/make_bench_models and bench/hostile_bench. The
# kvx of another build may be given as KVX=..., and TIME_LIMIT=S passes
# --time-limit S to it. Fails when a comparison does.
set -euo pipefail
build=$(cd "$1" && pwd)
kvx=${KVX:-$build/kvx}
runs=${RUNS:-5}
plain_limit=${PLAIN_LIMIT:-10}
limit=()
[ -z "${TIME_LIMIT:-}" ] || limit=(--time-limit "$TIME_LIMIT")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/models" "$scratch/out" "$scratch/plain"
"$build/bench/make_bench_models" "$scratch/models" > "$scratch/list"
if [ "$plain_limit" != 0 ]; then
    "$build/bench/hostile_bench" --plain "$plain_limit" --plain-files "$scratch/plain" \
        > "$scratch/plain.md"
fi
# The family's names, from hostile_bench's table.
names=$("$build/bench/hostile_bench" --time-limit 1 | awk -F' [|] ' 'NR > 2 { sub(/^[|] /, ""); print $1 }')

printf '| Model | Verdict | Attempts | Sub-lists remembered | Time | Peak memory | Plain search |\n'
printf '|---|---|---:|---:|---:|---:|---|\n'
status=0
for m in $names; do
    in="$scratch/models/$m.KVX"
    out="$scratch/out/$m.KVX"
    times=()
    for _ in $(seq "$runs"); do
        rm -f "$out"
        start=$(date +%s.%N)
        /usr/bin/time -f %M -o "$scratch/rss" "$kvx" sequence "${limit[@]}" -o "$out" "$in" \
            > "$scratch/stdout" 2> "$scratch/stderr" || true
        end=$(date +%s.%N)
        times+=("$(echo "$end - $start" | bc)")
    done
    median=$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p")
    summary=$(cat "$scratch/stdout" "$scratch/stderr")
    if grep -q 'gave up' <<< "$summary"; then
        verdict="gave up at ${TIME_LIMIT:-?} s"
    elif grep -q 'no sequence' <<< "$summary"; then
        verdict="no sequence"
    elif [ -f "$out" ]; then
        verdict=sequenced
    else
        verdict="?"
    fi
    attempts=$(grep -o '[0-9]* attempts\?' <<< "$summary" | head -1 | cut -d' ' -f1 || true)
    remembered=$(grep -o '[0-9]* sub-lists\? remembered' <<< "$summary" | head -1 | cut -d' ' -f1 || true)
    plain="gave up at $plain_limit s"
    if [ "$plain_limit" = 0 ]; then
        plain=-
    elif [ -f "$scratch/plain/$m.KVX" ]; then
        if [ -f "$out" ] && cmp -s "$out" "$scratch/plain/$m.KVX"; then
            plain="sequenced, same file"
        else
            plain="sequenced, DIFFERENT"
            status=1
        fi
    elif [ -f "$scratch/plain/$m.NONE" ]; then
        if [ "$verdict" = "no sequence" ] && [ ! -f "$out" ]; then
            plain="no sequence, same"
        else
            plain="no sequence, DIFFERENT"
            status=1
        fi
    fi
    awk -v m="$m" -v v="$verdict" -v a="${attempts:--}" -v r="${remembered:--}" -v t="$median" \
        -v k="$(tail -1 "$scratch/rss")" -v p="$plain" 'BEGIN {
        printf "| %s | %s | %s | %s | %.3f s | %.1f MiB | %s |\n", m, v, a, r, t, k / 1024, p }'
done
exit $status
