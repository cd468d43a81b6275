#!/bin/bash
# Reruns every benchmark whose figures bench/README.md records, once each, in
# the README's order, so that two builds (before and after a round of
# changes) can be compared figure by figure.
#
#   bench/rerun_all.sh BUILD_DIR OUT_DIR
#
# BUILD_DIR is a Release build folder (cmake -S . -B BUILD_DIR
# -DCMAKE_BUILD_TYPE=Release); the targets the benchmarks need are built in
# it first (at most -j 4). OUT_DIR gets each benchmark's raw output as
# OUT_DIR/NN_<section>.txt (the load average at its start included) and
# OUT_DIR/summary.md, one line per figure: section, what, value. A benchmark
# that needs an absent tool writes "skipped: why"; one that fails writes its
# exit status, and the script then exits 1 at the end.
#
# Optional settings:
#   WEB_BUILD=DIR    the emscripten build of kvx.html (default BUILD_DIR/rerun-web,
#                    configured and built there when emcmake is installed)
#   OTHER_BUILD=DIR  another build (the code before a change): startup_cpu.sh
#                    then also compares kvxseq and kvx against its programs
#   BENCH_CPU=N      the processor the position-independence comparison is
#                    pinned to (default the last one)
#
# To fit about 25 minutes on the shared 15-processor machine, two settings
# are smaller than the README's (each section's file and the summary say so):
#   hostile_kvx.sh           PLAIN_LIMIT=5 (README: plain search up to 10 s on each
#                            of the 43 models, most of which it never finishes)
#   memory without a trace   given up after 5 s instead of 15 (the budget is full by 3 s)
# The rest as the README: kvx_bench 5 repetitions, trace_throughput.sh 21 and
# 5 rounds, kvx_jobs_bench.sh 3000 models best of 3 and 2000 best of 5 at -j 1,
# startup_cpu.sh 15 rounds (31 for the smallest heavy models).
# Not rerun, as no script makes them: figures taken by hand with builds made
# for one measurement (the flushes taken out, other block or pipe sizes),
# perf profiles, and runs of commits older than OTHER_BUILD.
#
# Needs root for the private null device nodes (trace_throughput.sh,
# startup_cpu.sh) and the tmpfs mounted in the scratch folder (kvx -j on
# disk against tmpfs). Scratch data lives in one mktemp -d folder, removed
# (and the tmpfs unmounted) on exit.
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: bench/rerun_all.sh BUILD_DIR OUT_DIR" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
summary="$out/summary.md"
web=${WEB_BUILD:-$build/rerun-web}

