#!/usr/bin/env bash
# Files made by many threads at once take the creation mask, every one:
# under umask 077 every file kvx sequence -j 8 writes is 0600.
#
#   creation_mask_test.sh KVX MAKE_MANY_MODELS [RUNS] [MODELS]
set -uo pipefail
kvx=$(realpath "$1") make_models=$(realpath "$2") runs=${3:-4} models=${4:-1500}
source "$(dirname "$0")/shell_kit.sh"
scratch_folder creation-mask
made_models "$scratch/models" "$models"
wrong=0 runsWrong=0
for ((r = 0; r < runs; ++r)); do
    rm -rf "$scratch/out"
    (umask 077; "$kvx" sequence "$scratch/models" -d "$scratch/out" -j 8 -q 2>"$scratch/err")
    n=$(find "$scratch/out" -type f ! -perm 0600 | wc -l)
    ((n > 0)) && runsWrong=$((runsWrong + 1))
    wrong=$((wrong + n))
done
echo "$runs runs of $models models: $wrong files not 0600, in $runsWrong runs"
((wrong == 0))
