#!/usr/bin/env bash
# Every way out of both programs under the faults a write meets: a file
# size limit, a full disk, a failed flush, a failed rename, and writes cut
# short. Each failure is one line naming the file, exit status 2 (kvxseq:
# its line, status 0), the earlier file whole and no temporary left; short
# writes are resumed. Standard output on a full device, where the output
# goes there, is said once.
#
#   output_faults_test.sh KVX PRELOADABLE_KVX KVXSEQ FAILING_CALLS_LIBRARY SAMPLES WITH_RENDER
# PRELOADABLE_KVX is kvx linked dynamically, for the faults of preloaded
# calls, which a program linked statically does not take.
set -uo pipefail
kvx=$(realpath "$1") preloadable=$(realpath "$2") kvxseq=$(realpath "$3")
failing=$(realpath "$4") samples=$(realpath "$5") with_render=$6
source "$(dirname "$0")/shell_kit.sh"
scratch_folder output-faults
cd "$scratch" || exit 2
temporaries() { find . -name '.*.tmp-*' | wc -l; }
# A sanitized program may be loaded with the failing calls after its runtime.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

cp "$samples/SHIP.KVX" SHIP.KVX
"$kvx" sequence SHIP.KVX -o SEQ.KVX -q || exit 2

# What each subcommand writes: a name for the row, its arguments, and the
# file it writes (which holds earlier bytes before each run).
rows=(
    "sequence -o|sequence SEQ.KVX -o out.KVX|out.KVX"
    "sequence -d|sequence SEQ.KVX -d d|d/SEQ.KVX"
    "sequence --in-place|sequence IN.KVX --in-place|IN.KVX"
    "sequence -d -j 8|sequence SEQ.KVX -d d -j 8|d/SEQ.KVX"
    "sequence --in-place -j 8|sequence IN.KVX --in-place -j 8|IN.KVX"
    "view|view SEQ.KVX -o page.html|page.html"
    "export gltf|export SEQ.KVX -o m.gltf|m.gltf"
    "export glb|export SEQ.KVX -o m.glb|m.glb"
    "export obj|export SEQ.KVX -o m.obj|m.obj"
)
if [[ $with_render == 1 ]]; then
    rows+=("render png|render SEQ.KVX -o r.png|r.png"
           "render svg|render SEQ.KVX -o r.svg|r.svg"
           "render pdf|render SEQ.KVX -o r.pdf|r.pdf")
fi

# The faults: a name, how the run is made to meet it, and the writer's words.
faults=(
    "file size limit|limit|cannot write: file too large"
    "full disk|write|cannot write: No space left on device"
    "failed flush|fsync|cannot flush to disk: Input/output error"
    "failed rename|rename|cannot replace the file: Invalid cross-device link"
)

# Runs "$@" with the fault's means; its standard output and error through
# pipes (which no fault touches, the size limit included) into w.out and
# w.err beside the folder. pipefail gives the program's status. kvx meets
# preloaded calls as the preloadable kvx.
run_with() {
    local means=$1
    shift
    case $means in
        limit) { (ulimit -f 0; exec "$@") 2>&1 1>&3 3>&- | cat >../w.err; } 3>&1 | cat >../w.out ;;
        none) { "$@" 2>&1 1>&3 3>&- | cat >../w.err; } 3>&1 | cat >../w.out ;;
        *)
            local program=$1
            shift
            [[ $program == "$kvx" ]] && program=$preloadable
            { KVX_FAIL_CALL=$means LD_PRELOAD=$failing "$program" "$@" 2>&1 1>&3 3>&- |
                cat >../w.err; } 3>&1 | cat >../w.out ;;
    esac
}

fresh() {
    rm -rf "$scratch/w" && mkdir "$scratch/w" "$scratch/w/d" && cd "$scratch/w" || exit 2
    cp ../SEQ.KVX SEQ.KVX
    cp ../SEQ.KVX IN.KVX
}

for row in "${rows[@]}"; do
    IFS='|' read -r name args target <<<"$row"
    # What the output is when nothing fails, for the short writes to match.
    fresh
    read -ra words <<<"$args"
    run_with none "$kvx" "${words[@]}" || fail "$name: a run without faults failed: $(cat ../w.err)"
    cp "$target" ../expected
    for fault in "${faults[@]}"; do
        IFS='|' read -r what means words_said <<<"$fault"
        fresh
        [[ $target == IN.KVX ]] || printf 'earlier' >"$target"
        cp "$target" ../earlier
        run_with "$means" "$kvx" "${words[@]}"
        status=$?
        shown=SEQ.KVX
        [[ $target == IN.KVX ]] && shown=IN.KVX
        said="kvx: $shown: cannot write $target: $words_said"
        ((status == 2)) || fail "$name, $what: exit status $status, not 2"
        [[ $(cat ../w.err) == "$said" ]] || fail "$name, $what: said '$(cat ../w.err)', not '$said'"
        cmp -s "$target" ../earlier || fail "$name, $what: the earlier file was changed"
        ((($(temporaries .)) == 0)) || fail "$name, $what: a temporary was left: $(find . -name '.*.tmp-*')"
    done
    # Writes that take one byte at a time are resumed to the end.
    fresh
    [[ $target == IN.KVX ]] || printf 'earlier' >"$target"
    run_with short "$kvx" "${words[@]}" || fail "$name, short writes: $(cat ../w.err)"
    if [[ $target == r.pdf ]]; then
        # A PDF carries the moment it was made: its length is what is the same.
        (($(stat -c %s "$target") == $(stat -c %s ../expected))) || fail "$name, short writes: not whole"
    else
        cmp -s "$target" ../expected || fail "$name, short writes: not the bytes of a run without faults"
    fi
    ((($(temporaries .)) == 0)) || fail "$name, short writes: a temporary was left"
    echo "$name: checked"