scratch=$(mktemp -d)
tmpfs_mounted=0
cleanup() {
    if [ "$tmpfs_mounted" = 1 ]; then umount "$scratch/tmpfs" || true; fi
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# The benchmarks' own scratch folders go inside ours.
mkdir "$scratch/tmp"
export TMPDIR="$scratch/tmp"
started=$EPOCHSECONDS
failures=()
sec=00_build
file="$out/$sec.txt"

now() { date +%H:%M:%S; }

# One figure of the current section in the summary.
fig() { printf '| %s | %s | %s |\n' "$sec" "$1" "$2" >> "$summary"; }

# begin NN_name "README section" "settings"
begin() {
    sec=$1
    file="$out/$sec.txt"
    local load
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    {
        echo "# $sec"
        echo "README section: $2"
        [ -z "$3" ] || echo "Settings: $3"
        echo "Started: $(date -u '+%F %T UTC')"
        echo "uptime: $(uptime)"
        echo
    } > "$file"
    fig "load average at start" "$load"
    [ -z "$3" ] || fig "settings" "$3"
    echo "[$(now)] $sec: $2 (load $load)"
}

skip() {
    echo "skipped: $1" >> "$file"
    fig skipped "$1"
    echo "  skipped: $1"
}

# run LIMIT_S CMD...: its output appended to the section's file, its status
# in rc, and where the output began in from (a line number).
run() {
    local limit=$1
    shift
    from=$(($(wc -l < "$file") + 1))
    echo "\$ $*" >> "$file"
    if timeout --kill-after=10 "$limit" "$@" >> "$file" 2>&1; then rc=0; else rc=$?; fi
    if [ "$rc" != 0 ]; then
        echo "exit status $rc" >> "$file"
        [ "$rc" != 124 ] || echo "(timed out after $limit s)" >> "$file"
    fi
}

failed() {
    fig FAILED "exit status $rc (see $sec.txt)"
    failures+=("$sec")
    echo "  FAILED: exit status $rc"
}

# The Markdown tables printed since the last run, one figure per cell:
# "LABEL<first cell>, <column> | value".
tables() {
    tail -n +"$from" "$file" | awk -v sec="$sec" -v label="${1:-}" '
        function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
        /^\|/ {
            if ($0 ~ /^\|[-:| ]+$/) next
            n = split($0, cells, "|")
            if (!inside) {
                # A column named twice is named for the column it follows.
                split("", seen)
                anchor = ""
                for (i = 2; i < n; ++i) {
                    h = trim(cells[i])
                    if (h in seen) {
                        head[i] = h " (" anchor ")"
                    } else {
                        head[i] = h
                        seen[h] = 1
                        anchor = h
                    }
                }
                inside = 1
                next
            }
            key = trim(cells[2])
            for (i = 3; i < n; ++i) {
                v = trim(cells[i])
                if (v != "") printf "| %s | %s%s, %s | %s |\n", sec, label, key, head[i], v
            }
            next
        }
        { inside = 0 }' >> "$summary"
}

# The medians (or single runs) of a Google Benchmark JSON file.
benchmark_figures() {
    python3 - "$1" "$sec" "${2:-}" >> "$summary" << 'EOF'
import json, sys
path, sec, label = sys.argv[1], sys.argv[2], sys.argv[3]
rows = json.load(open(path))["benchmarks"]
standard = {"name", "family_index", "per_family_instance_index", "run_name", "run_type",
            "repetitions", "repetition_index", "threads", "aggregate_name", "aggregate_unit",
            "iterations", "real_time", "cpu_time", "time_unit", "error_occurred", "error_message",
            "label"}
scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}


def number(value):
    if float(value).is_integer() and abs(value) < 1e15:
        return "{:,}".format(int(value))
    return "{:,.1f}".format(value) if abs(value) >= 1000 else "%.4g" % value


def duration(value, unit):
    ns = value * scale[unit]
    for name in ("s", "ms", "us"):
        if ns >= scale[name]:
            return "%.4g %s" % (ns / scale[name], name)
    return "%.4g ns" % ns


medians = [b for b in rows if b.get("aggregate_name") == "median"]
chosen = medians or [b for b in rows if b.get("run_type", "iteration") == "iteration"]
how = "median of %d" % chosen[0]["repetitions"] if medians and chosen else "one run"
# A benchmark that stopped with an error has no aggregates: its own line.
failed = {}
for b in rows:
    if b.get("error_occurred"):
        failed.setdefault(b.get("run_name", b["name"]), b.get("error_message", ""))
for name, message in failed.items():
    print("| %s | %s%s | FAILED: %s |" % (sec, label, name, message))
for b in chosen:
    name = b.get("run_name", b["name"])
    if name in failed:
        continue
    print("| %s | %s%s, time (%s) | %s |" % (sec, label, name, how, duration(b["real_time"], b["time_unit"])))
    for key, value in b.items():
        if key not in standard and isinstance(value, (int, float)):
            print("| %s | %s%s, %s | %s |" % (sec, label, name, key, number(value)))
sys.exit(1 if failed else 0)
EOF
}

# kvx_bench (or kvx_bench_pic) with the given arguments: console output in
# the section's file, the figures from its JSON.
kvx_bench() {
    local label=$1 json="$out/$sec${2:+_$2}.json"
    shift 2
    run 1200 "$@" --benchmark_out="$json" --benchmark_out_format=json
    if [ "$rc" != 0 ]; then
        failed
    elif [ -s "$json" ] && ! benchmark_figures "$json" "$label"; then
        fig FAILED "a benchmark stopped with an error (its FAILED line above; see $sec.txt)"
        failures+=("$sec")
        echo "  FAILED: a benchmark stopped with an error"
    fi
}

median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }

have() { command -v "$1" > /dev/null 2>&1; }

