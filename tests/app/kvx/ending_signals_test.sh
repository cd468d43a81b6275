#!/usr/bin/env bash
# No temporary file outlives the end of a run: signals at random moments
# while kvx writes many models on many threads, a reader that closes the
# pipe early, and a file size limit that stops a write.
#
#   ending_signals_test.sh KVX KVXSEQ MAKE_MANY_MODELS [RUNS] [MODELS]
set -uo pipefail
kvx=$(realpath "$1") kvxseq=$(realpath "$2") make_models=$(realpath "$3")
runs=${4:-50} models=${5:-500}
source "$(dirname "$0")/shell_kit.sh"
scratch_folder ending-signals
temporaries() { find "$1" -name '.*.tmp-*' | wc -l; }

made_models "$scratch/models" "$models"

# Every way out that writes files: RUNS batches at -j 8 (into a folder and
# in place, in turn), and three runs each of the batches at -j 1, the
# single-model subcommands and kvxseq. check and info write only standard
# output, tried below.
ways=(sequence-j1 in-place-j1 view export-glb export-obj kvxseq)
if "$kvx" render "$scratch/models/M00000.KVX" -o "$scratch/probe.png" >/dev/null 2>&1; then
    ways+=(render-png render-svg)
fi
sample=$scratch/models/M00000.KVX

# Milliseconds since the test began, and a pause of some milliseconds:
# both without starting a process, which on a busy machine can take longer
# than the run it should fall within. (Nothing is ever written to the pipe
# the pause reads.)
now_ms() { local t=${EPOCHREALTIME/[.,]/}; echo $((t / 1000)); }
mkfifo "$scratch/never"
exec {never}<>"$scratch/never"
pause_ms() { read -r -t "$(printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)))" -u "$never" _; }

# How long a -j 8 batch runs here, so that the first signals fall within
# it; each batch that ends before its signal measures it again.
mkdir "$scratch/timing"
begun=$(now_ms)
"$kvx" sequence "$scratch/models" -d "$scratch/timing/out" -j 8 -q >"$scratch/timing.log" 2>&1
span=$(($(now_ms) - begun))
rm -rf "$scratch/timing"

# The state of a process as /proc shows it: T stopped, Z ended, and none
# when it is gone.
state_of() {
    local stat
    read -r stat 2>/dev/null <"/proc/$1/stat" || return 0
    stat=${stat##*) }
    echo "${stat%% *}"
}

# Stops the job at once and says whether it was still running: then the
# signal sent while it is stopped arrives at that moment of its run, however
# busy the machine, and it must end by it.
#   stopped_while_running PID
stopped_while_running() {
    kill -s STOP "$1" 2>/dev/null || return 1
    local state tries
    for ((tries = 0; tries < 5000; ++tries)); do
        state=$(state_of "$1")
        case $state in
            T | t) return 0 ;;
            Z | X | "") return 1 ;;
        esac
        pause_ms 1
    done
    return 1
}

# Starts one way out in the background, writing under folder.
start_way() {
    local way=$1 folder=$2
    mkdir -p "$folder/out"
    # The files a run writes over are made before it starts, so that a
    # signal finds the run itself.
    [[ $way == in-place-* ]] && cp -r "$scratch/models" "$folder/copy"
    [[ $way == kvxseq ]] && cp "$sample" "$folder/out/M.KVX"
    # exec: the job is the program itself, so that waiting for it waits
    # for its handler to finish.
    case $way in
        sequence-j8) exec "$kvx" sequence "$scratch/models" -d "$folder/out" -j 8 -q ;;
        sequence-j1) exec "$kvx" sequence "$scratch/models" -d "$folder/out" -j 1 -q ;;
        in-place-j*) exec "$kvx" sequence "$folder/copy" --in-place -j "${way##*-j}" -q ;;
        view) exec "$kvx" view "$sample" -o "$folder/out/page.html" ;;
        export-glb) exec "$kvx" export "$sample" -o "$folder/out/model.glb" ;;
        export-obj) exec "$kvx" export "$sample" -o "$folder/out/model.obj" ;;
        render-png) exec "$kvx" render "$sample" -o "$folder/out/model.png" ;;
        render-svg) exec "$kvx" render "$sample" -o "$folder/out/model.svg" ;;
        kvxseq) cd "$folder/out" && exec "$kvxseq" <<<'M.KVX' >dialogue.out ;;
    esac >"$folder/stdout" 2>"$folder/err" &
}