done

# Standard output on a full device (a private node, like /dev/full): the
# outputs that go there fail, said once, with nothing else written.
fresh
if mknod full c 1 7 2>/dev/null; then
    for args in "sequence SEQ.KVX -o -" "view SEQ.KVX -o -" "sequence SEQ.KVX -o out.KVX" \
        "export SEQ.KVX -o m.obj" "info SEQ.KVX" "info SEQ.KVX --json" "check SEQ.KVX" \
        "check SEQ.KVX -j 4 --json-lines"; do
        read -ra words <<<"$args"
        "$kvx" "${words[@]}" >full 2>../w.err
        status=$?
        ((status == 2)) || fail "$args >full: exit status $status, not 2"
        said="kvx: cannot write to standard output: No space left on device"
        [[ $(cat ../w.err) == "$said" ]] || fail "$args >full: said '$(cat ../w.err)'"
        ((($(temporaries .)) == 0)) || fail "$args >full: a temporary was left"
    done
    echo "standard output on a full device: checked"
else
    echo "no device node could be made here: standard output on a full device not tried"
fi

# kvxseq's OUTPUT.KVX: its one line, status 0, the earlier file whole. A
# program linked statically takes no preloaded calls: the limit reaches it.
kvxseq_means=(limit)
if ldd "$kvxseq" >/dev/null 2>&1; then kvxseq_means+=(write fsync rename); fi
for fault in "${faults[@]}"; do
    IFS='|' read -r what means words_said <<<"$fault"
    [[ " ${kvxseq_means[*]} " == *" $means "* ]] || continue
    fresh
    printf 'earlier' >OUTPUT.KVX
    (printf 'SEQ.KVX\n' | run_with "$means" "$kvxseq")
    status=$?
    ((status == 0)) || fail "kvxseq, $what: exit status $status"
    [[ $(tail -n 1 ../w.out) == "Unable to write OUTPUT.KVX: $words_said" ]] ||
        fail "kvxseq, $what: last line '$(tail -n 1 ../w.out)'"
    [[ $(cat OUTPUT.KVX) == earlier ]] || fail "kvxseq, $what: the earlier OUTPUT.KVX was changed"
    ((($(temporaries .)) == 0)) || fail "kvxseq, $what: a temporary was left"
done
echo "kvxseq: checked under ${kvxseq_means[*]}"

# Names longer than the system takes whole (PATH_MAX): reached through the
# held folders, a part at a time, and written. 25 folders of 200 bytes.
deep=$(printf 'd%.0s' {1..200})
deep=$(printf "$deep/%.0s" {1..25})
deep=${deep%/}
"$kvx" sequence SEQ.KVX -d "$deep" -q 2>err.txt || fail "-d past PATH_MAX: $(cut -c1-100 err.txt)"
"$kvx" view SEQ.KVX -o "$deep/v.html" -q 2>err.txt || fail "view -o past PATH_MAX: $(cut -c1-100 err.txt)"
(for part in ${deep//\// }; do cd "$part" || exit 1; done && [[ -s SEQ.KVX && -s v.html ]]) ||
    fail "past PATH_MAX: not both written"
((($(temporaries)) == 0)) || fail "past PATH_MAX: a temporary was left"
rm -rf "${deep%%/*}"
echo "names past PATH_MAX: -d and view -o checked"

# -o /dev/stdout with standard output a pipe: named as standard output,
# nothing written (sequence says where the model can go instead).
"$kvx" sequence SEQ.KVX -o /dev/stdout 2>err.txt | cat >piped.out
status=${PIPESTATUS[0]}
((status == 2)) || fail "-o /dev/stdout on a pipe: exit status $status, not 2"
[[ $(cat err.txt) == "kvx: /dev/stdout: it is standard output, which is no file to replace; -o - writes the model there; nothing written" ]] ||
    fail "-o /dev/stdout on a pipe: said $(cat err.txt)"
[[ -s piped.out ]] && fail "-o /dev/stdout on a pipe: something was written there"
echo "-o /dev/stdout on a pipe checked"

((failures == 0))
