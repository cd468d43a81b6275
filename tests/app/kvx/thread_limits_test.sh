#!/usr/bin/env bash
# -j 8 where fewer threads can be started: under a process limit and in a
# small address space kvx runs on the threads it has, says so once, and
# gives every model its line.
#
#   thread_limits_test.sh KVX MAKE_MANY_MODELS
set -uo pipefail
kvx=$(realpath "$1") make_models=$(realpath "$2")
source "$(dirname "$0")/shell_kit.sh"
scratch_folder thread-limits
other_user
made_models "$scratch/m" 500
chmod -R a+rwX "$scratch"
cd "$scratch" || exit 2

# What one limited run must show: each of the 500 models named once, the
# thread line at most once, no abort.
judge() {
    local what=$1 status=$2
    # In a small address space a model may also run out of memory (a 32-bit
    # program keeps less room beside its threads' stacks): its own line,
    # and then status 2.
    if ((status == 2)) && grep -q 'not enough memory' err; then
        echo "$what: $(grep -c 'not enough memory' err) model(s) ran out of memory, each with its line"
    elif ((status != 1)); then
        fail "$what: exit status $status, not 1 (some models store no valid sequence)"
    fi
    local named
    named=$(cat out err | grep -o 'm/M[0-9]*\.KVX' | sort -u | wc -l)
    ((named == 500)) || fail "$what: $named of 500 models named"
    (($(grep -c 'threads could be started' err) <= 1)) || fail "$what: the thread line more than once"
    grep -q 'terminate\|Resource temporarily unavailable' err && fail "$what: $(grep -m1 'terminate\|Resource' err)"
    echo "$what: $(grep -m1 'threads could be started' err || echo 'every thread started')"
}

# A process limit binds no root process.
"${as_user[@]}" prlimit --nproc=3 "$kvx" check m -j 8 >out 2>err
status=$?
judge "prlimit --nproc=3" "$status"
grep -q 'threads could be started' err || fail "prlimit --nproc=3: fewer threads, not said"

# One job runs beside the thread that writes; where no thread can start,
# the models run on that thread alone, as one job, with nothing to say.
for jobs in 1 8; do
    rm -rf "o$jobs"
    "${as_user[@]}" prlimit --nproc=1 "$kvx" sequence m -d "o$jobs" -j "$jobs" >out 2>err
    judge "prlimit --nproc=1, sequence -j $jobs" $?
    if ((jobs == 1)); then
        grep -q 'threads could be started' err && fail "-j 1 on this thread alone: $(grep -m1 threads err)"
    fi
    written=$(grep -c " -> o$jobs/" out)
    files=$(find "o$jobs" -type f | wc -l)
    ((written > 0 && files == written)) || fail "sequence -j $jobs: $written lines say written, $files files"
    leftovers=$(find "o$jobs" -name '*.tmp-*' | wc -l)
    ((leftovers == 0)) || fail "sequence -j $jobs: $leftovers temporaries left"
done

# Across the sizes where memory runs out part way through (they differ by
# build and platform), both while the jobs work and while they let go of
# their documents: never an abort, and every model its line.
for limit in $(seq 36000 1000 64000); do
    (ulimit -v "$limit"; "$kvx" check m -j 8 >out 2>err)
    judge "ulimit -v $limit" $?
done

((failures == 0))
