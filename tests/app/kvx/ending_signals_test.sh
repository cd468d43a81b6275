#!/usr/bin/env bash
# No temporary file outlives the end of a run: signals at random moments
# while kvx writes many models on many threads, a reader that closes the
# pipe early, and a file size limit that stops a write.
#
#   ending_signals_test.sh KVX KVXSEQ MAKE_MANY_MODELS [RUNS] [MODELS]
set -uo pipefail
kvx=$(realpath "$1") kvxseq=$(realpath "$2") make_models=$(realpath "$3")
runs=${4:-50} models=${5:-500}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kvx-ending-signals.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
temporaries() { find "$1" -name '.*.tmp-*' | wc -l; }

mkdir "$scratch/models"
"$make_models" "$scratch/models" "$models" >"$scratch/make_models.out" || exit 2

# One signal, runs times, each at a random moment of a -j 8 run; every
# other run replaces copies of the models in place.
signal_runs() {
    local signal=$1 number=$2 folder="$scratch/$1"
    local left=0 wrong=0 status
    mkdir -p "$folder"
    # Job control: a background job of a script would ignore SIGINT.
    set -m
    for ((r = 0; r < runs; ++r)); do
        rm -rf "$folder/out" "$folder/copy"
        if ((r % 2 == 0)); then
            "$kvx" sequence "$scratch/models" -d "$folder/out" -j 8 -q 2>"$folder/err" &
        else
            cp -r "$scratch/models" "$folder/copy"
            "$kvx" sequence "$folder/copy" --in-place -j 8 -q 2>"$folder/err" &
        fi
        local pid=$!
        sleep "$(printf '0.%03d' $((RANDOM % 150)))"
        kill -s "$signal" "$pid" 2>/dev/null
        wait "$pid"
        status=$?
        # A run that ended before the signal came exits 1 (some models cannot be sequenced).
        ((status != 128 + number && status != 1)) && wrong=$((wrong + 1))
        local n=0
        [[ -d $folder/out ]] && n=$((n + $(temporaries "$folder/out")))
        [[ -d $folder/copy ]] && n=$((n + $(temporaries "$folder/copy")))
        left=$((left + n))
    done
    set +m
    echo "$signal: $runs runs, $left temporaries left, $wrong with another exit status"
    ((left == 0 && wrong == 0))
}

pids=()
for pair in INT:2 TERM:15 HUP:1; do
    # The shell's own notes on the jobs it saw end go to the log's neighbour.
    signal_runs "${pair%%:*}" "${pair##*:}" >"$scratch/${pair%%:*}.log" 2>"$scratch/${pair%%:*}.jobs" &
    pids+=($!)
done
for k in 0 1 2; do
    wait "${pids[$k]}" || failures=$((failures + 1))
done
cat "$scratch"/INT.log "$scratch"/TERM.log "$scratch"/HUP.log

# A reader that has what it wants: the run ends as a filter's does, with
# SIGPIPE and nothing on standard error, and leaves no temporary.
left=0
for ((r = 0; r < 10; ++r)); do
    rm -rf "$scratch/piped"
    "$kvx" sequence "$scratch/models" -d "$scratch/piped" --json-lines -q -j 8 \
        2>"$scratch/piped.err" | head -n 3 >"$scratch/piped.out"
    status=${PIPESTATUS[0]}
    ((status == 141)) || fail "| head: exit status $status, not 141"
    # Problems with models are said; the closed reader is not.
    grep -q "standard output" "$scratch/piped.err" && fail "| head: said $(cat "$scratch/piped.err")"
    left=$((left + $(temporaries "$scratch/piped")))
done
((left == 0)) || fail "| head: $left temporaries left"
echo "| head: 10 runs, $left temporaries left"

# A file size limit: a reported failure, the earlier file whole.
mkdir "$scratch/limit"
cd "$scratch/limit" || exit 2
first=$(ls "$scratch/models" | head -n 1)
cp "$scratch/models/$first" model.KVX
printf 'earlier' >prev.KVX
# Standard output and error through a pipe, which the limit does not touch.
(ulimit -f 0; "$kvx" sequence model.KVX -o prev.KVX 2>&1) | cat >err
status=${PIPESTATUS[0]}
((status == 2)) || fail "ulimit -f: exit status $status, not 2"
grep -q "^kvx: model.KVX: cannot write prev.KVX: cannot write: file too large$" err ||
    fail "ulimit -f: said $(cat err)"
[[ $(cat prev.KVX) == earlier ]] || fail "ulimit -f: the earlier file was changed"
((($(temporaries .)) == 0)) || fail "ulimit -f: a temporary was left"
# kvxseq says so in its one line and ends as ever.
(ulimit -f 0; printf 'model.KVX\n' | "$kvxseq") | cat >out
status=${PIPESTATUS[0]}
((status == 0)) || fail "kvxseq under ulimit -f: exit status $status"
[[ $(tail -n 1 out) == "Unable to write OUTPUT.KVX: cannot write: file too large" ]] ||
    fail "kvxseq under ulimit -f: last line $(tail -n 1 out)"
[[ -e OUTPUT.KVX ]] && fail "kvxseq under ulimit -f: OUTPUT.KVX was made"
((($(temporaries .)) == 0)) || fail "kvxseq under ulimit -f: a temporary was left"
echo "ulimit -f: kvx and kvxseq checked"

((failures == 0))
