#!/bin/bash
# Times kvxseq writing its trace into a null sink (a private null device
# node) and through a pipe to a reader that discards it (wc -c), against
# trace_floor writing the same number of bytes in 64 KiB blocks into the
# same sinks, in the same run, the two taking turns; medians of ROUNDS
# (default 21) runs of each, or of LONG_ROUNDS (default 5) for traces of
# 4 GB or more, where a run through the pipe takes seconds and one slow
# run weighs little.
#   bench/trace_throughput.sh BUILD_DIR [MODEL.KVX ...]
# BUILD_DIR holds kvxseq, bench/make_bench_models, bench/trace_floor and
# bench/plain_trace (the kvxseq of another build may be given as
# KVXSEQ=...). Where a model's trace is at most PLAIN_MAX bytes (default
# 1.1e9), kvxseq's trace is compared with the plain search's: the "Plain"
# column says "same" or "differs" (and the script then fails), "-" where
# it was not compared. Needs root for mknod. The default models are the
# trace family of make_bench_models.
set -euo pipefail
build=$(cd "$1" && pwd)
shift
kvxseq=${KVXSEQ:-$build/kvxseq}
plain_max=${PLAIN_MAX:-1100000000}
rounds=${ROUNDS:-21}
long_rounds=${LONG_ROUNDS:-5}
models=("$@")
[ ${#models[@]} -gt 0 ] || models=(LATE11.KVX CROSS9.KVX STK4X3.KVX STK6X2.KVX BLOCK9.KVX BLOCK10.KVX CROSS10.KVX)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mknod "$scratch/null" c 1 3
"$build/bench/make_bench_models" "$scratch" > "$scratch/null"
cd "$scratch"

# Wall time in seconds of one run of a shell command, read from bash's own
# clock: starting date for each reading would be timed too.
time_once() {
    local start=$EPOCHREALTIME
    bash -c "$1"
    local end=$EPOCHREALTIME
    echo "$end - $start" | bc
}

# The median of the numbers given.
median() {
    printf '%s\n' "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"
}

# kvxseq's output is its header lines, the trace on one line, then FAILED or
# the lines of the tree being stored: "same" when the trace between them is
# the plain search's byte for byte.
compare_plain() {
    local m=$1 total=$2
    local head_bytes tail_bytes end
    head_bytes=$(printf '%s\n' "$m" | "$kvxseq" | head -c 65536 | grep -a -b -m1 '^[0-9]*\.' | cut -d: -f1 || true)
    end=$(printf '%s\n' "$m" | "$kvxseq" | tail -c 64)
    if [[ $end == *FAILED ]]; then
        tail_bytes=7
    else
        tail_bytes=$(printf '\nSUCCESS.  Traversing tree...\nWriting file...\n' | wc -c)
    fi
    local ours theirs
    ours=$(printf '%s\n' "$m" | "$kvxseq" | tail -c +$((head_bytes + 1)) |
           head -c $((total - head_bytes - tail_bytes)) | cksum)
    theirs=$("$build/bench/plain_trace" "$m" | cksum)
    [ "$ours" = "$theirs" ] && echo same || echo differs
}

printf '| Model | Trace | Null sink | GB/s | Floor | Ratio | Pipe | Floor | Ratio | Plain |\n'
printf '|---|---:|---:|---:|---:|---:|---:|---:|---:|---|\n'
status=0
for m in "${models[@]}"; do
    bytes=$(printf '%s\n' "$m" | "$kvxseq" | wc -c)
    run="printf '%s\n' $m | '$kvxseq'"
    floor="'$build/bench/trace_floor' $bytes"
    # kvxseq and the floor take turns, so that a change in the machine's
    # load falls on both alike.
    n=$rounds
    [ "$bytes" -lt 4000000000 ] || n=$long_rounds
    tns=() fns=() tps=() fps=()
    for _ in $(seq "$n"); do
        tns+=("$(time_once "$run > null")")
        fns+=("$(time_once "$floor > null")")
        tps+=("$(time_once "$run | wc -c > null")")
        fps+=("$(time_once "$floor | wc -c > null")")
    done
    tn=$(median "${tns[@]}") fn=$(median "${fns[@]}")
    tp=$(median "${tps[@]}") fp=$(median "${fps[@]}")
    plain=-
    if [ "$bytes" -le "$plain_max" ]; then
        plain=$(compare_plain "$m" "$bytes")
        [ "$plain" = same ] || status=1
    fi
    awk -v m="$m" -v b="$bytes" -v tn="$tn" -v fn="$fn" -v tp="$tp" -v fp="$fp" -v p="$plain" 'BEGIN {
        printf "| %s | %.1f MB | %.3f s | %.1f | %.3f s | %.2f | %.3f s | %.3f s | %.2f | %s |\n",
               m, b / 1e6, tn, b / tn / 1e9, fn, tn / fn, tp, fp, tp / fp, p }'
done
exit $status
