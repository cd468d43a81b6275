#!/bin/bash
# Times kvxseq writing its trace into a null sink (a private null device
# node) and through a pipe to a reader, against trace_floor writing the
# same number of bytes in 64 KiB blocks; medians of five runs.
#   bench/trace_throughput.sh BUILD_DIR [MODEL.KVX ...]
# BUILD_DIR holds kvxseq, bench/make_bench_models and bench/trace_floor
# (the kvxseq of another build may be given as KVXSEQ=...). Needs root for
# mknod. The default models are the trace family of make_bench_models.
set -euo pipefail
build=$(cd "$1" && pwd)
shift
kvxseq=${KVXSEQ:-$build/kvxseq}
models=("$@")
[ ${#models[@]} -gt 0 ] || models=(LATE11.KVX CROSS9.KVX STK4X3.KVX STK6X2.KVX BLOCK10.KVX CROSS10.KVX)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mknod "$scratch/null" c 1 3
"$build/bench/make_bench_models" "$scratch" > "$scratch/null"
cd "$scratch"

# Median wall time in seconds of five runs of a shell command.
median() {
    local times=()
    for _ in 1 2 3 4 5; do
        local start end
        start=$(date +%s.%N)
        bash -c "$1"
        end=$(date +%s.%N)
        times+=("$(echo "$end - $start" | bc)")
    done
    printf '%s\n' "${times[@]}" | sort -g | sed -n 3p
}

printf '| Model | Trace | Null sink | GB/s | Floor | Ratio | Pipe | Floor | Ratio |\n'
printf '|---|---:|---:|---:|---:|---:|---:|---:|---:|\n'
for m in "${models[@]}"; do
    bytes=$(printf '%s\n' "$m" | "$kvxseq" | wc -c)
    run="printf '%s\n' $m | '$kvxseq'"
    floor="'$build/bench/trace_floor' $bytes"
    tn=$(median "$run > null")
    fn=$(median "$floor > null")
    tp=$(median "$run | cat > null")
    fp=$(median "$floor | cat > null")
    awk -v m="$m" -v b="$bytes" -v tn="$tn" -v fn="$fn" -v tp="$tp" -v fp="$fp" 'BEGIN {
        printf "| %s | %.1f MB | %.3f s | %.1f | %.3f s | %.2f | %.3f s | %.3f s | %.2f |\n",
               m, b / 1e6, tn, b / tn / 1e9, fn, tn / fn, tp, fp, tp / fp }'
done
