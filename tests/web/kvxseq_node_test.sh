#!/usr/bin/env bash
# kvxseq built for node (make web) gives the Linux kvxseq's bytes: the
# dialogue on standard output, the exit status and OUTPUT.KVX (or its
# absence), on every model file in the folders given: the samples, the
# fuzzer's seeds and the inputs that once broke it, damaged files included.
# Usage: kvxseq_node_test.sh NODE KVXSEQ.js LINUX_KVXSEQ FOLDER...
set -uo pipefail
node=$1
web=$(readlink -f "$2")
linux=$(readlink -f "$3")
shift 3
if [ ! -f "$web" ]; then
    echo "no $web (make web builds it): skipped"
    exit 77
fi
if ! command -v "$node" >/dev/null 2>&1; then
    echo "no node to run $web: skipped"
    exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
compared=0
failed=0
for folder in "$@"; do
    for model in "$folder"/*; do
        [ -f "$model" ] || continue
        for side in linux web; do
            mkdir -p "$scratch/$side"
            rm -f "$scratch/$side"/*
            # The name is typed at the prompt, where twelve characters fit.
            cp "$model" "$scratch/$side/M.KVX"
            if [ "$side" = linux ]; then
                (cd "$scratch/$side" && printf 'M.KVX\n' | "$linux" >dialogue.out 2>dialogue.err)
            else
                (cd "$scratch/$side" && printf 'M.KVX\n' | "$node" "$web" >dialogue.out 2>dialogue.err)
            fi
            echo $? >"$scratch/$side/status"
        done
        compared=$((compared + 1))
        problem=""
        for file in dialogue.out dialogue.err status OUTPUT.KVX; do
            if [ -e "$scratch/linux/$file" ] || [ -e "$scratch/web/$file" ]; then
                cmp -s "$scratch/linux/$file" "$scratch/web/$file" || problem="$problem $file"
            fi
        done
        if [ -n "$problem" ]; then
            failed=$((failed + 1))
            echo "differs on $model:$problem"
            diff "$scratch/linux/dialogue.out" "$scratch/web/dialogue.out" | head -5
        fi
    done
done
echo "$compared models compared, $failed differ"
[ "$compared" -gt 0 ] && [ "$failed" -eq 0 ]