{
    echo "# Benchmark figures"
    echo
    echo "Source: $here at $(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo '?')$(
        [ -z "$(git -C "$here" status --porcelain --untracked-files=no 2>/dev/null)" ] || echo ' (with uncommitted changes)')"
    echo "Build: $build"
    echo "Started: $(date -u '+%F %T UTC'); $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
    echo "Made by bench/rerun_all.sh; each section's raw output is in NN_section.txt beside this file."
    echo
    echo "| Section | What | Value |"
    echo "|---|---|---|"
} > "$summary"

# --- The targets ------------------------------------------------------------
begin 00_build "the targets the benchmarks need" ""
wanted=(kvxseq kvx make_bench_models make_many_models sequence_loop kvx_bench kvx_bench_pic
        hostile_bench trace_floor plain_trace cpu_time plain_dialogue plain_dialogue_durable kvx_python)
available=$(cmake --build "$build" --target help 2> /dev/null | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p' || true)
targets=()
for t in "${wanted[@]}"; do
    if [ -z "$available" ] || grep -qx "$t" <<< "$available"; then
        targets+=("$t")
    else
        echo "no target $t in this build" >> "$file"
        fig "target $t" "not in this build"
    fi
done
run 3600 cmake --build "$build" -j 4 --target "${targets[@]}"
if [ "$rc" != 0 ]; then
    failed
    echo "the build failed: see $file" >&2
    exit 1
fi
fig "targets built" "${targets[*]}"
web_ok=0
if have emcmake; then
    # Debian's emscripten finds its acorn here.
    export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
    rc=0
    [ -f "$web/CMakeCache.txt" ] || run 600 emcmake cmake -S "$here" -B "$web" -DCMAKE_BUILD_TYPE=Release
    [ "$rc" != 0 ] || run 1800 cmake --build "$web" -j 4 --target kvx_page kvxseq
    if [ "$rc" = 0 ]; then web_ok=1; else failed; fi
elif [ -f "$web/kvx.html" ]; then
    echo "emcmake is not installed: $web/kvx.html is used as it is" >> "$file"
    web_ok=1
else
    echo "emcmake is not installed: no kvx.html" >> "$file"
fi
[ "$web_ok" = 0 ] || fig "kvx.html" "$web/kvx.html, $(($(stat -c %s "$web/kvx.html") / 1024)) KiB"
mkdir "$scratch/models"
"$build/bench/make_bench_models" "$scratch/models" > /dev/null
models="$scratch/models"
node_ok=0
if have node && have chromium && [ -d "$here/tests/browser/node_modules/puppeteer-core" ]; then node_ok=1; fi
browser_missing="node, chromium or tests/browser's node packages (tools/install_browser_test_deps.sh) missing"

# --- Reproducing the figures; Results ---------------------------------------
begin 01_kvx_bench "Results (kvx_bench: loading, encoding, load refusal, relation table, search, replay)" \
    "--benchmark_repetitions=5 --benchmark_report_aggregates_only=true, as the README"
if [ -x "$build/bench/kvx_bench" ]; then
    kvx_bench "" "" "$build/bench/kvx_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
else
    skip "no kvx_bench in this build (Google Benchmark not found)"
fi

begin 02_kvxseq_runs "Results: peak memory of whole kvxseq runs; Library pipeline: whole kvxseq runs; Memory reused: peak memory" \
    "median of 5 runs per model, the trace piped on to wc -c; /usr/bin/time's maximum resident set, wall time from bash's clock"
if [ -x /usr/bin/time ]; then
    {
        echo "| Model file | Trace | Max RSS, median | Wall, median | Max RSS, each (KiB) | Wall, each (ms) |"
        echo "|---|---:|---:|---:|---|---|"
    } >> "$file"
    from=$(($(wc -l < "$file") - 1))
    for m in SOLID255 LATE9 LATE11 STK4X3 CROSS8 CROSS9; do
        rss=() wall=()
        for _ in 1 2 3 4 5; do
            rm -f "$models/OUTPUT.KVX"
            t0=$EPOCHREALTIME
            bytes=$(cd "$models" && printf '%s.KVX\n' "$m" |
                { /usr/bin/time -f %M -o "$scratch/rss" "$build/kvxseq" || true; } | wc -c)
            t1=$EPOCHREALTIME
            rss+=("$(tail -1 "$scratch/rss")")
            wall+=("$(echo "($t1 - $t0) * 1000" | bc)")
        done
        rm -f "$models/OUTPUT.KVX"
        printf '| %s.KVX | %s B | %s KiB | %.1f ms | %s | %s |\n' "$m" "$bytes" "$(median "${rss[@]}")" \
            "$(median "${wall[@]}")" "${rss[*]}" "$(printf '%.1f ' "${wall[@]}")" >> "$file"
    done
    tables ""
else
    skip "/usr/bin/time is not installed (Debian package time)"
fi

# --- The hostile family ------------------------------------------------------
begin 03_hostile_bench "The hostile family: hostile_bench (decided in, median of five)" ""
if [ -x "$build/bench/hostile_bench" ]; then
    run 600 "$build/bench/hostile_bench"
    if [ "$rc" = 0 ]; then tables ""; else failed; fi
else
    skip "no hostile_bench in this build (Google Benchmark not found)"
fi

begin 04_hostile_sweep "The hostile family: hostile_bench --sweep (BlockedStack at every size that fits)" ""
if [ -x "$build/bench/hostile_bench" ]; then
    run 900 "$build/bench/hostile_bench" --sweep
    if [ "$rc" = 0 ]; then
        # 289 rows: the counts and the slowest, as the README gives them.
        tail -n +"$from" "$file" | awk -F' [|] ' -v sec="$sec" '
            /^[|] [A-Z]/ && $1 != "| Model" {
                name = $1; sub(/^[|] /, "", name); t = $8; sub(/ ms.*/, "", t)
                ++n; verdict[$3]++
                if (t + 0 > first) { second = first; secondName = firstName; first = t + 0; firstName = name " (" $2 " elements, " $4 " attempts)" }
                else if (t + 0 > second) { second = t + 0; secondName = name }
            }
            END {
                printf "| %s | models | %d |\n", sec, n
                for (v in verdict) printf "| %s | models with verdict %s | %d |\n", sec, v, verdict[v]
                printf "| %s | slowest | %s ms, %s |\n", sec, first, firstName
                printf "| %s | next slowest | %s ms, %s |\n", sec, second, secondName
            }' >> "$summary"
    else
        failed
    fi
else
    skip "no hostile_bench in this build"
fi

begin 05_hostile_kvx "The hostile family: whole kvx sequence runs (hostile_kvx.sh), against the plain search" \
    "RUNS=5 PLAIN_LIMIT=5 (README: plain search up to 10 s)"
if [ -x "$build/bench/hostile_bench" ] && [ -x /usr/bin/time ]; then
    run 1200 env RUNS=5 PLAIN_LIMIT=5 bash "$here/bench/hostile_kvx.sh" "$build"
    tables ""
    if [ "$rc" != 0 ]; then failed; fi
else
    skip "needs hostile_bench and /usr/bin/time"
fi

begin 06_hostile_memory "Memory without a trace (hostile_bench --no-prune, budget filled)" \
    "--time-limit 5 instead of 15 (the budgets are full within 3 s); the 256 MiB rows given up after 3 s, as the README"
if [ -x "$build/bench/hostile_bench" ]; then
    {
        echo "| Model, budget | Sub-lists remembered | Bytes each | Resident before the search | Peak resident | Growth over budget | Peak over budget |"
        echo "|---|---:|---:|---:|---:|---:|---:|"
    } > "$scratch/memory.md"
    for setting in "16 5" "64 5" "256 3"; do
        read -r budget limit <<< "$setting"
        for m in BLK24 STK24X2 BLK60 BLK238; do
            [ "$budget" != 256 ] || [ "$m" != STK24X2 ] || continue
            run 120 "$build/bench/hostile_bench" --no-prune --budget "$budget" --time-limit "$limit" --only "$m"
            if [ "$rc" != 0 ]; then failed; continue; fi
            tail -n +"$from" "$file" | awk -F' [|] ' -v m="$m" -v b="$budget" '
                /^[|] [A-Z]/ && $1 != "| Model" { sub(/ [|]$/, "", $7); lists = $5; each = $7 }
                /^resident before/ {
                    before = $0; sub(/^resident before the search /, "", before); sub(/ KiB.*/, "", before)
                    peak = $0; sub(/.*, peak /, "", peak); sub(/ KiB.*/, "", peak)
                }
                END {
                    printf "| %s, %s MiB | %s | %s | %s KiB | %s KiB | %.3f | %.3f |\n", m, b, lists, each,
                           before, peak, (peak - before) / (b * 1024), peak / (b * 1024)
                }' >> "$scratch/memory.md"
        done
    done
    { echo; echo "Gathered:"; } >> "$file"
    from=$(($(wc -l < "$file") + 1))
    cat "$scratch/memory.md" >> "$file"
    tables ""
else
    skip "no hostile_bench in this build"
fi

# --- Trace throughput ---------------------------------------------------------
begin 07_trace_throughput "Trace throughput at shifted depths (trace_throughput.sh)" \
    "ROUNDS=21 LONG_ROUNDS=5, as the README; traces of at most 1.1 GB compared with the plain search's"
if [ "$(id -u)" != 0 ]; then
    skip "needs root for the private null device node (mknod)"
elif [ ! -x "$build/bench/trace_floor" ]; then
    skip "no trace_floor in this build"
else
    run 1800 env ROUNDS=21 LONG_ROUNDS=5 bash "$here/bench/trace_throughput.sh" "$build"
    tables ""
    if [ "$rc" != 0 ]; then failed; fi
fi

# --- The pages ----------------------------------------------------------------
view_page() {
    if [ "$node_ok" = 0 ]; then
        skip "$browser_missing"
        return
    fi
    run 600 "$@" node "$here/bench/view_page_bench.js" --kvx "$build/kvx" --models "$build/bench/make_bench_models"
    if [ "$rc" = 77 ]; then
        skip "$(grep -m1 'cannot run' "$file" || echo 'the browser cannot run here')"
    elif [ "$rc" != 0 ]; then
        failed
    else
        tail -n +"$from" "$file" | sed -n 's/^\([0-9]*\) elements, \([0-9]*\) frames on a \([0-9x]*\) canvas: median \([0-9.]*\) ms, 95th percentile \([0-9.]*\) ms, slowest \([0-9.]*\) ms.*/\1 \2 \3 \4 \5 \6/p' |
            while read -r elements frames canvas mid p95 slowest; do
                fig "$elements elements, $frames frames, canvas" "$canvas"
                fig "frame, median" "$mid ms"
                fig "frame, 95th percentile" "$p95 ms"
                fig "frame, slowest" "$slowest ms"
            done
    fi
}
begin 08_view_page "The page of kvx view (view_page_bench.js), without the module" ""
view_page env -u KVX_PAGE_MODULE_DIR
begin 09_view_page_module "The page of kvx view with the WebAssembly module inside (KVX_PAGE_MODULE_DIR)" ""
if [ "$web_ok" = 1 ]; then
    view_page env KVX_PAGE_MODULE_DIR="$web"
else
    skip "no kvx.html module built (emscripten missing or its build failed: see 00_build.txt)"
fi

begin 10_web_page "The search in the page: kvx.html (web_page_bench.js), with Cancel during a long search" \
    "--runs 5, as the README"
if [ "$web_ok" = 0 ]; then
    skip "no kvx.html built (emscripten missing or its build failed: see 00_build.txt)"
elif [ "$node_ok" = 0 ]; then
    skip "$browser_missing"
else
    run 1200 node "$here/bench/web_page_bench.js" --page "$web/kvx.html" --kvx "$build/kvx" \
        --models "$build/bench/make_bench_models" --runs 5
    if [ "$rc" = 77 ]; then
        skip "$(grep -m1 'cannot run' "$file" || echo 'the browser cannot run here')"
    elif [ "$rc" != 0 ]; then
        failed
    else
        ready=$(tail -n +"$from" "$file" | sed -n 's/.*navigation to module ready, median of [0-9]*: \([0-9.]*\) ms.*/\1/p')
        fig "page ready after navigation starts, median" "$ready ms"
        cancel=$(tail -n +"$from" "$file" | sed -n "s/^Cancel during a long search.*median of [0-9]*: \([0-9.]*\) ms.*/\1/p")
        fig "Cancel answered, median" "$cancel ms"
        tables ""
    fi
fi

# --- Many models at once --------------------------------------------------------
# The tmpfs for the disk against tmpfs comparison, in the scratch folder.
mkdir "$scratch/tmpfs"
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=1g tmpfs "$scratch/tmpfs" 2> /dev/null; then tmpfs_mounted=1; fi
jobs_figures() {
    tail -n +"$from" "$file" | awk -v sec="$sec" '
        /^kvx sequence -d, / {
            line = $0; sub(/^kvx sequence -d, /, "", line); at = index(line, ": ")
            printf "| %s | kvx sequence -d durable, %s | %s |\n", sec, substr(line, 1, at - 1), substr(line, at + 2)
            next
        }
        /^kvx (info|check|sequence) / && / -j / {
            n = split($0, parts, " -j ")
            command = parts[1]; sub(/ +$/, "", command)
            for (i = 2; i <= n; ++i) {
                at = index(parts[i], ":"); v = substr(parts[i], at + 1); gsub(/^ +| +$/, "", v)
                printf "| %s | %s, -j %s | %s |\n", sec, command, substr(parts[i], 1, at - 1), v
            }
        }' >> "$summary"
}
begin 11_kvx_jobs "Many models at once: kvx -j (kvx_jobs_bench.sh), and durable at batch speed" \
    "3000 models, best of 3, JOBS_LIST 1 2 4 8 $(nproc) (the README's whole-script table); TMPFS_FOLDER a tmpfs mounted in the scratch folder"
if [ "$tmpfs_mounted" = 0 ]; then
    echo "no tmpfs could be mounted in the scratch folder: the disk against tmpfs line is left out" >> "$file"
    fig "disk against tmpfs" "skipped: no tmpfs could be mounted (needs root)"
fi
run 1200 env TMPFS_FOLDER="$scratch/tmpfs" bash "$here/bench/kvx_jobs_bench.sh" "$build" 3000 3
if [ "$rc" = 0 ]; then jobs_figures; else failed; fi

begin 12_kvx_jobs_durable "Durable at batch speed: one job, disk against tmpfs; files and flushes counted" \
    "JOBS_LIST=1, 2000 models, best of 5, as the README; then strace -f -c of one -j 1 run onto the disk"
run 1200 env JOBS_LIST=1 TMPFS_FOLDER="$scratch/tmpfs" bash "$here/bench/kvx_jobs_bench.sh" "$build" 2000 5
if [ "$rc" = 0 ]; then jobs_figures; else failed; fi
if have strace; then
    mkdir "$scratch/many2000"
    "$build/bench/make_many_models" "$scratch/many2000" 2000 > /dev/null
    sync
    run 600 strace -f -c -o "$scratch/strace-jobs.txt" "$build/kvx" sequence "$scratch/many2000" -d "$scratch/durable" -q -j 1
    cat "$scratch/strace-jobs.txt" >> "$file"
    fig "files written by kvx sequence -d -j 1, 2000 models" "$(find "$scratch/durable" -name '*.KVX' | wc -l)"
    for call in syncfs rename renameat renameat2 fsync fdatasync; do
        n=$(awk -v c="$call" '$NF == c { print $4 }' "$scratch/strace-jobs.txt")
        [ -z "$n" ] || fig "strace -c, $call calls" "$n"
    done
    rm -rf "$scratch/durable" "$scratch/many2000"
else
    skip "strace is not installed: no system call counts"
fi

begin 13_sigkill "What kill -9 leaves (sigkill_leftovers.sh)" "20 runs, as the README"
run 600 bash "$here/bench/sigkill_leftovers.sh" "$build/kvx" "$build/bench/make_many_models" 20
if [ "$rc" = 0 ]; then
    fig "temporaries left" "$(tail -n +"$from" "$file" | grep -m1 'runs killed' || echo '?')"
else
    failed
fi

# --- Library pipeline; two searches, reused blocks ------------------------------
begin 14_kvx_bench_allocator "The search as two classes; Memory reused: default malloc against malloc keeping freed memory" \
    "--benchmark_repetitions=5, the rows of those tables (the whole suite and the pipeline are 01_kvx_bench, whole kvxseq runs 02_kvxseq_runs)"
if [ -x "$build/bench/kvx_bench" ]; then
    filter='^Search/(cross4/quiet|cross5/trace|cross6/trace|cross8/trace|shell40/quiet_pruned)$'
    kvx_bench "default malloc: " default "$build/bench/kvx_bench" --benchmark_filter="$filter" \
        --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
    kvx_bench "malloc keeping freed memory: " keeping env \
        GLIBC_TUNABLES=glibc.malloc.trim_threshold=1073741824:glibc.malloc.mmap_threshold=33554432 \
        "$build/bench/kvx_bench" --benchmark_filter="$filter" --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true
else
    skip "no kvx_bench in this build"
fi

# --- Start-up -------------------------------------------------------------------
startup() {
    local label=$1
    shift
    if [ "$(id -u)" != 0 ]; then
        skip "needs root for the private null device node (mknod)"
        return
    fi
    if [ ! -x "$build/bench/cpu_time" ]; then
        skip "no bench/cpu_time in this build"
        return
    fi
    run 1200 "$@"
    if [ "$rc" = 0 ]; then tables "$label"; else failed; fi
}
begin 15_startup_plain "Start-up: kvxseq against plain_dialogue; kvx against kvxseq's start (startup_cpu.sh)" \
    "15 rounds, as the README"
startup "" bash "$here/bench/startup_cpu.sh" "$build"

begin 16_startup_durable "Start-up with the name walked through held folders: kvxseq against plain_dialogue_durable" \
    "15 rounds, as the README"
startup "" bash "$here/bench/startup_cpu.sh" "$build" "$build/bench/plain_dialogue_durable"

begin 17_startup_other "Start-up; kvx's start without cairo: this build against OTHER_BUILD (startup_cpu.sh with OTHER_KVX)" \
    "15 rounds"
if [ -n "${OTHER_BUILD:-}" ]; then
    other_build=$(cd "$OTHER_BUILD" && pwd)
    startup "" env OTHER_KVX="$other_build/kvx" bash "$here/bench/startup_cpu.sh" "$build" "$other_build/kvxseq"
else
    skip "no OTHER_BUILD given (the build to compare with)"
fi

begin 18_kvxseq_counts "Start-up: system calls (strace -f -c), page faults (perf stat), and instructions (callgrind) of kvxseq runs" \
    "HOUSE.KVX written over an earlier OUTPUT.KVX; page faults the median of 21 runs; instructions of one run"
mkdir "$scratch/counts"
cp "$here"/samples/*.KVX "$scratch/counts/"
cp "$models/SOLID255.KVX" "$scratch/counts/"
(
    cd "$scratch/counts"
    printf 'HOUSE.KVX\n' > house
    printf 'CROSS.KVX\n' > cross
    printf 'SOLID255.KVX\n' > solid
    "$build/kvxseq" < house > /dev/null
)
if have strace; then
    (cd "$scratch/counts" && strace -f -c -o "$scratch/strace-house.txt" "$build/kvxseq" < house > /dev/null)
    cat "$scratch/strace-house.txt" >> "$file"
    fig "HOUSE.KVX over OUTPUT.KVX: system calls" "$(awk '$NF == "total" { print $4 }' "$scratch/strace-house.txt")"
    for call in openat fsync fchown fchmod llistxattr listxattr faccessat geteuid rename renameat renameat2 fcntl; do
        n=$(awk -v c="$call" '$NF == c { print $4 }' "$scratch/strace-house.txt")
        [ -z "$n" ] || fig "HOUSE.KVX over OUTPUT.KVX: $call calls" "$n"
    done
else
    skip "strace is not installed: no system call counts"
fi
if have perf && perf stat -e page-faults -x, -- true > /dev/null 2>&1; then
    for m in CROSS HOUSE; do
        faults=()
        in=$(tr '[:upper:]' '[:lower:]' <<< "$m")
        for _ in $(seq 21); do
            (cd "$scratch/counts" && perf stat -e page-faults -x, -o "$scratch/perf.txt" -- "$build/kvxseq" < "$in" > /dev/null) || true
            faults+=("$(awk -F, '$3 == "page-faults" { print $1 }' "$scratch/perf.txt")")
        done
        echo "$m.KVX page faults: ${faults[*]}" >> "$file"
        fig "$m.KVX: page faults, median of 21" "$(median "${faults[@]}")"
    done
else
    skip "perf stat cannot count page faults here: no page fault counts"
fi
if have valgrind; then
    for m in HOUSE SOLID255; do
        in=$([ "$m" = HOUSE ] && echo house || echo solid)
        (cd "$scratch/counts" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$build/kvxseq" < "$in" \
            > /dev/null 2> "$scratch/callgrind.txt") || true
        cat "$scratch/callgrind.txt" >> "$file"
        fig "$m.KVX: instructions (callgrind)" "$(sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$scratch/callgrind.txt")"
    done
else
    skip "valgrind is not installed: no instruction counts"
fi

begin 19_hostile_rules "Blocked separators; with one rescue; separators out of reach (hostile_bench --no-prune --only, --clutter)" \
    "the family's rows are 03_hostile_bench, the plain search's 05_hostile_kvx"
if [ -x "$build/bench/hostile_bench" ]; then
    for m in BSEPR12 BSEPR16 BSEPR20; do
        run 120 "$build/bench/hostile_bench" --no-prune --only "$m"
        if [ "$rc" = 0 ]; then tables "--no-prune: "; else failed; fi
    done
    run 600 "$build/bench/hostile_bench" --clutter 400
    if [ "$rc" = 0 ]; then tables "--clutter 400: "; else failed; fi
else
    skip "no hostile_bench in this build"
fi

# --- The shared library and the Python package ---------------------------------
begin 20_kvx_bench_pic "What position-independent code costs: kvx_bench against kvx_bench_pic, pinned to one processor" \
    "--benchmark_repetitions=5, the README's rows, kvxcore then kvxcore_pic"
if [ -x "$build/bench/kvx_bench" ] && [ -x "$build/bench/kvx_bench_pic" ]; then
    filter='^(LoadImage/solid255|Encode/solid255|RelationTable/solid255|SequenceModel/solid255/trace|Search/solid255/quiet|Search/cross8/quiet|Search/late9/quiet|Search/cross10/trace)$'
    pin=()
    if have taskset; then
        cpu=${BENCH_CPU:-$(($(nproc) - 1))}
        pin=(taskset -c "$cpu")
        fig "pinned to processor" "$cpu"
    else
        fig "pinned to processor" "not pinned: taskset is not installed"
    fi
    for variant in kvx_bench kvx_bench_pic; do
        kvx_bench "$variant: " "$variant" "${pin[@]}" "$build/bench/$variant" --benchmark_filter="$filter" \
            --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
    done
else
    skip "kvx_bench or kvx_bench_pic is not in this build"
fi

begin 21_python "Python against C++ (python_bench.py)" "1000 models, best of 5, as the README"
if ! have python3; then
    skip "python3 is not installed"
elif [ ! -d "$build/python" ]; then
    skip "no Python package in this build (target kvx_python)"
else
    run 600 python3 "$here/bench/python_bench.py" "$build" 1000 5
    tables ""
    same=$(tail -n +"$from" "$file" | sed -n "s/^files the same as kvx's: //p")
    fig "files the same as kvx's" "${same:-?}"
    if [ "$rc" = 1 ] && [ "$same" = yes ]; then
        fig "targets" "a target was missed (exit status 1)"
    elif [ "$rc" != 0 ]; then
        failed
    fi
fi

begin 22_kvx_start "kvx's start without cairo: the libraries kvx loads (its processor time is 15_startup_plain's last table)" ""
ldd "$build/kvx" >> "$file" 2>&1 || true
fig "ldd kvx: lines" "$(ldd "$build/kvx" 2> /dev/null | wc -l)"

begin 23_smallest_heavy "The smallest heavy models: kvxseq against plain_dialogue_durable on SOLID40 to SOLID255, SEP36, SEP58, HOUSE" \
    "ROUNDS=31, as the README"
startup "" env ROUNDS=31 bash "$here/bench/startup_cpu.sh" "$build" "$build/bench/plain_dialogue_durable" \
    "$models/SOLID40.KVX" "$models/SOLID80.KVX" "$models/SOLID128.KVX" "$models/SOLID192.KVX" \
    "$models/SOLID255.KVX" "$models/SEP36.KVX" "$models/SEP58.KVX" HOUSE.KVX

sec=99_end
fig "total time" "$(((EPOCHSECONDS - started) / 60)) min $(((EPOCHSECONDS - started) % 60)) s"
if [ ${#failures[@]} -gt 0 ]; then
    fig FAILED "${failures[*]}"
    echo "[$(now)] done, with failures in: ${failures[*]}; summary: $summary"
    exit 1
fi
echo "[$(now)] done; summary: $summary"