# One signal, runs times, each at a random moment of one way out (in
# turn); no temporary may be left, and the status is the signal's or, for
# a run that ended first, its own (1 when some batch models cannot be
# sequenced). Each -j 8 batch is run again until its signal lands within
# it, up to 10 times: whether it landed is known for each run, so neither
# a busy machine nor a quiet one can fail the test, and every batch ends by
# its signal or the test fails.
signal_runs() {
    local signal=$1 number=$2 folder="$scratch/$1" batch_runs=${3:-$runs} passes=${4:-3}
    local left=0 wrong=0 status
    mkdir -p "$folder"
    # Job control: a background job of a script would ignore SIGINT.
    set -m
    local landed=0 batches=0 again=0 total=$((batch_runs + passes * ${#ways[@]}))
    for ((r = 0; r < total; ++r)); do
        local way tries=0
        if ((r < batch_runs)); then
            way=$([[ $((r % 2)) == 0 ]] && echo sequence-j8 || echo in-place-j8)
        else
            way=${ways[$(((r - batch_runs) % ${#ways[@]}))]}
        fi
        while :; do
            rm -rf "$folder/out" "$folder/copy"
            local begun
            begun=$(now_ms)
            start_way "$way" "$folder"
            local pid=$!
            # A -j 8 batch at any moment of its run; the others run for a
            # few milliseconds (-j 1 for longer).
            if [[ $way == *-j8 ]]; then
                pause_ms $((RANDOM % (span + 1)))
            elif [[ $way == *-j1 ]]; then
                pause_ms $((RANDOM % 150))
            else
                pause_ms $((RANDOM % 6))
            fi
            local running=0
            stopped_while_running "$pid" && running=1
            kill -s "$signal" "$pid" 2>/dev/null
            kill -s CONT "$pid" 2>/dev/null
            # -f: until it ends, not only until it is stopped or goes on.
            wait -f "$pid"
            status=$?
            if ((status != 128 + number && status != 0 && status != 1)); then
                wrong=$((wrong + 1))
                echo "$signal: $way ended with status $status"
            fi
            local n=0
            [[ -d $folder/out ]] && n=$((n + $(temporaries "$folder/out")))
            [[ -d $folder/copy ]] && n=$((n + $(temporaries "$folder/copy")))
            ((n > 0)) && echo "$signal: $way left $n temporaries"
            left=$((left + n))
            [[ $way == *-j8 ]] || break
            if ((status == 128 + number)); then
                landed=$((landed + 1))
                break
            fi
            # Ended before the signal: a batch runs this long now.
            ((running == 0)) && span=$(($(now_ms) - begun))
            ((++tries < 10)) || break
            again=$((again + 1))
        done
        [[ $way == *-j8 ]] && batches=$((batches + 1))
    done
    set +m
    echo "$signal: $total runs ($batches at -j 8, of which $landed ended by the signal," \
        "$again run again as they ended first, and ${#ways[@]} other ways out)," \
        "$left temporaries left, $wrong with another exit status"
    ((left == 0 && wrong == 0 && landed == batches))
}

# Every other signal whose default ends a program, by the system's numbers
# (kill -l) and the table of defaults: all but those ignored or stopping by
# default, KILL, which none sees, and XFSZ, which kvx ignores. A few runs each.
other_signals=()
for ((n = 1; n <= $(kill -l RTMAX); ++n)); do
    name=$(kill -l "$n" 2>/dev/null) || continue
    # The C library's own numbers have no name.
    [[ $name =~ ^[A-Z][A-Z0-9+]*$ ]] || continue
    case $name in
        INT | TERM | HUP | QUIT | KILL | STOP | CHLD | CONT | URG | WINCH | TSTP | TTIN | TTOU | XFSZ) ;;
        # AddressSanitizer takes these over, and one sent while its allocator
        # holds its lock hangs its own handler: not sent to a sanitized build.
        SEGV | BUS | FPE) [[ ${KVX_SANITIZED:-0} == 1 ]] || other_signals+=("$name:$n") ;;
        # Every real-time signal takes one way: the first, the second and the last.
        RTMIN | RTMIN+1 | RTMAX) other_signals+=("$name:$n") ;;
        RT*) ;;
        *) other_signals+=("$name:$n") ;;
    esac
done

signals=(INT:2 TERM:15 HUP:1 QUIT:3)
pids=()
for pair in "${signals[@]}"; do
    # The shell's own notes on the jobs it saw end go to the log's neighbour.
    signal_runs "${pair%%:*}" "${pair##*:}" >"$scratch/${pair%%:*}.log" 2>"$scratch/${pair%%:*}.jobs" &
    pids+=($!)
done
[[ ${KVX_SANITIZED:-0} == 1 ]] && echo "SEGV, BUS and FPE not sent: the sanitizers handle them"
# The others in two rows beside them, one signal after another: 4 batches
# and every other way out once each.
for half in 0 1; do
    (
        status=0
        for ((k = half; k < ${#other_signals[@]}; k += 2)); do
            pair=${other_signals[$k]}
            signal_runs "${pair%%:*}" "${pair##*:}" 4 1 >"$scratch/${pair%%:*}.log" \
                2>"$scratch/${pair%%:*}.jobs" || status=1
        done
        exit $status
    ) &
    pids+=($!)
done
for pid in "${pids[@]}"; do
    wait "$pid" || failures=$((failures + 1))
done
for pair in "${signals[@]}" "${other_signals[@]}"; do cat "$scratch/${pair%%:*}.log"; done

# A reader that has what it wants: the run ends as a filter's does, with
# SIGPIPE and nothing on standard error, and leaves no temporary.
# check and info write standard output only, so they are tried here.
left=0
for jobs in 1 8; do
    for command in sequence check info; do
        for ((r = 0; r < 3; ++r)); do
            rm -rf "$scratch/piped"
            case $command in
                sequence) "$kvx" sequence "$scratch/models" -d "$scratch/piped" --json-lines -q -j "$jobs" ;;
                check) "$kvx" check "$scratch/models" -j "$jobs" ;;
                info) "$kvx" info "$scratch/models" -j "$jobs" ;;
            esac 2>"$scratch/piped.err" | head -n 3 >"$scratch/piped.out"
            status=${PIPESTATUS[0]}
            # A run whose output all fit in the pipe ends as ever (1: some
            # models are not valid); one that meets the closed reader, 141.
            if ! ((status == 141)) && ! [[ $command != sequence && $status == 1 ]]; then
                fail "$command -j $jobs | head: exit status $status"
            fi
            # Problems with models are said; the closed reader is not.
            grep -q "standard output" "$scratch/piped.err" &&
                fail "$command -j $jobs | head: said $(cat "$scratch/piped.err")"
            [[ -d $scratch/piped ]] && left=$((left + $(temporaries "$scratch/piped")))
        done
    done
done
((left == 0)) || fail "| head: $left temporaries left"
echo "| head: sequence, check and info at -j 1 and -j 8, $left temporaries left"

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
# The same over many models on many threads, into a folder and in place:
# every written model refused, nothing in place changed, no temporary.
rm -rf fz fzcopy && cp -r "$scratch/models" fzcopy
(ulimit -f 0; "$kvx" sequence "$scratch/models" -d fz -j 8 -q 2>&1) | cat >err
status=${PIPESTATUS[0]}
((status == 2)) || fail "ulimit -f, -j 8: exit status $status, not 2"
(($(grep -c 'file too large$' err) > 0)) || fail "ulimit -f, -j 8: no model said file too large"
(($(find fz -type f | wc -l) == 0)) || fail "ulimit -f, -j 8: files were written"
(ulimit -f 0; "$kvx" sequence fzcopy --in-place -j 8 -q 2>&1) | cat >err
diff -r "$scratch/models" fzcopy >/dev/null || fail "ulimit -f, -j 8 --in-place: a model was changed"
((($(temporaries fz) + $(temporaries fzcopy)) == 0)) || fail "ulimit -f, -j 8: a temporary was left"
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
