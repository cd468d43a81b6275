#!/usr/bin/env bash
# A test of the tests: puts each fault of tools/mutations.txt into a copy
# of the sources, one at a time, builds the core's test programs and runs
# them, and names the tests that fail. Fails unless every fault is caught.
# The working tree is never touched; the copy and its build folder are
# made once and built incrementally (through ccache where it is installed).
# Usage: tools/mutation_test.sh [SCRATCH]   (kept between runs when given)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
list=$root/tools/mutations.txt
jobs=${JOBS:-6}
if [ -n "${1:-}" ]; then
    scratch=$1
    mkdir -p "$scratch"
else
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
fi
copy=$scratch/src
build=$scratch/build
# The core's fast test programs: every one that builds from the core and testkit alone.
tests=(geometry_test sequence_test sequence_search_equivalence_test trace_writer_test
    model_file_test model_sequencing_test painter_order_test pruning_rules_test
    sample_models_test program_driver_test unorderable_core_test sequence_check_test
    model_damage_test sub_list_memory_test block_pool_test model_load_memory_test)

mkdir -p "$copy"
# The sources as they are now, tracked or not; the copy's own files are
# replaced so that a fault left by a stopped run does not stay, each with
# the time of its copying, so that the build never keeps an object of a
# fault's source that looks newer.
(cd "$root" && tar --exclude='./build*' --exclude=./.git --exclude=./tests/browser/node_modules \
    --exclude=./fuzz/corpus-work -cf - .) | (cd "$copy" && tar -xmf -)
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$copy" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKVX_BUILD_BENCH=OFF \
        -DKVX_WITH_RENDER=OFF "${launcher[@]}" >"$scratch/configure.log" 2>&1 || {
        cat "$scratch/configure.log"
        exit 1
    }
fi

# build: the test programs; run_tests: each in turn, the failing cases
# (or the program that crashed or hung) into $scratch/failed.
# One target at a time: make's parallel goals would build the library
# they share twice at once.
build() {
    local t
    for t in "$@"; do
        cmake --build "$build" -j "$jobs" --target "$t" >"$scratch/build.log" 2>&1 || return 1
    done
}
run_test() {
    local out status names
    out=$(cd "$build/tests" && KVX_SAMPLES="$copy/samples" timeout 120 "./$1" --gtest_brief=1 2>&1)
    status=$?
    [ $status -ne 0 ] || return 0
    names=$(printf '%s\n' "$out" | sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_/.]*\).*/\1/p' | sort -u)
    [ -n "$names" ] || names="$1 (status $status)"
    printf '%s\n' "$names" >>"$scratch/failed"
    return 1
}
# A fault is tried on the programs most likely to catch it first, built
# and run one at a time, and is caught by the first that fails: most are
# caught by the first or second, so the others are not even linked.
first_for() {
    case $1 in
    kvx/geometry/*) echo geometry_test sequence_search_equivalence_test program_driver_test ;;
    kvx/model/*) echo model_file_test model_damage_test program_driver_test ;;
    kvx/sequence/trace_writer*) echo trace_writer_test sequence_search_equivalence_test ;;
    kvx/sequence/*) echo sequence_search_equivalence_test program_driver_test sequence_check_test ;;
    esac
}

# The faults: name, file, find, with (see the list's head).
mapfile -t faults < <(python3 - "$list" <<'EOF'
import sys
fault = {}
for line in open(sys.argv[1], encoding="utf-8"):
    line = line.rstrip("\n")
    if not line.strip() or line.startswith("#"):
        continue
    key, _, value = line.partition(": ")
    fault[key] = value
    if key == "with":
        print("\t".join(fault[k] for k in ("name", "file", "find", "with")))
        fault = {}
EOF
)

echo "Building the copy without faults"
if ! build "${tests[@]}"; then
    tail -30 "$scratch/build.log"
    exit 1
fi
: >"$scratch/failed"
for t in "${tests[@]}"; do run_test "$t"; done
if [ -s "$scratch/failed" ]; then
    echo "the tests fail without a fault:"
    cat "$scratch/failed"
    exit 1
fi

caught=0
total=0
missed=()
printf '\n%-64s %s\n' "fault" "caught by"
for fault in "${faults[@]}"; do
    IFS=$'\t' read -r name file find with <<<"$fault"
    total=$((total + 1))
    cp "$root/$file" "$copy/$file"
    if ! python3 - "$copy/$file" "$find" "$with" <<'EOF'; then
import sys
path, find, with_ = sys.argv[1], sys.argv[2].replace("\\n", "\n"), sys.argv[3].replace("\\n", "\n")
text = open(path, encoding="utf-8").read()
if text.count(find) != 1:
    sys.exit(f"'{find}' occurs {text.count(find)} times in {path}")
open(path, "w", encoding="utf-8").write(text.replace(find, with_))
EOF
        echo "$name: cannot be put in"
        missed+=("$name (not put in)")
        continue
    fi
    : >"$scratch/failed"
    order=$(first_for "$file")
    for t in "${tests[@]}"; do [[ " $order " == *" $t "* ]] || order="$order $t"; done
    built=1
    for t in $order; do
        if ! build "$t"; then
            built=0
            break
        fi
        run_test "$t" || break
    done
    if [ "$built" = 0 ]; then
        echo "$name: does not build"
        grep -m 3 'error' "$scratch/build.log"
        missed+=("$name (does not build)")
    elif [ -s "$scratch/failed" ]; then
        caught=$((caught + 1))
        by=$(sort -u "$scratch/failed" | head -3 | paste -sd ' ')
        more=$(($(sort -u "$scratch/failed" | wc -l) - 3))
        [ "$more" -le 0 ] || by="$by (+$more)"
        printf '%-64s %s\n' "$name" "$by"
    else
        printf '%-64s %s\n' "$name" "NOT CAUGHT"
        missed+=("$name")
    fi
    # The file as it is, with a new time, so that the next build compiles it again.
    cp "$root/$file" "$copy/$file"
done
echo
for m in "${missed[@]}"; do echo "not caught: $m"; done
echo "$caught of $total faults caught"
[ "$caught" -eq "$total" ]
