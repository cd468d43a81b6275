#!/usr/bin/env bash
# kvx on a folder of many small models, one job against several: the
# speed-up of -j, and a check that every run prints and writes the same.
#
#   bench/kvx_jobs_bench.sh [BUILD_FOLDER] [MODELS] [REPEATS]
#
# BUILD_FOLDER holds kvx and bench/make_many_models (default: build); MODELS is
# the size of the batch (default 3000); each timing is the best of REPEATS
# runs (default 3). Results and scratch files stay in a temporary folder,
# removed at the end. JOBS_LIST="1 2 4" chooses the job counts tried.
# Where BUILD_FOLDER has bench/batch_floor, the sequence line ends with the
# floor: the same files read, made, written and renamed on as many threads
# as the most jobs tried, and nothing else. BUSY_WRITER=1 times the disk
# run once more while another program writes 1 GB to the same file system.
set -euo pipefail
build=${1:-build}
models=${2:-3000}
repeats=${3:-3}
kvx="$build/kvx"
[[ -x $kvx && -x $build/bench/make_many_models ]] || { echo "build kvx and make_many_models in $build first" >&2; exit 2; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kvx-jobs-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/models"
"$build/bench/make_many_models" "$scratch/models" "$models"

# Wall time of one run in seconds; its standard output kept for comparing.
run() {
    local out=$1; shift
    local start end
    start=$(date +%s.%N)
    "$kvx" "$@" >"$out" 2>"$out.err" || true
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}

best() {
    local out=$1; shift
    local fastest=""
    for ((r = 0; r < repeats; ++r)); do
        rm -rf "$scratch/out"
        local t
        t=$(run "$out" "$@")
        if [[ -z $fastest ]] || (($(echo "$t < $fastest" | bc))); then fastest=$t; fi
    done
    echo "$fastest"
}

processors=$(nproc)
jobs_list=${JOBS_LIST:-"1 2 4 8 $processors"}
echo "kvx on $models small models, best of $repeats runs, $processors processors"
for command in "info --json" "check -q" "sequence -d $scratch/out -q"; do
    read -r -a words <<<"$command"
    printf '%-40s' "kvx ${words[0]} ${words[1]}"
    one=""
    for j in $(echo "$jobs_list" | tr ' ' '\n' | sort -n | uniq); do
        t=$(best "$scratch/run-$j" "${words[@]}" "$scratch/models" -j "$j")
        [[ -z $one ]] && one=$t
        # Timings aside, every run prints the same as one job.
        if ! cmp -s <(sed 's/"searchMilliseconds":[^,}]*//g' "$scratch/run-$j") \
                    <(sed 's/"searchMilliseconds":[^,}]*//g' "$scratch/run-1") ||
           ! cmp -s "$scratch/run-$j.err" "$scratch/run-1.err"; then
            echo; echo "-j $j printed other output than -j 1" >&2; exit 1
        fi
        printf ' -j %s: %6.2f s (x%.1f)' "$j" "$t" "$(echo "$one / $t" | bc -l)"
        last_jobs=$j last_time=$t
    done
    if [[ ${words[0]} == sequence && -x $build/bench/batch_floor ]]; then
        # The files kvx wrote, on as many threads: a whole process, timed as kvx is.
        cp -r "$scratch/out" "$scratch/written"
        fastest=""
        for ((r = 0; r < repeats; ++r)); do
            rm -rf "$scratch/out"
            start=$(date +%s.%N)
            "$build/bench/batch_floor" "$scratch/models" "$scratch/out" "$last_jobs" "$scratch/written" >/dev/null
            end=$(date +%s.%N)
            t=$(echo "$end - $start" | bc)
            if [[ -z $fastest ]] || (($(echo "$t < $fastest" | bc))); then fastest=$t; fi
        done
        printf ' floor on %s threads: %6.2f s (-j %s at x%.2f of it)' "$last_jobs" "$fastest" \
            "$last_jobs" "$(echo "$last_time / $fastest" | bc -l)"
    fi
    echo
done

# Durable outputs at batch speed: the same sequence -d run onto the disk
# (the scratch folder's file system, or DISK_FOLDER) and onto a tmpfs
# (TMPFS_FOLDER, default a folder made in /dev/shm), where flushing costs
# nothing. Every output is on the disk before its line is printed.
disk_parent=${DISK_FOLDER:-$scratch}
tmpfs_parent=${TMPFS_FOLDER:-/dev/shm}
if [[ $(stat -f -c %T "$tmpfs_parent" 2>/dev/null) != tmpfs ]]; then
    echo "no tmpfs at $tmpfs_parent (TMPFS_FOLDER=...): the disk against tmpfs comparison is left out"
    exit 0
fi
tmpfs_scratch=$(mktemp -d "$tmpfs_parent/kvx-jobs-bench.XXXXXX")
trap 'rm -rf "$scratch" "$tmpfs_scratch"' EXIT
durable() {
    local parent=$1 fastest="" t
    for ((r = 0; r < repeats; ++r)); do
        rm -rf "$parent/durable"
        # What the runs before left unwritten (the removal just above) is
        # written first, so that only this run's own flushes are timed.
        sync
        t=$(run "$scratch/durable-run" sequence "$scratch/models" -d "$parent/durable" -q)
        if [[ -z $fastest ]] || (($(echo "$t < $fastest" | bc))); then fastest=$t; fi
    done
    rm -rf "$parent/durable"
    echo "$fastest"
}
on_disk=$(durable "$disk_parent")
on_tmpfs=$(durable "$tmpfs_scratch")
printf 'kvx sequence -d, %s models: disk (%s) %.2f s, tmpfs %.2f s (x%.1f)\n' "$models" \
    "$(stat -f -c %T "$disk_parent")" "$on_disk" "$on_tmpfs" "$(echo "$on_disk / $on_tmpfs" | bc -l)"
if [[ ${BUSY_WRITER:-} == 1 ]]; then
    # Another program's large write to the same file system, started just
    # before each run and waited for after it, outside the time.
    busy() {
        local fastest="" t writer
        for ((r = 0; r < repeats; ++r)); do
            rm -rf "$disk_parent/durable"
            sync
            dd if=/dev/zero of="$disk_parent/busy-writer" bs=1M count=1024 conv=fsync status=none &
            writer=$!
            sleep 0.5
            t=$(run "$scratch/durable-run" sequence "$scratch/models" -d "$disk_parent/durable" -q)
            wait "$writer"
            rm -f "$disk_parent/busy-writer"
            if [[ -z $fastest ]] || (($(echo "$t < $fastest" | bc))); then fastest=$t; fi
        done
        rm -rf "$disk_parent/durable"
        echo "$fastest"
    }
    on_busy=$(busy)
    printf 'the same on the disk while another program writes 1 GB there: %.2f s (x%.1f of tmpfs)\n' \
        "$on_busy" "$(echo "$on_busy / $on_tmpfs" | bc -l)"
fi
