#!/usr/bin/env bash
# What kill -9 leaves: SIGKILL at a random moment of kvx sequence -d -j 8
# over 500 models, RUNS times, and the temporaries each run left (the
# README's figure).
#
#   sigkill_leftovers.sh KVX MAKE_MANY_MODELS [RUNS]
set -uo pipefail
kvx=$(realpath "$1") make_models=$(realpath "$2") runs=${3:-20}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/m"
"$make_models" "$scratch/m" 500 >/dev/null || exit 2

# How long a run takes here, once the models are in the page cache, so
# that the signals fall within it.
"$kvx" sequence "$scratch/m" -d "$scratch/warm" -j 8 -q 2>/dev/null
begun=$(date +%s%N)
"$kvx" sequence "$scratch/m" -d "$scratch/timed" -j 8 -q 2>/dev/null
span=$((($(date +%s%N) - begun) / 1000000))
((span >= 5)) || span=5

total=0 most=0 each=()
for ((r = 0; r < runs; ++r)); do
    rm -rf "$scratch/out"
    "$kvx" sequence "$scratch/m" -d "$scratch/out" -j 8 -q 2>/dev/null &
    pid=$!
    delay=$((RANDOM % span))
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    n=0
    [[ -d $scratch/out ]] && n=$(find "$scratch/out" -name '.*.tmp-*' | wc -l)
    each+=("$n")
    total=$((total + n))
    ((n > most)) && most=$n
done
echo "a run takes $span ms; $runs runs killed: $total temporaries left, at most $most a run (${each[*]})"
